// A small Wayland client for the host's tests: one window (xdg-shell) painted in four known
// colours, one per quadrant (top-left red, top-right green, bottom-left blue, bottom-right white),
// that logs on stdout, one line each, what it receives:
//   ready WIDTH HEIGHT            the window is on screen, painted at this size
//   button CODE pressed|released X Y
//   axis DISCRETE                 wheel steps (positive: down)
//   key KEYSYM-NAME               a key press, read with the keymap the compositor sent
//   text UTF-8                    the text that press types (when it types one)
//   mods CTRL SHIFT ALT LOGO      modifier state after a change (0/1 each)
//   clipboard TEXT                the clipboard's new text, read the way applications read it
//                                 (wl_data_device, while the window has the keyboard)
// A line "copy TEXT" on stdin makes TEXT the clipboard's (as an application's copy does); a line
// "flip" repaints the window with the colours turned half a turn (bottom-right red), answering
// "flipped". It runs until the compositor goes away or stdin closes.
#include "xdg-shell-client.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Holds every protocol object and all state that the listeners share; each listener gets a pointer
// to the one instance in main as its data. The painted size lives in width and height, while
// pendingWidth and pendingHeight hold the latest toplevel configure and are applied only when the
// surface configure that closes the sequence arrives.
struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    bool inputAnnounced = false; // "input" said once the seat's pointer and keyboard are ours
    wl_data_device_manager* dataManager = nullptr;
    wl_data_device* dataDevice = nullptr;
    // The offer most recently introduced by the data device; lastOfferHasText records whether that
    // offer listed the UTF-8 text type, and the selection handler resets lastOffer to null after
    // each selection.
    wl_data_offer* lastOffer = nullptr;
    bool lastOfferHasText = false;
    // Our own selection source while it owns the clipboard, cleared when the compositor cancels
    // it, so a non-null value means the selection now arriving is our own copy.
    wl_data_source* source = nullptr;
    std::string sourceText;
    // Serial of the latest keyboard enter or key event, which set_selection uses as the input
    // serial it requires.
    std::uint32_t keyboardSerial = 0;
    // Keeps a partial command line until its newline arrives.
    std::string stdinBuffer;
    bool flipped = false;
    int width = 0, height = 0;
    int pendingWidth = 0, pendingHeight = 0;
    double pointerX = 0, pointerY = 0;
    // Created once with the Client and used to compile every keymap the compositor sends.
    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    bool closed = false;
};

// Flushes after every line because stdout is a pipe to the test, and the test reads each line as
// soon as it is written.
void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Picks the XRGB pixel for (x, y) and inverts both halves when flipped, which gives the half turn.
// Example at 320x240 with x=200, y=50: right is true and bottom is false, giving green; flipped,
// right becomes false and bottom true, giving blue.
std::uint32_t quadrantColour(int x, int y, int width, int height, bool flipped)
{
    const bool right = (x >= width / 2) != flipped;
    const bool bottom = (y >= height / 2) != flipped;
    if (!bottom)
        return right ? 0xff00ff00 : 0xffff0000;
    return right ? 0xffffffff : 0xff0000ff;
}

void paint(Client& c)
{
    // Four bytes per XRGB8888 pixel with rows packed tight: at 320x240 the stride is 1280 and the
    // size is 307200 bytes.
    const int stride = c.width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * c.height;
    // An anonymous memory file that is shared with the compositor through the pool; if it cannot
    // be made, the window keeps its previous content.
    const int fd = memfd_create("test-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
        return;
    auto* pixels = static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            pixels[y * c.width + x] = quadrantColour(x, y, c.width, c.height, c.flipped);
    // Our mapping is only needed for filling; the compositor reads the pixels through the fd.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, c.width, c.height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the memory alive, so the pool and our fd can go right after it is made.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attach, damage the whole surface and commit, so that the new pixels replace the old in one
    // step.
    wl_surface_attach(c.surface, buffer, 0, 0);
    wl_surface_damage(c.surface, 0, 0, c.width, c.height);
    wl_surface_commit(c.surface);
}

// Answers every ping so the compositor keeps treating the client as responsive.
const xdg_wm_base_listener kWmListener{
    [](void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }};

// A zero size lets the client choose, and 320x240 is used then; the size is only stored here and
// is painted on the surface configure that follows.
const xdg_toplevel_listener kToplevelListener{
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto* c = static_cast<Client*>(data);
        c->pendingWidth = width > 0 ? width : 320;
        c->pendingHeight = height > 0 ? height : 240;
    },
    [](void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// The configure is acked before any commit. On a size change the window is repainted, and the
// roundtrip makes sure the compositor has handled that commit before "ready" is printed. Otherwise
// only the ack is committed, with the buffer already attached.
const xdg_surface_listener kXdgSurfaceListener{[](void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* c = static_cast<Client*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (c->pendingWidth != c->width || c->pendingHeight != c->height) {
        c->width = c->pendingWidth;
        c->height = c->pendingHeight;
        paint(*c);
        wl_display_roundtrip(c->display);
        say("ready " + std::to_string(c->width) + " " + std::to_string(c->height));
    } else {
        wl_surface_commit(c->surface);
    }
}};

// Enter and motion keep the surface-local position; button lines report it truncated, so that
// 100.75 becomes 100.
const wl_pointer_listener kPointerListener{
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        auto* c = static_cast<Client*>(data);
        c->pointerX = wl_fixed_to_double(x);
        c->pointerY = wl_fixed_to_double(y);
    },
    [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* c = static_cast<Client*>(data);
        c->pointerX = wl_fixed_to_double(x);
        c->pointerY = wl_fixed_to_double(y);
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
        auto* c = static_cast<Client*>(data);
        say("button " + std::to_string(button) +
            (state == WL_POINTER_BUTTON_STATE_PRESSED ? " pressed " : " released ") +
            std::to_string(static_cast<int>(c->pointerX)) + " " + std::to_string(static_cast<int>(c->pointerY)));
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t axis, std::int32_t discrete) {
        if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
            say("axis " + std::to_string(discrete));
    },
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_keyboard_listener kKeyboardListener{
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        auto* c = static_cast<Client*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                xkb_keymap* keymap = xkb_keymap_new_from_string(c->xkb, static_cast<const char*>(text),
                                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
                if (keymap) {
                    xkb_state_unref(c->state);
                    xkb_keymap_unref(c->keymap);
                    c->keymap = keymap;
                    c->state = xkb_state_new(keymap);
                }
            }
        }
        close(fd);
    },
    [](void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
        static_cast<Client*>(data)->keyboardSerial = serial;
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        auto* c = static_cast<Client*>(data);
        c->keyboardSerial = serial;
        if (!c->state || state != WL_KEYBOARD_KEY_STATE_PRESSED)
            return;
        const xkb_keysym_t keysym = xkb_state_key_get_one_sym(c->state, key + 8);
        char name[64];
        xkb_keysym_get_name(keysym, name, sizeof name);
        say(std::string("key ") + name);
        char text[64];
        if (xkb_state_key_get_utf8(c->state, key + 8, text, sizeof text) > 0 &&
            static_cast<unsigned char>(text[0]) >= 0x20)
            say(std::string("text ") + text);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
       std::uint32_t group) {
        auto* c = static_cast<Client*>(data);
        if (!c->state)
            return;
        xkb_state_update_mask(c->state, depressed, latched, locked, 0, 0, group);
        const auto active = [c](const char* name) {
            return xkb_state_mod_name_is_active(c->state, name, XKB_STATE_MODS_EFFECTIVE) > 0 ? "1" : "0";
        };
        say(std::string("mods ") + active(XKB_MOD_NAME_CTRL) + " " + active(XKB_MOD_NAME_SHIFT) + " " +
            active(XKB_MOD_NAME_ALT) + " " + active(XKB_MOD_NAME_LOGO));
    },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// Only MIME types of the most recently introduced offer count, and only the exact UTF-8 text type
// sets the flag.
const wl_data_offer_listener kOfferListener{
    [](void* data, wl_data_offer* offer, const char* mimeType) {
        auto* c = static_cast<Client*>(data);
        if (offer == c->lastOffer && std::strcmp(mimeType, "text/plain;charset=utf-8") == 0)
            c->lastOfferHasText = true;
    },
    [](void*, wl_data_offer*, std::uint32_t) {},
    [](void*, wl_data_offer*, std::uint32_t) {},
};

// The compositor passes the pipe's write end to the source client. The flush sends the request
// before the blocking read, and closing our copy of the write end lets read see end-of-file once
// the source closes its copy. An empty string comes back if the pipe cannot be made.
std::string receiveText(Client& c, wl_data_offer* offer)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    wl_data_offer_receive(offer, "text/plain;charset=utf-8", fds[1]);
    wl_display_flush(c.display);
    close(fds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    return text;
}

// A new offer comes before the selection that uses it, so its text flag starts false and its
// listener is attached here.
const wl_data_device_listener kDataDeviceListener{
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        auto* c = static_cast<Client*>(data);
        c->lastOffer = offer;
        c->lastOfferHasText = false;
        wl_data_offer_add_listener(offer, &kOfferListener, c);
    },
    [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {},
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_data_device*) {},
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        auto* c = static_cast<Client*>(data);
        // Our own copy comes back as a selection too: only another client's is news.
        if (offer && offer == c->lastOffer && c->lastOfferHasText && !c->source)
            say("clipboard " + receiveText(*c, offer));
        // A null offer means the clipboard was emptied; any real offer is released after it has
        // been read.
        if (offer)
            wl_data_offer_destroy(offer);
        c->lastOffer = nullptr;
    },
};

// The send handler writes the whole text and closes the fd so the reader sees the end. On cancel,
// source is cleared only when it is the current one, so an older cancelled source cannot clear a
// newer copy.
const wl_data_source_listener kSourceListener{
    [](void*, wl_data_source*, const char*) {},
    [](void* data, wl_data_source*, const char*, std::int32_t fd) {
        const std::string& text = static_cast<Client*>(data)->sourceText;
        if (write(fd, text.data(), text.size()) < 0) {
        }
        close(fd);
    },
    [](void* data, wl_data_source* source) {
        auto* c = static_cast<Client*>(data);
        if (c->source == source)
            c->source = nullptr;
        wl_data_source_destroy(source);
    },
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, std::uint32_t) {},
};

// Without a data device, which needs both a data device manager and a seat, nothing happens and no
// "copied" line appears. Any earlier source is dropped first. The roundtrip makes sure the
// compositor has taken the selection before "copied" is printed.
void copy(Client& c, const std::string& text)
{
    if (!c.dataDevice)
        return;
    if (c.source)
        wl_data_source_destroy(c.source);
    c.source = wl_data_device_manager_create_data_source(c.dataManager);
    wl_data_source_add_listener(c.source, &kSourceListener, &c);
    wl_data_source_offer(c.source, "text/plain;charset=utf-8");
    c.sourceText = text;
    wl_data_device_set_selection(c.dataDevice, c.source, c.keyboardSerial);
    wl_display_roundtrip(c.display);
    say("copied");
}

// Handles whole lines from stdin; false once it closed.
bool readCommands(Client& c)
{
    // Reads at most 4096 bytes per wake-up. Each complete line is handled in order, a trailing
    // partial line waits in stdinBuffer, and unknown lines are ignored. A read of zero or less
    // ends the client.
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    c.stdinBuffer.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = c.stdinBuffer.find('\n')) != std::string::npos;) {
        const std::string line = c.stdinBuffer.substr(0, end);
        c.stdinBuffer.erase(0, end + 1);
        if (line.rfind("copy ", 0) == 0) {
            copy(c, line.substr(5));
        } else if (line == "flip") {
            // Toggles the orientation and repaints at the current size; the roundtrip makes sure
            // the compositor has the new frame before "flipped" is printed.
            c.flipped = !c.flipped;
            paint(c);
            wl_display_roundtrip(c.display);
            say("flipped");
        }
    }
    return true;
}

// Each device is requested at most once, the first time the seat reports that capability.
const wl_seat_listener kSeatListener{
    [](void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* c = static_cast<Client*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !c->pointer) {
            c->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(c->pointer, &kPointerListener, c);
        }
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !c->keyboard) {
            c->keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(c->keyboard, &kKeyboardListener, c);
        }
        // The seat gains its pointer and keyboard only when the host makes its virtual ones; input
        // sent before the compositor has taken our requests for them would be lost, so say when it
        // has (a sync answered after them).
        if (c->pointer && c->keyboard && !c->inputAnnounced) {
            c->inputAnnounced = true;
            // The static listener can be used here because inputAnnounced lets this sync be sent
            // only once.
            static const wl_callback_listener announce{[](void*, wl_callback* callback, std::uint32_t) {
                wl_callback_destroy(callback);
                say("input");
            }};
            wl_callback_add_listener(wl_display_sync(c->display), &announce, c);
        }
    },
    [](void*, wl_seat*, const char*) {},
};

// Versions are fixed at compositor 4, shm 1 and xdg_wm_base 1; the seat is capped at 5 and the
// data device manager at 3, and only the first seat advertised is bound.
const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        auto* c = static_cast<Client*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            c->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat) {
            c->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
            wl_seat_add_listener(c->seat, &kSeatListener, c);
        } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            c->dataManager = static_cast<wl_data_device_manager*>(
                wl_registry_bind(registry, name, &wl_data_device_manager_interface, version < 3 ? version : 3));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            c->wm = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(c->wm, &kWmListener, c);
        }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

} // namespace

// With a null name, wl_display_connect uses WAYLAND_DISPLAY from the environment that the session
// provides.
int main()
{
    Client c;
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        std::fprintf(stderr, "no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    // The roundtrip makes sure every global is announced and bound before the required ones are
    // checked.
    wl_display_roundtrip(c.display);
    if (!c.compositor || !c.shm || !c.wm) {
        std::fprintf(stderr, "compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    // The clipboard is available only when both a data device manager and a seat exist.
    if (c.dataManager && c.seat) {
        c.dataDevice = wl_data_device_manager_get_data_device(c.dataManager, c.seat);
        wl_data_device_add_listener(c.dataDevice, &kDataDeviceListener, &c);
    }
    c.surface = wl_compositor_create_surface(c.compositor);
    c.xdgSurface = xdg_wm_base_get_xdg_surface(c.wm, c.surface);
    xdg_surface_add_listener(c.xdgSurface, &kXdgSurfaceListener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
    xdg_toplevel_add_listener(c.toplevel, &kToplevelListener, &c);
    xdg_toplevel_set_app_id(c.toplevel, "lumivo-test-client");
    // A first commit with no buffer asks for the initial configure, and the configure handler does
    // the first paint.
    wl_surface_commit(c.surface);

    // A single poll waits on both the compositor's socket and the test's commands.
    pollfd fds[2] = {{wl_display_get_fd(c.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (!c.closed) {
        // prepare_read fails while events are queued, so those are dispatched first; the flush
        // then sends our requests before blocking.
        while (wl_display_prepare_read(c.display) != 0)
            wl_display_dispatch_pending(c.display);
        wl_display_flush(c.display);
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(c.display);
            break;
        }
        // A wake from stdin alone must cancel the prepared read, or other readers of the display
        // would stall.
        if (!fds[0].revents) {
            wl_display_cancel_read(c.display);
        } else if (wl_display_read_events(c.display) < 0 || wl_display_dispatch_pending(c.display) < 0) {
            break;
        }
        // End-of-file on stdin ends the loop, and the client then disconnects.
        if (fds[1].revents && !readCommands(c))
            break; // the test ended
    }
    wl_display_disconnect(c.display);
    return 0;
}
