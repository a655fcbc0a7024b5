#pragma once
// The channel's input events played on a desktop, alike on every display system: what each kind
// of event does, the drag a "mousedown" starts, wheel notches, hotkeys and typed text. A backend
// derives from it and sends the few device events its display system offers.
//
// A "mousedown" leaves the button held, so every "move" after it is a drag with that button, until
// any "mouseup" (also one naming the other button) ends it.
#include "base/json.h"
#include "key_names.h"
#include "pointer_mapping.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivo::host {

enum class PointerButton { Left, Right };

// The "kind" of an input event, empty when it has none.
std::string inputKind(const Json& event);
// {"ok": true, "kind", "point": {"x", "y"}}: the answer to an event played.
Json inputPlayed(const std::string& kind, const GlobalPoint& point);
// {"ok": false, "error"}.
Json inputFailure(const std::string& error);

class InputPlayer {
public:
    virtual ~InputPlayer() = default;

    // Plays `event` of `kind` with the pointer at `point`; false for a kind that is not an input
    // event, with nothing sent.
    bool play(const std::string& kind, const Json& event, const GlobalPoint& point);

protected:
    virtual void moveTo(const GlobalPoint& point) = 0;
    virtual void button(PointerButton button, bool press) = 0;
    // Turns the wheel by `notches` (at least one); positive away from the user, scrolling up.
    virtual void wheel(int notches) = 0;
    virtual void key(KeySymValue keysym, bool press) = 0;
    // Types the characters of `keysyms` in order.
    virtual void type(const std::vector<KeySymValue>& keysyms) = 0;

    // The button a "mousedown" holds, until a "mouseup".
    std::optional<PointerButton> m_dragButton;

private:
    void scroll(const Json& event);
    void hotkey(const Json& keys);
};

} // namespace lumivo::host
