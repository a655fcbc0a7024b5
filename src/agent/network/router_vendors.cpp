/*
 * Holds the static vendor table and the fingerprint table, and does the lookups over them. Each
 * table is built once, on first use, and lives for the whole process. detectRouterVendor
 * lower-cases the text and scans rows then keys in order, so the row order decides between names
 * that both appear. The fingerprints are read by the router probe, which confirms a fingerprint by
 * running detectRouterVendor on the answer.
 */
#include "network/router_vendors.h"

namespace lumivo {

using namespace Qt::StringLiterals;

// Because the vector is a function-local static, the pointers that routerVendorInfo returns stay
// valid for the life of the process.
const std::vector<RouterVendor>& routerVendors()
{
    // Each key must be lower case, because it is matched against lower-cased text; a key with an
    // upper-case letter would never match. Matching is by plain substring, so a key also matches
    // inside a longer word. A key with a trailing space matches only when a space follows it.
    // Non-Latin keys are compared as they stand. Moving a row changes which id wins when a page
    // holds keys from two rows.
    static const std::vector<RouterVendor> rows{
        {u"lgu"_s, {u"u+"_s, u"uplus"_s, u"lgu"_s, u"lg uplus"_s}, u"LG U+"_s},
        {u"kt"_s, {u"kt_gigawifi"_s, u"olleh"_s, u"kt gigawifi"_s}, u"KT"_s},
        {u"skb"_s, {u"sk broadband"_s, u"sk_wifi"_s, u"skbroadband"_s}, u"SK브로드밴드"_s},
        {u"xfinity"_s, {u"xfinity"_s, u"comcast"_s}, u"Xfinity (Comcast)"_s},
        {u"att"_s, {u"att.com"_s, u"at&t"_s, u"bgw210"_s, u"pace 5268"_s}, u"AT&T"_s},
        {u"verizon"_s, {u"verizon"_s, u"fios"_s}, u"Verizon"_s},
        {u"spectrum"_s, {u"spectrum"_s, u"charter communications"_s}, u"Spectrum"_s},
        {u"bt"_s, {u"bt smart hub"_s, u"bt home hub"_s, u"bt hub"_s}, u"BT"_s},
        {u"sky"_s, {u"sky broadband"_s, u"sky hub"_s}, u"Sky"_s},
        {u"virgin"_s, {u"virgin media"_s, u"superhub"_s}, u"Virgin Media"_s},
        {u"orange"_s, {u"livebox"_s, u"orange.fr"_s}, u"Orange"_s},
        {u"free"_s, {u"freebox"_s}, u"Free"_s},
        {u"telekom"_s, {u"speedport"_s, u"telekom"_s}, u"Deutsche Telekom"_s},
        {u"vodafone"_s, {u"vodafone"_s, u"easybox"_s}, u"Vodafone"_s},
        {u"movistar"_s, {u"movistar"_s, u"telefonica"_s}, u"Movistar"_s},
        {u"tim"_s, {u"tim hub"_s, u"telecom italia"_s}, u"TIM"_s},
        {u"ntt"_s, {u"ntt"_s, u"flets"_s, u"pr-500"_s, u"rx-600"_s, u"rs-500"_s}, u"NTT"_s},
        {u"softbank"_s, {u"softbank"_s, u"ipv6 高速ハイブリッド"_s}, u"SoftBank"_s},
        {u"chinatelecom"_s, {u"中国电信"_s, u"chinatelecom"_s}, u"China Telecom"_s},
        {u"chinaunicom"_s, {u"中国联通"_s, u"chinaunicom"_s}, u"China Unicom"_s},
        {u"jio"_s, {u"jiofiber"_s, u"reliance jio"_s}, u"Jio"_s},
        {u"airtel"_s, {u"airtel"_s}, u"Airtel"_s},
        {u"telstra"_s, {u"telstra"_s, u"smart modem"_s}, u"Telstra"_s},
        {u"rogers"_s, {u"rogers"_s, u"ignite wifi"_s}, u"Rogers"_s},
        {u"bell"_s, {u"bell home hub"_s, u"bell canada"_s}, u"Bell"_s},
        {u"iptime"_s, {u"iptime"_s, u"efm networks"_s}, u"ipTIME"_s},
        {u"asus"_s, {u"asuswrt"_s, u"asus wireless router"_s, u"rt-ac"_s, u"rt-ax"_s}, u"ASUS"_s},
        {u"tplink"_s, {u"tp-link"_s, u"tplink"_s, u"archer"_s}, u"TP-Link"_s},
        {u"netgear"_s, {u"netgear"_s, u"nighthawk"_s, u"orbi"_s}, u"NETGEAR"_s},
        {u"linksys"_s, {u"linksys"_s, u"velop"_s}, u"Linksys"_s},
        {u"dlink"_s, {u"d-link"_s, u"dlink"_s}, u"D-Link"_s},
        {u"fritzbox"_s, {u"fritz!box"_s, u"fritzbox"_s, u"avm gmbh"_s}, u"FRITZ!Box (AVM)"_s},
        {u"mikrotik"_s, {u"mikrotik"_s, u"routeros"_s, u"winbox"_s}, u"MikroTik"_s},
        {u"ubiquiti"_s, {u"ubiquiti"_s, u"unifi"_s, u"edgerouter"_s}, u"Ubiquiti"_s},
        {u"openwrt"_s, {u"openwrt"_s, u"luci"_s, u"dd-wrt"_s}, u"OpenWrt"_s},
        {u"synology"_s, {u"synology"_s, u"srm "_s}, u"Synology"_s},
        {u"keenetic"_s, {u"keenetic"_s, u"zyxel"_s}, u"Keenetic"_s},
        {u"huawei"_s, {u"huawei"_s, u"hg8245"_s, u"echolife"_s}, u"Huawei"_s},
        {u"zte"_s, {u"zte"_s, u"zxhn"_s}, u"ZTE"_s},
        {u"xiaomi"_s, {u"xiaomi"_s, u"miwifi"_s, u"redmi router"_s}, u"Xiaomi"_s},
        {u"tenda"_s, {u"tenda"_s}, u"Tenda"_s},
        {u"mercusys"_s, {u"mercusys"_s}, u"Mercusys"_s},
        {u"buffalo"_s, {u"buffalo"_s, u"airstation"_s}, u"Buffalo"_s},
        {u"nec"_s, {u"aterm"_s, u"nec platforms"_s}, u"NEC Aterm"_s},
        {u"elecom"_s, {u"elecom"_s}, u"ELECOM"_s},
        {u"technicolor"_s, {u"technicolor"_s}, u"Technicolor"_s},
        {u"sagemcom"_s, {u"sagemcom"_s}, u"Sagemcom"_s},
        {u"arris"_s, {u"arris"_s, u"surfboard"_s}, u"ARRIS"_s},
        {u"humax"_s, {u"humax"_s}, u"HUMAX"_s},
        {u"dasan"_s, {u"dasan"_s, u"다산네트웍스"_s}, u"DASAN"_s},
    };
    return rows;
}

// Each vendor here should be an id from routerVendors. The probe compares it with
// detectRouterVendor's result, so an id missing from that table could only be confirmed through
// the session-marker check.
const std::vector<RouterFingerprint>& routerFingerprints()
{
    // The paths start with "/", so the probe resolves them against the gateway's root on the port
    // that answered. The order of rows and paths sets the order of fetches.
    static const std::vector<RouterFingerprint> rows{
        {u"iptime"_s, {u"/sess-bin/login_session.cgi"_s, u"/sess-bin/timepro.cgi"_s, u"/login/login.html"_s}},
        {u"asus"_s, {u"/Main_Login.asp"_s}},
        {u"tplink"_s, {u"/webpages/login.html"_s}},
        {u"netgear"_s, {u"/currentsetting.htm"_s}},
    };
    return rows;
}

// This is a linear scan by exact, case-sensitive id. With no match it returns nullptr.
const RouterVendor* routerVendorInfo(const QString& id)
{
    for (const RouterVendor& row : routerVendors()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// An unknown id, including "unknown" itself, yields an empty label.
QString routerVendorLabel(const QString& id)
{
    const RouterVendor* row = routerVendorInfo(id);
    return row ? row->label : QString();
}

// For example, text holding both a provider key and a maker key returns the provider's id, because
// the provider rows come first. Empty text returns "unknown".
QString detectRouterVendor(const QString& text)
{
    const QString lower = text.toLower();
    for (const RouterVendor& row : routerVendors()) {
        for (const QString& key : row.keys) {
            if (lower.contains(key))
                return row.id;
        }
    }
    return QStringLiteral("unknown");
}

} // namespace lumivo
