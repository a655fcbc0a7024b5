#pragma once
// The window controller for the agent's one Qt Quick window. Window-manager hints (always on top,
// no taskbar entry, no focus, no frame) are window flags; a window manager may or may not honour
// them, so tests look at the requests rather than at the screen.
#include "ui/shell/window_controller.h"

#include <QPointer>
#include <QWindow>

namespace lumivo::ui {

class QuickWindowController : public WindowController {
public:
    explicit QuickWindowController(QWindow* window) : m_window(window) {}

    void setNoActivate(bool on) override;
    void setAlwaysOnTop(bool on) override;
    void setTaskbarEntryShown(bool shown) override;
    void setResizable(bool on) override;
    void setTitleBarHidden(bool hidden) override;
    void show() override;
    void hide() override;
    void focus() override;
    void centre() override;
    void setSize(QSize size) override;
    QRect bounds() override;
    void setBounds(const QRect& bounds) override;
    QRect primaryDisplayRect() override;

private:
    QWindow& window();
    void applyFlags();
    void fixSize(QSize size);

    QPointer<QWindow> m_window;
    bool m_noActivate = false;
    bool m_alwaysOnTop = false;
    bool m_taskbarEntry = true;
    bool m_resizable = true;
    bool m_titleBarHidden = false;
};

} // namespace lumivo::ui
