#pragma once
// The pure rules of the update manifest: which entry applies to this OS, which package URL it
// names, whether its version is newer, and what kind of package a URL points at.
#include "base/json.h"

#include <QString>
#include <QStringList>

namespace lumivo::update {

// Where an OS's own values sit in a manifest: the per-platform object, the key its "url" is
// stored under, and the URL keys in the order they are tried.
struct PlatformKeys {
    const char* entryKey;
    const char* platformUrlKey;
    QStringList urlKeys;
};

// "macos" or "linux".
PlatformKeys platformKeys(const QString& osName);

// The manifest with the OS's own object laid over it (or the manifest unchanged without one).
Json platformUpdateEntry(const Json& manifest, const PlatformKeys& keys);

// The first non-blank URL of `keys.urlKeys` in `payload`, trimmed; empty when none.
QString updateUrlFromPayload(const Json& payload, const PlatformKeys& keys);

// Whether `candidate` is a later version than `current`, compared number by number.
bool isNewerVersion(const QString& candidate, const QString& current);

// Checks what a package's signed trusted comment ("lumivo-remote-agent VERSION OS") says about it:
// made for `osName`, exactly the `requested` version (when one was requested) and newer than
// `running`, so a correctly signed old package cannot roll an agent back. Throws StateError
// saying which of these fails.
void checkSignedRelease(const QString& trustedComment, const QString& osName, const QString& requested,
                        const QString& running);

// ".dmg", ".exe" or ".zip" by the end of the URL's path, in any letter case.
QString updateExtension(const QString& url);

// Where a package's detached signature is published: ".minisig" added to the URL's path.
QString signatureUrl(const QString& packageUrl);

} // namespace lumivo::update
