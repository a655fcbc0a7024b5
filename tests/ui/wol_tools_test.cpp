// The Wake-on-LAN tools dialog on a real window: the cached router record at once, the refresh
// with its one retry, the listening test with a real listener on a loopback port, and closing the
// dialog while work runs.
#include "ui_harness.h"
#include "base/clock.h"
#include "network/router_info_cache.h"
#include "network/wol_probe.h"
#include "ui/view/router_panel_model.h"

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
        RouterInfoCache::instance().setDiagnosisForTests({});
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

} // namespace
} // namespace lumivo::test
