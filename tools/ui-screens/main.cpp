// Renders every on-site screen to PNG from a scripted agent state, in Korean and English, for
// review: the console, the connection information and history dialogs, the consent and code
// prompts, the banner bar, its end confirmation and the minimised pill, the settings page (no
// program, three programs in their three states), the Wake-on-LAN tools (each router verdict, a
// narrow window, a wireless link) and the listening test in each of its six cases.
//
// Usage: lumivo-ui-screens OUTPUT_FOLDER
// Without DISPLAY it starts its own Xvfb (1920 x 1080), so it runs on a machine without a desktop.
#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/errors.h"
#include "channel/system_channel.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "network/router_info_cache.h"
#include "platform/platform.h"
#include "quick_items.h"
#include "remote/control_gate.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "ui/view/router_panel_model.h"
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

// Runs the event loop for a while. Without a real exec() deferred deletions never run, and a
// screen replaced by another would linger and be found by name: delete them here.
void settle(int ms)
{
    // Each pass handles events for up to 10 ms and then flushes deferred deletions, until `ms`
    // have passed.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The result comes from a final check, so a condition that turns true just at the limit still
// counts; otherwise it is false after limitMs.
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
    // The JSON text is fixed except for the language placeholder.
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
    // The three schedules differ in how weekdays are given (numbers, empty, unsorted strings), in
    // carrying "actionLabel" or "action", and in being enabled.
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

// Three programs in the three states of their pill; long names and paths must elide.
Json threePrograms()
{
    // The third program has an empty path and no auto start.
    return Json::array(
        {Json{{"name", "ExhibitPlayer"},
              {"path", "/opt/전시 콘텐츠/ExhibitPlayer"},
              {"running", true},
              {"autoStart", true}},
         Json{{"name", "터치 키오스크 안내 프로그램 — 본관 1층 로비 대형 디스플레이용 (2026 개편판, 다국어 음성 안내 포함)"},
              {"path", "/home/kiosk/Applications/터치 키오스크 안내/빌드 2026-11-30 (다국어)/resources/bin/kiosk-guide-launcher.sh"},
              {"running", false},
              {"autoStart", true}},
         Json{{"name", "media-sync"}, {"path", ""}, {"running", false}, {"autoStart", false}}});
}

// A no_internet record stops after verdict, vendor and checkedAt. Other verdicts get gateway and
// addresses; the public address depends on whether the verdict is "ok", the title is set only for
// iptime, and evidence is empty for the unknown vendor.
RouterInfo routerRecord(const QString& verdict, const QString& vendor)
{
    RouterInfo info;
    info.verdict = verdict;
    info.vendor = vendor;
    info.checkedAt = QStringLiteral("2026-12-17T08:05:03.120");
    if (verdict == u"no_internet")
        return info;
    info.gateway = QStringLiteral("192.168.0.1");
    info.adminUrl = QStringLiteral("http://192.168.0.1");
    info.publicIp = verdict == u"ok" ? QStringLiteral("203.0.113.7") : QStringLiteral("100.64.12.34");
    info.routerMac = QStringLiteral("00:08:9F:11:22:33");
    info.routerTitle = vendor == u"iptime" ? QStringLiteral("A3004NS-M") : QString();
    // What the probe writes: long enough to need its ellipsis in the narrow window.
    info.evidence = vendor == u"unknown"
                        ? QString()
                        : QStringLiteral("192.168.0.1 · 제목=\"ipTIME A3004NS-M 관리 도구\" · 판별=") + vendor +
                              QStringLiteral("(title+ssdp)");
    return info;
}

class Shooter {
public:
    // One Shooter renders every screen in one language, saving each as <folder>/<name>_<lang>.png.
    Shooter(QString folder, QString lang) : m_folder(std::move(folder)), m_lang(std::move(lang)) {}

    bool run()
    {
        // The temporary folder stands in as HOME, so configFolder() below points into it and the
        // written config vanishes when run returns.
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
        // reloadConfig reads the file just written, and the language is set up from the same
        // value.
        agent.reloadConfig();
        I18n::instance().initFrom(m_lang);
        agent.registerNativeHandlers();
        // History entries at several levels, so the history dialog shows each kind.
        agent.addHistory(lumivo::tr("Agent 시작"));
        agent.addHistory(lumivo::tr("현재 IP {0} · 포트 {1}", QStringLiteral("192.168.0.42"), QStringLiteral("8765")),
                         QStringLiteral("ok"));
        agent.addHistory(lumivo::tr("원격제어 거부됨 (요청자: {0})", QStringLiteral("김운영")), QStringLiteral("warn"));
        agent.addHistory(
            QStringLiteral("Relay 연결 실패: 서버에 연결할 수 없습니다 — 네트워크 확인 후 자동 재시도합니다."),
            QStringLiteral("error"));
        agent.addHistory(lumivo::tr("Agent 온라인"), QStringLiteral("ok"));

        ui::AgentUi ui(agent, channel);
        // The override runs on every model refresh: the scripted state first, then the members the
        // shots vary, which is why setState refreshes after changing them.
        ui.model().setStateOverride([this](ui::UiState& s) {
            scriptState(s);
            s.watched = m_watched;
            s.wolArmed = m_wolArmed;
            if (!m_linkType.isEmpty())
                s.linkType = m_linkType;
        });
        // The Shooter's own helpers need m_ui, so nothing can be shot if mounting fails.
        if (!ui.mount())
            return false;
        // m_ui points at a local and is cleared before run returns.
        m_ui = &ui;

        agent.openHomeWindow();
        shoot("console");
        // The narrowest window: the page keeps 390 points and scrolls sideways. The device name is
        // left blank so its hint shows.
        QQuickWindow* window = ui.window();
        const QSize wide = window->size();
        // Width 380, with the name field emptied for this shot and its typed text restored
        // afterwards.
        window->resize(380, wide.height());
        QObject* name = findNamed(window->contentItem(), QStringLiteral("deviceNameField"));
        const QVariant typed = name ? name->property("text") : QVariant();
        if (name)
            name->setProperty("text", QString());
        shoot("console_narrow");
        if (name)
            name->setProperty("text", typed);
        window->resize(wide);
        invoke("agentHome", "openConnectionInfo");
        shoot("connection_info");
        closeDialog("connectionInfoDialog");
        invoke("agentHome", "openHistory");
        shoot("history");
        closeDialog("historyDialog");
        agent.onWindowHidden();

        ControlGate& gate = agent.gate();
        // The consent coroutine stays suspended while the prompt is shot; respondConsent(true)
        // lets it finish.
        agent.background().spawn(askConsent(gate));
        shoot("consent");
        gate.respondConsent(true);

        // Each banner shot is undone in reverse order before the session is ended.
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

        // Same pattern as consent: the prompt is shot while pending and then cleared.
        agent.background().spawn(askCode(gate));
        shoot("code");
        gate.clearSiteCodePrompt();

        shootSettings(agent);
        shootWolTools(agent);
        m_ui = nullptr;
        // Fails the language if any single shot failed.
        return m_failures == 0;
    }

private:
    // The change lands in the members read by the state override and shows only after refresh.
    void setState(const std::function<void()>& change)
    {
        change();
        m_ui->model().refresh();
    }

    void shootSettings(RemoteAgent& agent)
    {
        // Settings is shot with an empty program list first, then with the three programs.
        setState([this] { m_watched = Json::array(); });
        agent.openSettings();
        shoot("settings_empty");
        setState([this] { m_watched = threePrograms(); });
        shoot("settings_programs");
        invoke("agentSettingsPage", "openProgramDialog");
        shoot("settings_file_dialog");
        closeDialog("programFileDialog");
        agent.closeSettings();
        agent.onWindowHidden();
    }

    void showRouter(const RouterInfo& info)
    {
        RouterInfoCache& cache = RouterInfoCache::instance();
        // The diagnosis is replaced by the canned record. The code waits for any refresh in
        // progress to finish, then blocks until the new one completes.
        cache.setDiagnosisForTests([info](RouterSettings) -> QCoro::Task<RouterInfo> { co_return RouterInfo(info); });
        waitFor([&cache] { return !cache.routerInfoRefreshing(); });
        QCoro::waitFor(cache.refreshRouterInfo(RouterSettings()));
    }

    void shootWolTools(RemoteAgent& agent)
    {
        agent.openHomeWindow();
        // Only the first verdict is shot armed; after each dialog closes the state switches to
        // not_armed.
        setState([this] { m_wolArmed = QStringLiteral("armed"); });
        const std::pair<const char*, const char*> verdicts[] = {
            {"ok", "iptime"}, {"double_nat", "kt"}, {"no_internet", "unknown"}, {"unknown", "unknown"}};
        for (const auto& [verdict, vendor] : verdicts) {
            showRouter(routerRecord(QString::fromLatin1(verdict), QString::fromLatin1(vendor)));
            invoke("agentHome", "openWolTools");
            shoot(QStringLiteral("wol_%1").arg(QString::fromLatin1(verdict)));
            closeDialog("wolToolsDialog");
            setState([this] { m_wolArmed = QStringLiteral("not_armed"); });
        }

        // The listening test in each of its cases, scrolled to the test view.
        struct ProbeCase {
            const char* name;
            std::optional<Json> record; // none: the test was never started
            bool fails = false;
        };
        const ProbeCase cases[] = {
            {"probe_idle", std::nullopt},
            {"probe_listening", Json{{"listening", true}, {"received", false}}},
            {"probe_for_me", Json{{"listening", false},
                                  {"received", true},
                                  {"forMe", true},
                                  {"targetMac", "3C:22:FB:12:34:56"},
                                  {"from", "192.168.0.1"},
                                  {"port", 9}}},
            {"probe_other_pc", Json{{"listening", false},
                                    {"received", true},
                                    {"forMe", false},
                                    {"targetMac", "AA:BB:CC:00:11:22"},
                                    {"from", "192.168.0.1"},
                                    {"port", 7}}},
            {"probe_nothing", Json{{"listening", false}, {"received", false}}},
            {"probe_failed", std::nullopt, true},
        };
        showRouter(routerRecord(QStringLiteral("ok"), QStringLiteral("iptime")));
        for (const ProbeCase& c : cases) {
            // The failing case throws only on a "start" request. Other cases answer their record,
            // or not listening when they have none.
            ui::RouterPanelModel::setProbeForTests([c](Json request) -> QCoro::Task<Json> {
                if (c.fails && request.value("action", "") == "start")
                    throw StateError(QStringLiteral("수신 포트를 열 수 없습니다 (7, 9 사용 중)"));
                co_return c.record.value_or(Json{{"listening", false}});
            });
            invoke("agentHome", "openWolTools");
            settle(300);
            // The idle case never toggles, so its test is never started.
            if (c.record || c.fails)
                invoke("routerPanelModel", "toggleProbe");
            scrollToEnd("wolToolsBody");
            shoot(QString::fromLatin1(c.name));
            closeDialog("wolToolsDialog");
        }
        // An empty hook removes the canned probe once all cases are done.
        ui::RouterPanelModel::setProbeForTests({});

        // A narrow window: the router rows stand in one column.
        QQuickWindow* window = m_ui->window();
        const QSize wide = window->size();
        // At width 560 the router rows stand in one column.
        window->resize(560, wide.height());
        invoke("agentHome", "openWolTools");
        shoot("wol_narrow");
        closeDialog("wolToolsDialog");
        window->resize(wide);

        // A wireless link: only the reason it cannot be woken.
        setState([this] { m_linkType = QStringLiteral("wireless"); });
        invoke("agentHome", "openWolTools");
        shoot("wol_wireless");
        closeDialog("wolToolsDialog");
        setState([this] { m_linkType.clear(); });
        agent.onWindowHidden();
    }

    void scrollToEnd(const char* name)
    {
        if (QObject* flick = findNamed(m_ui->window()->contentItem(), QString::fromLatin1(name))) {
            settle(200);
            // Content height minus view height, clamped at 0 so a short body stays at the top; for
            // example, 900 minus 600 scrolls to 300.
            const qreal end = flick->property("contentHeight").toReal() - flick->property("height").toReal();
            flick->setProperty("contentY", std::max<qreal>(0, end));
        }
    }

    // Awaits the consent decision, so the prompt stays open until respondConsent is called.
    static QCoro::Task<> askConsent(ControlGate& gate)
    {
        co_await gate.ensureControlAllowed(QStringLiteral("김운영 (본사 관제실)"));
    }
    static QCoro::Task<> askCode(ControlGate& gate) { co_await gate.ensureSiteCodeAllowed(Json::object()); }

    void invoke(const char* object, const char* method)
    {
        // A missing object is only reported on stderr; it does not count as a failure.
        if (QObject* target = findNamed(m_ui->window()->contentItem(), QString::fromLatin1(object)))
            QMetaObject::invokeMethod(target, method);
        else
            std::fprintf(stderr, "no %s to call %s on\n", object, method);
    }
    void closeDialog(const char* name)
    {
        if (QObject* dialog = findNamed(m_ui->window()->contentItem(), QString::fromLatin1(name)))
            QMetaObject::invokeMethod(dialog, "close");
        // Settles even when no dialog was found, so the next shot starts from a quiet window.
        settle(300);
    }

    void shoot(const QString& name)
    {
        QQuickWindow* window = m_ui->window();
        // Waits up to 5 s for the window to be exposed, then lets frames settle before grabbing.
        waitFor([window] { return window->isExposed(); });
        // Dialog transitions and the first layout pass need a few frames.
        settle(500);
        const QImage image = window->grabWindow();
        const QString path = QStringLiteral("%1/%2_%3.png").arg(m_folder, name, m_lang);
        // A null grab or a failed save is counted, and the remaining shots still run.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not render %s\n", qPrintable(path));
            ++m_failures;
            return;
        }
        std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    }

    QString m_folder;
    QString m_lang;
    Json m_watched = Json::array();
    QString m_wolArmed;
    QString m_linkType;
    ui::AgentUi* m_ui = nullptr;
    int m_failures = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Anything but exactly one argument prints usage and exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivo-ui-screens OUTPUT_FOLDER\n");
        return 2;
    }
    std::optional<lumivo::test::Xvfb> xvfb;
    std::optional<lumivo::test::ScopedDisplayVariable> display;
    // Starts Xvfb only when DISPLAY is empty, and points DISPLAY at it for as long as `display`
    // lives.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb.emplace();
        display.emplace(xvfb->display());
    }
    // Forces the xcb platform so the Qt application connects to X, whether that is Xvfb or the
    // existing DISPLAY.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    // Closing dialogs must not end the application between shots.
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
