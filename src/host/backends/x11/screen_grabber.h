#pragma once
// Reads rectangles of the root window as BGRX pixels: through a shared-memory image that is kept
// and reused while the size stays the same, or, where shared memory cannot work (a remote
// server), through a plain image request.
#include "../common/bgrx_frame.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;
struct _XImage;

namespace lumivo::host::x11 {

class ScreenGrabber {
public:
    explicit ScreenGrabber(Display* display);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The pixels of the area (root coordinates, inside the root window). The view stays valid
    // until the next grab; the caller may draw into it.
    std::optional<FrameView> grab(int x, int y, int width, int height);

    bool usesSharedMemory() const { return m_shmUsable; }

    // A shared-memory grab in two halves, so other requests can travel in the same round trip and
    // the first rows can be worked on while the rest arrive: ask() sends one request per
    // horizontal piece (nothing where shared memory cannot serve), receive() waits for one piece
    // (in order, each once), answer() for all of them, forget() drops the replies no longer
    // wanted. Every question is answered or forgotten before the next grab.
    struct Question {
        std::vector<unsigned> pieces; // empty: nothing was asked
        int x = 0, y = 0, width = 0, height = 0;
    };
    Question ask(int x, int y, int width, int height, int pieces = 1);
    bool receive(const Question& question, int piece);
    std::optional<FrameView> answer(const Question& question);
    void forget(const Question& question);
    // The rows [first, end) of the area that piece `piece` of `pieces` brings.
    static std::pair<int, int> pieceRows(int height, int pieces, int piece);
    // Where the pieces of a question land, when they need no conversion (BGRX as the server sends it).
    std::optional<FrameView> arrivingView() const;

private:
    struct SharedImage;
    struct ImageDestroyer {
        void operator()(_XImage* image) const;
    };

    std::optional<FrameView> grabShared(int x, int y, int width, int height);
    std::optional<FrameView> grabPlain(int x, int y, int width, int height);
    std::optional<FrameView> viewOf(_XImage* image);

    Display* m_display;
    bool m_shmUsable;
    std::unique_ptr<SharedImage> m_shared;
    std::unique_ptr<_XImage, ImageDestroyer> m_plain;
    std::vector<std::uint8_t> m_converted;
};

} // namespace lumivo::host::x11
