/*
 * Drives the shell's one Qt window through the WindowController calls. Each hint setter stores its
 * flag and then rebuilds the whole flag set in applyFlags, so the window's flags always combine
 * all four stored hints. Size limits follow the stored resizable state: fixSize pins the minimum
 * and maximum to one size when resizing is off. setSize and setBounds call fixSize before they
 * change geometry. Every call goes through window(), which throws StateError once the QWindow has
 * been destroyed.
 */
#include "ui/shell/quick_window_controller.h"

#include "base/errors.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumivo::ui {

namespace {
// QWINDOWSIZE_MAX: the largest size a window may be given.
constexpr int kMaxWindowSide = (1 << 24) - 1;
} // namespace

QWindow& QuickWindowController::window()
{
    // m_window is a QPointer, so it reads null after the QWindow is deleted; throwing lets the
    // shell's catch end the mode change instead of dereferencing null.
    if (!m_window)
        throw StateError(QStringLiteral("the agent window is gone"));
    return *m_window;
}

void QuickWindowController::applyFlags()
{
    // A window without a taskbar entry is a tool window; the other hints add to the type.
    Qt::WindowFlags flags = m_taskbarEntry ? Qt::Window : Qt::Tool;
    if (m_alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (m_titleBarHidden)
        flags |= Qt::FramelessWindowHint;
    if (m_noActivate)
        flags |= Qt::WindowDoesNotAcceptFocus;
    QWindow& w = window();
    // Skipping setFlags when nothing changed keeps a setter that repeats the current state from
    // touching the native window.
    if (w.flags() != flags)
        w.setFlags(flags);
}

void QuickWindowController::setNoActivate(bool on)
{
    m_noActivate = on;
    applyFlags();
}

void QuickWindowController::setAlwaysOnTop(bool on)
{
    m_alwaysOnTop = on;
    applyFlags();
}

void QuickWindowController::setTaskbarEntryShown(bool shown)
{
    m_taskbarEntry = shown;
    applyFlags();
}

void QuickWindowController::setTitleBarHidden(bool hidden)
{
    m_titleBarHidden = hidden;
    applyFlags();
}

void QuickWindowController::fixSize(QSize size)
{
    QWindow& w = window();
    // Resizable lifts the limits to the full range Qt allows. Otherwise min and max are equal, so
    // a 460x300 size fixes the window at exactly 460x300.
    if (m_resizable) {
        w.setMinimumSize(QSize(0, 0));
        w.setMaximumSize(QSize(kMaxWindowSide, kMaxWindowSide));
    } else {
        w.setMinimumSize(size);
        w.setMaximumSize(size);
    }
}

void QuickWindowController::setResizable(bool on)
{
    m_resizable = on;
    // Re-applies the limits at the current size, so turning resizing off freezes the window at the
    // size it has now.
    fixSize(window().size());
}

void QuickWindowController::show()
{
    window().show();
}

void QuickWindowController::hide()
{
    window().hide();
}

void QuickWindowController::focus()
{
    // Headless (offscreen) there is no window system to raise a window in, and Qt says so on stderr.
    if (QGuiApplication::platformName() == u"offscreen" || QGuiApplication::platformName() == u"minimal")
        return;
    QWindow& w = window();
    w.raise();
    w.requestActivate();
}

void QuickWindowController::centre()
{
    QWindow& w = window();
    // A window not yet placed on a screen falls back to the primary screen.
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw StateError(QStringLiteral("no screen to centre the window on"));
    // Keeps the window's own width and height and moves only its centre onto the centre of the
    // screen's available area.
    QRect frame = w.geometry();
    frame.moveCenter(screen->availableGeometry().center());
    w.setPosition(frame.topLeft());
}

void QuickWindowController::setSize(QSize size)
{
    // Limits come first: with an old fixed size still pinned, the resize would be clamped back to
    // it.
    fixSize(size);
    window().resize(size);
}

QRect QuickWindowController::bounds()
{
    return window().geometry();
}

void QuickWindowController::setBounds(const QRect& bounds)
{
    fixSize(bounds.size());
    window().setGeometry(bounds);
}

QRect QuickWindowController::primaryDisplayRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw StateError(QStringLiteral("no primary display"));
    return screen->geometry();
}

} // namespace lumivo::ui
