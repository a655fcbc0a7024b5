#pragma once
// The desktop's settings panes that stand in for the permission and energy panes: the first
// settings program that is installed and starts wins.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lumivo::host {

struct PaneCommand {
    QString program;
    QStringList arguments;
    // The desktops (names in XDG_CURRENT_DESKTOP) the program belongs to, and whether it also
    // works in others: GNOME's and Cinnamon's settings exit at once elsewhere, opening nothing.
    QStringList desktops = {};
    bool elsewhere = true;

    // How the pane is named in answers: the command line.
    QString target() const;
};

const std::vector<PaneCommand>& accessibilityPanes();
const std::vector<PaneCommand>& screenRecordingPanes();
const std::vector<PaneCommand>& sleepPanes();

// Starts the first candidate found on PATH that works in the running desktop (XDG_CURRENT_DESKTOP,
// a colon-separated list), detached; the running desktop's own program comes first. The target of
// the one that started, none when none did.
std::optional<QString> openFirstPane(const std::vector<PaneCommand>& candidates);

} // namespace lumivo::host
