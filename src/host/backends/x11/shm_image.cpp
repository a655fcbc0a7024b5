#include "shm_image.h"

#include <X11/Xutil.h>
#include <sys/shm.h>

namespace lumivo::host::x11 {

void releaseShmImage(XImage* image, XShmSegmentInfo& segment)
{
    if (image) {
        image->data = nullptr; // the segment is not Xlib's to free
        XDestroyImage(image);
    }
    if (segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(segment.shmaddr);
    segment.shmaddr = reinterpret_cast<char*>(-1);
}

} // namespace lumivo::host::x11
