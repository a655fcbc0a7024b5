#pragma once
// Mounts the on-site user interface on the running agent: the QML engine with the root view, the
// window controller the shell drives, and the window events the agent hears about.
#include "ui/app/scene_need.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

class QQmlApplicationEngine;
class QQmlEngine;

namespace lumivo {
class RemoteAgent;
class SystemChannel;
} // namespace lumivo

namespace lumivo::ui {

class AgentViewModel;
class QtLanguage;
class ShellController;
class WindowController;

// The root view's address inside the QML module.
inline constexpr char kRootViewUrl[] = "qrc:/qt/qml/Lumivo/Ui/LumivoAgentApp.qml";
inline constexpr char kModuleImportPath[] = "qrc:/qt/qml";
// The tray icon, on an engine of its own so that it outlives the scene.
inline constexpr char kTrayUrl[] = "qrc:/qt/qml/Lumivo/Ui/AgentTray.qml";

// Before the first QML engine: the scene renderer, the Material style and the theme's font
// families on the application font. Safe to call more than once.
void prepareQuickStyle();

class AgentUi : public QObject {
    Q_OBJECT

public:
    AgentUi(RemoteAgent& agent, SystemChannel& channel, QObject* parent = nullptr);
    ~AgentUi() override;

    // Loads the root view now. When it cannot be loaded (a QML module missing at run time) the
    // agent keeps running without a window; the reason goes to standard error.
    bool mount();
    // Loads the root view when the window is first needed (a prompt, the banner, the console). A
    // kiosk that is never approached keeps no scene or renderer in memory. The scene is given back
    // again once the window has been hidden and unneeded for the release delay, and built again the
    // next time the window is needed: everything it shows lives in the view model, so it comes back
    // the same. Where the desktop shows status-area icons the tray icon is loaded at once, on an
    // engine of its own that stays while the scene comes and goes.
    void mountWhenNeeded();
    void mountWhenNeeded(bool desktopShowsTray);
    // Gives the scene back now when nothing needs it; what the release delay runs. Returns whether
    // the scene was released.
    bool releaseScene();
    bool sceneLoaded() const { return m_engine != nullptr; }
    bool trayLoaded() const { return m_tray != nullptr; }
    // What keeps the scene now; none once it may be released.
    SceneNeed sceneNeed() const;
    bool releaseScheduled() const { return m_releaseTimer.isActive(); }

    AgentViewModel& model() { return *m_model; }
    QQmlApplicationEngine& engine() { return *m_engine; }
    // The window, once mounted.
    QQuickWindow* window() const { return m_window; }
    ShellController* shell() { return m_shell.get(); }

protected:
    // Closing the window (its title-bar button, Alt+F4, the window manager's delete request) hides
    // it: the window and its scene stay, as every other way of leaving the console does.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Just before the scene is torn down; a change that needs the window, heard here, keeps it.
    void sceneReleasing();
    // The scene is gone; the freed heap goes back to the system a moment later.
    void sceneReleased();
    // What the released scene held has gone back to the system (heap, font caches, file pages).
    void sceneMemoryReturned();

private:
    void onState();
    void onWindowVisible(bool visible);
    void onWindowState(Qt::WindowState state);
    // While control is active the site must see the banner: whatever took the window away (a
    // close, a hide, a minimise by the window manager), it is put back.
    void restoreBannerIfGone();
    // Starts the release delay when nothing needs the scene, stops it when something does.
    void scheduleRelease();
    void returnFreedHeap();
    void mountTray();

    SystemChannel& m_channel;
    std::unique_ptr<AgentViewModel> m_model;
    std::unique_ptr<QtLanguage> m_qtLanguage;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowController> m_windowController;
    std::unique_ptr<ShellController> m_shell;
    std::unique_ptr<QQmlEngine> m_trayEngine;
    std::unique_ptr<QObject> m_tray;
    bool m_applying = false;
    bool m_windowHiding = false; // inside Qt's announcement of a hide
    bool m_shellQueued = false;
    bool m_waitingForNeed = false;
    bool m_mountFailed = false;
    bool m_releaseWhenIdle = false;
    bool m_releasing = false;
    QTimer m_releaseTimer;
};

} // namespace lumivo::ui
