#include "platform/linux/launcher_command.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace lumivo {

namespace {

bool isAssignment(const QString& word)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    return assignment.match(word).hasMatch();
}

bool isShell(const QString& name)
{
    static const QStringList shells = {QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                       QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh")};
    return shells.contains(name);
}

// Programs whose process is not the program they start: interpreters (the process is named after
// the interpreter), sandboxes and launchers (the program runs under another parent or name), and
// wrappers whose options this reading does not follow.
bool isOpaqueWrapper(const QString& name)
{
    static const QRegularExpression versioned(
        QStringLiteral("^(python|pypy|perl|ruby|node|nodejs|php|lua|luajit|java|mono|dotnet|wine|wine64)[0-9.]*$"));
    static const QStringList others = {
        QStringLiteral("flatpak"),     QStringLiteral("snap"),       QStringLiteral("firejail"),
        QStringLiteral("bwrap"),       QStringLiteral("xdg-open"),   QStringLiteral("gtk-launch"),
        QStringLiteral("gio"),         QStringLiteral("exo-open"),   QStringLiteral("kioclient5"),
        QStringLiteral("sudo"),        QStringLiteral("pkexec"),     QStringLiteral("su"),
        QStringLiteral("nohup"),       QStringLiteral("nice"),       QStringLiteral("ionice"),
        QStringLiteral("setsid"),      QStringLiteral("timeout"),    QStringLiteral("stdbuf"),
        QStringLiteral("taskset"),     QStringLiteral("chrt"),       QStringLiteral("systemd-run"),
        QStringLiteral("dbus-launch"), QStringLiteral("dbus-run-session"), QStringLiteral("xterm"),
        QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),
        QStringLiteral("electron"),    QStringLiteral("appimage-run")};
    return versioned.match(name).hasMatch() || others.contains(name);
}

// The script of `-c SCRIPT` among a shell's arguments (options such as -l or -e may come first,
// or share the dash: -lc); none when the shell runs a script file or reads standard input.
std::optional<QString> shellScript(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(u'-') || argument == u"-" || argument == u"--" || argument.startsWith(u"--"))
            return std::nullopt;
        if (argument.contains(u'c'))
            return i + 1 < arguments.size() ? std::optional<QString>(arguments.at(i + 1)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringList> plainShellWords(const QString& script)
{
    // Anything the shell would expand, redirect, chain or glob: the command is then more than
    // one program with fixed arguments.
    static const QString special = QStringLiteral("$`;&|<>(){}*?[]~#!\n\r");
    QStringList words;
    QString current;
    bool started = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c == u'\'') {
            const qsizetype end = script.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            current += script.mid(i + 1, end - i - 1);
            started = true;
            i = end;
        } else if (c == u'"') {
            started = true;
            for (++i;; ++i) {
                if (i >= script.size())
                    return std::nullopt;
                const QChar d = script.at(i);
                if (d == u'"')
                    break;
                if (d == u'$' || d == u'`')
                    return std::nullopt;
                if (d == u'\\' && i + 1 < script.size() && QStringLiteral("\"\\$`").contains(script.at(i + 1)))
                    current += script.at(++i);
                else
                    current += d;
            }
        } else if (c == u'\\') {
            if (i + 1 >= script.size() || script.at(i + 1) == u'\n')
                return std::nullopt;
            current += script.at(++i);
            started = true;
        } else if (c == u' ' || c == u'\t') {
            if (started)
                words << current;
            current.clear();
            started = false;
        } else if (special.contains(c)) {
            return std::nullopt;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        words << current;
    return words;
}

LauncherCommand resolveLauncherCommand(const QStringList& exec)
{
    LauncherCommand resolved{exec, {}, {}};
    QStringList& command = resolved.command;
    // Each round takes one wrapper off; a launcher nesting more than a few is not a plain one.
    for (int round = 0; round < 8 && !command.isEmpty(); ++round) {
        const QString name = QFileInfo(command.first()).fileName();
        if (name == u"env") {
            qsizetype i = 1;
            while (i < command.size() && isAssignment(command.at(i)))
                resolved.environment << command.at(i++);
            // Options (-i, -u NAME, -S …) change more than the environment handed on.
            if (i < command.size() && command.at(i).startsWith(u'-')) {
                resolved.wrapper = name;
                return resolved;
            }
            command = command.mid(i);
            continue;
        }
        if (isShell(name)) {
            const std::optional<QString> script = shellScript(command);
            std::optional<QStringList> words = script ? plainShellWords(*script) : std::nullopt;
            if (!words) {
                resolved.wrapper = name;
                return resolved;
            }
            qsizetype i = 0;
            while (i < words->size() && isAssignment(words->at(i)))
                resolved.environment << words->at(i++);
            if (i < words->size() && words->at(i) == u"exec")
                ++i;
            // exec's own options (-a NAME renames the program) are not followed.
            if (i < words->size() && words->at(i).startsWith(u'-')) {
                resolved.wrapper = name;
                return resolved;
            }
            command = words->mid(i);
            continue;
        }
        if (isOpaqueWrapper(name))
            resolved.wrapper = name;
        return resolved;
    }
    if (!command.isEmpty())
        resolved.wrapper = QFileInfo(command.first()).fileName();
    return resolved;
}

} // namespace lumivo
