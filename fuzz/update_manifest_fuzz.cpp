// The update manifest as the server publishes it: the OS's entry, its package URL, the version
// compared with ours, the package kind and where its signature sits.
#include "base/json.h"
#include "fuzz_support.h"
#include "update/update_manifest.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any input is also two version texts, split at the first newline.
    const QString text = fuzz::text(data, size);
    const qsizetype newline = text.indexOf(u'\n');
    const QString candidate = text.left(newline < 0 ? text.size() : newline);
    const QString current = newline < 0 ? QStringLiteral("1.2.5") : text.mid(newline + 1);
    (void)update::isNewerVersion(candidate, current);
    (void)update::updateExtension(text);
    (void)update::signatureUrl(text);

    const std::optional<Json> manifest = fuzz::parseJson(data, size);
    if (!manifest)
        return 0;
    for (const char* os : {"linux", "macos"}) {
        const update::PlatformKeys keys = update::platformKeys(QString::fromLatin1(os));
        const Json entry = update::platformUpdateEntry(*manifest, keys);
        const QString version = memberText(entry, "version").trimmed();
        (void)update::isNewerVersion(version, QStringLiteral("1.2.5"));
        const QString url = update::updateUrlFromPayload(entry, keys);
        (void)update::updateExtension(url);
        (void)update::signatureUrl(url);
    }
    return 0;
}
