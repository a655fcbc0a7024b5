#include "device/kiosk_log.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace lumivo {

namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString& text)
{
    return fs::path(QFile::encodeName(text).toStdString());
}

bool isRegularFile(const QString& path)
{
    std::error_code error;
    return fs::is_regular_file(toPath(path), error);
}

bool isFolder(const QString& path)
{
    std::error_code error;
    return fs::is_directory(toPath(path), error);
}

QRegularExpression namePattern(const QString& pattern)
{
    QStringList parts;
    for (const QString& part : pattern.split(u'*'))
        parts << QRegularExpression::escape(part);
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

std::optional<QString> latestFileIn(const QString& folder, const QString& pattern)
{
    const QRegularExpression matcher = namePattern(pattern);
    std::optional<QString> best;
    fs::file_time_type bestTime;
    std::error_code error;
    fs::directory_iterator it(toPath(folder), error);
    // A listing that fails part-way keeps the best file found so far.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (!pattern.isEmpty() && !matcher.match(name).hasMatch())
            continue;
        const fs::file_time_type time = it->last_write_time(statError);
        if (statError)
            continue;
        if (!best || time > bestTime) {
            best = QFile::decodeName(QByteArray::fromStdString(it->path().string()));
            bestTime = time;
        }
    }
    return best;
}

std::optional<QString> resolveLogFile(const QString& logPath)
{
    if (logPath.contains(u'*')) {
        const qsizetype slash = logPath.lastIndexOf(u'/');
        const QString folder =
            slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : logPath.left(slash));
        const QString pattern = logPath.mid(slash + 1);
        if (!isFolder(folder))
            return std::nullopt;
        return latestFileIn(folder, pattern);
    }
    if (isRegularFile(logPath))
        return logPath;
    if (isFolder(logPath))
        return latestFileIn(logPath);
    return std::nullopt;
}

QRegularExpression errorPattern(const QString& setting)
{
    const QString text = setting.trimmed();
    QRegularExpression pattern(text.isEmpty() ? QString::fromLatin1(kDefaultErrorPattern) : text,
                               QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        pattern.setPattern(QString::fromLatin1(kDefaultErrorPattern));
    return pattern;
}

LogMatches matchLines(const QByteArray& bytes, const QRegularExpression& pattern)
{
    LogMatches matches;
    const QString text = QString::fromUtf8(bytes);
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || !pattern.match(line).hasMatch())
            continue;
        ++matches.count;
        matches.lastLine = line.toString();
    }
    return matches;
}

} // namespace lumivo
