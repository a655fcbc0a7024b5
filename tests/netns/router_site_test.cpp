// The router diagnosis end to end in a simulated site of network namespaces (router_site.sh):
// the agent's code runs in the kiosk namespace behind a NAT router that answers SSDP with
// miniupnpd and serves an admin page, with the traceroute target and a what-is-my-IP service in
// an "internet" namespace. One NAT gives "ok", carrier-grade NAT "double_nat", no route beyond
// the router "no_internet". Needs root and the site's tools; otherwise every test is skipped and
// says why. No packet leaves the namespaces.
#include "base/json.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using lumivo::Json;

namespace {

struct Site {
    const char* mode;
    const char* upnpManufacturer;
    const char* upnpModel;
    bool adminPage;
};

// Why this machine cannot build the site, or "" when it can.
QString missingForSite()
{
    if (::geteuid() != 0)
        return QStringLiteral("not root");
    for (const char* tool : {"ip", "nft", "miniupnpd", "traceroute", "openssl"}) {
        const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")};
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool), sbin).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(QString::fromLatin1(tool));
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3 is not installed");
    return QString();
}

class RouterSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = missingForSite();
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "\n*** SKIPPED: the network-namespace site needs root and its tools: %s ***\n\n",
                         qPrintable(missing));
            GTEST_SKIP() << "network-namespace site unavailable: " << missing.toStdString();
        }
        static int counter = 0;
        m_prefix = QStringLiteral("rt%1x%2").arg(::getpid()).arg(++counter);
    }

    void TearDown() override
    {
        if (m_up)
            site({QStringLiteral("down")});
    }

    // Runs router_site.sh with `arguments`; returns its standard output.
    QByteArray site(const QStringList& arguments, const QProcessEnvironment& extra = {})
    {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NETNS_PREFIX"), m_prefix);
        env.insert(extra);
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(ROUTER_SITE_SCRIPT)} + arguments);
        script.waitForFinished(60000);
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        return script.readAllStandardOutput();
    }

    void up(const Site& config)
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("SITE_UPNP_MANUFACTURER"), QString::fromUtf8(config.upnpManufacturer));
        extra.insert(QStringLiteral("SITE_UPNP_MODEL"), QString::fromUtf8(config.upnpModel));
        if (config.adminPage) {
            // A front page that only redirects, to an inner page that names the maker.
            writePage("index.html", "<html><head><title>Router Admin</title>"
                                    "<meta http-equiv=\"refresh\" content=\"0; url=/login.htm\"></head></html>");
            writePage("login.htm", "<html><body>Powered by ipTIME</body></html>");
            extra.insert(QStringLiteral("SITE_ADMIN_DIR"), m_admin.path());
        }
        m_up = true;
        m_state = QString::fromUtf8(site({QStringLiteral("up"), QString::fromLatin1(config.mode)}, extra)).trimmed();
    }

    // One diagnosis inside the kiosk namespace, as the agent would run it there.
    Json diagnose()
    {
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("CMS_AGENT_PUBLIC_IP_URL"), QStringLiteral("https://1.1.1.1/"));
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral("ip"),
                     {QStringLiteral("netns"), QStringLiteral("exec"), m_prefix + QStringLiteral("-kiosk"),
                      QStringLiteral(ROUTER_DRIVER), QStringLiteral("--ca"), m_state + QStringLiteral("/cert.pem")});
        driver.waitForFinished(60000);
        const QByteArray output = driver.readAllStandardOutput();
        EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
        const Json line = Json::parse(output.toStdString(), nullptr, false);
        if (line.is_discarded() || !line.contains("info"))
            return Json::object();
        std::printf("[ wall time ] %s: %lld ms\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    static_cast<long long>(line["ms"].get<qint64>()));
        return line["info"];
    }

private:
    void writePage(const char* name, const QByteArray& body)
    {
        QFile file(QDir(m_admin.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    QString m_prefix;
    QString m_state;
    QTemporaryDir m_admin;
    QTemporaryDir m_home;
    bool m_up = false;
};

} // namespace

TEST_F(RouterSiteTest, SingleNatIsOkAndTheInnerPageNamesTheMaker)
{
    // The UPnP maker is not in the vendor table, so the admin pages decide.
    up({"single", "Example Networks", "Example Router 1000", true});
    const Json info = diagnose();
    EXPECT_EQ(info.value("gateway", Json()), "192.168.77.1");
    EXPECT_EQ(info.value("adminUrl", Json()), "http://192.168.77.1");
    EXPECT_EQ(info.value("publicIp", Json()), "81.0.0.2");
    EXPECT_EQ(info.value("verdict", Json()), "ok");
    EXPECT_EQ(info.value("vendor", Json()), "iptime");
    EXPECT_EQ(info.value("routerTitle", Json()), "Router Admin");
    EXPECT_EQ(info.value("routerMac", Json()), "02:77:00:00:00:01");
    EXPECT_EQ(info.value("evidence", Json()),
              "192.168.77.1 · 제목=\"Router Admin\" · 판별=iptime(안쪽 페이지 /login.htm)");
}

TEST_F(RouterSiteTest, CarrierGradeNatIsDoubleNatAndUpnpNamesTheMaker)
{
    up({"double", "ZTE Corporation", "ZXHN H298A", true});
    const Json info = diagnose();
    EXPECT_EQ(info.value("publicIp", Json()), "81.0.1.2");
    EXPECT_EQ(info.value("verdict", Json()), "double_nat");
    EXPECT_EQ(info.value("vendor", Json()), "zte");
    EXPECT_EQ(info.value("routerTitle", Json()), "ZXHN H298A");
    EXPECT_EQ(info.value("evidence", Json()), "192.168.77.1 · UPnP=\"ZXHN H298A\" · 판별=zte");
}

TEST_F(RouterSiteTest, NoRouteOutIsNoInternetAndAMissingAdminPageIsSaid)
{
    up({"offline", "Example Networks", "Example Router 1000", false});
    const Json info = diagnose();
    EXPECT_EQ(info.value("gateway", Json()), "192.168.77.1");
    EXPECT_TRUE(info.value("publicIp", Json("missing")).is_null());
    EXPECT_EQ(info.value("verdict", Json()), "no_internet");
    EXPECT_EQ(info.value("vendor", Json()), "unknown");
    EXPECT_EQ(info.value("routerTitle", Json()), "");
    EXPECT_EQ(info.value("routerMac", Json()), "02:77:00:00:00:01");
    EXPECT_EQ(info.value("evidence", Json()), "192.168.77.1 관리페이지 응답 없음(80·8080)");
}
