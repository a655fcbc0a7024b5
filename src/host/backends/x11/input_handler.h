#pragma once
// One input event of the channel turned into XTest events on this desktop.
//
// The X server itself keeps a pressed button down until it is released: a "mousedown" leaves the
// button held, and every "move" after it reaches applications as a drag with that button. The
// handler remembers which button it holds so that any "mouseup" ends the drag, also one that
// names the other button.
#include "base/json.h"

#include <QTimer>
#include <optional>

namespace lumivo::host::x11 {

class XTestInjector;
class MonitorReader;
enum class MouseButton : unsigned;

// What answers every input event when the server cannot inject (no XTest): one fixed text in every
// language, as controllers read it.
inline constexpr char kInputNotPermitted[] = "X 서버에 XTest 확장이 없어 원격 입력을 실행할 수 없습니다.";

class InputHandler {
public:
    // `monitors` and `injector` must outlive the handler; both belong to the event loop's thread.
    InputHandler(const MonitorReader& monitors, XTestInjector& injector);

    // {"ok": true, "kind", "point": {"x", "y"}} or {"ok": false, "error"}.
    Json handle(const Json& event);

private:
    void scroll(const Json& event);
    void hotkey(const Json& keys);
    void typeText(const Json& text);

    const MonitorReader& m_monitors;
    XTestInjector& m_injector;
    std::optional<MouseButton> m_dragButton;
    // Borrowed keycodes keep their keysym a while after typing: applications look a key up when
    // they read the event, which may be well after the server delivered it.
    QTimer m_restoreKeys;
};

} // namespace lumivo::host::x11
