// Identifying a router over real sockets on loopback: a UPnP responder and router web servers
// that behave well or badly (huge, endless, silent, non-UTF-8 pages, redirect loops, links and
// LOCATIONs to other hosts), and whole diagnoses with a hanging traceroute and no gateway. The
// gateway is 127.0.0.1; "another host" is 127.0.0.2. Product limits run at a tenth of their length.
#include "base/clock.h"
#include "network/router_diagnosis.h"
#include "network/router_fetch.h"
#include "network/router_pages.h"
#include "network/router_probe.h"
#include "network/router_vendors.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform_override.h"
#include "test_support.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace lumivo;
using namespace Qt::StringLiterals;

namespace {

// A router's web server: each path answers raw bytes, streams without end, or never answers.
class RouterWebPeer {
public:
    enum class Behaviour { Answer, EndlessFast, EndlessSlow, Silent };

    explicit RouterWebPeer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path = u"/"_s) const
    {
        return u"http://%1:%2%3"_s.arg(m_server.serverAddress().toString()).arg(port()).arg(path);
    }

    void raw(const QByteArray& path, const QByteArray& bytes) { m_routes[path] = {Behaviour::Answer, bytes}; }
    void page(const QByteArray& path, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        raw(path, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body);
    }
    void behave(const QByteArray& path, Behaviour behaviour) { m_routes[path] = {behaviour, {}}; }

    // Paths asked for, in order.
    const QList<QByteArray>& requested() const { return m_requested; }

private:
    struct Route {
        Behaviour behaviour = Behaviour::Answer;
        QByteArray bytes;
    };

    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray path = buffer.split(' ').value(1);
        buffer.clear();
        m_requested.append(path);
        const auto route = m_routes.find(path);
        if (route == m_routes.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found");
            socket->disconnectFromHost();
            return;
        }
        switch (route->second.behaviour) {
        case Behaviour::Answer:
            socket->write(route->second.bytes);
            socket->disconnectFromHost();
            break;
        case Behaviour::EndlessFast:
        case Behaviour::EndlessSlow: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Endless</title>");
            const bool fast = route->second.behaviour == Behaviour::EndlessFast;
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, fast] {
                if (socket->bytesToWrite() < 256 * 1024)
                    socket->write(fast ? QByteArray(64 * 1024, 'x') : QByteArray("x"));
            });
            timer->start(fast ? 1 : 100);
            break;
        }
        case Behaviour::Silent:
            break;
        }
    }

    QTcpServer m_server;
    std::map<QByteArray, Route> m_routes;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    QList<QByteArray> m_requested;
};

// An SSDP responder: records each search and answers it with the given datagrams, in order.
class SsdpPeer {
public:
    SsdpPeer()
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram search = m_socket.receiveDatagram();
                searches.append(search.data());
                for (const QByteArray& answer : answers)
                    m_socket.writeDatagram(answer, search.senderAddress(), static_cast<quint16>(search.senderPort()));
            }
        });
    }
    SsdpGroup group() const { return SsdpGroup{QHostAddress::LocalHost, m_socket.localPort()}; }

    QList<QByteArray> answers;
    QList<QByteArray> searches;

private:
    QUdpSocket m_socket;
};

QByteArray ssdpAnswer(const QString& location)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: "
           "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
           "LOCATION: " +
           location.toUtf8() + "\r\n\r\n";
}

QByteArray description(const QByteArray& manufacturer, const QByteArray& model)
{
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>\n<manufacturer>" +
           manufacturer + "</manufacturer>\n<modelName>" + model + "</modelName>\n</device></root>\n";
}

class RouterProbeTest : public ::testing::Test {
protected:
    void SetUp() override { AgentClock::instance().setDelayScale(0.1); }
    void TearDown() override { AgentClock::instance().reset(); }

    // Probes gateway 127.0.0.1 with its web pages on `web` (and nothing on the second port).
    RouterIdentification probe(const RouterWebPeer& web, const SsdpPeer& ssdp)
    {
        return test::run(routerProbe(RouterProbeTargets{u"127.0.0.1"_s, ssdp.group(), web.port(), test::closedLoopbackPort()}));
    }
};

} // namespace

TEST_F(RouterProbeTest, UpnpNamesTheMakerAndOnlyTheGatewaysDescriptionIsRead)
{
    RouterWebPeer web;
    RouterWebPeer elsewhere(QHostAddress(u"127.0.0.2"_s));
    web.page("/rootDesc.xml", description("ZTE Corporation", ""));
    elsewhere.page("/rootDesc.xml", description("NETGEAR", "R7000"));
    SsdpPeer ssdp;
    ssdp.answers = {
        QByteArrayLiteral("\x00\xff\xfe garbage \x80"),
        // Oversized: the location sits past what is read of a datagram.
        QByteArray(20000, 'A') + "\r\nLOCATION: " + web.url(u"/rootDesc.xml"_s).toUtf8() + "\r\n\r\n",
        ssdpAnswer(elsewhere.url(u"/rootDesc.xml"_s)),
        ssdpAnswer(web.url(u"/rootDesc.xml"_s)),
    };

    const RouterIdentification found = probe(web, ssdp);
    EXPECT_EQ(found.identity.vendor, u"zte");
    EXPECT_EQ(found.identity.title, u"ZTE Corporation");
    EXPECT_EQ(found.evidence, u"127.0.0.1 · UPnP=\"ZTE Corporation\" · 판별=zte");
    ASSERT_EQ(ssdp.searches.size(), 1);
    EXPECT_EQ(ssdp.searches[0], ssdpSearchMessage());
    EXPECT_EQ(web.requested(), QList<QByteArray>{"/rootDesc.xml"});
    EXPECT_TRUE(elsewhere.requested().isEmpty());
}

TEST_F(RouterProbeTest, UnknownUpnpMakerFallsBackToTheFrontPageAndOneInnerPage)
{
    RouterWebPeer web;
    web.page("/rootDesc.xml", description("Example Networks", "Example Router 1000"));
    web.page("/",
             "<html><head><title>Router\n Admin</title><meta http-equiv=\"refresh\" content=\"0; url=/login.htm\">");
    web.page("/login.htm", "<html>Powered by ipTIME<meta http-equiv=refresh content='0;url=/again.htm'></html>");
    SsdpPeer ssdp;
    ssdp.answers = {ssdpAnswer(web.url(u"/rootDesc.xml"_s))};

    const RouterIdentification found = probe(web, ssdp);
    EXPECT_EQ(found.identity.vendor, u"iptime");
    EXPECT_EQ(found.identity.title, u"Router Admin");
    EXPECT_EQ(found.evidence, u"127.0.0.1 · 제목=\"Router Admin\" · 판별=iptime(안쪽 페이지 /login.htm)");
    EXPECT_EQ(web.requested(), (QList<QByteArray>{"/rootDesc.xml", "/", "/login.htm"}));
}

TEST_F(RouterProbeTest, FingerprintPagesInTableOrder)
{
    RouterWebPeer web;
    web.page("/", "<title>Login</title><frame src=\"#\">");
    web.page("/sess-bin/timepro.cgi", "<script>var efm_session_id = '';</script>");
    SsdpPeer silentUpnp;

    const RouterIdentification found = probe(web, silentUpnp);
    EXPECT_EQ(found.identity.vendor, u"iptime");
    EXPECT_EQ(found.evidence, u"127.0.0.1 · 제목=\"Login\" · 판별=iptime(지문 /sess-bin/timepro.cgi)");
    EXPECT_EQ(web.requested(), (QList<QByteArray>{"/", "/sess-bin/login_session.cgi", "/sess-bin/timepro.cgi"}));

    // Nothing confirms: every fingerprint path is asked once, in order, and the vendor stays unknown.
    RouterWebPeer plain;
    plain.page("/", "<title>Welcome</title>");
    const RouterIdentification unknown = probe(plain, silentUpnp);
    EXPECT_EQ(unknown.evidence, u"127.0.0.1 · 제목=\"Welcome\" · 판별=unknown");
    EXPECT_EQ(plain.requested(),
              (QList<QByteArray>{"/", "/sess-bin/login_session.cgi", "/sess-bin/timepro.cgi", "/login/login.html",
                                 "/Main_Login.asp", "/webpages/login.html", "/currentsetting.htm"}));
}

TEST_F(RouterProbeTest, LinksToOtherHostsAreNotFollowed)
{
    RouterWebPeer elsewhere(QHostAddress(u"127.0.0.2"_s));
    elsewhere.page("/", "<title>NETGEAR</title>");
    const QByteArray offSite[] = {
        "<frameset><frame src=\"" + elsewhere.url().toUtf8() + "\"></frameset>",
        "<script>location.href = '//127.0.0.2:" + QByteArray::number(elsewhere.port()) + "/'</script>",
        "<script>location.replace('javascript:alert(1)')</script>",
    };
    SsdpPeer silentUpnp;
    for (const QByteArray& page : offSite) {
        RouterWebPeer web;
        web.page("/", page);
        const RouterIdentification found = probe(web, silentUpnp);
        EXPECT_EQ(found.identity.vendor, u"unknown") << page.toStdString();
        EXPECT_EQ(web.requested().value(1), "/sess-bin/login_session.cgi") << page.toStdString();
    }
    EXPECT_TRUE(elsewhere.requested().isEmpty());
}

TEST_F(RouterProbeTest, HostilePagesAreBounded)
{
    RouterWebPeer web;
    // 5 MB with the maker's name at the very end: only the first reads are looked at.
    web.page("/huge", "<title>Huge</title>" + QByteArray(5 * 1024 * 1024, ' ') + "NETGEAR");
    web.behave("/endless", RouterWebPeer::Behaviour::EndlessFast);
    web.behave("/trickle", RouterWebPeer::Behaviour::EndlessSlow);
    web.behave("/silent", RouterWebPeer::Behaviour::Silent);
    web.page("/latin1", "<title>\xc0\xe9 Admin</title>Powered by ipTIME");
    web.raw("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nServer: Speedport\r\nContent-Length: 0\r\n\r\n");
    web.raw("/denied", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"NETGEAR R7000\"\r\n"
                       "Content-Length: 12\r\n\r\nUnauthorized");

    const auto fetch = [&](const char* path) {
        return test::run(routerFetch(QUrl(web.url(QString::fromLatin1(path)))));
    };

    const std::optional<QString> huge = fetch("/huge");
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->size(), 10 * 64 * 1024 + 1024);
    EXPECT_EQ(detectRouterVendor(*huge), u"unknown");
    const std::optional<QString> endless = fetch("/endless");
    ASSERT_TRUE(endless);
    EXPECT_LE(endless->size(), 10 * 64 * 1024 + 1024);
    EXPECT_EQ(fetch("/trickle"), std::nullopt);
    EXPECT_EQ(fetch("/silent"), std::nullopt);

    const std::optional<QString> latin1 = fetch("/latin1");
    ASSERT_TRUE(latin1);
    EXPECT_EQ(parseHtmlTitle(*latin1), u"\ufffd\ufffd Admin");
    EXPECT_EQ(detectRouterVendor(*latin1), u"iptime");

    // A redirect is an answer, not followed; a maker named only in a header counts.
    const std::optional<QString> loop = fetch("/loop");
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->startsWith(u"location: /loop\n"_s)) << loop->toStdString();
    EXPECT_EQ(detectRouterVendor(*loop), u"telekom");
    EXPECT_EQ(web.requested().count("/loop"), 1);
    const std::optional<QString> denied = fetch("/denied");
    ASSERT_TRUE(denied);
    EXPECT_EQ(detectRouterVendor(*denied), u"netgear");

    EXPECT_EQ(test::run(routerFetch(QUrl(u"http://127.0.0.1:%1/"_s.arg(test::closedLoopbackPort())))), std::nullopt);
}

TEST_F(RouterProbeTest, FrontPageOnTheSecondPortOrNowhere)
{
    RouterWebPeer web;
    web.page("/", "<title>FRITZ!Box</title>");
    SsdpPeer silentUpnp;
    const RouterIdentification second =
        test::run(routerProbe(RouterProbeTargets{u"127.0.0.1"_s, silentUpnp.group(), test::closedLoopbackPort(), web.port()}));
    EXPECT_EQ(second.evidence, u"127.0.0.1 · 제목=\"FRITZ!Box\" · 판별=fritzbox(첫 화면)");

    const RouterIdentification none =
        test::run(routerProbe(RouterProbeTargets{u"127.0.0.1"_s, silentUpnp.group(), test::closedLoopbackPort(), test::closedLoopbackPort()}));
    EXPECT_EQ(none.identity.vendor, u"unknown");
    EXPECT_EQ(none.identity.title, QString());
    EXPECT_EQ(none.evidence, u"127.0.0.1 관리페이지 응답 없음(80·8080)");

    // A front page that never answers costs its limits, then the second port is tried.
    RouterWebPeer silent;
    silent.behave("/", RouterWebPeer::Behaviour::Silent);
    const RouterIdentification slow =
        test::run(routerProbe(RouterProbeTargets{u"127.0.0.1"_s, silentUpnp.group(), silent.port(), web.port()}));
    EXPECT_EQ(slow.identity.vendor, u"fritzbox");
}

TEST_F(RouterProbeTest, DiagnosisWithoutGatewayAndWithAHangingTraceroute)
{
    // No default route in the kernel's table; traceroute never ends; the address service answers.
    QTemporaryDir proc;
    ASSERT_TRUE(QDir(proc.path()).mkpath(u"net"_s));
    LinuxPlatform noRoute;
    noRoute.setProcRoot(proc.path());
    overridePlatform(&noRoute);
    test::FakeCommands fakes;
    fakes.addScript(u"traceroute"_s, "exec sleep 30\n");
    RouterWebPeer service;
    service.page("/", "81.0.0.2\n");

    RouterSettings settings;
    settings.tracerouteTarget = u"127.0.0.1"_s;
    settings.publicIpUrl = QUrl(service.url());
    const RouterInfo info = test::run(routerDiagnosis(settings));
    overridePlatform(nullptr);

    EXPECT_EQ(fakes.calls(u"traceroute"_s),
              (QList<QStringList>{{u"-n"_s, u"-m"_s, u"3"_s, u"-w"_s, u"1"_s, u"-q"_s, u"1"_s, u"127.0.0.1"_s}}));
    EXPECT_EQ(info.gateway, std::nullopt);
    EXPECT_EQ(info.adminUrl, std::nullopt);
    EXPECT_EQ(info.publicIp, u"81.0.0.2"_s);
    EXPECT_EQ(info.verdict, u"unknown"); // no hops
    EXPECT_EQ(info.vendor, u"unknown");
    EXPECT_EQ(info.routerMac, QString());
    EXPECT_EQ(info.evidence,
              u"기본 게이트웨이를 찾지 못했습니다(route/netstat 응답 없음 — 공유기 없는 구성이거나 명령이 막힘)");
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"_s)
                    .match(info.checkedAt)
                    .hasMatch())
        << info.checkedAt.toStdString();
    const Json json = info.toJson();
    EXPECT_EQ(json.dump(), Json({{"gateway", nullptr},
                                 {"adminUrl", nullptr},
                                 {"publicIp", "81.0.0.2"},
                                 {"verdict", "unknown"},
                                 {"vendor", "unknown"},
                                 {"routerTitle", ""},
                                 {"evidence", info.evidence.toStdString()},
                                 {"checkedAt", info.checkedAt.toStdString()},
                                 {"routerMac", ""}})
                               .dump());
}

TEST_F(RouterProbeTest, PublicAddressOnlyFromABareStrictUtf8Address)
{
    RouterWebPeer service;
    service.page("/ok", "  203.0.113.7 \r\n");
    service.page("/html", "<html>203.0.113.7</html>");
    service.page("/bytes", "203.0.113.7\xff");
    service.page("/v6", "2001:db8::1");
    service.page("/big", QByteArray(4096, '1'));
    service.behave("/silent", RouterWebPeer::Behaviour::Silent);
    const auto ask = [&](const char* path) {
        return test::run(publicIpv4(QUrl(service.url(QString::fromLatin1(path)))));
    };
    EXPECT_EQ(ask("/ok"), u"203.0.113.7"_s);
    for (const char* path : {"/html", "/bytes", "/v6", "/big", "/silent", "/missing"})
        EXPECT_EQ(ask(path), std::nullopt) << path;
}
