#pragma once
// The window-manager calls the shell makes, one method per call, so the order of calls for each
// window mode can be checked without a window manager. Any call may throw; the shell stops the
// current mode change at the first failure and keeps what was done.
#include <QRect>
#include <QSize>

namespace lumivo::ui {

class WindowController {
public:
    virtual ~WindowController() = default;

    // Keeps the window from taking keyboard focus when shown (the banner must not steal typing).
    virtual void setNoActivate(bool on) = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setTaskbarEntryShown(bool shown) = 0;
    virtual void setResizable(bool on) = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void centre() = 0;
    virtual void setSize(QSize size) = 0;
    virtual QRect bounds() = 0;
    virtual void setBounds(const QRect& bounds) = 0;
    // The primary display's rectangle in logical points, on the desktop's coordinates: on X11 the
    // primary monitor need not start at the desktop's (0,0).
    virtual QRect primaryDisplayRect() = 0;
};

} // namespace lumivo::ui
