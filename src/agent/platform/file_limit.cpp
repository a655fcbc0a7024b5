#include "platform/file_limit.h"

#include <sys/resource.h>

namespace lumivo {

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // macOS refuses an unlimited soft limit: fall back to a large finite one.
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_cur < 10240) {
        raised.rlim_cur = 10240;
        setrlimit(RLIMIT_NOFILE, &raised);
    }
}

} // namespace lumivo
