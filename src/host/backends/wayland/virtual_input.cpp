#include "virtual_input.h"

#include "../common/number_reading.h"
#include "../common/display_layout.h"
#include "../common/pointer_mapping.h"
#include "l10n/tr.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wayland_connection.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

enum class VirtualInput::Button : std::uint32_t { Left = BTN_LEFT, Right = BTN_RIGHT };

namespace {

// One wheel notch is 15 degrees of wheel and one "discrete" step; the event's "dy" is in pixels,
// about 40 of them to a notch (three lines).
constexpr double kPixelsPerWheelNotch = 40.0;
constexpr double kAxisPerNotch = 15.0;
// Caps a runaway delta so one event cannot queue millions of notches.
constexpr int kMaxWheelNotches = 50;

std::uint32_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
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

VirtualInput::VirtualInput(WaylandConnection& connection) : m_connection(connection)
{
    if (connection.virtualPointer())
        m_pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection.virtualPointer(), connection.seat());
    if (connection.virtualKeyboard() && connection.seat()) {
        m_keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection.virtualKeyboard(), connection.seat());
        sendKeymap();
    }
    connection.roundtrip();
}

VirtualInput::~VirtualInput()
{
    // Nothing stays pressed when the host goes.
    if (m_dragButton)
        button(*m_dragButton, false);
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_pointer)
        zwlr_virtual_pointer_v1_destroy(m_pointer);
    m_connection.roundtrip();
}

void VirtualInput::sendKeymap()
{
    // The keymap travels as a file: the compositor maps it and hands it on to the focused client.
    const std::string& text = m_keymap.text();
    const int fd = memfd_create("lumivo-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return;
    const std::size_t size = text.size() + 1; // with its final NUL
    if (write(fd, text.c_str(), size) == static_cast<ssize_t>(size))
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
    close(fd);
    m_keymap.resetState();
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
}

Json VirtualInput::handle(const Json& event)
{
    if (!available())
        return failure(lumivo::tr(QString::fromUtf8(kInputUnavailable)).toStdString());
    const std::string kind = eventKind(event);
    // Outputs come and go: the layout is read afresh for every event.
    m_connection.roundtrip();
    const auto displays = WaylandConnection::displayInfos(m_connection.orderedOutputs());
    // The whole layout: what "display" 0 stands for, and what absolute motion is a fraction of.
    const DisplayRect layout = displayRect(displays, 0, DisplayRect{});
    const GlobalPoint point = mapPoint(event, displays, layout);

    if (kind == "move") {
        moveTo(layout, point.x, point.y);
    } else if (kind == "click" || kind == "doubleclick") {
        const Button pressed = memberString(event, "button") == QLatin1String("right") ? Button::Right : Button::Left;
        moveTo(layout, point.x, point.y);
        for (int i = kind == "click" ? 1 : 2; i > 0; --i) {
            button(pressed, true);
            button(pressed, false);
        }
    } else if (kind == "mousedown") {
        moveTo(layout, point.x, point.y);
        m_dragButton = memberString(event, "button") == QLatin1String("right") ? Button::Right : Button::Left;
        button(*m_dragButton, true);
    } else if (kind == "mouseup") {
        const Button released = memberString(event, "button") == QLatin1String("right") ? Button::Right : Button::Left;
        moveTo(layout, point.x, point.y);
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
        typeText(text != event.end() ? *text : Json());
    } else {
        return failure("unknown input event: " + kind);
    }
    // Answered once the compositor has taken every event in.
    m_connection.roundtrip();
    return Json{{"ok", true}, {"kind", kind}, {"point", {{"x", point.x}, {"y", point.y}}}};
}

void VirtualInput::nudge()
{
    if (!m_pointer)
        return;
    zwlr_virtual_pointer_v1_motion(m_pointer, nowMs(), wl_fixed_from_int(0), wl_fixed_from_int(0));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    wl_display_flush(m_connection.display());
}

void VirtualInput::moveTo(const DisplayRect& layout, double x, double y)
{
    // Absolute motion is a fraction of the layout's bounding box, which starts at its top-left output.
    if (layout.w <= 0 || layout.h <= 0)
        return;
    const auto along = [](double value, double origin, double extent) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(value - origin), 0L, static_cast<long>(extent) - 1));
    };
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, nowMs(), along(x, layout.x, layout.w),
                                            along(y, layout.y, layout.h), static_cast<std::uint32_t>(layout.w),
                                            static_cast<std::uint32_t>(layout.h));
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void VirtualInput::button(Button which, bool press)
{
    zwlr_virtual_pointer_v1_button(m_pointer, nowMs(), static_cast<std::uint32_t>(which),
                                   press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void VirtualInput::scroll(const Json& event)
{
    // Positive deltas scroll up, as a wheel turned away from the user; Wayland counts down as positive.
    const std::int32_t dy = truncateToInt32(memberNumber(event, "dy").value_or(0));
    if (dy == 0)
        return;
    const double magnitude = std::fabs(static_cast<double>(dy));
    const int notches =
        std::clamp(static_cast<int>(std::lround(magnitude / kPixelsPerWheelNotch)), 1, kMaxWheelNotches);
    const int steps = dy > 0 ? -notches : notches;
    zwlr_virtual_pointer_v1_axis_source(m_pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(m_pointer, nowMs(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_double(steps * kAxisPerNotch), steps);
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void VirtualInput::key(KeySymValue keysym, bool press)
{
    const auto code = m_keymap.codeFor(keysym);
    if (!code)
        return;
    zwp_virtual_keyboard_v1_key(m_keyboard, nowMs(), *code,
                                press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The compositor is told the modifiers as well, so a held Control reaches the client with the key.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, m_keymap.press(*code, press), 0, 0, 0);
}

void VirtualInput::hotkey(const Json& keys)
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

void VirtualInput::typeText(const Json& text)
{
    if (!text.is_string())
        return;
    std::vector<KeySymValue> keysyms;
    for (const char32_t character : textCharacters(text.get_ref<const std::string&>())) {
        if (const auto keysym = keysymForCharacter(character))
            keysyms.push_back(*keysym);
    }
    // In parts of as many distinct characters as one keymap carries; the compositor hands a new
    // keymap to the client before the keys that follow it, so no key is read with the wrong one.
    std::size_t first = 0;
    while (first < keysyms.size()) {
        std::vector<KeySymValue> part;
        std::size_t end = first;
        for (; end < keysyms.size(); ++end) {
            if (std::find(part.begin(), part.end(), keysyms[end]) == part.end()) {
                if (part.size() == m_keymap.spareCodes())
                    break;
                part.push_back(keysyms[end]);
            }
        }
        if (m_keymap.carry(part))
            sendKeymap();
        for (std::size_t i = first; i < end; ++i) {
            key(keysyms[i], true);
            key(keysyms[i], false);
        }
        first = end;
    }
}

} // namespace lumivo::host::wayland
