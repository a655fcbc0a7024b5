/*
 * Picks the platform's update entry and download URL out of a server manifest, compares dotted
 * version numbers, and checks a signed trusted comment of the form "lumivo-remote-agent <version>
 * <os>" against the expected release. platformKeys maps an OS name to the manifest keys.
 * platformUpdateEntry lays the platform object over the top-level manifest, and
 * updateUrlFromPayload then tries the URL keys in order. updateExtension and signatureUrl derive
 * file suffix and signature address from a package URL.
 */
#include "update/update_manifest.h"

#include "base/errors.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace lumivo::update {

// Any OS name other than "macos" gets the linux keys.
PlatformKeys platformKeys(const QString& osName)
{
    if (osName == u"macos") {
        return {"macos",
                "macosUrl",
                {QStringLiteral("macosDmgUrl"), QStringLiteral("macosUrl"), QStringLiteral("macUrl"),
                 QStringLiteral("downloadUrl"), QStringLiteral("url")}};
    }
    return {"linux", "linuxUrl", {QStringLiteral("linuxUrl"), QStringLiteral("downloadUrl"), QStringLiteral("url")}};
}

Json platformUpdateEntry(const Json& manifest, const PlatformKeys& keys)
{
    const auto own = manifest.find(keys.entryKey);
    // Without a platform object, the whole manifest serves as the entry unchanged.
    if (own == manifest.end() || !own->is_object())
        return manifest;
    Json entry = manifest;
    // Platform members override top-level members of the same name. For example,
    // {"url":"a","macos":{"url":"b"}} yields an entry whose url is "b".
    for (const auto& [key, value] : own->items())
        entry[key] = value;
    if (own->contains("version"))
        entry["version"] = (*own)["version"];
    else if (manifest.contains("version"))
        entry["version"] = manifest["version"];
    else
        entry.erase("version");
    const QString url = memberText(*own, "url").trimmed();
    // The platform's url is also stored under the platform URL key. In both key lists that key
    // comes before "downloadUrl" and "url".
    if (!url.isEmpty())
        entry[keys.platformUrlKey] = toJson(url);
    return entry;
}

QString updateUrlFromPayload(const Json& payload, const PlatformKeys& keys)
{
    if (!payload.is_object())
        return {};
    // Keys are tried in list order and the first non-empty trimmed value wins; an empty string
    // means none was found.
    for (const QString& key : keys.urlKeys) {
        const QString url = memberText(payload, key.toUtf8().constData()).trimmed();
        if (!url.isEmpty())
            return url;
    }
    return {};
}

namespace {

QList<qint64> versionNumbers(const QString& version)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]+"));
    QList<qint64> numbers;
    // Runs of non-digits separate the numbers, so "1.10.2-rc3" gives [1, 10, 2, 3]. A piece too
    // large for qint64 counts as 0.
    for (const QString& piece : version.split(nonDigits, Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

} // namespace

void checkSignedRelease(const QString& trustedComment, const QString& osName, const QString& requested,
                        const QString& running)
{
    const QStringList words = trustedComment.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Exactly three space-separated words are required; anything else names no release.
    if (words.size() != 3 || words[0] != u"lumivo-remote-agent")
        throw StateError(QStringLiteral("update signature names no agent release (trusted comment: %1)")
                             .arg(trustedComment.left(200)));
    const QString& version = words[1];
    if (words[2] != osName)
        throw StateError(QStringLiteral("update package is for %1, not %2").arg(words[2], osName));
    // An empty requested version skips this check.
    if (!requested.isEmpty() && version != requested)
        throw StateError(QStringLiteral("update package is version %1, not the requested %2").arg(version, requested));
    if (!isNewerVersion(version, running))
        throw StateError(
            QStringLiteral("update package version %1 is not newer than the running %2").arg(version, running));
}

bool isNewerVersion(const QString& candidate, const QString& current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    const qsizetype n = std::max(a.size(), b.size());
    // Missing trailing numbers count as 0, so "1.2" versus "1.2.0" is not newer, while "1.10"
    // versus "1.9" is, because 10 > 9.
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QString updateExtension(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // When the URL parses, only its path is checked, so a query or fragment cannot hide the
    // suffix. Lower-casing lets ".DMG" match.
    const QString path = (parsed.isValid() ? parsed.path() : url).toLower();
    if (path.endsWith(u".dmg"))
        return QStringLiteral(".dmg");
    if (path.endsWith(u".exe"))
        return QStringLiteral(".exe");
    return QStringLiteral(".zip");
}

QString signatureUrl(const QString& packageUrl)
{
    QUrl url(packageUrl);
    if (!url.isValid())
        return packageUrl + QStringLiteral(".minisig");
    url.setPath(url.path() + QStringLiteral(".minisig"));
    return url.toString();
}

} // namespace lumivo::update
