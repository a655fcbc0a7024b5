#include "wayland_host.h"

#include "../common/capture_request.h"
#include "../common/capture_thread.h"
#include "../common/session_lock.h"
#include "data_control_clipboard.h"
#include "live_screen_copy.h"
#include "still_capturer.h"
#include "virtual_input.h"
#include "wayland_connection.h"

#include <qcorofuture.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

WaylandHost::Opened WaylandHost::open(const std::string& displayName)
{
    const std::string shown = displayName.empty() ? qEnvironmentVariable("WAYLAND_DISPLAY").toStdString() : displayName;
    auto connection = WaylandConnection::connect(displayName);
    if (!connection)
        return {nullptr, "no Wayland compositor answers on " + shown};
    // Seeing the screen is what the backend cannot do without; a compositor that offers no virtual
    // input (cage) or clipboard control still shows its screen, and input answers why not.
    const std::vector<std::string> missing = connection->missingForPictures();
    if (!missing.empty())
        return {nullptr, "the Wayland compositor on " + shown + " lacks " + joined(missing)};
    std::string why = "Wayland compositor on " + shown + " offers screen copy";
    const std::vector<std::string> noInput = connection->missingForInput();
    why += noInput.empty() ? ", virtual input" : "; no input (lacks " + joined(noInput) + ")";
    why += connection->dataControl() ? " and the clipboard" : "; no clipboard control";
    return {std::unique_ptr<WaylandHost>(new WaylandHost(displayName, std::move(connection))), why};
}

WaylandHost::WaylandHost(std::string displayName, std::unique_ptr<WaylandConnection> connection)
    : m_displayName(std::move(displayName)), m_connection(std::move(connection)),
      m_input(std::make_unique<VirtualInput>(*m_connection)), m_capture(std::make_unique<StillThread>(m_displayName)),
      m_clipboard(std::make_shared<DataControlClipboard>(*m_connection)),
      m_events(std::make_unique<QSocketNotifier>(wl_display_get_fd(m_connection->display()), QSocketNotifier::Read))
{
    QObject::connect(m_events.get(), &QSocketNotifier::activated, [this] { dispatchPending(); });
}

WaylandHost::~WaylandHost()
{
    // Captures in flight finish first; the virtual devices go before their connection.
    m_capture.reset();
    m_events.reset();
    m_clipboard.reset();
    m_input.reset();
}

void WaylandHost::dispatchPending()
{
    wl_display* display = m_connection->display();
    if (wl_display_prepare_read(display) == 0) {
        if (wl_display_read_events(display) < 0) {
            // The compositor went away: nothing more will come on this socket.
            m_events->setEnabled(false);
            return;
        }
    }
    wl_display_dispatch_pending(display);
}

webrtc::gst::LiveScreenFactoryPtr WaylandHost::liveScreen() const
{
    return std::make_shared<LiveScreenCopyFactory>(m_displayName);
}

std::shared_ptr<SystemClipboard> WaylandHost::clipboard() const
{
    return m_clipboard;
}

bool WaylandHost::trusted() const
{
    return m_input->available();
}

bool WaylandHost::granted() const
{
    return m_connection->screencopy() != nullptr;
}

QCoro::Task<Json> WaylandHost::captureScreen(Json argument)
{
    const CaptureRequest request = readCaptureRequest(argument);
    if (request.display < 1)
        co_return Json();
    co_return co_await m_capture->capture(request);
}

Json WaylandHost::wakeScreen()
{
    // Input from a seat device is user activity to the compositor: its idle timers (and an idle
    // daemon that blanked the outputs) wake as for a touched mouse. A motion of nothing moves nothing.
    m_input->nudge();
    return Json{{"locked", sessionLocked()}};
}

Json WaylandHost::listDisplays()
{
    // Outputs come and go: the list is read afresh for every call.
    m_connection->roundtrip();
    return displayListJson(WaylandConnection::displayInfos(m_connection->orderedOutputs()));
}

Json WaylandHost::input(const Json& event)
{
    return m_input->handle(event);
}

} // namespace lumivo::host::wayland
