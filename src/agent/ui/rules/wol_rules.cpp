/*
 * Builds the Wake-on-LAN tools' view data from JSON records. The router diagnosis record becomes a
 * verdict, a vendor, information rows and a check time. The listening test's state record becomes
 * a status, a colour, advice and the packet's source. The lenient readers below turn a missing
 * member, or one of the wrong type, into an empty text or false.
 */
#include "ui/rules/wol_rules.h"

#include "l10n/tr.h"
#include "network/router_vendors.h"

#include <QDateTime>

namespace lumivo::ui {

namespace {

const QString kGreen = QStringLiteral("#30D158");
const QString kOrange = QStringLiteral("#FF9F0A");
const QString kGrey = QStringLiteral("#8E9094");
const QString kRed = QStringLiteral("#E03B3B");
const QString kWhite = QStringLiteral("#F4F4F4");

// The member when it is a text, else "".
QString textMember(const Json& record, const char* key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    // A number here reads as empty; only scalarMember accepts numbers.
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool isTrue(const Json& record, const char* key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    // Only a JSON true counts; a text "true" or the number 1 is false.
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// A text member, or a number's text (a port may come either way); "" otherwise.
QString scalarMember(const Json& record, const char* key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    if (it == record.end() || !(it->is_string() || it->is_number()))
        return {};
    // Booleans, objects, arrays and null are turned away before they reach jsonText.
    return jsonText(*it).trimmed();
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

VerdictView routerVerdictView(const QString& verdict)
{
    // Verdicts are matched as whole, case-sensitive texts, so "OK" falls through to the plain
    // advice.
    if (verdict == u"ok")
        return {lumivo::tr("외부에서 공유기까지 접속할 수 있습니다 (공인 IP)"), kGreen,
                lumivo::tr("외부에서 쓰려면 공유기에 DDNS + 원격 관리를 켜세요.")};
    if (verdict == u"double_nat")
        return {lumivo::tr("통신사 장비가 한 겹 더 있습니다 (이중 NAT/CGNAT)"), kOrange,
                lumivo::tr("외부에서 이 공유기로 들어올 수 없습니다. 상위 통신사 장비에 포트포워딩이 필요합니다.")};
    // An unknown verdict has no line and no colour, only the advice that tracing was blocked.
    if (verdict == u"unknown")
        return {{},
                {},
                lumivo::tr("방화벽이 경로 추적(tracert)을 막아 이중 NAT 여부만 확인하지 못했습니다. 켜기·끄기에는 아무 "
                           "영향이 없습니다 — 같은 네트워크에서 켜는 것은 그대로 됩니다.")};
    // The MAC-registration advice is shared by no_internet and every unlisted verdict.
    const QString advice =
        lumivo::tr("공유기 설정 페이지에서 WOL 목록에 이 PC 의 MAC 을 등록하면 같은 네트워크에서는 켤 수 있습니다.");
    if (verdict == u"no_internet")
        return {lumivo::tr("인터넷이 없어 외부 접속 조건을 확인할 수 없습니다"), kGrey, advice};
    // Any unlisted verdict gets no line and no colour.
    return {{}, {}, advice};
}

QString routerVerdict(const Json& record)
{
    const QString verdict = textMember(record, "verdict");
    // An empty, missing or non-text verdict counts as unknown.
    return verdict.isEmpty() ? QStringLiteral("unknown") : verdict;
}

bool routerRefreshNeedsRetry(const Json& record, bool retried)
{
    // At most one retry: the second answer is taken whatever it says.
    if (retried)
        return false;
    // A gateway of only spaces counts as not found. For example, verdict "ok" with a blank gateway
    // still retries.
    return routerVerdict(record) == u"unknown" || textMember(record, "gateway").trimmed().isEmpty();
}

RouterPanelView routerPanelView(const Json& record, const QString& currentMac)
{
    RouterPanelView view;
    view.verdict = routerVerdictView(routerVerdict(record));
    view.vendor = textMember(record, "vendor");
    if (view.vendor.isEmpty())
        view.vendor = QStringLiteral("unknown");
    // An empty label from routerVendorLabel is replaced by the translated unknown text.
    view.vendorText = routerVendorLabel(view.vendor);
    if (view.vendorText.isEmpty())
        view.vendorText = lumivo::tr("알 수 없음");
    view.adminUrl = textMember(record, "adminUrl").trimmed();

    // The evidence, model and router MAC rows appear only when present. The gateway, public IP and
    // MAC-to-register rows always appear, with a dash when empty.
    const QString evidence = textMember(record, "evidence").trimmed();
    if (!evidence.isEmpty())
        view.rows.append({QStringLiteral("판별 근거"), evidence});
    const QString title = textMember(record, "routerTitle").trimmed();
    if (!title.isEmpty())
        view.rows.append({lumivo::tr("모델"), title});
    view.rows.append({lumivo::tr("공유기 주소"), orDash(textMember(record, "gateway").trimmed())});
    const QString routerMac = textMember(record, "routerMac").trimmed();
    if (!routerMac.isEmpty())
        view.rows.append({lumivo::tr("공유기 MAC"), routerMac});
    view.rows.append({lumivo::tr("공인 IP"), orDash(textMember(record, "publicIp").trimmed())});
    // The MAC to register comes from the caller, not from the record.
    view.rows.append({lumivo::tr("등록할 MAC"), orDash(currentMac.trimmed())});

    // The record's own local time, whatever zone this process runs in.
    const QDateTime checked = QDateTime::fromString(textMember(record, "checkedAt").trimmed(), Qt::ISODateWithMs);
    // An empty or unparsable time leaves checkedAt empty.
    if (checked.isValid())
        view.checkedAt = QStringLiteral("확인 %1").arg(checked.toString(QStringLiteral("HH:mm:ss")));
    // Compared with the stored id, so only exactly "iptime" shows the guide.
    view.iptimeGuide = view.vendor == u"iptime";
    return view;
}

QString iptimeGuideText()
{
    return QStringLiteral("1. 고급설정 → 특수기능 → WOL : 아래 [등록할 MAC] 을 등록\n"
                          "2. 고급설정 → 특수기능 → DDNS : 호스트이름(예 lumivo-hall.iptime.org) 등록\n"
                          "3. 고급설정 → 보안기능 → 공유기 접속/관리 포트 : 원격 관리 허용 + 포트(예 8080)\n"
                          "→ 2·3 은 밖에서 켤 때만 필요합니다.");
}

ProbeView probeView(const std::optional<Json>& record, const QString& vendor)
{
    ProbeView view;
    // A missing record reads as an empty object, so every flag is false. !record is still tested
    // below to tell "not started yet" apart from "ended with nothing".
    const Json r = record ? *record : Json::object();
    view.received = isTrue(r, "received");
    const bool forMe = isTrue(r, "forMe");
    const bool listening = isTrue(r, "listening");
    // An error member that is present and not null marks a failure whatever the other flags say; a
    // null error counts as no error.
    const bool failed = record && r.is_object() && r.contains("error") && !r["error"].is_null();

    // The status checks run in priority order: failure, a packet for this PC, a packet for another
    // PC, listening, not started, then nothing arrived. For example, received true with forMe
    // false gives the orange wrong-MAC status.
    if (failed) {
        view.status = QStringLiteral("테스트 실패: %1").arg(jsonText(r["error"]));
        view.colour = kRed;
    } else if (view.received && forMe) {
        view.status = QStringLiteral("이 PC 를 깨우는 매직패킷이 도착했습니다");
        view.colour = kGreen;
    } else if (view.received) {
        view.status = QStringLiteral("다른 PC 대상 패킷만 도착했습니다 — 등록된 MAC 을 확인하세요");
        view.colour = kOrange;
    } else if (listening) {
        view.status = QStringLiteral("대기 중 — 지금 공유기에서 원격 부팅(WOL)을 실행하세요");
        view.colour = kWhite;
    } else if (!record) {
        view.status = QStringLiteral("공유기가 실제로 매직패킷을 보내는지 확인합니다");
        view.colour = kGrey;
    } else {
        view.status = QStringLiteral("대기 시간 동안 매직패킷이 오지 않았습니다");
        view.colour = kOrange;
    }

    // The advice follows the same order but has no failure case. A failure record, with listening
    // false, gets the nothing-arrived advice.
    if (view.received && forMe)
        view.advice = QStringLiteral(
            "송신 경로는 정상입니다. 그래도 안 켜진다면 원인은 이 PC 입니다 — Windows 빠른 시작 끄기(powercfg /h off), "
            "BIOS 의 ErP/EuP 끄기, 랜카드의 매직패킷 허용을 확인하세요.");
    else if (view.received)
        view.advice = QStringLiteral(
            "공유기에 등록한 MAC 이 이 PC 의 유선 랜카드 것인지 확인하세요(무선 MAC 을 등록한 경우가 많습니다).");
    else if (listening && vendor == u"iptime")
        view.advice = QStringLiteral(
            "관리페이지 → 고급설정 → 특수기능 → WOL 에서 [켜기] 를 누르세요. 휴대폰 ipTIME 앱으로도 됩니다.");
    else if (listening)
        view.advice = QStringLiteral("공유기 관리페이지의 WOL(원격 부팅) 메뉴에서 이 PC 를 [켜기] 하세요. 메뉴 "
                                     "이름·위치는 제조사·펌웨어마다 다릅니다.");
    else if (!record)
        view.advice = QStringLiteral("[수신 대기 시작] 을 누른 뒤 공유기에서 원격 부팅을 실행하면, 그 패킷이 여기까지 "
                                     "오는지 확인할 수 있습니다.");
    else
        view.advice = QStringLiteral(
            "공유기가 패킷을 안 보내고 있거나, 등록한 MAC 이 다르거나, 중간 스위치가 브로드캐스트를 막고 있습니다.");

    // Only once a packet arrived; otherwise targetMac and from stay empty rather than dashes.
    if (view.received) {
        view.targetMac = orDash(scalarMember(r, "targetMac"));
        // Each part is dashed on its own. For example, a missing sender with port 9 reads "-:9".
        view.from = orDash(scalarMember(r, "from")) + QLatin1Char(':') + orDash(scalarMember(r, "port"));
    }
    return view;
}

Json probeFailure(const QString& error)
{
    // Holds only the error member, so probeView shows failure and reads received and listening as
    // false.
    return Json{{"error", toJson(error)}};
}

bool probePollEnds(const Json& record)
{
    // A record without listening true also ends the poll, so a probeFailure record or a non-object
    // stops it at once.
    return isTrue(record, "received") || !isTrue(record, "listening");
}

} // namespace lumivo::ui
