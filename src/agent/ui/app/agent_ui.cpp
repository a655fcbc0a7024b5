#include "ui/app/agent_ui.h"

#include "app/remote_agent.h"
#include "base/clock.h"
#include "base/delays.h"
#include "channel/channel_methods.h"
#include "channel/system_channel.h"
#include "platform/clean_file_pages.h"
#include "platform/memory_trim.h"
#include "ui/app/qt_language.h"
#include "ui/app/scene_files.h"
#include "ui/app/scene_renderer.h"
#include "ui/app/tray_availability.h"
#include "ui/shell/quick_window_controller.h"
#include "ui/shell/shell_controller.h"
#include "ui/view/agent_view_model.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

namespace lumivo::ui {

void prepareQuickStyle()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    chooseSceneRenderer();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The theme's family list: a family this machine lacks is skipped, so a missing font only
    // changes the look.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Pretendard"), QStringLiteral("Apple SD Gothic Neo"),
                      QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans"),
                      QStringLiteral(".AppleSystemUIFont"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
                      QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    QGuiApplication::setFont(font);
}

AgentUi::AgentUi(RemoteAgent& agent, SystemChannel& channel, QObject* parent)
    : QObject(parent), m_channel(channel), m_model(std::make_unique<AgentViewModel>(agent, channel)),
      m_qtLanguage(std::make_unique<QtLanguage>())
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_releaseTimer, &QTimer::timeout, this, &AgentUi::releaseScene);
}

AgentUi::~AgentUi()
{
    m_releaseTimer.stop();
    // The window goes before the model its bindings read.
    m_shell.reset();
    m_windowController.reset();
    m_engine.reset();
    m_tray.reset();
    m_trayEngine.reset();
}

void AgentUi::mountWhenNeeded()
{
    mountWhenNeeded(desktopOffersTray());
}

void AgentUi::mountWhenNeeded(bool desktopShowsTray)
{
    m_model->setTrayAvailable(desktopShowsTray);
    mountTray();
    m_waitingForNeed = true;
    m_releaseWhenIdle = true;
    connect(m_model.get(), &AgentViewModel::stateChanged, this, &AgentUi::onState);
    onState();
}

bool AgentUi::mount()
{
    prepareQuickStyle();
    if (!m_waitingForNeed) {
        m_model->setTrayAvailable(desktopOffersTray());
        mountTray();
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    adaptStyleToRenderer(*m_engine);
    m_engine->addImportPath(QString::fromLatin1(kModuleImportPath));
    m_engine->rootContext()->setContextProperty(QStringLiteral("agentModel"), m_model.get());
    m_engine->load(QUrl(QString::fromLatin1(kRootViewUrl)));
    const QList<QObject*> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        std::fprintf(stderr, "lumivo-remote-agent: the user interface could not be loaded; running without a window\n");
        return false;
    }
    m_windowController = std::make_unique<QuickWindowController>(m_window);
    m_shell = std::make_unique<ShellController>(*m_windowController);
    // The shell moves the window after the view's own bindings have taken the new state, so the
    // first frame shown is already the new screen: connect again, behind the view's connections.
    disconnect(m_model.get(), &AgentViewModel::stateChanged, this, &AgentUi::onState);
    connect(m_model.get(), &AgentViewModel::stateChanged, this, &AgentUi::onState);
    connect(m_window, &QWindow::visibleChanged, this, &AgentUi::onWindowVisible);
    connect(m_window, &QWindow::windowStateChanged, this, &AgentUi::onWindowState);
    m_window->installEventFilter(this);
    onState();
    return true;
}

void AgentUi::mountTray()
{
    if (m_tray || !m_model->trayAvailable())
        return;
    prepareQuickStyle();
    m_trayEngine = std::make_unique<QQmlEngine>();
    m_trayEngine->addImportPath(QString::fromLatin1(kModuleImportPath));
    m_trayEngine->rootContext()->setContextProperty(QStringLiteral("agentModel"), m_model.get());
    QQmlComponent tray(m_trayEngine.get(), QUrl(QString::fromLatin1(kTrayUrl)));
    m_tray.reset(tray.create());
    if (!m_tray)
        std::fprintf(stderr, "lumivo-remote-agent: the tray icon could not be loaded: %s\n",
                     qPrintable(tray.errorString()));
}

void AgentUi::onState()
{
    if (m_releasing)
        return;
    if (!m_shell) {
        // Nothing to show while the mode stays home: the window would stay hidden anyway.
        if (!m_waitingForNeed || m_mountFailed || desiredMode(m_model->state().shell) == WinMode::home)
            return;
        // mount() applies the state that asked for the window.
        m_mountFailed = !mount();
        return;
    }
    if (m_windowHiding) {
        // Qt announces a hide before it unmaps the window: a window shown again from inside the
        // announcement would be unmapped right after, while Qt believes it visible. The window
        // follows the new state once the hide is done.
        if (!m_shellQueued) {
            m_shellQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_shellQueued = false;
                onState();
            });
        }
        return;
    }
    m_applying = true;
    m_shell->onAgent(m_model->state().shell, m_model->state().bannerMinimized);
    m_applying = false;
    scheduleRelease();
}

void AgentUi::onWindowVisible(bool visible)
{
    // Hidden by the user or the window manager (not by a mode change): the console and settings
    // requests end, as they do when the host reports its window ordered out.
    if (!visible && !m_applying) {
        m_windowHiding = true;
        m_channel.callAgent(agent_event::windowHidden);
        m_windowHiding = false;
        // After the hide has run its course, not inside it.
        QTimer::singleShot(0, this, &AgentUi::restoreBannerIfGone);
    }
    scheduleRelease();
}

void AgentUi::onWindowState(Qt::WindowState state)
{
    if (state == Qt::WindowMinimized && !m_applying)
        QTimer::singleShot(0, this, &AgentUi::restoreBannerIfGone);
}

void AgentUi::restoreBannerIfGone()
{
    if (!m_shell || !m_window || m_shell->mode() != WinMode::banner)
        return;
    const bool gone = !m_window->isVisible() || m_window->windowState() == Qt::WindowMinimized;
    if (!gone)
        return;
    m_applying = true;
    if (m_window->windowState() == Qt::WindowMinimized)
        m_window->setWindowState(Qt::WindowNoState);
    m_shell->applyMode(WinMode::banner, m_model->state().bannerMinimized);
    m_applying = false;
    scheduleRelease();
}

bool AgentUi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window) {
        // Accepting the close would destroy the native window under the shell, which would go on
        // believing it shows the banner.
        event->ignore();
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

SceneNeed AgentUi::sceneNeed() const
{
    return ui::sceneNeed(m_model->state(), m_window && m_window->isVisible());
}

void AgentUi::scheduleRelease()
{
    if (!m_releaseWhenIdle || !m_engine || sceneNeed() != SceneNeed::none) {
        m_releaseTimer.stop();
        return;
    }
    // Counted from the moment the scene became unneeded: later changes (a history line, a link
    // check) do not put the release off.
    if (!m_releaseTimer.isActive())
        m_releaseTimer.start(AgentClock::instance().scaled(delays::sceneRelease));
}

bool AgentUi::releaseScene()
{
    m_releaseTimer.stop();
    if (!m_engine || sceneNeed() != SceneNeed::none)
        return false;
    emit sceneReleasing();
    // A request that arrived as the release began has already put its screen on the window.
    if (!m_engine || sceneNeed() != SceneNeed::none)
        return false;
    // Changes heard while the scene comes down wait for it to be gone, then build it again.
    m_releasing = true;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_shell.reset();
    m_windowController.reset();
    m_window = nullptr;
    m_engine.reset();
    m_releasing = false;
    emit sceneReleased();
    onState();
    // Parts of the scene are freed on later turns of the loop (deferred deletions, the renderer's
    // clean-up); the heap goes back after them. A request heard in between builds the scene again, and
    // then nothing is given back.
    QTimer::singleShot(AgentClock::instance().scaled(delays::sceneHeapReturn), this, &AgentUi::returnFreedHeap);
    return true;
}

void AgentUi::returnFreedHeap()
{
    if (m_engine)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Qt keeps up to 4 MB of font engines nobody uses (FreeType faces, glyph caches) for the life of
    // the thread. With the scene gone nothing here draws text: the cache goes, as it does when a
    // thread ends, and the next build starts a new one. Engines still in use are counted and stay.
    QFont::cleanup();
    // The library code and font pages the scene read stay mapped too. They are the files' own
    // clean pages: they leave the resident set now and stay in the file cache, so the next build
    // maps them again without reading the disk.
    dropCleanFilePages(servesOnlyScene);
    // Last, so that what finding those pages allocated goes back too.
    returnFreedHeapToSystem();
    emit sceneMemoryReturned();
}

} // namespace lumivo::ui
