// Registering a program from a .desktop launcher, and the system volume's free space.
#include "platform/linux/launcher_command.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_processes.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <sys/statvfs.h>

namespace lumivo {

namespace {

// The escapes of a desktop-entry string value (\s, \n, \t, \r, \\).
QString unescapeValue(const QString& value)
{
    // A backslash as the last character is kept as it is. An unknown escape keeps both characters,
    // so `a\sb` becomes `a b` but `a\qb` stays `a\qb`.
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            out += QStringLiteral("\\") + next;
    }
    return out;
}

// Splits the Exec line into arguments: spaces separate, double quotes group, and inside quotes a
// backslash keeps the next character.
QStringList splitExec(const QString& line)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == u'"')
                inQuotes = false;
            else if (c == u'\\' && i + 1 < line.size())
                current += line.at(++i);
            else
                current += c;
        } else if (c == u'"') {
            // Opening a quote marks the word as started even before any character is added, so
            // `""` still yields one empty argument.
            inQuotes = started = true;
        } else if (c == u' ' || c == u'\t') {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    return arguments;
}

// Drops the field codes of one argument ("%%" is a literal "%"); an argument that was only a
// field code disappears.
std::optional<QString> withoutFieldCodes(const QString& argument)
{
    // `%%` gives a literal `%` and a lone `%` at the end is kept. Any other code is dropped, so
    // `file%U` becomes `file`. A bare `%U` empties the argument, and then nullopt removes it.
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument.at(i) != u'%' || i + 1 == argument.size()) {
            out += argument.at(i);
            continue;
        }
        const QChar code = argument.at(++i);
        if (code == u'%')
            out += u'%';
        else
            hadCode = true;
    }
    if (hadCode && out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QStringList> parseDesktopExec(const QString& desktopFile)
{
    // Only keys inside the [Desktop Entry] group are read, and the first Exec found there is
    // returned. Its value is unescaped before it is split, so string escapes are decoded before
    // quotes group the words. The result is nullopt only when that group has no Exec key at all;
    // an Exec with nothing left gives an empty list.
    bool inEntry = false;
    for (const QString& raw : desktopFile.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != u"Exec")
            continue;
        QStringList arguments;
        for (const QString& argument : splitExec(unescapeValue(line.mid(equals + 1).trimmed())))
            if (const std::optional<QString> kept = withoutFieldCodes(argument))
                arguments << *kept;
        return arguments;
    }
    return std::nullopt;
}

// Free space is measured against used plus available blocks, so blocks that only root may use
// count as neither. The used share is rounded up. For example, total 1000, free 300 and available
// 250 give used 700 and usable 950; 73.7 rounds up to 74, which returns 26. A volume with no
// usable blocks reads as 100.
double freePercentFromBlocks(quint64 total, quint64 free, quint64 available)
{
    const quint64 used = total >= free ? total - free : 0;
    const quint64 usable = used + available;
    if (usable == 0)
        return 100;
    return 100 - std::ceil(static_cast<double>(used) * 100 / static_cast<double>(usable));
}

QCoro::Task<std::optional<LauncherProgram>> LinuxPlatform::readLauncher(const QString& path)
{
    // A path that does not end in .desktop gives nullopt. An unreadable file, a file over 1 MiB,
    // or one with no Exec words gives a program with no name.
    if (!path.endsWith(QStringLiteral(".desktop")))
        co_return std::nullopt;
    LauncherProgram program;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        co_return program; // no name: the registration fails with its own message
    const std::optional<QStringList> exec = parseDesktopExec(QString::fromUtf8(file.readAll()));
    if (!exec || exec->isEmpty())
        co_return program;
    const LauncherCommand command = resolveLauncherCommand(*exec);
    // When a wrapper hides the real program, only the wrapper's name is reported.
    if (!command.wrapper.isEmpty()) {
        program.wrapper = command.wrapper;
        co_return program;
    }
    if (command.command.isEmpty())
        co_return program;
    QString executable = command.command.first();
    // A bare program name is looked up on PATH, as the desktop would start it.
    if (!executable.contains(u'/')) {
        // If the name is not found on PATH, the bare name is kept as the executable.
        const QString found = QStandardPaths::findExecutable(executable);
        if (!found.isEmpty())
            executable = found;
    }
    program.name = QFileInfo(executable).fileName();
    program.executable = executable;
    program.arguments = command.command.mid(1);
    program.environment = command.environment;
    co_return program;
}

QCoro::Task<std::optional<double>> LinuxPlatform::systemVolumeFreePercent()
{
    struct statvfs volume {};
    // Free space is measured on the root file system; nullopt if statvfs fails.
    if (::statvfs("/", &volume) != 0)
        co_return std::nullopt;
    co_return freePercentFromBlocks(volume.f_blocks, volume.f_bfree, volume.f_bavail);
}

} // namespace lumivo
