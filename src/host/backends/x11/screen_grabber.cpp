/*
 * Copies rectangles of the root window into client memory, through an MIT-SHM segment shared with
 * the server when possible and through a plain XGetImage otherwise. The shared path is split:
 * ask() sends one shared-memory get-image per horizontal piece, each piece writing its own rows of
 * the segment, and receive() waits for one piece so callers can use top rows before the rest
 * lands. answer() collects every piece and forget() discards them. One segment is kept and reused
 * while the size stays the same. Pixels not laid out as 32-bit little-endian BGRX are converted
 * into a separate buffer.
 */
#include "screen_grabber.h"

#include "shm_image.h"
#include "x11_connection.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/shm.h>

namespace lumivo::host::x11 {

// Owns one shared-memory XImage and its segment. Each failing step returns early with attached
// left false, and callers check that before use.
struct ScreenGrabber::SharedImage {
    Display* display = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;

    SharedImage(Display* d, int width, int height) : display(d)
    {
        // Set to the failure values of shmget and shmat, so the fields read as not obtained until
        // those calls succeed.
        segment.shmid = -1;
        segment.shmaddr = reinterpret_cast<char*>(-1);
        const int screen = DefaultScreen(d);
        image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &segment, width,
                                height);
        if (!image)
            return;
        // Sized from the image's own bytes_per_line, which can include row padding beyond width
        // times bytes per pixel.
        segment.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        if (segment.shmid < 0)
            return;
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        // Marked for removal at once: the segment lives until both sides have detached, and no
        // crash can leave it behind.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (segment.shmaddr == reinterpret_cast<char*>(-1))
            return;
        image->data = segment.shmaddr;
        segment.readOnly = False;
        // If the server refuses the attach, the error is caught by the trap and attached stays
        // false.
        XErrorTrap trap;
        XShmAttach(d, &segment);
        attached = !trap.failed(d);
    }

    ~SharedImage()
    {
        if (attached) {
            XShmDetach(display, &segment);
            // The sync makes the server process the detach before the segment is released below.
            XSync(display, False);
        }
        releaseShmImage(image, segment);
    }

    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // A segment that never attached never fits, so ask() replaces it.
    bool fits(int width, int height) const { return attached && image->width == width && image->height == height; }
};

void ScreenGrabber::ImageDestroyer::operator()(_XImage* image) const
{
    if (image)
        XDestroyImage(image);
}

namespace {

// True when a pixel's memory bytes are blue, green, red, then unused, the order FrameView
// consumers read directly.
bool isBgrx(const XImage* image)
{
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
           image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

} // namespace

// Shared memory is checked once here, and it is switched off for good when an attach fails.
ScreenGrabber::ScreenGrabber(Display* display) : m_display(display), m_shmUsable(XShmQueryExtension(display)) {}

ScreenGrabber::~ScreenGrabber() = default;

// A shared grab that fails falls through to XGetImage for this call.
std::optional<FrameView> ScreenGrabber::grab(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (m_shmUsable) {
        if (auto frame = grabShared(x, y, width, height))
            return frame;
    }
    return grabPlain(x, y, width, height);
}

std::optional<FrameView> ScreenGrabber::grabShared(int x, int y, int width, int height)
{
    const Question question = ask(x, y, width, height);
    if (question.pieces.empty())
        return std::nullopt;
    return answer(question);
}

std::pair<int, int> ScreenGrabber::pieceRows(int height, int pieces, int piece)
{
    // Piece boundaries are height*p/pieces computed in 64 bits, so pieces differ by at most one
    // row and cover every row. For example, height 10 in 3 pieces gives rows 0–3, 3–6 and 6–10.
    const auto start = [&](int p) { return static_cast<int>(static_cast<long long>(height) * p / pieces); };
    return {start(piece), start(piece + 1)};
}

ScreenGrabber::Question ScreenGrabber::ask(int x, int y, int width, int height, int pieces)
{
    if (!m_shmUsable || width <= 0 || height <= 0)
        return {};
    // Only a size change replaces the segment, so consecutive grabs of one size overwrite the same
    // memory.
    if (!m_shared || !m_shared->fits(width, height)) {
        m_shared.reset(); // release the old segment before taking a new one
        m_shared = std::make_unique<SharedImage>(m_display, width, height);
        if (!m_shared->attached) {
            // Typically a server on another machine: it cannot see our memory.
            m_shared.reset();
            m_shmUsable = false;
            return {};
        }
    }
    Question question{{}, x, y, width, height};
    // At least one piece, and at most one per row: 5 pieces asked for a 3-row area become 3.
    pieces = std::clamp(pieces, 1, height);
    // Each piece's segment offset is its first row times bytes_per_line, so pieces fill disjoint
    // rows of the one image. The plane mask ~0u asks for all planes.
    for (int piece = 0; piece < pieces; ++piece) {
        const auto [first, end] = pieceRows(height, pieces, piece);
        // Each piece lands at its own rows of the segment.
        question.pieces.push_back(
            xcb_shm_get_image(XGetXCBConnection(m_display), DefaultRootWindow(m_display), static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y + first), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(end - first), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              static_cast<xcb_shm_seg_t>(m_shared->segment.shmseg),
                              static_cast<std::uint32_t>(first) *
                                  static_cast<std::uint32_t>(m_shared->image->bytes_per_line))
                .sequence);
    }
    return question;
}

// Blocks until one piece's reply arrives. It is true only for a reply without error; a piece out
// of range or a missing segment gives false.
bool ScreenGrabber::receive(const Question& question, int piece)
{
    if (piece < 0 || piece >= static_cast<int>(question.pieces.size()) || !m_shared)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        XGetXCBConnection(m_display), xcb_shm_get_image_cookie_t{question.pieces[piece]}, &error);
    const bool ok = reply && !error;
    std::free(reply);
    std::free(error);
    return ok;
}

std::optional<FrameView> ScreenGrabber::answer(const Question& question)
{
    if (question.pieces.empty())
        return std::nullopt;
    bool ok = true;
    // Replies left unread would stay queued on the connection, so none is skipped.
    for (int piece = 0; piece < static_cast<int>(question.pieces.size()); ++piece)
        ok = receive(question, piece) && ok; // every reply is taken, even after a failure
    if (!ok)
        return std::nullopt;
    return viewOf(m_shared->image);
}

// For questions whose pieces will not be read: XCB then drops each reply as it arrives.
void ScreenGrabber::forget(const Question& question)
{
    for (const unsigned sequence : question.pieces)
        xcb_discard_reply(XGetXCBConnection(m_display), sequence);
}

// A view straight onto the segment, only when no conversion is needed. It exists before any reply
// comes, so its rows hold this grab only after their pieces are received.
std::optional<FrameView> ScreenGrabber::arrivingView() const
{
    if (!m_shared || !isBgrx(m_shared->image))
        return std::nullopt;
    const XImage* image = m_shared->image;
    return FrameView{reinterpret_cast<std::uint8_t*>(image->data), image->width, image->height, image->bytes_per_line};
}

std::optional<FrameView> ScreenGrabber::grabPlain(int x, int y, int width, int height)
{
    XErrorTrap trap;
    // The image stays in m_plain until the next plain grab, and the returned view is valid only
    // that long.
    m_plain.reset(XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (!m_plain || trap.seen())
        return std::nullopt;
    return viewOf(m_plain.get());
}

namespace {

// Pulls one colour channel out of a pixel by its mask and scales it to 8 bits.
struct Channel {
    unsigned long mask;
    int shift;
    int bits;

    // shift is the mask's lowest set bit and bits its width. For example, mask 0xf800 gives shift
    // 11 and bits 5.
    explicit Channel(unsigned long m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}

    std::uint8_t of(unsigned long pixel) const
    {
        if (bits == 0)
            return 0;
        const unsigned long value = (pixel & mask) >> shift;
        // Channels of 8 bits or more keep their top 8 bits.
        if (bits >= 8)
            return static_cast<std::uint8_t>(value >> (bits - 8));
        const unsigned long top = (1ul << bits) - 1;
        // Narrower channels stretch to 0–255 with rounding: a 5-bit 31 gives 255, and 16 gives
        // (16*255+15)/31 = 132.
        return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
    }
};

} // namespace

std::optional<FrameView> ScreenGrabber::viewOf(XImage* image)
{
    if (isBgrx(image))
        return FrameView{reinterpret_cast<std::uint8_t*>(image->data), image->width, image->height,
                         image->bytes_per_line};
    // Any other TrueColor layout (16-bit depth, a big-endian server): converted pixel by pixel.
    if (image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0)
        return std::nullopt;
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    const int stride = image->width * 4;
    // Zero-filled, so the fourth byte of each pixel stays 0. The buffer is reused and overwritten
    // by the next conversion.
    m_converted.assign(static_cast<std::size_t>(stride) * image->height, 0);
    for (int y = 0; y < image->height; ++y) {
        std::uint8_t* out = m_converted.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image->width; ++x, out += 4) {
            // XGetPixel copes with any bits per pixel and byte order, at the cost of a call per
            // pixel.
            const unsigned long pixel = XGetPixel(image, x, y);
            out[0] = blue.of(pixel);
            out[1] = green.of(pixel);
            out[2] = red.of(pixel);
        }
    }
    return FrameView{m_converted.data(), image->width, image->height, stride};
}

} // namespace lumivo::host::x11
