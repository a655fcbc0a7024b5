// Every QML file of the module loads and builds without an error or a warning: a QML module
// missing at run time, a typo in a property or an unknown type only shows up this way.
#include "ui_harness.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Collects the warnings logged while it lives.
class WarningLog {
public:
    WarningLog()
    {
        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    ~WarningLog() { qInstallMessageHandler(g_previous); }
    QStringList warnings() const { return g_warnings; }
};

const QString kModuleDir = QStringLiteral(":/qt/qml/Lumivo/Ui");

// A window that holds one use of the type, the way the screens use it.
QByteArray wrapperFor(const QString& type, bool singleton)
{
    const QString use = singleton ? QStringLiteral("Item { property var probe: %1 }").arg(type) : type + " {}";
    return QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Lumivo.Ui\n"
                          "ApplicationWindow { width: 900; height: 760; visible: true\n %1\n}\n")
        .arg(use)
        .toUtf8();
}

TEST(QmlModule, EveryFileLoadsWithoutErrorsOrWarnings)
{
    UiHarness harness;
    {
        WarningLog log;
        ASSERT_TRUE(harness.mount());
        EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
    }
    QQmlEngine& engine = harness.ui->engine();
    const QStringList files = QDir(kModuleDir).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 30);

    for (const QString& file : files) {
        QFile source(kModuleDir + "/" + file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        const bool singleton = source.readAll().contains("pragma Singleton");
        const QString type = file.chopped(4);
        WarningLog log;
        std::unique_ptr<QObject> object;
        QQmlComponent component(&engine);
        if (file == QStringLiteral("LumivoAgentApp.qml")) {
            component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Lumivo/Ui/") + file));
        } else {
            component.setData(wrapperFor(type, singleton),
                              QUrl::fromLocalFile(harness.home.path() + "/" + type + "Probe.qml"));
        }
        ASSERT_FALSE(component.isError()) << file.toStdString() << ": " << component.errorString().toStdString();
        // Without a tray on this desktop the tray icon is only compiled, as the agent does.
        if (file == QStringLiteral("AgentTray.qml") && !harness.model().trayAvailable())
            continue;
        // Qt's file dialog makes its rows with the folder model's roles; the settings page test opens it.
        if (file == QStringLiteral("FileDialogRow.qml"))
            continue;
        object.reset(component.create(engine.rootContext()));
        ASSERT_TRUE(object) << file.toStdString() << ": " << component.errorString().toStdString();
        // Drawing the window runs the layouts and the bindings that only run on screen.
        if (auto* window = qobject_cast<QQuickWindow*>(object.get())) {
            window->show();
            EXPECT_TRUE(waitUntil([window] { return window->isExposed(); })) << file.toStdString();
        }
        spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(log.warnings().isEmpty()) << file.toStdString() << ":\n" << log.warnings().join('\n').toStdString();
    }
}

} // namespace
} // namespace lumivo::test
