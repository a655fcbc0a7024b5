#pragma once
// Turns the one window into what the agent's state asks for: hidden, a bar across the top of the
// screen (or a small pill), a small centred prompt, or the large console window.
#include "ui/shell/shell_rules.h"
#include "ui/shell/window_controller.h"

#include <QRect>
#include <optional>

namespace lumivo::ui {

namespace shellsizes {
inline constexpr QSize promptWindow{460, 300};
inline constexpr QSize largeWindow{900, 760};
inline constexpr int barHeight = 46;
inline constexpr QSize pill{230, 40};
} // namespace shellsizes

class ShellController {
public:
    explicit ShellController(WindowController& window) : m_window(window) {}

    // Called on every change of the agent. Starts in home mode without applying it: the window's
    // visibility at start is the host's.
    void onAgent(const ShellInputs& in, bool bannerMinimized);

    // Every step is one window call, in the order the mode needs; the first failure ends the
    // change silently and the steps already done stay done.
    void applyMode(WinMode mode, bool bannerMinimized);
    // The bar across the primary display's top edge, or the pill in its top-right corner when
    // minimised.
    void resizeBanner(bool bannerMinimized);

    WinMode mode() const { return m_mode; }
    WinMode previousMode() const { return m_previousMode; }
    bool appliedMinimized() const { return m_appliedMinimized; }
    const std::optional<QRect>& savedBounds() const { return m_savedBounds; }

private:
    void saveBounds();
    void runSteps(WinMode mode, bool bannerMinimized);

    WindowController& m_window;
    WinMode m_mode = WinMode::home;
    WinMode m_previousMode = WinMode::home;
    bool m_appliedMinimized = false;
    std::optional<QRect> m_savedBounds;
};

} // namespace lumivo::ui
