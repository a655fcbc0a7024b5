#include "test_support.h"

#include "base/json.h"
#include "network/router_info_cache.h"
#include "process_state.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumivo::test {

namespace detail {
void waitForRun(bool& done, QEventLoop*& loop, std::chrono::milliseconds limit)
{
    if (done)
        return;
    QEventLoop events;
    QTimer::singleShot(limit, &events, &QEventLoop::quit);
    loop = &events;
    events.exec();
    loop = nullptr;
    if (!done)
        throw std::runtime_error("test::run: the coroutine did not complete within " +
                                 (limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                            : std::to_string(limit.count()) + " ms") +
                                 "; it awaits something that never happens");
}
} // namespace detail

QByteArray encodedImage(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

namespace {
std::optional<QByteArray> currentValue(const QByteArray& name)
{
    if (!qEnvironmentVariableIsSet(name.constData()))
        return std::nullopt;
    return qgetenv(name.constData());
}

void restore(const QByteArray& name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}
} // namespace

TempHome::TempHome()
{
    save("HOME");
    save("XDG_CONFIG_HOME");
    save("XDG_DATA_HOME");
    for (const QString& key : QProcessEnvironment::systemEnvironment().keys()) {
        if (key.startsWith(QStringLiteral("CMS_AGENT_")))
            save(key.toUtf8());
    }
    for (const auto& [name, value] : m_saved) {
        if (name != "HOME")
            qunsetenv(name.constData());
    }
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    m_reachable = std::make_unique<QTcpServer>();
    m_reachable->listen(QHostAddress::LocalHost, 0);
    QObject::connect(m_reachable.get(), &QTcpServer::newConnection, m_reachable.get(), [server = m_reachable.get()] {
        while (QTcpSocket* socket = server->nextPendingConnection())
            socket->deleteLater();
    });
    save("CMS_AGENT_REACHABILITY_TARGETS");
    qputenv("CMS_AGENT_REACHABILITY_TARGETS", "127.0.0.1:" + QByteArray::number(m_reachable->serverPort()));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

TempHome::~TempHome()
{
    QDir::setCurrent(m_oldCwd);
    for (const auto& [name, value] : m_saved)
        restore(name, value);
}

QByteArray closedLoopbackTarget()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return "127.0.0.1:" + QByteArray::number(port);
}

void TempHome::save(const QByteArray& name)
{
    if (!m_saved.contains(name))
        m_saved[name] = currentValue(name);
}

QString TempHome::configDir() const
{
#if defined(__APPLE__)
    return m_dir.path() + QStringLiteral("/Applications/LumivoRemoteAgent");
#else
    return m_dir.path() + QStringLiteral("/.config/LumivoRemoteAgent");
#endif
}

QString TempHome::configFile() const
{
    return configDir() + QStringLiteral("/lumivo_agent_config.json");
}

void TempHome::writeConfig(const QByteArray& json) const
{
    QDir().mkpath(configDir());
    QFile file(configFile());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(json);
}

void TempHome::writeLoopbackAgentConfig(const char* deviceId, const char* token,
                                        const std::map<std::string, std::string>& extra) const
{
    std::map<std::string, std::string> members{
        {"CMS_AGENT_BIND", "127.0.0.1"},       {"CMS_AGENT_PORT", "0"},
        {"CMS_AGENT_UPDATE_MANIFEST_URL", ""}, {"CMS_AGENT_RELAY_ENABLED", "0"},
        {"CMS_AGENT_COMMAND_ENABLED", "0"},    {"CMS_AGENT_API_URL", "http://127.0.0.1:9"},
        {"CMS_AGENT_DEVICE_ID", deviceId},     {"CMS_AGENT_TOKEN", token}};
    for (const auto& [key, value] : extra)
        members[key] = value;
    writeConfig(QByteArray::fromStdString(Json(members).dump()));
}

QByteArray TempHome::readConfig() const
{
    QFile file(configFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ScopedEnv::ScopedEnv(const QByteArray& name, const std::optional<QByteArray>& value)
    : m_name(name), m_old(currentValue(name))
{
    restore(name, value);
}

ScopedEnv::~ScopedEnv()
{
    restore(m_name, m_old);
}

FakeCommands::FakeCommands() : m_oldPath(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
}

FakeCommands::~FakeCommands()
{
    qputenv("PATH", m_oldPath);
}

void FakeCommands::addScript(const QString& name, const QByteArray& script)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray log = QFile::encodeName(m_dir.filePath(name + QStringLiteral(".calls")));
    file.write("#!/bin/sh\n");
    // The call's line is built first and appended in one write, so a reader never sees half of it.
    file.write(
        "line=$( first=1; for a in \"$@\"; do if [ $first = 1 ]; then first=0; else printf '\\t'; fi; printf '%s' "
        "\"$a\"; done )\nprintf '%s\\n' \"$line\" >> '" +
        log + "'\n");
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FakeCommands::add(const QString& name, const QByteArray& output, int exitCode)
{
    const QString outputFile = m_dir.filePath(name + QStringLiteral(".out"));
    QFile out(outputFile);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(output);
    out.close();
    addScript(name, "cat '" + QFile::encodeName(outputFile) + "'\nexit " + QByteArray::number(exitCode) + "\n");
}

QList<QStringList> FakeCommands::calls(const QString& name) const
{
    QList<QStringList> result;
    QFile file(m_dir.filePath(name + QStringLiteral(".calls")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QList<QByteArray> lines = file.readAll().split('\n');
    // What follows the last line break is nothing, or a line the fake is still writing.
    lines.removeLast();
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            result.append(QStringList{});
        else
            result.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    }
    return result;
}

int runAllTests(int argc, char** argv)
{
    // Without a display the tests still get a working GUI application.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests read the agent's messages in their Korean source form, so they run as a Korean-speaking
    // user: the agent takes its language from the system locale when none is configured. Only the
    // message language is set; host processes started by the tests inherit it.
    qputenv("LC_MESSAGES", "ko_KR.UTF-8");
    qunsetenv("LC_ALL");
    // A health report would start a router diagnosis against the machine's real network.
    refuseRouterDiagnoses();
    ::testing::InitGoogleTest(&argc, argv);
    scopeProcessStatePerTest();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void refuseRouterDiagnoses()
{
    RouterInfoCache::instance().setDiagnosisForTests([](RouterSettings) -> QCoro::Task<RouterInfo> {
        throw std::runtime_error("no router diagnosis in this test");
    });
}

} // namespace lumivo::test
