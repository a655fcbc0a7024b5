#include "live_screen_capture.h"

#include "../common/live_appsrc.h"
#include "base/errors.h"
#include "cursor_overlay.h"
#include "shm_image.h"
#include "x11_connection.h"
#include "xfixes_cursor.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

namespace lumivo::host::x11 {

namespace {

// With nothing changing, the last picture goes out again this often: the encoder makes it a key
// frame, which heals a picture a lost packet broke.
constexpr gint64 kRepeatUs = 3'000'000;
// For a peer that holds sparse frames back: for this long after a change the picture repeats
// this often (10 frames a second).
constexpr gint64 kBusyUs = 5'000'000;
constexpr gint64 kBusyRepeatUs = 100'000;
// With the server reporting pointer motion, the pointer is still looked at this often: a pointer
// warped by a program reports no motion.
constexpr gint64 kPointerCheckUs = 500'000;
// Images in the pool: one being encoded, one waiting in the queue, one being filled.
constexpr int kPoolImages = 3;
// A display that cannot be opened is tried again after this long.
constexpr int kReopenMs = 1000;

// The layout the source announces: 32-bit pixels, blue first (a 24-bit TrueColor screen).
bool isBgrx(Display* display)
{
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    return (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff && ImageByteOrder(display) == LSBFirst;
}

// One shared-memory image the server copies the screen into. The memory stays mapped while a
// buffer still holds it, even after the connection that attached it is gone.
struct SharedFrame {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    std::size_t bytes = 0;
    std::atomic<bool> inFlight{false};

    SharedFrame() { segment.shmaddr = reinterpret_cast<char*>(-1); }
    ~SharedFrame() { releaseShmImage(image, segment); }
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;
};
using SharedFramePtr = std::shared_ptr<SharedFrame>;

SharedFramePtr makeSharedFrame(Display* display, int width, int height)
{
    auto frame = std::make_shared<SharedFrame>();
    const int screen = DefaultScreen(display);
    frame->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                   nullptr, &frame->segment, width, height);
    if (!frame->image || frame->image->bits_per_pixel != 32)
        return nullptr;
    frame->bytes = static_cast<std::size_t>(frame->image->bytes_per_line) * height;
    frame->segment.shmid = shmget(IPC_PRIVATE, frame->bytes, IPC_CREAT | 0600);
    if (frame->segment.shmid < 0)
        return nullptr;
    frame->segment.shmaddr = static_cast<char*>(shmat(frame->segment.shmid, nullptr, 0));
    // Removed at once: the segment lives until both sides have detached, and no crash leaves it.
    shmctl(frame->segment.shmid, IPC_RMID, nullptr);
    if (frame->segment.shmaddr == reinterpret_cast<char*>(-1))
        return nullptr;
    frame->image->data = frame->segment.shmaddr;
    frame->segment.readOnly = False;
    XErrorTrap trap;
    XShmAttach(display, &frame->segment);
    if (trap.failed(display))
        return nullptr;
    return frame;
}

// Asks the server to report every pointer motion on `root` (XInput 2 raw motion, which comes
// whichever window is under the pointer); answers the extension's opcode for telling the reports
// apart, or 0 when the server cannot report motion.
int selectPointerMotion(Display* display, Window root)
{
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        return 0;
    unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XErrorTrap trap;
    XISelectEvents(display, root, &mask, 1);
    return trap.failed(display) ? 0 : opcode;
}

gint64 now()
{
    return g_get_monotonic_time();
}

class LiveScreenCapture final : public webrtc::gst::LiveScreen {
public:
    explicit LiveScreenCapture(std::string displayName)
        : m_displayName(std::move(displayName)), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_wakeFd < 0)
            throw StateError(QStringLiteral("no event descriptor for the screen capture"));
        try {
            m_source = makeLiveAppSrc();
        } catch (...) {
            close(m_wakeFd);
            throw;
        }
        m_thread = std::thread([this] { run(); });
    }

    ~LiveScreenCapture() override
    {
        m_stopping = true;
        wake();
        m_thread.join();
        close(m_wakeFd);
        gst_object_unref(m_source);
    }

    GstElement* element() override { return m_source; }

    void setMaxFrameRate(int framesPerSecond) override
    {
        m_frameRate = std::clamp(framesPerSecond, 1, 60);
        wake();
    }

    void requestFrame() override
    {
        m_frameWanted = true;
        wake();
    }

    void setPeerHoldsSparseFrames(bool holds) override { m_busyRepeats = holds; }

    void restart() override
    {
        m_restart = true;
        wake();
    }

    quint64 captureStarts() const override { return m_starts; }

private:
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    }

    void drainWake()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
    }

    void waitFor(int fd, int timeoutMs)
    {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        drainWake();
    }

    void run()
    {
        while (!m_stopping) {
            m_restart = false;
            DisplayHandle display = openDisplay(m_displayName);
            if (!display) {
                waitFor(-1, kReopenMs);
                continue;
            }
            ++m_starts;
            capture(display.get());
        }
    }

    // One connection's capture loop; returns when stopping, restarting or the screen cannot be read.
    void capture(Display* display)
    {
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        if (!XShmQueryExtension(display) || !isBgrx(display)) {
            waitFor(-1, kReopenMs);
            return;
        }
        int damageEvent = 0, damageError = 0;
        const bool haveDamage = XDamageQueryExtension(display, &damageEvent, &damageError);
        const Damage damage = haveDamage ? XDamageCreate(display, root, XDamageReportNonEmpty) : 0;
        XSelectInput(display, root, StructureNotifyMask);
        const int motionOpcode = selectPointerMotion(display, root);
        const CursorReader cursor(display);

        int width = DisplayWidth(display, screen);
        int height = DisplayHeight(display, screen);
        std::vector<SharedFramePtr> pool;
        const auto fillPool = [&] {
            for (const SharedFramePtr& frame : pool)
                XShmDetach(display, &frame->segment);
            pool.clear();
            for (int i = 0; i < kPoolImages; ++i) {
                if (SharedFramePtr frame = makeSharedFrame(display, width, height))
                    pool.push_back(std::move(frame));
            }
            setBgrxCaps(m_source, width, height);
        };
        fillPool();

        bool dirty = true;
        gint64 lastPush = 0;
        gint64 lastChange = 0;
        gint64 lastFresh = 0; // the last push of a changed or asked-for picture
        int pointerX = -1, pointerY = -1;
        bool pointerMoved = true;
        gint64 lastPointerCheck = 0;
        while (!m_stopping && !m_restart && !pool.empty()) {
            const gint64 interval = 1'000'000 / m_frameRate;
            const bool wanted = dirty || m_frameWanted;
            // While someone works on the screen the picture repeats often for a peer that holds
            // each frame back by about as long as the gap before it, so long gaps would delay the
            // next change. A screen left alone repeats only for the key frame.
            const bool busy = m_busyRepeats && now() - lastChange < kBusyUs;
            const gint64 repeatUs = std::max(interval, busy ? kBusyRepeatUs : kRepeatUs);
            gint64 due = lastPush + repeatUs;
            // The frame rate limits fresh pictures only: a repeat just sent does not hold a change.
            if (wanted)
                due = std::min(due, lastFresh + interval);
            // The pointer is not part of the damage: it is looked at when the server reports
            // motion, or once per frame time when it cannot. A still screen then wakes this
            // thread only now and then.
            const gint64 pointerEvery = motionOpcode ? kPointerCheckUs : interval;
            const gint64 wakeAt = std::min(due, lastPointerCheck + pointerEvery);
            if (XPending(display) == 0)
                waitFor(ConnectionNumber(display), static_cast<int>(std::max<gint64>(0, wakeAt - now() + 999) / 1000));
            else
                drainWake();

            bool resized = false;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (haveDamage && event.type == damageEvent + XDamageNotify)
                    dirty = true;
                else if (motionOpcode && event.type == GenericEvent && event.xcookie.extension == motionOpcode)
                    pointerMoved = true;
                else if (event.type == ConfigureNotify && event.xconfigure.window == root &&
                         (event.xconfigure.width != width || event.xconfigure.height != height)) {
                    width = event.xconfigure.width;
                    height = event.xconfigure.height;
                    resized = true;
                }
            }
            if (pointerMoved || now() >= lastPointerCheck + pointerEvery) {
                pointerMoved = false;
                lastPointerCheck = now();
                Window rootReturn = 0, child = 0;
                int x = 0, y = 0, winX = 0, winY = 0;
                unsigned int mask = 0;
                if (XQueryPointer(display, root, &rootReturn, &child, &x, &y, &winX, &winY, &mask) &&
                    (x != pointerX || y != pointerY)) {
                    pointerX = x;
                    pointerY = y;
                    dirty = true;
                }
            }
            if (!haveDamage)
                dirty = true; // without damage reports every frame time is a change
            if (resized) {
                fillPool();
                dirty = true;
            }

            const gint64 t = now();
            const bool changed = (dirty || m_frameWanted) && t >= lastFresh + interval;
            const bool repeat = t >= lastPush + repeatUs;
            if (!changed && !repeat)
                continue;
            auto free = std::find_if(pool.begin(), pool.end(), [](const SharedFramePtr& f) { return !f->inFlight; });
            if (free == pool.end()) {
                // The encoder still holds every image: this frame is skipped, the change waits a
                // frame time.
                lastPush = t;
                if (changed)
                    lastFresh = t;
                continue;
            }
            if (haveDamage)
                XDamageSubtract(display, damage, None, None);
            m_frameWanted = false;
            SharedFramePtr frame = *free;
            {
                XErrorTrap trap;
                if (!XShmGetImage(display, root, frame->image, 0, 0, AllPlanes) || trap.seen())
                    break; // the screen changed under us or the server went: start over
            }
            if (const auto pointer = cursor.read()) {
                const FrameView view{reinterpret_cast<std::uint8_t*>(frame->image->data), frame->image->width,
                                     frame->image->height, frame->image->bytes_per_line};
                drawCursor(view, 0, 0, *pointer);
            }
            push(frame);
            if (changed && dirty)
                lastChange = t;
            if (changed)
                lastFresh = t;
            dirty = false;
            lastPush = t;
        }
        for (const SharedFramePtr& frame : pool)
            XShmDetach(display, &frame->segment);
        if (haveDamage)
            XDamageDestroy(display, damage);
        XSync(display, False);
    }

    void push(const SharedFramePtr& frame)
    {
        frame->inFlight = true;
        auto* holder = new SharedFramePtr(frame);
        GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, frame->image->data, frame->bytes, 0,
                                                        frame->bytes, holder, [](gpointer data) {
                                                            auto* held = static_cast<SharedFramePtr*>(data);
                                                            (*held)->inFlight = false;
                                                            delete held;
                                                        });
        gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
    }

    const std::string m_displayName;
    const int m_wakeFd;
    GstElement* m_source = nullptr;
    std::atomic<int> m_frameRate{30};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_frameWanted{true};
    std::atomic<bool> m_busyRepeats{true};
    std::atomic<quint64> m_starts{0};
    std::thread m_thread;
};

} // namespace

bool LiveScreenCaptureFactory::canCapture()
{
    const DisplayHandle display = openDisplay(m_displayName);
    if (!display)
        return false;
    return XShmQueryExtension(display.get()) && isBgrx(display.get());
}

std::unique_ptr<webrtc::gst::LiveScreen> LiveScreenCaptureFactory::open()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
    return std::make_unique<LiveScreenCapture>(m_displayName);
}

} // namespace lumivo::host::x11
