// Minisign signature files downloaded beside an update package, and public key texts, checked
// against the test signing key.
#include "fuzz_support.h"
#include "update/minisign.h"

#include <exception>

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The key of the test packages (tests/support/update_keys).
    static const update::MinisignKey key =
        update::parseMinisignKey("RWQzry+MBKwrtt/AU6E9z3vpXyRsYamz2XkIvNmUWqAwLuF4D4oNPxO3");
    const QByteArray text = fuzz::bytes(data, size);
    try {
        (void)update::parseMinisignKey(text);
    } catch (const std::exception&) {
    }
    update::FileDigest digest;
    digest.add("package", 7);
    try {
        update::verifyMinisign(text, digest.finish(), key);
    } catch (const std::exception&) {
    }
    return 0;
}
