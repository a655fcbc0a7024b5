#pragma once
// One input event of the channel turned into XTest events on this desktop. The X server itself
// keeps a pressed button down until it is released, so a held button drags with every "move".
#include "../common/input_player.h"
#include "base/json.h"

#include <QTimer>

namespace lumivo::host::x11 {

class XTestInjector;
class MonitorReader;

// What answers every input event when the server cannot inject (no XTest): one fixed text in every
// language, as controllers read it.
inline constexpr char kInputNotPermitted[] = "X 서버에 XTest 확장이 없어 원격 입력을 실행할 수 없습니다.";

class InputHandler : private InputPlayer {
public:
    // `monitors` and `injector` must outlive the handler; both belong to the event loop's thread.
    InputHandler(const MonitorReader& monitors, XTestInjector& injector);

    // {"ok": true, "kind", "point": {"x", "y"}} or {"ok": false, "error"}.
    Json handle(const Json& event);

private:
    void moveTo(const GlobalPoint& point) override;
    void button(PointerButton button, bool press) override;
    void wheel(int notches) override;
    void key(KeySymValue keysym, bool press) override;
    void type(const std::vector<KeySymValue>& keysyms) override;

    const MonitorReader& m_monitors;
    XTestInjector& m_injector;
    // Borrowed keycodes keep their keysym a while after typing: applications look a key up when
    // they read the event, which may be well after the server delivered it.
    QTimer m_restoreKeys;
};

} // namespace lumivo::host::x11
