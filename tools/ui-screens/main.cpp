// Renders every on-site screen to PNG from a scripted agent state, in Korean and English, for
// review: the console, the connection information and history dialogs, the consent and code
// prompts, the banner bar, its end confirmation and the minimised pill.
//
// Usage: lumivo-ui-screens OUTPUT_FOLDER
// Without DISPLAY it starts its own Xvfb (1920 x 1080), so it runs on a machine without a desktop.
#include "channel/system_channel.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "platform/platform.h"
#include "remote/control_gate.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "quick_items.h"
#include "xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace lumivo;
using lumivo::test::findNamed;

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitFor(const std::function<bool()>& condition, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

QByteArray configFor(const QString& lang)
{
    return QStringLiteral(R"({
  "CMS_AGENT_API_URL": "http://127.0.0.1:9",
  "CMS_AGENT_DEVICE_ID": "KIOSK-HALL-A-01",
  "CMS_AGENT_TOKEN": "secret",
  "CMS_AGENT_INSTALL_CODE": "AB12CD",
  "CMS_AGENT_DEVICE_NAME": "전시관 A 키오스크",
  "CMS_AGENT_LANG": "%1",
  "CMS_AGENT_RELAY_ENABLED": "1",
  "CMS_AGENT_COMMAND_ENABLED": "1",
  "CMS_AGENT_CONSENT_REQUIRED": "1",
  "CMS_AGENT_CODE_REQUIRED": "1"
})")
        .arg(lang)
        .toUtf8();
}

// What a paired agent on a wired exhibit PC would show after a while.
void scriptState(ui::UiState& s)
{
    s.status = QStringLiteral("online");
    s.notice = QStringLiteral("페어링 완료: KIOSK-HALL-A-01");
    s.accessibilityTrusted = true;
    s.screenRecordingGranted = false;
    s.sleepDisabled = false;
    s.linkType = QStringLiteral("wired");
    s.currentIp = QStringLiteral("192.168.0.42");
    s.currentMac = QStringLiteral("3c:22:fb:12:34:56");
    s.httpPort = 8765;
    s.scheduleVenueName = QStringLiteral("국립 과학관");
    s.schedules = {
        Json{{"enabled", true},
             {"time", "09:00"},
             {"name", "개관 — 전원 켜기"},
             {"weekdays", Json::array({1, 2, 3, 4, 5})},
             {"actionLabel", "전원 켜기"},
             {"appliesToThisDevice", true}},
        Json{{"enabled", true},
             {"time", "18:30"},
             {"name", "폐관 — 전원 끄기"},
             {"weekdays", Json::array()},
             {"action", "shutdown"}},
        Json{{"enabled", false}, {"time", "12:00"}, {"name", "점검"}, {"weekdays", Json::array({"3", "1", "5"})}},
    };
}

class Shooter {
public:
    Shooter(QString folder, QString lang) : m_folder(std::move(folder)), m_lang(std::move(lang)) {}

    bool run()
    {
        QTemporaryDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString configFolder = lumivo::configFolder();
        QDir().mkpath(configFolder);
        QFile file(configFolder + "/" + QString::fromLatin1(kConfigFileName));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(configFor(m_lang));
        file.close();

        SystemChannel channel;
        RemoteAgent agent(channel);
        agent.reloadConfig();
        I18n::instance().initFrom(m_lang);
        agent.registerNativeHandlers();
        agent.addHistory(lumivo::tr("Agent 시작"));
        agent.addHistory(lumivo::tr("현재 IP {0} · 포트 {1}", QStringLiteral("192.168.0.42"), QStringLiteral("8765")),
                         QStringLiteral("ok"));
        agent.addHistory(lumivo::tr("원격제어 거부됨 (요청자: {0})", QStringLiteral("김운영")), QStringLiteral("warn"));
        agent.addHistory(
            QStringLiteral("Relay 연결 실패: 서버에 연결할 수 없습니다 — 네트워크 확인 후 자동 재시도합니다."),
            QStringLiteral("error"));
        agent.addHistory(lumivo::tr("Agent 온라인"), QStringLiteral("ok"));

        ui::AgentUi ui(agent, channel);
        ui.model().setStateOverride(scriptState);
        if (!ui.mount())
            return false;
        m_ui = &ui;

        agent.openHomeWindow();
        shoot("console");
        invoke("agentHome", "openConnectionInfo");
        shoot("connection_info");
        closeDialog("connectionInfoDialog");
        invoke("agentHome", "openHistory");
        shoot("history");
        closeDialog("historyDialog");
        agent.onWindowHidden();

        ControlGate& gate = agent.gate();
        agent.background().spawn(askConsent(gate));
        shoot("consent");
        gate.respondConsent(true);

        gate.setRtcConnected(true);
        shoot("banner_bar");
        gate.requestEndRemoteSession();
        shoot("banner_end_confirmation");
        gate.cancelEndRemoteSession();
        gate.toggleBannerMinimized();
        shoot("banner_pill");
        gate.toggleBannerMinimized();
        gate.setRtcConnected(false);
        gate.endRemoteSession();

        agent.background().spawn(askCode(gate));
        shoot("code");
        gate.clearSiteCodePrompt();
        m_ui = nullptr;
        return m_failures == 0;
    }

private:
    static QCoro::Task<> askConsent(ControlGate& gate)
    {
        co_await gate.ensureControlAllowed(QStringLiteral("김운영 (본사 관제실)"));
    }
    static QCoro::Task<> askCode(ControlGate& gate) { co_await gate.ensureSiteCodeAllowed(Json::object()); }

    void invoke(const char* object, const char* method)
    {
        if (QObject* target = findNamed(m_ui->window()->contentItem(), QString::fromLatin1(object)))
            QMetaObject::invokeMethod(target, method);
    }
    void closeDialog(const char* name)
    {
        if (QObject* dialog = findNamed(m_ui->window()->contentItem(), QString::fromLatin1(name)))
            QMetaObject::invokeMethod(dialog, "close");
        settle(300);
    }

    void shoot(const QString& name)
    {
        QQuickWindow* window = m_ui->window();
        waitFor([window] { return window->isExposed(); });
        // Dialog transitions and the first layout pass need a few frames.
        settle(500);
        const QImage image = window->grabWindow();
        const QString path = QStringLiteral("%1/%2_%3.png").arg(m_folder, name, m_lang);
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not render %s\n", qPrintable(path));
            ++m_failures;
            return;
        }
        std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    }

    QString m_folder;
    QString m_lang;
    ui::AgentUi* m_ui = nullptr;
    int m_failures = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivo-ui-screens OUTPUT_FOLDER\n");
        return 2;
    }
    std::optional<lumivo::test::Xvfb> xvfb;
    std::optional<lumivo::test::ScopedDisplayVariable> display;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb.emplace();
        display.emplace(xvfb->display());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const QString& lang : {QStringLiteral("ko"), QStringLiteral("en")})
        ok = Shooter(folder, lang).run() && ok;
    return ok ? 0 : 1;
}
