// The Wake-on-LAN tools dialog on a real window: the cached router record at once, the refresh
// with its one retry, the listening test with a real listener on a loopback port, and closing the
// dialog while work runs.
#include "base/background_tasks.h"
#include "base/clock.h"
#include "network/magic_packet.h"
#include "network/router_info_cache.h"
#include "network/wol_probe.h"
#include "ui/view/router_panel_model.h"
#include "ui_harness.h"

#include <QQmlProperty>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

using namespace std::chrono_literals;

RouterInfo record(const QString& verdict, std::optional<QString> gateway = QStringLiteral("192.168.0.1"))
{
    RouterInfo info;
    info.verdict = verdict;
    info.gateway = gateway;
    if (gateway)
        info.adminUrl = "http://" + *gateway;
    info.vendor = QStringLiteral("iptime");
    info.checkedAt = QStringLiteral("2026-12-17T08:05:03");
    return info;
}

// A diagnosis that answers the scripted records in turn and counts its runs.
struct ScriptedDiagnosis {
    QList<RouterInfo> answers;
    int runs = 0;
    void install()
    {
        RouterInfoCache::instance().resetForTests();
        RouterInfoCache::instance().setDiagnosisForTests([this](RouterSettings) -> QCoro::Task<RouterInfo> {
            RouterInfo info = answers.value(std::min<int>(runs, answers.size() - 1));
            ++runs;
            co_return info;
        });
    }
    ~ScriptedDiagnosis()
    {
        refuseRouterDiagnoses();
        RouterInfoCache::instance().resetForTests();
    }
};

class WolTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        AgentClock::instance().setDelayScale(0.01);
        ASSERT_TRUE(h.mount());
        ASSERT_TRUE(h.showConsole());
    }
    void TearDown() override
    {
        ui::RouterPanelModel::setProbeForTests({});
        AgentClock::instance().setDelayScale(1.0);
    }

    void openDialog()
    {
        QMetaObject::invokeMethod(h.item("wolButton"), "clicked");
        ASSERT_TRUE(waitUntil([this] { return h.find("wolToolsDialog")->property("opened").toBool(); }));
    }
    void closeDialog()
    {
        QMetaObject::invokeMethod(h.item("wolToolsCloseButton"), "clicked");
        ASSERT_TRUE(waitUntil([this] { return !h.find("wolToolsDialog")->property("visible").toBool(); }));
        // The panel goes with the dialog, once deferred deletions have run.
        ASSERT_TRUE(waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return h.find("routerPanelModel") == nullptr;
        }));
    }
    ui::RouterPanelModel* panel() { return qobject_cast<ui::RouterPanelModel*>(h.find("routerPanelModel")); }
    QString verdictLine() { return QQmlProperty::read(h.find("verdictLine"), "text").toString(); }

    UiHarness h;
};

TEST_F(WolTools, TheCachedRecordShowsAtOnceAndARefreshRetriesOnceForAnUnknownVerdict)
{
    ScriptedDiagnosis diagnosis{{record("unknown"), record("double_nat")}};
    diagnosis.install();
    // No cached record: opening refreshes; the unknown verdict is tried once more.
    openDialog();
    ASSERT_TRUE(panel());
    ASSERT_TRUE(waitUntil([this] { return panel()->hasInfo() && !panel()->loading(); }));
    EXPECT_EQ(diagnosis.runs, 2);
    EXPECT_EQ(verdictLine(), QString::fromUtf8("통신사 장비가 한 겹 더 있습니다 (이중 NAT/CGNAT)"));
    closeDialog();
    EXPECT_EQ(h.find("routerPanelModel"), nullptr);

    // Opening again shows the cache without a diagnosis.
    openDialog();
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->hasInfo());
    EXPECT_FALSE(panel()->loading());
    EXPECT_EQ(diagnosis.runs, 2);
    EXPECT_EQ(panel()->info().value("checkedAt").toString(), QString::fromUtf8("확인 08:05:03"));

    // A refresh whose second answer is unknown again shows it: only one retry.
    diagnosis.answers = {record("unknown", std::nullopt)};
    panel()->refresh();
    panel()->refresh(); // a second press while loading does nothing
    ASSERT_TRUE(waitUntil([this] { return !panel()->loading(); }));
    EXPECT_EQ(diagnosis.runs, 4);
    EXPECT_EQ(verdictLine(), QString());
    EXPECT_EQ(panel()->info().value("rows").toList().value(0).toMap().value("value"), "-");
}

TEST_F(WolTools, ClosingDuringTheRetryWaitLeavesNothingRunning)
{
    ScriptedDiagnosis diagnosis{{record("unknown")}};
    diagnosis.install();
    // The panel goes while the retry wait runs: five seconds, as closing the dialog takes up to
    // two under the sanitizers.
    AgentClock::instance().setDelayScale(5.0);
    openDialog();
    ASSERT_TRUE(waitUntil([&diagnosis] { return diagnosis.runs == 1; }));
    closeDialog();
    ASSERT_TRUE(h.agent->background().waitIdle(std::chrono::seconds(20)));
    // The wait ended into a panel that is gone: no second diagnosis, nothing shown.
    EXPECT_EQ(diagnosis.runs, 1);
}

// A real listening test on a loopback-reachable port of the test's own, in place of the wake ports.
struct LoopbackProbe {
    explicit LoopbackProbe(RemoteAgent& agent, quint16 port)
        : probe(agent, {port},
                []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("3C:22:FB:12:34:56"); })
    {
        ui::RouterPanelModel::setProbeForTests([this](Json request) -> QCoro::Task<Json> {
            requests << jsonText(request.value("action", Json()));
            co_return co_await probe.wolProbe(std::move(request));
        });
    }
    WolProbe probe;
    QStringList requests;
};

quint16 freeUdpPort(QUdpSocket& holder)
{
    holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress);
    return holder.localPort();
}

TEST_F(WolTools, TheListeningTestSeesARealPacketAndStopsPolling)
{
    ScriptedDiagnosis diagnosis{{record("ok")}};
    diagnosis.install();
    quint16 port = 0;
    {
        QUdpSocket holder;
        port = freeUdpPort(holder);
    }
    LoopbackProbe loopback(*h.agent, port);
    openDialog();
    ASSERT_TRUE(waitUntil([this] { return panel() && panel()->hasInfo(); }));
    QMetaObject::invokeMethod(h.item("probeToggleButton"), "clicked");
    ASSERT_TRUE(waitUntil([this] { return panel()->probeListening(); }));
    EXPECT_EQ(panel()->probe().value("status").toString(),
              QString::fromUtf8("대기 중 — 지금 공유기에서 원격 부팅(WOL)을 실행하세요"));
    // iptime: the maker's own steps.
    EXPECT_TRUE(panel()->probe().value("advice").toString().startsWith(QString::fromUtf8("관리페이지")));

    QUdpSocket sender;
    sender.writeDatagram(magicPacket(*parseMac("3C:22:FB:12:34:56")), QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([this] { return panel()->probe().value("received").toBool(); }));
    EXPECT_EQ(panel()->probe().value("status").toString(),
              QString::fromUtf8("이 PC 를 깨우는 매직패킷이 도착했습니다"));
    EXPECT_EQ(panel()->probe().value("targetMac").toString().toUpper(), QStringLiteral("3C:22:FB:12:34:56"));
    EXPECT_TRUE(panel()->probe().value("from").toString().startsWith(QStringLiteral("127.0.0.1:")));
    // The poll ended with the packet: no status request follows.
    const int asked = loopback.requests.size();
    spin(std::chrono::milliseconds(200)); // ten poll periods at this scale
    EXPECT_EQ(loopback.requests.size(), asked);
    closeDialog();
}

TEST_F(WolTools, AFailedStartShowsWhyAndClosingStopsARunningTest)
{
    ScriptedDiagnosis diagnosis{{record("ok")}};
    diagnosis.install();
    QUdpSocket holder; // the port is taken
    const quint16 port = freeUdpPort(holder);
    auto loopback = std::make_unique<LoopbackProbe>(*h.agent, port);
    openDialog();
    ASSERT_TRUE(waitUntil([this] { return panel() && panel()->hasInfo(); }));
    panel()->toggleProbe();
    ASSERT_TRUE(waitUntil([this] { return !panel()->probeBusy(); }));
    const QString status = QQmlProperty::read(h.find("probeStatus"), "text").toString();
    EXPECT_TRUE(status.startsWith(QString::fromUtf8("테스트 실패: Bad state: "))) << status.toStdString();
    EXPECT_FALSE(panel()->probeListening());

    // Free the port, start again and close the dialog while the test listens.
    holder.close();
    panel()->toggleProbe();
    ASSERT_TRUE(waitUntil([this] { return panel()->probeListening(); }));
    ASSERT_TRUE(waitUntil([&loopback] { return loopback->requests.contains("status"); }));
    closeDialog();
    ASSERT_TRUE(waitUntil([&loopback] { return !loopback->probe.listening(); }));
    EXPECT_EQ(loopback->requests.last(), "stop");
    // Nothing polls a panel that is gone.
    const int asked = loopback->requests.size();
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(loopback->requests.size(), asked);
}

// The selectable value under `root` that holds `text`.
QQuickItem* valueShowing(QQuickItem* root, const QString& text)
{
    return qobject_cast<QQuickItem*>(findFirst(root, [&text](QObject* object) {
        return object->property("elided").isValid() && object->property("text").toString() == text;
    }));
}

TEST_F(WolTools, ALongEvidenceEndsInAnEllipsisInsideItsRow)
{
    RouterInfo info = record("single_nat");
    info.evidence = QStringLiteral("HTTP title \"ipTIME N704 BCM\" and login form at http://192.168.0.1/sess-bin/") +
                    QString(120, u'x');
    ScriptedDiagnosis diagnosis{{info}};
    diagnosis.install();
    for (const AppLang lang : {AppLang::ko, AppLang::en}) {
        I18n::instance().setLang(lang);
        // Another language rebuilds the console: its new title bar, once drawn.
        ASSERT_TRUE(h.waitForFrame());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        openDialog();
        ASSERT_TRUE(waitUntil([this] { return panel() && panel()->hasInfo() && !panel()->loading(); }));
        ASSERT_TRUE(h.waitForFrame());
        QQuickItem* grid = h.item("routerInfoGrid");
        QQuickItem* value = valueShowing(grid, info.evidence);
        ASSERT_TRUE(value);
        EXPECT_TRUE(value->property("elided").toBool());
        const QString shown = value->property("shownText").toString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("HTTP title"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        EXPECT_LE(value->mapToItem(grid, QPointF(value->width(), 0)).x(), grid->width());
        closeDialog();
    }
    I18n::instance().setLang(AppLang::ko);
}

} // namespace
} // namespace lumivo::test
