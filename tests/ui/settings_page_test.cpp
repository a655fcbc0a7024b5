// The settings page on a real window with a real watchdog: programs added from the file dialog's
// answer (odd paths included), a watch list edited by hand while the page is open, the server
// mode form, and results that arrive after the page has gone.
#include "base/background_tasks.h"
#include "device/watch_list.h"
#include "device/watchdog.h"
#include "ui/view/settings_model.h"
#include "ui_harness.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.mount());
        h.agent->openSettings();
        ASSERT_TRUE(h.waitForFrame());
        ASSERT_TRUE(page());
    }

    ui::SettingsModel* page() { return qobject_cast<ui::SettingsModel*>(h.find("settingsModel")); }
    QStringList shownNames()
    {
        QStringList names;
        for (const QVariant& row : page()->watched())
            names << row.toMap().value("name").toString();
        return names;
    }
    // The next snack-bar message of the page.
    QString nextMessage(QSignalSpy& spy)
    {
        if (spy.isEmpty() && !waitUntil([&spy] { return !spy.isEmpty(); }))
            return QStringLiteral("<no message>");
        return spy.takeFirst().value(0).toString();
    }
    QString program(const QString& relative)
    {
        const QString path = h.home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        return path;
    }

    UiHarness h;
};

TEST_F(SettingsPage, AddsWhatTheFileDialogAnswersAndRefusesFoldersAndMissingFiles)
{
    QSignalSpy messages(page(), &ui::SettingsModel::message);
    EXPECT_TRUE(h.item("watchedEmpty")->isVisible());

    // Spaces and non-Latin letters arrive percent-encoded in the URL and are stored as typed.
    const QString odd = program(QString::fromUtf8("전시 콘텐츠/안내 플레이어 v2"));
    page()->addProgram(QUrl::fromLocalFile(odd));
    EXPECT_EQ(nextMessage(messages), QString::fromUtf8("감시 등록: 안내 플레이어 v2"));
    ASSERT_EQ(shownNames(), QStringList{QString::fromUtf8("안내 플레이어 v2")});
    EXPECT_EQ(page()->watched().value(0).toMap().value("path").toString(), odd);
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_FALSE(h.item("watchedEmpty")->isVisible());

    struct Bad {
        QString path;
        const char* reason;
    };
    const QString folder = h.home.path() + QString::fromUtf8("/폴더 하나");
    QDir().mkpath(folder);
    const Bad bad[] = {
        {folder, "폴더는 감시할 수 없습니다 — 실행파일을 선택하세요: "},
        {h.home.path() + "/no such program", "파일을 찾을 수 없습니다: "},
    };
    for (const Bad& b : bad) {
        page()->addProgram(QUrl::fromLocalFile(b.path));
        const QString expected = QString::fromUtf8("감시 등록 실패: ") + QString::fromUtf8(b.reason) + b.path;
        EXPECT_EQ(nextMessage(messages), expected);
        EXPECT_EQ(h.agent->history().first().message, expected);
        EXPECT_EQ(h.agent->history().first().level, QStringLiteral("error"));
    }
    // A cancelled dialog answers an empty URL: nothing happens.
    page()->addProgram(QUrl());
    EXPECT_EQ(shownNames().size(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SettingsPage, FollowsAWatchListEditedByHand)
{
    QSignalSpy messages(page(), &ui::SettingsModel::message);
    const QString player = program("bin/player");
    page()->addProgram(QUrl::fromLocalFile(player));
    EXPECT_EQ(nextMessage(messages), QStringLiteral("감시 등록: player"));

    // A technician adds an entry by hand while the page is open; the next save keeps it and the
    // page shows what the agent now holds.
    const QString file = h.agent->config()->watchFile;
    Json entries = watchedEntries(readWatchFile(file));
    entries.push_back({{"name", "hand-added"}, {"path", "/opt/hand-added"}, {"autoStart", false}});
    writeWatchFile(file, readWatchFile(file), entries);

    page()->setAutoStart(QStringLiteral("player"), false);
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 2; }));
    EXPECT_EQ(shownNames(), (QStringList{"player", "hand-added"}));
    const QVariantMap first = page()->watched().value(0).toMap();
    EXPECT_FALSE(first.value("autoStart").toBool());
    EXPECT_EQ(first.value("pillText").toString(), QString::fromUtf8("중지됨"));

    // The hand-added entry is removed by hand again; removing it from the page is harmless.
    writeWatchFile(file, readWatchFile(file), Json::array({entries[0]}));
    page()->removeProgram(QStringLiteral("hand-added"), QStringLiteral("keep"));
    EXPECT_EQ(nextMessage(messages), QString::fromUtf8("감시 해제: hand-added"));
    EXPECT_EQ(shownNames(), QStringList{"player"});
    // Only the dialog's two answers remove.
    page()->removeProgram(QStringLiteral("player"), QString());
    EXPECT_EQ(shownNames(), QStringList{"player"});
}

TEST_F(SettingsPage, TheServerModeFormKeepsItsAddressAndSaves)
{
    QSignalSpy messages(page(), &ui::SettingsModel::message);
    QQuickItem* field = h.item("internalUrlField");
    ASSERT_TRUE(field);
    EXPECT_EQ(page()->selectedMode(), QStringLiteral("external"));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(page()->internalUrl(), QStringLiteral("http://192.168.0.10:8012"));

    QMetaObject::invokeMethod(h.item("segment_internal"), "clicked");
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_TRUE(field->isVisible());
    field->setProperty("text", QStringLiteral("http://10.1.2.3:8012"));
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(h.item("segment_external"), "clicked");
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(page()->internalUrl(), QStringLiteral("http://10.1.2.3:8012"));

    QMetaObject::invokeMethod(h.item("segment_internal"), "clicked");
    page()->saveRemoteSettings();
    EXPECT_TRUE(page()->saving());
    EXPECT_EQ(nextMessage(messages), QString::fromUtf8("원격 설정을 저장했습니다."));
    EXPECT_FALSE(page()->saving());
    EXPECT_EQ(h.agent->config()->remoteMode, QStringLiteral("internal"));
    EXPECT_EQ(h.agent->config()->internalApiUrl, QStringLiteral("http://10.1.2.3:8012"));
    EXPECT_EQ(page()->statusLine(), QString::fromUtf8("현재: 인터넷 연결 · 유효 모드 내부"));
}

TEST_F(SettingsPage, AResultAfterThePageClosedChangesNothingOnScreen)
{
    QPointer<ui::SettingsModel> gone = page();
    gone->addProgram(QUrl::fromLocalFile(program("bin/late")));
    h.agent->closeSettings();
    // The replaced screen is deleted once the loop is back at the top.
    ASSERT_TRUE(waitUntil([&gone] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    // The registration still completes in the agent and its history.
    ASSERT_TRUE(h.agent->background().waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(h.agent->watchdog().watchedView().size(), 1u);
    const auto& history = h.agent->history();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [](const AgentHistoryEntry& entry) {
        return entry.message == QString::fromUtf8("감시 등록: late");
    }));
}

} // namespace
} // namespace lumivo::test
