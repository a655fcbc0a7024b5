// Picture headers from the host's screen capture and from files: PNG and JPEG sizes read without
// decoding.
#include "base/image_size.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = lumivo::fuzz::bytes(data, size);
    (void)lumivo::pngSize(input);
    (void)lumivo::jpegSize(input);
    const QSize both = lumivo::imageSize(input);
    if (size >= 8)
        (void)lumivo::sourceSizeFromScale(both, (data[0] % 100) / 100.0);
    return 0;
}
