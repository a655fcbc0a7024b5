#pragma once
// Mounts the on-site user interface on the running agent: the QML engine with the root view, the
// window controller the shell drives, and the window events the agent hears about.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

class QQmlApplicationEngine;

namespace lumivo {
class RemoteAgent;
class SystemChannel;
} // namespace lumivo

namespace lumivo::ui {

class AgentViewModel;
class ShellController;
class WindowController;

// The root view's address inside the QML module.
inline constexpr char kRootViewUrl[] = "qrc:/qt/qml/Lumivo/Ui/LumivoAgentApp.qml";
inline constexpr char kModuleImportPath[] = "qrc:/qt/qml";

// Before the first QML engine: the Material style and the theme's font families on the
// application font. Safe to call more than once.
void prepareQuickStyle();

class AgentUi : public QObject {
    Q_OBJECT

public:
    AgentUi(RemoteAgent& agent, SystemChannel& channel, QObject* parent = nullptr);
    ~AgentUi() override;

    // Loads the root view. When it cannot be loaded (a QML module missing at run time) the agent
    // keeps running without a window; the reason goes to standard error.
    bool mount();

    AgentViewModel& model() { return *m_model; }
    QQmlApplicationEngine& engine() { return *m_engine; }
    // The window, once mounted.
    QQuickWindow* window() const { return m_window; }
    ShellController* shell() { return m_shell.get(); }

private:
    void onState();
    void onWindowVisible(bool visible);

    SystemChannel& m_channel;
    std::unique_ptr<AgentViewModel> m_model;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowController> m_windowController;
    std::unique_ptr<ShellController> m_shell;
    bool m_applying = false;
};

} // namespace lumivo::ui
