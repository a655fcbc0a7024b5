/*
 * Builds a real agent and its user interface from one config in a private home, and helps tests
 * find QML objects by name and wait for drawn frames. The constructor's order matters: the config
 * is written before the agent loads it, the language is set from what was loaded, and native
 * handlers are registered before the UI is built on the agent and channel. mount() must succeed
 * before find, item or waitForFrame can see a window.
 */
#pragma once
// A real agent (not started) with its user interface mounted on the test's X server, in a private
// HOME with the configuration the test gives.
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "quick_items.h"
#include "test_support.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "ui/view/console_model.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace lumivo::test {

// The default config is a paired device in Korean with relay off and commands on; tests that need
// another setup pass their own JSON.
inline const QByteArray kPairedConfig = R"({
  "CMS_AGENT_API_URL": "http://127.0.0.1:9",
  "CMS_AGENT_DEVICE_ID": "kiosk-hall-a-01",
  "CMS_AGENT_TOKEN": "secret",
  "CMS_AGENT_LANG": "ko",
  "CMS_AGENT_RELAY_ENABLED": "0",
  "CMS_AGENT_COMMAND_ENABLED": "1"
})";

class UiHarness {
public:
    explicit UiHarness(const QByteArray& config = kPairedConfig)
    {
        home.writeConfig(config);
        agent = std::make_unique<RemoteAgent>(channel);
        const AgentConfig& loaded = agent->reloadConfig();
        I18n::instance().initFrom(loaded.language);
        agent->registerNativeHandlers();
        ui = std::make_unique<ui::AgentUi>(*agent, channel);
    }
    // The UI was built on the agent, so it goes first and the agent after it.
    ~UiHarness()
    {
        ui.reset();
        agent.reset();
    }

    bool mount() { return ui->mount(); }
    QQuickWindow* window() const { return ui->window(); }
    ui::AgentViewModel& model() { return ui->model(); }

    // Returns null while no window exists, so a lookup before mount gives null rather than a
    // crash.
    QObject* find(const QString& name) const { return window() ? findNamed(window()->contentItem(), name) : nullptr; }
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(find(name)); }

    // Shows the console in the large window and waits until it has been drawn.
    bool showConsole()
    {
        agent->openHomeWindow();
        return waitForFrame();
    }
    bool waitForFrame()
    {
        if (!waitUntil([this] { return window() && window()->isExposed(); }))
            return false;
        bool swapped = false;
        // The single-shot connection is made before update(), so the swap that update() triggers
        // cannot be missed.
        QObject::connect(
            window(), &QQuickWindow::frameSwapped, window(), [&swapped] { swapped = true; }, Qt::SingleShotConnection);
        window()->update();
        return waitUntil([&swapped] { return swapped; });
    }

    TempHome home;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
    std::unique_ptr<ui::AgentUi> ui;
};

} // namespace lumivo::test
