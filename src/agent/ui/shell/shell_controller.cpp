#include "ui/shell/shell_controller.h"

#include <exception>

namespace lumivo::ui {

void ShellController::onAgent(const ShellInputs& in, bool bannerMinimized)
{
    const WinMode wanted = desiredMode(in);
    if (wanted != m_mode) {
        m_previousMode = m_mode;
        m_mode = wanted;
        m_appliedMinimized = bannerMinimized;
        applyMode(wanted, bannerMinimized);
    } else if (m_mode == WinMode::banner && bannerMinimized != m_appliedMinimized) {
        m_appliedMinimized = bannerMinimized;
        resizeBanner(bannerMinimized);
    }
}

void ShellController::saveBounds()
{
    if (!m_savedBounds)
        m_savedBounds = m_window.bounds();
}

void ShellController::applyMode(WinMode mode, bool bannerMinimized)
{
    // The window calls are synchronous, so mode changes never overlap and the window always ends
    // in the geometry of the last mode chosen.
    try {
        runSteps(mode, bannerMinimized);
    } catch (const std::exception&) {
        // A window manager that refuses a call must not take the agent down; the screen content
        // still follows the agent's state.
    }
}

void ShellController::runSteps(WinMode mode, bool bannerMinimized)
{
    switch (mode) {
    case WinMode::home:
        m_window.setAlwaysOnTop(false);
        m_window.setTaskbarEntryShown(true);
        m_window.setResizable(true);
        m_window.setTitleBarHidden(false);
        if (m_savedBounds) {
            m_window.setBounds(*m_savedBounds);
            m_savedBounds.reset();
        }
        // Closing the settings page leaves the window where the user had it.
        if (m_previousMode != WinMode::settings)
            m_window.hide();
        m_window.setNoActivate(false);
        return;
    case WinMode::banner:
        m_window.setNoActivate(true);
        m_window.show();
        saveBounds();
        m_window.setAlwaysOnTop(true);
        m_window.setTaskbarEntryShown(false);
        m_window.setResizable(false);
        m_window.setTitleBarHidden(true);
        resizeBanner(bannerMinimized);
        return;
    case WinMode::consent:
    case WinMode::settings: {
        const bool large = mode == WinMode::settings;
        m_window.setNoActivate(false);
        m_window.show();
        saveBounds();
        m_window.setAlwaysOnTop(true);
        m_window.setTaskbarEntryShown(true);
        m_window.setResizable(large);
        m_window.setTitleBarHidden(!large);
        m_window.setSize(large ? shellsizes::largeWindow : shellsizes::promptWindow);
        m_window.centre();
        m_window.show();
        m_window.focus();
        return;
    }
    }
}

void ShellController::resizeBanner(bool bannerMinimized)
{
    try {
        const QRect display = m_window.primaryDisplayRect();
        if (bannerMinimized)
            m_window.setBounds(QRect(display.x() + display.width() - shellsizes::pill.width(), display.y(),
                                     shellsizes::pill.width(), shellsizes::pill.height()));
        else
            m_window.setBounds(QRect(display.x(), display.y(), display.width(), shellsizes::barHeight));
    } catch (const std::exception&) {
        // The banner's content is right even when its geometry is not.
    }
}

} // namespace lumivo::ui
