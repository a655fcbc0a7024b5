#include "platform/macos/mac_processes.h"

#include "base/process.h"
#include "platform/macos/mac_platform.h"

#include <QRegularExpression>

namespace lumivo {

namespace {

// The pattern argument of pgrep/pkill. Names come from the watch list, so every metacharacter is
// escaped (a name such as ".*" must not match, and kill, every process) and a leading "-" is kept
// from being read as an option.
QStringList patternArguments(const QString& option, const QString& text)
{
    QStringList arguments{option};
    if (text.startsWith(QLatin1Char('-')))
        arguments << QStringLiteral("--");
    arguments << escapeRegex(text);
    return arguments;
}

QCoro::Task<std::optional<qint64>> pgrep(QStringList arguments)
{
    const ProcessResult result = co_await runProcess(QStringLiteral("pgrep"), arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parsePgrepPid(result.outputText());
}

} // namespace

QString escapeRegex(const QString& text)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

qint64 parsePgrepPid(const QString& output)
{
    const QString first = output.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok ? pid : -1;
}

std::optional<double> parseDfFreePercent(const QString& output)
{
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return std::nullopt;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& field : lines.last().trimmed().split(spaces)) {
        if (!field.endsWith(QLatin1Char('%')))
            continue;
        bool ok = false;
        const double used = field.chopped(1).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return 100 - used;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> CommandProcessTable::pidByName(const QString& name)
{
    if (name.isEmpty())
        co_return std::nullopt;
    co_return co_await pgrep(patternArguments(QStringLiteral("-x"), name));
}

QCoro::Task<std::optional<qint64>> CommandProcessTable::pidByCommandLine(const QString& text)
{
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    co_return co_await pgrep(patternArguments(QStringLiteral("-f"), text.trimmed()));
}

QCoro::Task<bool> CommandProcessTable::killByName(const QString& name)
{
    QStringList arguments{QStringLiteral("-9")};
    arguments << patternArguments(QStringLiteral("-x"), name);
    const ProcessResult result = co_await runProcess(QStringLiteral("pkill"), arguments);
    co_return result.succeeded();
}

QCoro::Task<bool> CommandProcessTable::killPid(qint64 pid)
{
    const QStringList arguments{QStringLiteral("-9"), QString::number(pid)};
    const ProcessResult result = co_await runProcess(QStringLiteral("kill"), arguments);
    co_return result.succeeded();
}

std::unique_ptr<ProcessTable> MacPlatform::processTable()
{
    return std::make_unique<CommandProcessTable>();
}

QCoro::Task<std::optional<LauncherProgram>> MacPlatform::readLauncher(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".app")))
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("read"), path + QStringLiteral("/Contents/Info"),
                                QStringLiteral("CFBundleExecutable")};
    const ProcessResult result = co_await runProcess(QStringLiteral("defaults"), arguments);
    QString name = result.succeeded() ? result.outputText().trimmed() : QString();
    if (name.isEmpty()) {
        name = path.section(QLatin1Char('/'), -1);
        if (name.endsWith(QStringLiteral(".app")))
            name.chop(4);
    }
    LauncherProgram program;
    program.name = name;
    program.executable = path + QStringLiteral("/Contents/MacOS/") + name;
    co_return program;
}

QCoro::Task<std::optional<double>> MacPlatform::systemVolumeFreePercent()
{
    const QStringList arguments{QStringLiteral("-k"), QStringLiteral("/")};
    const ProcessResult result = co_await runProcess(QStringLiteral("df"), arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parseDfFreePercent(result.outputText());
}

} // namespace lumivo
