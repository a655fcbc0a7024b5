#include "input_handler.h"

#include "../common/number_reading.h"
#include "../common/key_names.h"
#include "../common/pointer_mapping.h"
#include "randr_displays.h"
#include "xtest_injector.h"

#include <algorithm>
#include <cmath>

namespace lumivo::host::x11 {

namespace {

constexpr int kBorrowedKeyHoldMs = 2000;

// A wheel notch scrolls about three lines; the event's "dy" is in pixels.
constexpr double kPixelsPerWheelNotch = 40.0;
// Caps a runaway delta so one event cannot queue millions of notches.
constexpr int kMaxWheelNotches = 50;

MouseButton eventButton(const Json& event)
{
    const auto it = event.find("button");
    const bool right = it != event.end() && it->is_string() && it->get_ref<const std::string&>() == "right";
    return right ? MouseButton::Right : MouseButton::Left;
}

std::string eventKind(const Json& event)
{
    const auto it = event.find("kind");
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QString memberString(const Json& event, const char* key)
{
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

Json failure(const std::string& error)
{
    return Json{{"ok", false}, {"error", error}};
}

} // namespace

InputHandler::InputHandler(const MonitorReader& monitors, XTestInjector& injector)
    : m_monitors(monitors), m_injector(injector)
{
    m_restoreKeys.setSingleShot(true);
    m_restoreKeys.setInterval(kBorrowedKeyHoldMs);
    QObject::connect(&m_restoreKeys, &QTimer::timeout, [this] { m_injector.restoreBorrowedKeys(); });
}

Json InputHandler::handle(const Json& event)
{
    if (!m_injector.available())
        return failure(kInputNotPermitted);
    const std::string kind = eventKind(event);
    const GlobalPoint point = mapPoint(event, m_monitors.displays(), m_monitors.screen());
    const int x = static_cast<int>(std::lround(point.x));
    const int y = static_cast<int>(std::lround(point.y));
    const bool keyboard = kind == "key" || kind == "hotkey" || kind == "type";
    if (keyboard)
        m_injector.refreshKeyboardMap();

    if (kind == "move") {
        m_injector.moveTo(x, y);
    } else if (kind == "click" || kind == "doubleclick") {
        const MouseButton button = eventButton(event);
        m_injector.moveTo(x, y);
        for (int i = kind == "click" ? 1 : 2; i > 0; --i) {
            m_injector.button(button, true);
            m_injector.button(button, false);
        }
    } else if (kind == "mousedown") {
        m_injector.moveTo(x, y);
        m_dragButton = eventButton(event);
        m_injector.button(*m_dragButton, true);
    } else if (kind == "mouseup") {
        const MouseButton button = eventButton(event);
        m_injector.moveTo(x, y);
        m_injector.button(button, false);
        if (m_dragButton && *m_dragButton != button)
            m_injector.button(*m_dragButton, false);
        m_dragButton.reset();
    } else if (kind == "scroll") {
        scroll(event);
    } else if (kind == "key") {
        if (const auto keysym = keysymForName(memberString(event, "key"))) {
            m_injector.key(*keysym, true);
            m_injector.key(*keysym, false);
        }
    } else if (kind == "hotkey") {
        const auto keys = event.find("keys");
        hotkey(keys != event.end() ? *keys : Json());
    } else if (kind == "type") {
        const auto text = event.find("text");
        typeText(text != event.end() ? *text : Json());
    } else {
        return failure("unknown input event: " + kind);
    }
    m_injector.sync();
    if (keyboard && m_injector.hasBorrowedKeys())
        m_restoreKeys.start();
    return Json{{"ok", true}, {"kind", kind}, {"point", {{"x", point.x}, {"y", point.y}}}};
}

void InputHandler::scroll(const Json& event)
{
    // Positive deltas scroll up, as a wheel turned away from the user.
    const std::int32_t dy = truncateToInt32(memberNumber(event, "dy").value_or(0));
    if (dy == 0)
        return;
    const double magnitude = std::fabs(static_cast<double>(dy));
    const int notches =
        std::clamp(static_cast<int>(std::lround(magnitude / kPixelsPerWheelNotch)), 1, kMaxWheelNotches);
    const MouseButton wheel = dy > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    for (int i = 0; i < notches; ++i) {
        m_injector.button(wheel, true);
        m_injector.button(wheel, false);
    }
}

void InputHandler::hotkey(const Json& keys)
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
            m_injector.key(*keysym, true);
            held.push_back(*keysym);
        }
    }
    for (const QString& name : plan.keys) {
        if (const auto keysym = keysymForName(name)) {
            m_injector.key(*keysym, true);
            m_injector.key(*keysym, false);
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        m_injector.key(*it, false);
}

void InputHandler::typeText(const Json& text)
{
    if (!text.is_string())
        return;
    for (const char32_t character : textCharacters(text.get_ref<const std::string&>())) {
        if (const auto keysym = keysymForCharacter(character))
            m_injector.typeKeysym(*keysym);
    }
}

} // namespace lumivo::host::x11
