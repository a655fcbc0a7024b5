#include "virtual_input.h"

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

namespace {

// One wheel notch is 15 degrees of wheel and one "discrete" step.
constexpr double kAxisPerNotch = 15.0;

std::uint32_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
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
        return inputFailure(lumivo::tr(QString::fromUtf8(kInputUnavailable)).toStdString());
    const std::string kind = inputKind(event);
    // Outputs come and go: the layout is read afresh for every event.
    m_connection.roundtrip();
    const auto displays = WaylandConnection::displayInfos(m_connection.orderedOutputs());
    // The whole layout: what "display" 0 stands for, and what absolute motion is a fraction of.
    m_layout = displayRect(displays, 0, DisplayRect{});
    const GlobalPoint point = mapPoint(event, displays, m_layout);
    if (!play(kind, event, point))
        return inputFailure("unknown input event: " + kind);
    // Answered once the compositor has taken every event in.
    m_connection.roundtrip();
    return inputPlayed(kind, point);
}

void VirtualInput::nudge()
{
    if (!m_pointer)
        return;
    zwlr_virtual_pointer_v1_motion(m_pointer, nowMs(), wl_fixed_from_int(0), wl_fixed_from_int(0));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    wl_display_flush(m_connection.display());
}

void VirtualInput::moveTo(const GlobalPoint& point)
{
    // Absolute motion is a fraction of the layout's bounding box, which starts at its top-left output.
    const DisplayRect& layout = m_layout;
    if (layout.w <= 0 || layout.h <= 0)
        return;
    const auto along = [](double value, double origin, double extent) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(value - origin), 0L, static_cast<long>(extent) - 1));
    };
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, nowMs(), along(point.x, layout.x, layout.w),
                                            along(point.y, layout.y, layout.h), static_cast<std::uint32_t>(layout.w),
                                            static_cast<std::uint32_t>(layout.h));
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void VirtualInput::button(PointerButton which, bool press)
{
    zwlr_virtual_pointer_v1_button(m_pointer, nowMs(), which == PointerButton::Right ? BTN_RIGHT : BTN_LEFT,
                                   press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

void VirtualInput::wheel(int notches)
{
    // Wayland counts a turn toward the user, scrolling down, as positive.
    const int steps = -notches;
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

void VirtualInput::type(const std::vector<KeySymValue>& keysyms)
{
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
