#pragma once
// What a .desktop launcher's Exec line really starts. A launcher often wraps its program
// (`sh -c "exec /opt/kiosk/app"`, `env LANG=C /opt/kiosk/app`); the watchdog must know the program
// itself, or it would look for, and kill, every `sh` of the user.
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivo {

struct LauncherCommand {
    QStringList command;     // the program and its arguments, the wrappers taken off
    QStringList environment; // NAME=VALUE settings the wrappers made for it
    // When the program cannot be told apart from its wrapper (an interpreter running a script, a
    // sandbox, a shell running more than one plain command): the wrapper's name. `command` is then
    // meaningless.
    QString wrapper;
};

// Takes off `env [NAME=VALUE…]` and `sh|bash|dash|zsh|ksh -c "[NAME=VALUE…] [exec] PROGRAM ARGS"`
// (plain words only, no expansions or operators), as often as they nest.
LauncherCommand resolveLauncherCommand(const QStringList& exec);

// The words of a shell command that holds only plain words (quotes and backslashes allowed);
// none when it holds anything the shell would expand or treat as an operator.
std::optional<QStringList> plainShellWords(const QString& script);

} // namespace lumivo
