#pragma once
// One input event of the channel turned into events of a virtual pointer and a virtual keyboard
// that the compositor treats like real devices on its seat. The pointer moves in absolute
// coordinates over the compositor's whole layout.
#include "../common/input_player.h"
#include "base/display_rect.h"
#include "base/json.h"
#include "keymap_builder.h"

struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_v1;

namespace lumivo::host::wayland {

class WaylandConnection;

// What answers every input event when the compositor offers no virtual pointer or keyboard; the
// Korean source of the translated text.
inline constexpr char kInputUnavailable[] =
    "Wayland 컴포지터가 가상 포인터·키보드를 제공하지 않아 원격 입력을 실행할 수 없습니다.";

class VirtualInput : private InputPlayer {
public:
    // `connection` must outlive the handler; both belong to the event loop's thread.
    explicit VirtualInput(WaylandConnection& connection);
    ~VirtualInput();
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    bool available() const { return m_pointer && m_keyboard; }

    // {"ok": true, "kind", "point": {"x", "y"}} or {"ok": false, "error"}.
    Json handle(const Json& event);

    // A motion of nothing: user activity to the compositor's idle timers, with nothing moved.
    void nudge();

private:
    void moveTo(const GlobalPoint& point) override;
    void button(PointerButton button, bool press) override;
    void wheel(int notches) override;
    void key(KeySymValue keysym, bool press) override;
    // In parts of as many distinct characters as one keymap carries.
    void type(const std::vector<KeySymValue>& keysyms) override;
    void sendKeymap();

    WaylandConnection& m_connection;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    KeymapBuilder m_keymap;
    DisplayRect m_layout; // of the event being played: the bounding box of every output
};

} // namespace lumivo::host::wayland
