/*
 * Routes the agent's log lines and Qt's own messages either to the systemd journal's stream or to
 * a rotating file. A process-wide pointer, guarded by a recursive mutex, names the installed log.
 * While one is installed, a Qt message handler forwards each message through it, and also to the
 * previous handler unless the journal holds stderr. Each write drops lines less urgent than the
 * threshold, masks secrets, then adds a journal priority or a timestamp and level name.
 */
#include "base/agent_log.h"

#include "base/clock.h"
#include "base/file_io.h"
#include "base/history.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

// Changed only through install, under g_mutex.
AgentLog* g_installed = nullptr;
// The handler Qt had before ours: restored on uninstall and still fed messages when the log writes
// to a file.
QtMessageHandler g_previousHandler = nullptr;
// Guards the installed log against its removal while a thread's message is written.
QRecursiveMutex g_mutex;

// These names are written into file lines and are also what parseLogLevel matches; the final
// return covers values outside the enum.
const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return "error";
    case LogLevel::Warning:
        return "warn";
    case LogLevel::Notice:
        return "notice";
    case LogLevel::Info:
        return "info";
    case LogLevel::Debug:
        return "debug";
    }
    return "info";
}

// Critical and fatal messages both map to Error.
LogLevel qtMessageLevel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogLevel::Error;
    }
    return LogLevel::Warning;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    bool journal = false;
    {
        QMutexLocker lock(&g_mutex);
        if (AgentLog* log = g_installed) {
            // A category other than "default" prefixes the text, e.g. "qt.network: " plus the
            // message.
            const QString category = context.category && qstrcmp(context.category, "default") != 0
                                         ? QString::fromLatin1(context.category) + QStringLiteral(": ")
                                         : QString();
            log->write(qtMessageLevel(type), category + message);
            journal = log->toJournal();
        }
    }
    // Beside a file, the terminal (or whatever holds stderr) still sees Qt's messages as before.
    if (!journal && g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

std::optional<LogLevel> parseLogLevel(const QString& text)
{
    const QString name = text.trimmed().toLower();
    // "warning" is taken as an alias. Notice is absent from the loop, so "notice" gives nullopt; "
    // DEBUG " gives Debug.
    if (name == u"warning")
        return LogLevel::Warning;
    // The names the log writes; notice is the history's own level, not one to choose.
    for (const LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug}) {
        if (name == QLatin1String(levelName(level)))
            return level;
    }
    return std::nullopt;
}

LogLevel historyLogLevel(const QString& entryLevel)
{
    if (entryLevel == level::error)
        return LogLevel::Error;
    if (entryLevel == level::warn)
        return LogLevel::Warning;
    if (entryLevel == level::ok)
        return LogLevel::Notice;
    // Unknown entry levels fall back to Info.
    return LogLevel::Info;
}

bool AgentLog::journalHoldsStderr()
{
    // "device:inode" of the stream systemd connected; a child that inherited the variable but not
    // the stream (stderr redirected) must not take its terminal or file for the journal.
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    struct stat st {};
    // A missing, malformed or unmatched JOURNAL_STREAM, or a failed fstat, gives false.
    if (parts.size() != 2 || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == st.st_dev && inode == st.st_ino;
}

QString AgentLog::defaultFile(const QString& home)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored; unset gives the home folder's .local/state.
    const QString folder = QDir::isAbsolutePath(state) ? state : home + QStringLiteral("/.local/state");
    return folder + QStringLiteral("/lumivo-remote-agent/agent.log");
}

AgentLog::AgentLog(LogLevel threshold, int journalFd) : m_threshold(threshold), m_journalFd(journalFd) {}

AgentLog::AgentLog(LogLevel threshold, const QString& file, LogFileLimits limits)
    : m_threshold(threshold), m_path(file), m_limits(limits)
{
    const QString folder = QFileInfo(file).absolutePath();
    // mkpath also succeeds for an existing folder, so its permissions are reset to owner-only on
    // every start.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_file.setFileName(file);
    openFile();
}

AgentLog::~AgentLog()
{
    // g_mutex is recursive because install, called here with it held, locks it again.
    QMutexLocker lock(&g_mutex);
    if (g_installed == this)
        install(nullptr);
}

QString AgentLog::destination() const
{
    return m_journalFd >= 0 ? QStringLiteral("the journal") : m_path;
}

void AgentLog::setSecrets(const QStringList& secrets)
{
    QMutexLocker lock(&m_mutex);
    m_secrets.clear();
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            m_secrets.append(secret);
    }
}

void AgentLog::write(LogLevel level, const QString& text)
{
    // Lower numbers are more urgent: with threshold Info (6), Debug (7) is dropped and Notice (5)
    // kept. The check runs before taking the lock.
    if (static_cast<int>(level) > static_cast<int>(m_threshold))
        return;
    QMutexLocker lock(&m_mutex);
    QString clean = text;
    for (const QString& secret : std::as_const(m_secrets))
        clean.replace(secret, QStringLiteral("***"));
    if (m_journalFd >= 0)
        writeJournal(level, clean);
    else
        writeFile(level, clean);
}

void AgentLog::writeJournal(LogLevel level, const QString& text)
{
    // The journal reads one entry per line; each line carries its own priority.
    const QByteArray prefix = '<' + QByteArray::number(static_cast<int>(level)) + '>';
    QByteArray out;
    for (const QString& line : text.split(u'\n'))
        out += prefix + line.toUtf8() + '\n';
    // A line the stream does not take is lost: the log has nowhere else to say so.
    writeAll(m_journalFd, out);
}

void AgentLog::writeFile(LogLevel level, const QString& text)
{
    if (!m_file.isOpen())
        return;
    const QString stamp = AgentClock::instance().nowLocal().toString(Qt::ISODateWithMs);
    QString body = text;
    // Continuation lines are indented four spaces, so each entry's first line starts with its
    // timestamp.
    body.replace(u'\n', QStringLiteral("\n    "));
    m_file.write(QStringLiteral("%1 %2 %3\n").arg(stamp, QLatin1String(levelName(level)), body).toUtf8());
    // Flushed per line. The size is checked after writing, so a file may pass maxBytes by one
    // entry before it rotates.
    m_file.flush();
    if (m_file.size() > m_limits.maxBytes)
        rotate();
}

void AgentLog::rotate()
{
    // With keptFiles 3: .3 is removed, .2 becomes .3, .1 becomes .2, and the current file becomes
    // .1. With 0, the current file is simply deleted.
    m_file.close();
    // agent.log.N is dropped, every older file moves one up, and the current one becomes .1.
    QFile::remove(m_path + QStringLiteral(".%1").arg(m_limits.keptFiles));
    for (int n = m_limits.keptFiles - 1; n >= 1; --n)
        QFile::rename(m_path + QStringLiteral(".%1").arg(n), m_path + QStringLiteral(".%1").arg(n + 1));
    if (m_limits.keptFiles > 0)
        QFile::rename(m_path, m_path + QStringLiteral(".1"));
    else
        QFile::remove(m_path);
    openFile();
}

void AgentLog::openFile()
{
    // When opening fails the file stays closed and writeFile drops lines. Permissions are set
    // again on each newly opened file, rotation included.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void AgentLog::install(AgentLog* log)
{
    QMutexLocker lock(&g_mutex);
    // The handler is swapped only between none and some installed log. Replacing one log with
    // another keeps the previous handler already saved.
    if (log && !g_installed)
        g_previousHandler = qInstallMessageHandler(handleQtMessage);
    else if (!log && g_installed) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    g_installed = log;
}

AgentLog* AgentLog::installed()
{
    return g_installed;
}

} // namespace lumivo
