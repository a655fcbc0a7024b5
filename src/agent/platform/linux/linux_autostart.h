#pragma once
// How the agent is kept running on a Linux desktop: a systemd user unit that restarts it after a
// crash (where a user service manager runs), the XDG autostart entry as the fallback for sessions
// without one, and a menu launcher for the site technician.
#include <QString>

namespace lumivo::linux_desktop {

inline constexpr char kUnitName[] = "lumivo-remote-agent.service";

// ~/.config/autostart/lumivo-remote-agent.desktop (or under $XDG_CONFIG_HOME).
QString autostartEntryPath(const QString& home);
// ~/.local/share/applications/lumivo-remote-agent.desktop (or under $XDG_DATA_HOME).
QString launcherEntryPath(const QString& home);
// ~/.config/systemd/user/lumivo-remote-agent.service (or under $XDG_CONFIG_HOME).
QString userUnitPath(const QString& home);

// A desktop entry that starts `executablePath` in `workingDir`: the autostart form passes
// --autostart and carries the autostart keys, the launcher form shows in the menu.
enum class EntryKind { Autostart, Launcher };
QString desktopEntry(EntryKind kind, const QString& executablePath, const QString& workingDir);
// The user unit that keeps `executablePath` running with the graphical session.
QString userUnit(const QString& executablePath, const QString& workingDir);

// One argument of a desktop entry's Exec key, quoted and escaped as the desktop-entry rules ask.
QString desktopExecArgument(const QString& argument);
// One argument of a unit's ExecStart, quoted and escaped as systemd's unit syntax asks.
QString unitExecArgument(const QString& argument);

// Whether `executablePath` is an installed copy rather than one run from a build tree.
bool isInstalledExecutable(const QString& executablePath);
// Whether this user's service manager runs (its private socket exists in the runtime folder).
bool userServiceManagerRunning();

} // namespace lumivo::linux_desktop
