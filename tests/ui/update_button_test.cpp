// The console's update button and progress dialog on real data: a manifest served on 127.0.0.1
// makes a newer version known, the button starts the installation with the dialog showing the
// updater's own status, and an installation that cannot go on (this test build holds no signing
// key) closes the dialog with the reason; the tray's install item runs the same installation.
#include "base/background_tasks.h"
#include "canned_http_server.h"
#include "ui_harness.h"
#include "update/updater.h"

#include <QQmlComponent>
#include <QQmlProperty>
#include <gtest/gtest.h>
#include <memory>

namespace lumivo::test {
namespace {

TEST(UpdateButton, AppearsForANewerVersionAndItsDialogShowsTheUpdatersState)
{
    CannedHttpServer server;
    const QByteArray base = server.baseUrl().toUtf8();
    server.answer("/manifest.json", 200, R"({"version":"9.9.9","url":")" + base + R"(/p.zip"})");
    server.answer("/p.zip", 200, QByteArray(512 * 1024, 'z'), "application/zip");
    UiHarness h(R"({"CMS_AGENT_LANG": "ko", "CMS_AGENT_RELAY_ENABLED": "0", "CMS_AGENT_UPDATE_MANIFEST_URL": ")" +
                base + R"(/manifest.json"})");
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    QQuickItem* button = h.item("updateButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible());

    run(h.agent->updater().checkForUpdate(false));
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), QString::fromUtf8("v9.9.9 업데이트"));

    // What the dialog shows while the installation runs.
    QStringList statuses;
    const auto watching = QObject::connect(&h.model(), &ui::AgentViewModel::stateChanged, &h.model(), [&h, &statuses] {
        const QString status = h.model().updateStatus();
        if (!status.isEmpty() && (statuses.isEmpty() || statuses.last() != status))
            statuses << status;
    });
    QObject* dialog = h.find("updateProgressDialog");
    ASSERT_TRUE(dialog);
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("version").toString(), QStringLiteral("9.9.9"));
    // The package is not signed: the installation fails and the dialog closes with the reason.
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->property("visible").toBool(); }, std::chrono::seconds(20)));
    QObject::disconnect(watching);
    EXPECT_FALSE(statuses.isEmpty());
    const QString shown = QQmlProperty::read(h.find("snackText"), "text").toString();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("업데이트 설치 실패: "))) << shown.toStdString();

    // The tray's install item runs the same installation; its outcome goes to the history.
    const auto failures = [&h] {
        const auto& history = h.agent->history();
        return std::count_if(history.begin(), history.end(), [](const AgentHistoryEntry& entry) {
            return entry.level == QStringLiteral("error") && entry.message.contains(QStringLiteral("signing key"));
        });
    };
    const auto before = failures();
    QQmlComponent trayItem(&h.ui->engine());
    trayItem.setData("import QtQml\nimport Lumivo.Ui\nQtObject { Component.onCompleted: "
                     "agentModel.sendTrayEvent(AgentViewModel.TrayInstallUpdate) }",
                     QUrl(QStringLiteral("qrc:/TrayItemProbe.qml")));
    const std::unique_ptr<QObject> clicked(trayItem.create());
    ASSERT_TRUE(clicked) << trayItem.errorString().toStdString();
    ASSERT_TRUE(h.agent->background().waitIdle(std::chrono::seconds(20)));
    EXPECT_EQ(failures(), before + 1);
}

} // namespace
} // namespace lumivo::test
