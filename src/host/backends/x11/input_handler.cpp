#include "input_handler.h"

#include "randr_displays.h"
#include "xtest_injector.h"

#include <cmath>
#include <cstdlib>

namespace lumivo::host::x11 {

namespace {

constexpr int kBorrowedKeyHoldMs = 2000;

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
        return inputFailure(kInputNotPermitted);
    const std::string kind = inputKind(event);
    const GlobalPoint point = mapPoint(event, m_monitors.displays(), m_monitors.screen());
    const bool keyboard = kind == "key" || kind == "hotkey" || kind == "type";
    if (keyboard)
        m_injector.refreshKeyboardMap();
    if (!play(kind, event, point))
        return inputFailure("unknown input event: " + kind);
    m_injector.sync();
    if (keyboard && m_injector.hasBorrowedKeys())
        m_restoreKeys.start();
    return inputPlayed(kind, point);
}

void InputHandler::moveTo(const GlobalPoint& point)
{
    m_injector.moveTo(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
}

void InputHandler::button(PointerButton button, bool press)
{
    m_injector.button(button == PointerButton::Right ? MouseButton::Right : MouseButton::Left, press);
}

void InputHandler::wheel(int notches)
{
    const MouseButton wheel = notches > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    for (int i = std::abs(notches); i > 0; --i) {
        m_injector.button(wheel, true);
        m_injector.button(wheel, false);
    }
}

void InputHandler::key(KeySymValue keysym, bool press)
{
    m_injector.key(keysym, press);
}

void InputHandler::type(const std::vector<KeySymValue>& keysyms)
{
    for (const KeySymValue keysym : keysyms)
        m_injector.typeKeysym(keysym);
}

} // namespace lumivo::host::x11
