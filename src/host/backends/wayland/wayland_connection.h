#pragma once
// One connection to a Wayland compositor with the globals the host uses bound: shared memory, the
// seat, every output with its logical geometry (xdg-output), and the wlroots managers for screen
// copy, virtual pointer and keyboard and the clipboard. Used by one thread only.
#include "channel/display_list.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;

namespace lumivo::host::wayland {

struct WaylandOutput {
    std::uint32_t globalName = 0;
    std::uint64_t announced = 0; // order of announcement: the compositor's first output is the main one
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;
    // Logical position and size in the compositor's layout (what the pointer moves in).
    int x = 0, y = 0, width = 0, height = 0;
    // The current mode's pixels (what a screen copy holds).
    int pixelWidth = 0, pixelHeight = 0;
};

class WaylandConnection {
public:
    // Connects to `displayName` (a socket name or path; WAYLAND_DISPLAY when empty) and waits until
    // every output has told its geometry. Null when no compositor answers.
    static std::unique_ptr<WaylandConnection> connect(const std::string& displayName = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display; }
    wl_shm* shm() const { return m_shm; }
    wl_seat* seat() const { return m_seat; }
    zwlr_screencopy_manager_v1* screencopy() const { return m_screencopy; }
    zwlr_virtual_pointer_manager_v1* virtualPointer() const { return m_virtualPointer; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboard() const { return m_virtualKeyboard; }
    zwlr_data_control_manager_v1* dataControl() const { return m_dataControl; }

    // The protocols needed to see the screen that this compositor does not offer, by interface name.
    std::vector<std::string> missingForPictures() const;
    // The same for input (virtual pointer and keyboard on a seat).
    std::vector<std::string> missingForInput() const;

    // Sends what is queued and handles every event the compositor sent before answering; false
    // when the connection broke.
    bool roundtrip();
    // False once the connection broke (the compositor went away).
    bool alive() const;
    // Reads and handles events for at most `timeoutMs` (0: only what has arrived), returning once
    // `done()` holds; false on time-out or a broken connection.
    template <typename Done> bool dispatchUntil(Done done, int timeoutMs);

    // The outputs whose geometry is known, as announced.
    std::vector<const WaylandOutput*> outputs() const;
    // The same in the system's display order (main first, then by x, then y) with their rectangles.
    std::vector<const WaylandOutput*> orderedOutputs() const;
    static std::vector<DisplayInfo> displayInfos(const std::vector<const WaylandOutput*>& ordered);

    // Registry events, called through the listener table.
    static void onGlobalEvent(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                              std::uint32_t version);
    static void onGlobalRemoveEvent(void* data, wl_registry* registry, std::uint32_t name);

private:
    WaylandConnection() = default;
    bool dispatchOnce(int timeoutMs);
    void bindXdgOutput(WaylandOutput& output);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_shm* m_shm = nullptr;
    wl_seat* m_seat = nullptr;
    zxdg_output_manager_v1* m_xdgOutputs = nullptr;
    zwlr_screencopy_manager_v1* m_screencopy = nullptr;
    zwlr_virtual_pointer_manager_v1* m_virtualPointer = nullptr;
    zwp_virtual_keyboard_manager_v1* m_virtualKeyboard = nullptr;
    zwlr_data_control_manager_v1* m_dataControl = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
    std::uint64_t m_announced = 0;
};

template <typename Done> bool WaylandConnection::dispatchUntil(Done done, int timeoutMs)
{
    // A coarse deadline in steps: the compositor answers a screen copy within a frame or two.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left = std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (!dispatchOnce(static_cast<int>(left)) || left == 0)
            return done();
    }
    return true;
}

} // namespace lumivo::host::wayland
