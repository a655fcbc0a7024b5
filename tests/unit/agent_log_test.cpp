// The agent's log: the journal's priority prefixes, the file's rotation bound, the level filter,
// the token never written, and the history and Qt's warnings reaching the installed log.
#include "app/remote_agent.h"
#include "base/agent_log.h"
#include "base/history.h"
#include "channel/system_channel.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// Whole file contents, or an empty array when the file cannot be opened, so a missing log simply
// fails the contains checks.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pipe the log writes into as it would into the journal's stream.
class JournalPipe {
public:
    // pipe() puts the read end in fds[0] and the write end in fds[1]; valid records success so the
    // destructor closes only real descriptors.
    JournalPipe() { valid = ::pipe(fds) == 0; }
    ~JournalPipe()
    {
        if (valid) {
            ::close(fds[0]);
            ::close(fds[1]);
        }
    }
    // Closes the write end first so read() reaches end of file once the buffered bytes are
    // consumed instead of blocking, and clears valid so the destructor does not close them again.
    // Nothing reads while the log writes, so everything written must fit in the pipe's buffer.
    QByteArray drain()
    {
        QByteArray out;
        char buffer[4096];
        ::close(fds[1]);
        valid = false;
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        ::close(fds[0]);
        return out;
    }
    int fds[2] = {-1, -1};
    bool valid = false;
};

} // namespace

// parseLogLevel trims and ignores case, accepts warn as well as warning, and returns nullopt for
// unknown names, empty text and digits; historyLogLevel maps the history's ok level to Notice.
TEST(AgentLog, LevelsByName)
{
    const std::pair<const char*, std::optional<LogLevel>> cases[] = {
        {"error", LogLevel::Error}, {"warn", LogLevel::Warning}, {"WARNING", LogLevel::Warning},
        {" info ", LogLevel::Info}, {"debug", LogLevel::Debug},     {"notice", std::nullopt},
        {"", std::nullopt},         {"7", std::nullopt},
    };
    for (const auto& [name, level] : cases)
        EXPECT_EQ(parseLogLevel(QString::fromLatin1(name)), level) << name;
    EXPECT_EQ(historyLogLevel(level::error), LogLevel::Error);
    EXPECT_EQ(historyLogLevel(level::warn), LogLevel::Warning);
    EXPECT_EQ(historyLogLevel(level::ok), LogLevel::Notice);
    EXPECT_EQ(historyLogLevel(level::info), LogLevel::Info);
}

// With a pipe standing in for the journal stream, each line carries a <N> prefix (Error 3, Warning
// 4, Notice 5), a message with a newline becomes two prefixed lines, every occurrence of a secret
// becomes ***, the empty secret alters nothing, and Debug under the Info threshold is dropped.
TEST(AgentLog, JournalLinesCarryTheirPriorityAndNeverTheSecret)
{
    JournalPipe pipe;
    ASSERT_TRUE(pipe.valid);
    {
        // Inner scope, so the log is destroyed before drain() closes the write end and reads.
        AgentLog log(LogLevel::Info, pipe.fds[1]);
        log.setSecrets({QStringLiteral("tok-123"), QString()});
        log.write(LogLevel::Warning, QStringLiteral("sent tok-123 twice: tok-123\nsecond line"));
        log.write(LogLevel::Notice, QStringLiteral("paired"));
        log.write(LogLevel::Debug, QStringLiteral("below the threshold"));
        log.write(LogLevel::Error, QStringLiteral("failed"));
        EXPECT_TRUE(log.toJournal());
    }
    EXPECT_EQ(pipe.drain(), QByteArray("<4>sent *** twice: ***\n<4>second line\n<5>paired\n<3>failed\n"));
}

// With a 300-byte bound and two kept files, sixty entries leave agent.log plus .1 and .2, each
// within the bound plus one line, the newest entry in the current file and the first one rotated
// out. Missing state folders are created, and both file and folder are closed to group and others.
TEST(AgentLog, FileRotatesWithinItsBoundOverAFewFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/state/lumivo-remote-agent/agent.log");
    {
        AgentLog log(LogLevel::Info, path, LogFileLimits{.maxBytes = 300, .keptFiles = 2});
        for (int i = 0; i < 60; ++i)
            log.write(LogLevel::Info, QStringLiteral("entry %1").arg(i, 2, 10, QLatin1Char('0')));
        log.write(LogLevel::Debug, QStringLiteral("not written"));
    }
    const QString folder = dir.path() + QStringLiteral("/state/lumivo-remote-agent");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("agent.log"), QStringLiteral("agent.log.1"), QStringLiteral("agent.log.2")}));
    // A file may pass 300 bytes only by the line that crossed the bound, and every entry here has
    // the same length because the numbers are zero-padded to two digits.
    const qint64 line = QByteArray("2026-01-01T00:00:00.000 info entry 00\n").size() + 8; // an offset's length
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_LE(QFileInfo(folder + u'/' + name).size(), 300 + line) << name.toStdString();
    EXPECT_TRUE(readAll(path).contains(" info entry 59\n"));
    // entry 00 was written first, so after sixty entries it has been rotated past .2 and
    // discarded.
    EXPECT_FALSE(readAll(path + QStringLiteral(".2")).contains("entry 00"));
    EXPECT_FALSE(readAll(path).contains("not written"));
    // The log holds what the site did: only its user reads it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ExeOther | QFileDevice::ExeGroup), 0);
}

// journalHoldsStderr is true only when JOURNAL_STREAM is exactly device:inode of the current
// stderr; unset, another inode, unparsable text or an extra field all give false.
TEST(AgentLog, JournalOnlyWhenStderrIsTheStreamSystemdNamed)
{
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    // The value systemd would set for this stderr: its device and inode in decimal, joined by a
    // colon.
    const QByteArray own = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    const std::pair<std::optional<QByteArray>, bool> cases[] = {
        {own, true},
        {std::nullopt, false},
        // Inherited by a child whose stderr went elsewhere.
        {QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino) + 1), false},
        {QByteArray("garbage"), false},
        {own + ":1", false},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv env("JOURNAL_STREAM", value);
        EXPECT_EQ(AgentLog::journalHoldsStderr(), expected) << value.value_or("(unset)").toStdString();
    }
}

// defaultFile uses XDG_STATE_HOME when it is an absolute path and otherwise the home's
// .local/state, then appends the agent's folder and agent.log.
TEST(AgentLog, DefaultFileFollowsTheXdgStateFolder)
{
    {
        ScopedEnv env("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(AgentLog::defaultFile(QStringLiteral("/home/k")),
                  u"/home/k/.local/state/lumivo-remote-agent/agent.log");
    }
    ScopedEnv env("XDG_STATE_HOME", QByteArray("/var/k-state"));
    EXPECT_EQ(AgentLog::defaultFile(QStringLiteral("/home/k")), u"/var/k-state/lumivo-remote-agent/agent.log");
    // A relative XDG_STATE_HOME is ignored just like an unset one.
    ScopedEnv relative("XDG_STATE_HOME", QByteArray("relative"));
    EXPECT_EQ(AgentLog::defaultFile(QStringLiteral("/home/k")),
              u"/home/k/.local/state/lumivo-remote-agent/agent.log");
}

// Installing the log through ScopedAgentLog routes the agent's history entries (ok as notice, warn
// as warn) and Qt's qWarning into the file, with the configured token masked and qDebug filtered
// at Info; leaving the scope uninstalls it, so later warnings never reach the file.
TEST(AgentLog, HistoryAndQtWarningsReachTheInstalledLogWithoutTheToken)
{
    TempHome home;
    home.writeLoopbackAgentConfig("D1", "secret-token-42");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/agent.log");
    AgentLog log(LogLevel::Info, path);
    {
        ScopedAgentLog installed(log);
        SystemChannel channel;
        RemoteAgent agent(channel);
        // Reads the config written above with token secret-token-42; the checks below find that
        // token masked in every line.
        agent.reloadConfig();
        agent.addHistory(QStringLiteral("paired with secret-token-42"), level::ok);
        agent.addHistory(QStringLiteral("server unreachable"), level::warn);
        qWarning("a warning naming secret-token-42");
        qDebug("a debug line");
    }
    EXPECT_EQ(AgentLog::installed(), nullptr);
    qWarning("after the log was removed");
    const QByteArray text = readAll(path);
    EXPECT_TRUE(text.contains(" notice paired with ***\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(" warn server unreachable\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(" warn a warning naming ***\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("secret-token-42"));
    EXPECT_FALSE(text.contains("a debug line"));
    EXPECT_FALSE(text.contains("after the log was removed"));
}
