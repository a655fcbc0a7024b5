// The router diagnosis' pure parts: the vendor table and its lookups, the readers of router
// pages, SSDP answers, UPnP descriptions and traceroute output, the address ranges and the verdict.
#include "network/router_pages.h"
#include "network/router_trace.h"
#include "network/router_vendors.h"
#include "network/ssdp_discovery.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace Qt::StringLiterals;

// The table is fixed at 50 rows, and the first, 26th and last ids are pinned, so reordering or
// dropping rows fails here. Keys must be lower case, while the detection cases match mixed-case
// page text such as ipTIME. Every fingerprint must name a vendor that has a row.
TEST(RouterVendors, FiftyRowsWithDistinctIdsAndLowerCaseKeys)
{
    const auto& rows = routerVendors();
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().id, u"lgu");
    EXPECT_EQ(rows[25].id, u"iptime"); // row 26
    EXPECT_EQ(rows.back().id, u"dasan");
    QSet<QString> ids;
    for (const RouterVendor& row : rows) {
        ids.insert(row.id);
        for (const QString& key : row.keys)
            EXPECT_EQ(key, key.toLower()) << row.id.toStdString();
    }
    // The set holds 50 entries only if no two of the 50 rows share an id.
    EXPECT_EQ(ids.size(), 50);
    for (const RouterFingerprint& fingerprint : routerFingerprints())
        EXPECT_NE(routerVendorInfo(fingerprint.vendor), nullptr) << fingerprint.vendor.toStdString();
}

// detectRouterVendor takes the first row, in table order, that has any key anywhere in the text.
// Within a row, its keys are tried in order. This is why a stray "u+" in a script makes the first
// row win over ipTIME. No match, including on empty text, gives "unknown".
TEST(RouterVendors, DetectionFollowsRowOrderThenKeyOrder)
{
    struct Case {
        QString text;
        const char* vendor;
    };
    const Case cases[] = {
        {u"<p>Powered by ipTIME</p>"_s, "iptime"},
        // Row 1 is searched first: "u+" anywhere makes it the provider's box.
        {u"<p>Powered by ipTIME</p><script>a=b+c; x = u+1</script>"_s, "lgu"},
        {u"Server: Synology SRM 1.3"_s, "synology"},
        {u"srm"_s, "unknown"}, // the key carries a trailing space
        {u"www-authenticate: Basic realm=\"NETGEAR R7000\"\n\n"_s, "netgear"},
        {u"ZTE Corporation "_s, "zte"},
        {u"中国电信 天翼网关"_s, "chinatelecom"},
        {u"다산네트웍스 H640"_s, "dasan"},
        {u"FRITZ!Box 7590"_s, "fritzbox"},
        {u"Example Networks Example Router 1000"_s, "unknown"},
        {QString(), "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectRouterVendor(c.text), QString::fromUtf8(c.vendor)) << c.text.toStdString();
}

TEST(RouterVendors, InfoAndLabelLookups)
{
    ASSERT_NE(routerVendorInfo(u"zte"_s), nullptr);
    // The keys come back in the table's order and in lower case.
    EXPECT_EQ(routerVendorInfo(u"zte"_s)->keys, (QStringList{u"zte"_s, u"zxhn"_s}));
    EXPECT_EQ(routerVendorLabel(u"skb"_s), u"SK브로드밴드");
    EXPECT_EQ(routerVendorLabel(u"fritzbox"_s), u"FRITZ!Box (AVM)");
    // An id with no row gives a null pointer and an empty label rather than a placeholder.
    EXPECT_EQ(routerVendorInfo(u"unknown"_s), nullptr);
    EXPECT_EQ(routerVendorLabel(u"unknown"_s), QString());
}

TEST(RouterPages, TitleIsTheFirstOneWithWhitespaceCollapsed)
{
    // The tag is matched in any case and may carry attributes. Runs of spaces, tabs and newlines
    // collapse to one space, and the ends are trimmed.
    EXPECT_EQ(parseHtmlTitle(u"<html><HEAD><Title lang=\"en\">\n  ipTIME   A2004NS\t</TITLE></head>"_s),
              u"ipTIME A2004NS");
    // Only the first title counts. An empty title, an unclosed one or a missing one all give an
    // empty string.
    EXPECT_EQ(parseHtmlTitle(u"<title>One</title><title>Two</title>"_s), u"One");
    EXPECT_EQ(parseHtmlTitle(u"<title></title>"_s), QString());
    EXPECT_EQ(parseHtmlTitle(u"<title>never closed"_s), QString());
    EXPECT_EQ(parseHtmlTitle(u"no page at all"_s), QString());
}

// Per the cases, routerNextPage follows a frame's src and a script's assignment to location,
// whether through replace, href or bare location. It also follows a meta refresh url in double,
// single or no quotes, matching tags and attributes in any case. A link that is only a fragment,
// or a page with none of these, gives nullopt.
TEST(RouterPages, NextPageFromFrameScriptOrMetaRefresh)
{
    struct Case {
        QString page;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {u"<frameset><FRAME name=main SRC=\"/login/login.cgi\"></frameset>"_s, u"/login/login.cgi"_s},
        {u"<script>window.location.replace('/cgi-bin/luci')</script>"_s, u"/cgi-bin/luci"_s},
        {u"<script>top.location.href = \"/index.asp\";</script>"_s, u"/index.asp"_s},
        {u"<script>location = '/start.htm'</script>"_s, u"/start.htm"_s},
        {u"<meta http-equiv=\"refresh\" content=\"0; url=/login.htm\">"_s, u"/login.htm"_s},
        {u"<META HTTP-EQUIV=Refresh CONTENT='1;URL=http://192.168.0.1/x.html'>"_s, u"http://192.168.0.1/x.html"_s},
        // The frame wins over the refresh, whatever the order in the page.
        {u"<meta http-equiv=refresh content=\"0;url=/b\"><frame src=\"/a\">"_s, u"/a"_s},
        // A link that only jumps within the page is not followed.
        {u"<meta http-equiv=\"refresh\" content=\"0; url=#top\">"_s, std::nullopt},
        {u"<script>location.href = '#'</script>"_s, std::nullopt},
        {u"<html><body>Site router</body></html>"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routerNextPage(c.page), c.link) << c.page.toStdString();
}

TEST(RouterPages, SsdpLocationAndUpnpDevice)
{
    const QString answer =
        u"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:"
        "InternetGatewayDevice:1\r\nSERVER: Debian/12 UPnP/1.1 MiniUPnPd/2.3.1\r\n"
        "LOCATION: http://192.168.77.1:5000/rootDesc.xml\r\nOPT: \"http://schemas.upnp.org/upnp/1/0/\";"
        " ns=01\r\n\r\n"_s;
    // The LOCATION header's value is returned as it stands.
    EXPECT_EQ(ssdpLocation(answer), u"http://192.168.77.1:5000/rootDesc.xml"_s);
    // A header that only ends in "location", such as x-location, is not taken.
    EXPECT_EQ(ssdpLocation(u"NOTIFY * HTTP/1.1\r\nx-location: http://a/\r\n"_s), std::nullopt);
    EXPECT_EQ(ssdpLocation(u"\u0001\u00ff garbage"_s), std::nullopt);

    // The text starts with header lines before the XML. Only the first device's members are read.
    // Entities such as &amp; are decoded, and surrounding whitespace is trimmed.
    const QString description = u"content-type: text/xml\n\n<?xml version=\"1.0\"?><root><device>"
                                "<manufacturer>\n  AT&amp;T \n</manufacturer><modelName>BGW210-700</modelName>"
                                "</device><device><manufacturer>Other</manufacturer></device></root>"_s;
    const UpnpDevice device = parseUpnpDevice(description);
    EXPECT_EQ(device.manufacturer, u"AT&T");
    EXPECT_EQ(device.modelName, u"BGW210-700");
    // The opening tag's case differs from the closing tag's, and the manufacturer is still read.
    // An empty modelName gives an empty string.
    const UpnpDevice zte = parseUpnpDevice(u"<ManuFacturer>ZTE Corporation</manufacturer><modelName></modelName>"_s);
    EXPECT_EQ(zte.manufacturer, u"ZTE Corporation");
    EXPECT_EQ(zte.modelName, QString());
}

TEST(RouterPages, SearchMessageAndGroupSetting)
{
    // The search message is compared byte for byte, CRLF line ends and the closing blank line
    // included.
    EXPECT_EQ(ssdpSearchMessage(), QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: "
                                              "\"ssdp:discover\"\r\nMX: 1\r\nST: urn:schemas-upnp-org:device:"
                                              "InternetGatewayDevice:1\r\n\r\n"));
    // A host:port setting keeps its port. A bare address gets port 1900, a port of 0 is refused,
    // and a host name or an IPv6 address gives nullopt.
    const std::optional<SsdpGroup> withPort = parseSsdpGroup(u"127.0.0.1:41900"_s);
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->address, QHostAddress(u"127.0.0.1"_s));
    EXPECT_EQ(withPort->port, 41900);
    ASSERT_TRUE(parseSsdpGroup(u"239.255.255.250"_s));
    EXPECT_EQ(parseSsdpGroup(u"239.255.255.250"_s)->port, 1900);
    EXPECT_FALSE(parseSsdpGroup(u"ssdp.example:1900"_s));
    EXPECT_FALSE(parseSsdpGroup(u"239.255.255.250:0"_s));
    EXPECT_FALSE(parseSsdpGroup(u"ff02::c"_s));
}

TEST(RouterTrace, HopsThatAnsweredInOrder)
{
    // Debian's traceroute with -n -m 3 -w 1 -q 1, the second hop silent.
    const QString output = u"traceroute to 8.8.8.8 (8.8.8.8), 3 hops max, 60 byte packets\n"
                           " 1  192.168.0.1  0.512 ms\n"
                           " 2  *\n"
                           " 3  100.72.0.1  3.020 ms\n"_s;
    // Lines holding only "*" are dropped, and the hops that answered keep their order.
    EXPECT_EQ(parseTraceHops(output), (QStringList{u"192.168.0.1"_s, u"100.72.0.1"_s}));
    // macOS prints the header on standard error; an unreachable network answers with a flag.
    EXPECT_EQ(parseTraceHops(u" 1  192.168.77.1  0.210 ms\n 2  192.168.77.1  0.190 ms !N\n"_s),
              (QStringList{u"192.168.77.1"_s, u"192.168.77.1"_s}));
    EXPECT_TRUE(parseTraceHops(u"connect: Network is unreachable\n"_s).isEmpty());
}

TEST(RouterTrace, PrivateRanges)
{
    const std::pair<const char*, bool> cases[] = {
        {"10.1.2.3", true},
        {"127.0.0.1", true},
        {"192.168.0.1", true},
        {"172.16.0.1", true},
        {"172.31.255.1", true},
        {"172.32.0.1", false},
        {"172.15.0.1", false},
        {"169.254.1.1", true},
        {"100.64.0.1", true},
        {"100.127.255.1", true},
        {"100.128.0.1", false},
        {"100.63.0.1", false},
        {"211.0.0.1", false},
        {"8.8.8.8", false},
        {"192.168", false},
        {"a.b.c.d", false},
        {"", false},
    };
    for (const auto& [address, isPrivate] : cases)
        EXPECT_EQ(isPrivateIpv4(QString::fromLatin1(address)), isPrivate) << address;
}

// Per the cases, with no known public address the verdict is no_internet whatever the hops. With
// fewer than two hops it is unknown. Otherwise a private second hop gives double_nat and a public
// one gives ok.
TEST(RouterTrace, Verdicts)
{
    const std::optional<QString> known = u"81.0.0.2"_s;
    EXPECT_EQ(natVerdict({u"192.168.0.1"_s, u"100.72.0.1"_s}, known), u"double_nat");
    EXPECT_EQ(natVerdict({u"192.168.0.1"_s, u"211.0.0.1"_s}, known), u"ok");
    EXPECT_EQ(natVerdict({u"192.168.0.1"_s}, known), u"unknown");
    EXPECT_EQ(natVerdict({}, known), u"unknown");
    EXPECT_EQ(natVerdict({u"192.168.0.1"_s, u"100.72.0.1"_s}, std::nullopt), u"no_internet");
    EXPECT_EQ(natVerdict({u"192.168.0.1"_s, u"211.0.0.1"_s}, std::nullopt), u"no_internet");
}
