// "Never sleeps" on Linux is every layer at once: masked sleep targets, X blanking off, logind's
// idle/sleep inhibitor and the session's screen-saver inhibit. The inhibitor services are fakes
// on a bus the test starts (dbus-daemon), standing in for logind and a desktop's screen saver.
#include "channel/system_channel.h"
#include "core/remote_agent.h"
#include "l10n/i18n.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform_override.h"
#include "test_support.h"
#include "ui/view/agent_view_model.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace lumivo;

namespace {

// logind's manager: Inhibit hands out the read end of a pipe, or refuses.
class FakeLogin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // `refuse` makes Inhibit reply with an error instead of a lock. `asked` keeps the arguments of
    // the last call.
    bool refuse = false;
    QStringList asked;

public slots:
    // Both pipe ends are closed once the descriptor has been copied into the reply, so the
    // caller's copy is the only one left open.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        asked = {what, who, why, mode};
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("not allowed"));
            return {};
        }
        int ends[2];
        // If the pipe cannot be made, an invalid descriptor is returned.
        if (::pipe(ends) != 0)
            return {};
        QDBusUnixFileDescriptor lock(ends[0]); // duplicates
        ::close(ends[0]);
        ::close(ends[1]);
        return lock;
    }
};

// A desktop's screen saver: Inhibit hands out a cookie, or refuses.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool refuse = false;
    QStringList asked;

public slots:
    // Grants with a fixed nonzero cookie, or sends an error reply and returns 0 when refusing.
    uint Inhibit(const QString& application, const QString& reason)
    {
        asked = {application, reason};
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("inhibit blocked"));
            return 0;
        }
        return 17;
    }
};

// A private bus: a dbus-daemon of the test's own, ended with the fixture.
class SleepLayers : public ::testing::Test {
protected:
    // Starts the private bus and reads its address from the first line of its output. It then
    // masks the four sleep targets by linking them to /dev/null in a temporary systemd root, and
    // points the platform's system bus, session bus and service side at that one daemon.
    void SetUp() override
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(10000)) << "dbus-daemon is part of the set-up";
        ASSERT_TRUE(test::waitUntil([&] { return m_daemon.canReadLine(); }));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        for (const char* unit : {"sleep.target", "suspend.target", "hibernate.target", "hybrid-sleep.target"})
            QFile::link(QStringLiteral("/dev/null"), m_systemd.filePath(QString::fromLatin1(unit)));
        linuxPlatform.setSystemdRoot(m_systemd.path());
        // "System" and "session" are separate connections to the same private daemon, so both
        // kinds of inhibitor reach the fakes.
        linuxPlatform.setSleepBuses(connect(u"system"), connect(u"session"));
        m_services = connect(u"services");
        overridePlatform(&linuxPlatform);
    }
    // The platform override is removed before the connections it uses are closed, and the daemon
    // is killed last.
    void TearDown() override
    {
        overridePlatform(nullptr);
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    // Each call makes a uniquely named connection, because Qt keys bus connections by name. The
    // names are kept so TearDown can close them.
    QDBusConnection connect(QStringView role)
    {
        static int serial = 0;
        const QString name = QStringLiteral("lumivo-sleep-%1-%2").arg(role).arg(++serial);
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    void offerLogin() { offer(u"org.freedesktop.login1", u"/org/freedesktop/login1", &login); }
    void offerScreenSaver() { offer(u"org.freedesktop.ScreenSaver", u"/org/freedesktop/ScreenSaver", &screenSaver); }

    // Returns the platform's verdict: true, false, or nullopt when it cannot tell.
    std::optional<bool> read() { return test::run(linuxPlatform.readSleepDisabled()); }

    // With DISPLAY unset, the X blanking layer plays no part in these readings.
    const test::ScopedEnv m_headless{"DISPLAY", std::nullopt}; // no X blanking in play
    LinuxPlatform linuxPlatform;
    FakeLogin login;
    FakeScreenSaver screenSaver;

private:
    // The object is exported before the well-known name is claimed, so a caller that finds the
    // name can reach the object.
    void offer(QStringView service, QStringView path, QObject* object)
    {
        ASSERT_TRUE(m_services.registerObject(path.toString(), object, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_services.registerService(service.toString()));
    }

    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_systemd;
    QStringList m_connections;
    QDBusConnection m_services{QString()};
};

} // namespace

// With no inhibitor service on the bus, those layers are not counted against the verdict, and the
// masked targets alone give true with nothing left to name.
TEST_F(SleepLayers, WithoutInhibitorServicesTheMaskedTargetsDecide)
{
    EXPECT_EQ(read(), std::optional<bool>(true));
    EXPECT_TRUE(linuxPlatform.sleepStillPossible().isEmpty());
}

TEST_F(SleepLayers, BothInhibitorsAreHeldWhileTheAgentRuns)
{
    offerLogin();
    offerScreenSaver();
    EXPECT_EQ(read(), std::optional<bool>(true));
    // All four logind arguments were sent. The reason, the third one, is not compared.
    ASSERT_EQ(login.asked.size(), 4);
    EXPECT_EQ(login.asked[0], u"idle:sleep");
    EXPECT_EQ(login.asked[1], u"Lumivo Remote Agent");
    EXPECT_EQ(login.asked[3], u"block");
    EXPECT_EQ(screenSaver.asked.value(0), u"Lumivo Remote Agent");

    // Held once: a later reading does not ask again.
    login.asked.clear();
    screenSaver.asked.clear();
    EXPECT_EQ(read(), std::optional<bool>(true));
    EXPECT_TRUE(login.asked.isEmpty());
    EXPECT_TRUE(screenSaver.asked.isEmpty());
}

TEST_F(SleepLayers, EveryLayerStillAwakeIsNamed)
{
    offerLogin();
    offerScreenSaver();
    // When both services refuse, the verdict is false and each missing inhibitor is named in the
    // current language.
    login.refuse = true;
    screenSaver.refuse = true;
    EXPECT_EQ(read(), std::optional<bool>(false));
    EXPECT_EQ(linuxPlatform.sleepStillPossible(), (QStringList{QStringLiteral("logind 유휴·잠자기 억제 없음"),
                                                               QStringLiteral("데스크톱 화면 보호기·잠금 억제 없음")}));

    // A refusal is asked again: once the screen saver agrees, only logind is left.
    screenSaver.refuse = false;
    EXPECT_EQ(read(), std::optional<bool>(false));
    EXPECT_EQ(linuxPlatform.sleepStillPossible(), QStringList{QStringLiteral("logind 유휴·잠자기 억제 없음")});

    // The console names it, in the agent's language.
    SystemChannel channel;
    RemoteAgent agent(channel);
    // The agent refreshes the sleep status through the same overridden platform, so the view model
    // sees the remaining logind layer.
    test::run(agent.permissions().refreshSleepStatus());
    // The language is switched to English only for the view model's text and restored afterwards
    // for later tests.
    const AppLang saved = I18n::instance().lang();
    I18n::instance().setLang(AppLang::en);
    {
        ui::AgentViewModel model(agent, channel);
        EXPECT_TRUE(model.showSleepRow());
        EXPECT_EQ(model.sleepExplanation(), u"Can still sleep: no logind idle/sleep inhibitor");
    }
    I18n::instance().setLang(saved);
}

TEST_F(SleepLayers, UnmaskedTargetsAreNamedBesideTheInhibitors)
{
    offerLogin();
    offerScreenSaver();
    QTemporaryDir empty;
    // An empty systemd root leaves the sleep targets unmasked, so with both inhibitors granted,
    // systemd is the only layer named.
    linuxPlatform.setSystemdRoot(empty.path());
    EXPECT_EQ(read(), std::optional<bool>(false));
    EXPECT_EQ(linuxPlatform.sleepStillPossible(), QStringList{QStringLiteral("시스템 잠자기(systemd)")});
}

#include "sleep_layers_test.moc"
