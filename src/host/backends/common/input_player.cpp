#include "input_player.h"

#include "number_reading.h"

#include <algorithm>
#include <cmath>

namespace lumivo::host {

namespace {

// A wheel notch scrolls about three lines; the event's "dy" is in pixels.
constexpr double kPixelsPerWheelNotch = 40.0;
// Caps a runaway delta so one event cannot queue millions of notches.
constexpr int kMaxWheelNotches = 50;

PointerButton eventButton(const Json& event)
{
    const auto it = event.find("button");
    const bool right = it != event.end() && it->is_string() && it->get_ref<const std::string&>() == "right";
    return right ? PointerButton::Right : PointerButton::Left;
}

QString memberString(const Json& event, const char* key)
{
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

std::string inputKind(const Json& event)
{
    const auto it = event.find("kind");
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json inputPlayed(const std::string& kind, const GlobalPoint& point)
{
    return Json{{"ok", true}, {"kind", kind}, {"point", {{"x", point.x}, {"y", point.y}}}};
}

Json inputFailure(const std::string& error)
{
    return Json{{"ok", false}, {"error", error}};
}

bool InputPlayer::play(const std::string& kind, const Json& event, const GlobalPoint& point)
{
    if (kind == "move") {
        moveTo(point);
    } else if (kind == "click" || kind == "doubleclick") {
        const PointerButton pressed = eventButton(event);
        moveTo(point);
        for (int i = kind == "click" ? 1 : 2; i > 0; --i) {
            button(pressed, true);
            button(pressed, false);
        }
    } else if (kind == "mousedown") {
        moveTo(point);
        m_dragButton = eventButton(event);
        button(*m_dragButton, true);
    } else if (kind == "mouseup") {
        const PointerButton released = eventButton(event);
        moveTo(point);
        button(released, false);
        if (m_dragButton && *m_dragButton != released)
            button(*m_dragButton, false);
        m_dragButton.reset();
    } else if (kind == "scroll") {
        scroll(event);
    } else if (kind == "key") {
        if (const auto keysym = keysymForName(memberString(event, "key"))) {
            key(*keysym, true);
            key(*keysym, false);
        }
    } else if (kind == "hotkey") {
        const auto keys = event.find("keys");
        hotkey(keys != event.end() ? *keys : Json());
    } else if (kind == "type") {
        const auto text = event.find("text");
        if (text != event.end() && text->is_string()) {
            std::vector<KeySymValue> keysyms;
            for (const char32_t character : textCharacters(text->get_ref<const std::string&>())) {
                if (const auto keysym = keysymForCharacter(character))
                    keysyms.push_back(*keysym);
            }
            type(keysyms);
        }
    } else {
        return false;
    }
    return true;
}

void InputPlayer::scroll(const Json& event)
{
    // Positive deltas scroll up, as a wheel turned away from the user.
    const std::int32_t dy = truncateToInt32(memberNumber(event, "dy").value_or(0));
    if (dy == 0)
        return;
    const double magnitude = std::fabs(static_cast<double>(dy));
    const int notches =
        std::clamp(static_cast<int>(std::lround(magnitude / kPixelsPerWheelNotch)), 1, kMaxWheelNotches);
    wheel(dy > 0 ? notches : -notches);
}

void InputPlayer::hotkey(const Json& keys)
{
    QStringList names;
    if (keys.is_array()) {
        for (const Json& name : keys) {
            if (!name.is_string()) {
                names.clear(); // a list holding anything but names counts as empty
                break;
            }
            names.append(QString::fromStdString(name.get<std::string>()));
        }
    }
    const HotkeyPlan plan = planHotkey(names);
    // "ctrl" and "control" are one key here: each modifier key goes down once.
    std::vector<KeySymValue> held;
    for (const QString& name : plan.modifiers) {
        const auto keysym = keysymForName(name);
        if (keysym && std::find(held.begin(), held.end(), *keysym) == held.end()) {
            key(*keysym, true);
            held.push_back(*keysym);
        }
    }
    for (const QString& name : plan.keys) {
        if (const auto keysym = keysymForName(name)) {
            key(*keysym, true);
            key(*keysym, false);
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        key(*it, false);
}

} // namespace lumivo::host
