#include "wayland_connection.h"

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

namespace {

// The outputs' geometry arrives in a second round trip after their globals.
constexpr int kGeometryRoundTrips = 2;

void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t)
{}

void onMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto* output = static_cast<WaylandOutput*>(data);
        output->pixelWidth = width;
        output->pixelHeight = height;
    }
}

void onOutputDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}

void onOutputName(void* data, wl_output*, const char* name)
{
    static_cast<WaylandOutput*>(data)->name = name ? name : "";
}

void onOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener{onGeometry, onMode, onOutputDone, onScale, onOutputName, onOutputDescription};

void onLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    auto* output = static_cast<WaylandOutput*>(data);
    output->x = x;
    output->y = y;
}

void onLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    auto* output = static_cast<WaylandOutput*>(data);
    output->width = width;
    output->height = height;
}

void onXdgDone(void*, zxdg_output_v1*) {}

void onXdgName(void* data, zxdg_output_v1*, const char* name)
{
    auto* output = static_cast<WaylandOutput*>(data);
    if (output->name.empty() && name)
        output->name = name;
}

void onXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener{onLogicalPosition, onLogicalSize, onXdgDone, onXdgName,
                                                 onXdgDescription};

const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        WaylandConnection::onGlobalEvent(data, registry, name, interface, version);
    },
    [](void* data, wl_registry* registry, std::uint32_t name) {
        WaylandConnection::onGlobalRemoveEvent(data, registry, name);
    }};

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void destroyOutput(WaylandOutput& output)
{
    if (output.xdgOutput)
        zxdg_output_v1_destroy(output.xdgOutput);
    if (output.output) {
        if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output.output);
        else
            wl_output_destroy(output.output);
    }
    output.xdgOutput = nullptr;
    output.output = nullptr;
}

} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::connect(const std::string& displayName)
{
    wl_display* display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection);
    connection->m_display = display;
    connection->m_registry = wl_display_get_registry(display);
    wl_registry_add_listener(connection->m_registry, &kRegistryListener, connection.get());
    for (int i = 0; i < kGeometryRoundTrips; ++i) {
        if (!connection->roundtrip())
            return nullptr;
        for (auto& output : connection->m_outputs)
            connection->bindXdgOutput(*output);
    }
    if (!connection->roundtrip())
        return nullptr;
    return connection;
}

WaylandConnection::~WaylandConnection()
{
    for (auto& output : m_outputs)
        destroyOutput(*output);
    if (m_dataControl)
        zwlr_data_control_manager_v1_destroy(m_dataControl);
    if (m_virtualKeyboard)
        zwp_virtual_keyboard_manager_v1_destroy(m_virtualKeyboard);
    if (m_virtualPointer)
        zwlr_virtual_pointer_manager_v1_destroy(m_virtualPointer);
    if (m_screencopy)
        zwlr_screencopy_manager_v1_destroy(m_screencopy);
    if (m_xdgOutputs)
        zxdg_output_manager_v1_destroy(m_xdgOutputs);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::onGlobalEvent(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                      std::uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    if (is(wl_shm_interface) && !self->m_shm) {
        self->m_shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is(wl_seat_interface) && !self->m_seat) {
        self->m_seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 1);
    } else if (is(wl_output_interface)) {
        auto output = std::make_unique<WaylandOutput>();
        output->globalName = name;
        output->announced = self->m_announced++;
        output->output = bind<wl_output>(registry, name, &wl_output_interface, version, 4);
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        self->bindXdgOutput(*output);
        self->m_outputs.push_back(std::move(output));
    } else if (is(zxdg_output_manager_v1_interface) && !self->m_xdgOutputs) {
        self->m_xdgOutputs =
            bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
    } else if (is(zwlr_screencopy_manager_v1_interface) && !self->m_screencopy) {
        self->m_screencopy =
            bind<zwlr_screencopy_manager_v1>(registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
    } else if (is(zwlr_virtual_pointer_manager_v1_interface) && !self->m_virtualPointer) {
        self->m_virtualPointer = bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, version, 2);
    } else if (is(zwp_virtual_keyboard_manager_v1_interface) && !self->m_virtualKeyboard) {
        self->m_virtualKeyboard = bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1);
    } else if (is(zwlr_data_control_manager_v1_interface) && !self->m_dataControl) {
        self->m_dataControl =
            bind<zwlr_data_control_manager_v1>(registry, name, &zwlr_data_control_manager_v1_interface, version, 2);
    }
}

void WaylandConnection::onGlobalRemoveEvent(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    const auto gone = std::find_if(self->m_outputs.begin(), self->m_outputs.end(),
                                   [name](const auto& output) { return output->globalName == name; });
    if (gone != self->m_outputs.end()) {
        destroyOutput(**gone);
        self->m_outputs.erase(gone);
    }
}

void WaylandConnection::bindXdgOutput(WaylandOutput& output)
{
    if (output.xdgOutput || !m_xdgOutputs || !output.output)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

namespace {

void need(std::vector<std::string>& missing, const void* bound, const wl_interface& interface)
{
    if (!bound)
        missing.emplace_back(interface.name);
}

} // namespace

std::vector<std::string> WaylandConnection::missingForPictures() const
{
    std::vector<std::string> missing;
    need(missing, m_shm, wl_shm_interface);
    need(missing, m_xdgOutputs, zxdg_output_manager_v1_interface);
    need(missing, m_screencopy, zwlr_screencopy_manager_v1_interface);
    return missing;
}

std::vector<std::string> WaylandConnection::missingForInput() const
{
    std::vector<std::string> missing;
    need(missing, m_seat, wl_seat_interface);
    need(missing, m_virtualPointer, zwlr_virtual_pointer_manager_v1_interface);
    need(missing, m_virtualKeyboard, zwp_virtual_keyboard_manager_v1_interface);
    return missing;
}

bool WaylandConnection::roundtrip()
{
    return wl_display_roundtrip(m_display) >= 0;
}

bool WaylandConnection::alive() const
{
    return wl_display_get_error(m_display) == 0;
}

bool WaylandConnection::dispatchOnce(int timeoutMs)
{
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    wl_display_flush(m_display);
    pollfd poller{wl_display_get_fd(m_display), POLLIN, 0};
    const int ready = poll(&poller, 1, timeoutMs);
    if (ready <= 0) {
        wl_display_cancel_read(m_display);
        return ready == 0;
    }
    if (wl_display_read_events(m_display) < 0)
        return false;
    return wl_display_dispatch_pending(m_display) >= 0;
}

std::vector<const WaylandOutput*> WaylandConnection::outputs() const
{
    std::vector<const WaylandOutput*> known;
    for (const auto& output : m_outputs) {
        if (output->width > 0 && output->height > 0)
            known.push_back(output.get());
    }
    return known;
}

std::vector<const WaylandOutput*> WaylandConnection::orderedOutputs() const
{
    std::vector<const WaylandOutput*> ordered = outputs();
    // The first output the compositor announced is the main one; the rest by x, then y.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [first = ordered.empty() ? nullptr : ordered.front()](const WaylandOutput* a, const WaylandOutput* b) {
            if (a == first || b == first)
                return a == first && b != first;
            return a->x != b->x ? a->x < b->x : a->y < b->y;
        });
    return ordered;
}

std::vector<DisplayInfo> WaylandConnection::displayInfos(const std::vector<const WaylandOutput*>& ordered)
{
    std::vector<DisplayInfo> displays;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const WaylandOutput& output = *ordered[i];
        displays.push_back(
            DisplayInfo{DisplayRect{static_cast<double>(output.x), static_cast<double>(output.y),
                                    static_cast<double>(output.width), static_cast<double>(output.height)},
                        i == 0});
    }
    return displays;
}

} // namespace lumivo::host::wayland
