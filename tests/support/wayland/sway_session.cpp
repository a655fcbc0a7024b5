#include "sway_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo::test {

namespace {

using namespace std::chrono_literals;

// The user sway and the client run as when the tests run as root.
constexpr uid_t kSessionUser = 65534;
constexpr auto kStartLimit = 10s;

bool asRoot()
{
    return geteuid() == 0;
}

QString findSocket(const QString& runtimeDir)
{
    for (const QFileInfo& entry : QDir(runtimeDir).entryInfoList({QStringLiteral("wayland-*")}, QDir::System)) {
        if (!entry.fileName().endsWith(QLatin1String(".lock")))
            return entry.absoluteFilePath();
    }
    return {};
}

} // namespace

SwaySession::SwaySession(std::vector<SwayOutput> outputs)
{
    char folder[] = "/tmp/lumivo-wayland-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("cannot create a runtime folder");
    m_runtimeDir = QString::fromLocal8Bit(folder);
    if (asRoot() && chown(folder, kSessionUser, kSessionUser) != 0)
        throw std::runtime_error("cannot hand the runtime folder to the session user");

    // No bar, no borders, no background program: the client's pixels fill its output exactly.
    QString config = QStringLiteral("default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n"
                                    "workspace 1 output HEADLESS-1\n");
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const SwayOutput& o = outputs[i];
        config += QStringLiteral("output HEADLESS-%1 mode %2x%3 position %4 %5\n")
                      .arg(i + 1)
                      .arg(o.width)
                      .arg(o.height)
                      .arg(o.x)
                      .arg(o.y);
    }
    const QString configPath = m_runtimeDir + QStringLiteral("/sway.conf");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        throw std::runtime_error("cannot write the sway configuration");
    file.close();
    chmod(configPath.toLocal8Bit().constData(), 0644);

    QStringList environment = sessionEnvironment();
    environment << QStringLiteral("WLR_BACKENDS=headless") << QStringLiteral("WLR_RENDERER=pixman")
                << QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1")
                << QStringLiteral("WLR_HEADLESS_OUTPUTS=%1").arg(outputs.size());
    m_sway.setEnvironment(environment);
    m_sway.setStandardOutputFile(QProcess::nullDevice());
    // LUMIVO_TEST_SWAY_LOG names a file for sway's log, when a test needs explaining.
    const QString log = qEnvironmentVariable("LUMIVO_TEST_SWAY_LOG");
    m_sway.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
    startAsUser(m_sway, QStringLiteral("sway"),
                log.isEmpty() ? QStringList{QStringLiteral("-c"), configPath}
                              : QStringList{QStringLiteral("-d"), QStringLiteral("-c"), configPath});

    // The socket appears once sway serves; its outputs are configured before it accepts clients.
    QElapsedTimer clock;
    clock.start();
    while (m_socket.empty()) {
        if (m_sway.state() == QProcess::NotRunning || std::chrono::milliseconds(clock.elapsed()) > kStartLimit)
            throw std::runtime_error("sway did not start");
        if (const QString socket = findSocket(m_runtimeDir); !socket.isEmpty())
            m_socket = socket.toStdString();
        else
            m_sway.waitForFinished(20); // returns at once should sway end
    }
}

SwaySession::~SwaySession()
{
    for (QProcess* process : {&m_client, &m_sway}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->closeWriteChannel();
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    QDir(m_runtimeDir).removeRecursively();
}

QStringList SwaySession::sessionEnvironment() const
{
    return {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("HOME=") + m_runtimeDir,
            QStringLiteral("XDG_RUNTIME_DIR=") + m_runtimeDir, QStringLiteral("LANG=C.UTF-8")};
}

void SwaySession::startAsUser(QProcess& process, const QString& program, const QStringList& arguments)
{
    if (asRoot()) {
        const QString id = QString::number(kSessionUser);
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                  QStringLiteral("--clear-groups"), program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
}

std::pair<int, int> SwaySession::startClient()
{
    const QString log = qEnvironmentVariable("LUMIVO_TEST_SWAY_LOG");
    QStringList environment = sessionEnvironment();
    environment << QStringLiteral("WAYLAND_DISPLAY=") + QString::fromStdString(m_socket);
    m_client.setEnvironment(environment);
    m_client.setReadChannel(QProcess::StandardOutput);
    m_client.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log + QStringLiteral(".client"));
    startAsUser(m_client, QStringLiteral(LUMIVO_WAYLAND_TEST_CLIENT), {});
    const QString ready = nextLine(QStringLiteral("ready "), kStartLimit);
    const QStringList parts = ready.split(QLatin1Char(' '));
    if (parts.size() != 3)
        throw std::runtime_error("the test client did not come up");
    return {parts[1].toInt(), parts[2].toInt()};
}

void SwaySession::tellClient(const QString& line)
{
    m_client.write((line + QLatin1Char('\n')).toUtf8());
    m_client.waitForBytesWritten(5000);
}

bool SwaySession::readClientLine(std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_client.canReadLine()) {
        const auto left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left <= 0ms || m_client.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents();
        m_client.waitForReadyRead(static_cast<int>(std::min<std::chrono::milliseconds>(left, 10ms).count()));
    }
    m_pending << QString::fromUtf8(m_client.readLine()).chopped(1);
    return true;
}

QString SwaySession::nextLine(const QString& prefix, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (!m_pending.isEmpty()) {
            const QString line = m_pending.takeFirst();
            if (line.startsWith(prefix))
                return line;
        }
        const auto left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left <= 0ms || !readClientLine(left))
            return {};
    }
}

QStringList SwaySession::linesSoFar(const QString& prefix)
{
    while (readClientLine(0ms)) {
    }
    QStringList taken;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->startsWith(prefix)) {
            taken << *it;
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

} // namespace lumivo::test
