// PJLink: the banner a projector greets with, and its answer lines.
#include "fuzz_support.h"
#include "network/pjlink_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = lumivo::fuzz::text(data, size);
    const lumivo::PjlinkBanner banner = lumivo::PjlinkBanner::parse(line);
    (void)banner.complete();
    (void)lumivo::toString(banner.probe());
    (void)lumivo::PjlinkResponse::parse(line);
    return 0;
}
