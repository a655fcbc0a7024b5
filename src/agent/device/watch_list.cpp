/*
 * Reads, filters and writes the watch list document, and pulls typed fields out of single entries.
 * Reading never throws and falls back to an empty object. Writing checks the size again and
 * refuses a file too large to have been read. It then replaces only "watched", so other top-level
 * keys survive. A missing or non-array "args" or "env" gives an empty list.
 */
#include "device/watch_list.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "base/outside_json.h"

#include <QFile>
#include <QFileInfo>

namespace lumivo {
namespace {

// The texts of member `key` when it is an array; nothing otherwise.
QStringList memberTexts(const Json& entry, const char* key)
{
    QStringList texts;
    const auto found = entry.find(key);
    if (found != entry.end() && found->is_array())
        for (const Json& item : *found)
            texts << jsonText(item);
    return texts;
}

} // namespace

Json readWatchFile(const QString& file)
{
    QFile f(file);
    // The size is checked before opening, and the read is still capped at the limit, so a file
    // that grows in between is never read past it.
    if (f.size() > kMaxWatchFileBytes || !f.open(QIODevice::ReadOnly))
        return Json::object();
    std::optional<Json> parsed = tryParseOutsideJson(f.read(kMaxWatchFileBytes).toStdString());
    return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json watchedEntries(const Json& document)
{
    Json entries = Json::array();
    const auto watched = document.find("watched");
    if (watched == document.end() || !watched->is_array())
        return entries;
    for (const Json& entry : *watched)
        if (entry.is_object())
            entries.push_back(entry);
    return entries;
}

void writeWatchFile(const QString& file, Json document, const Json& entries)
{
    if (QFileInfo(file).size() > kMaxWatchFileBytes)
        throw StateError(QStringLiteral("watch list file is too large to edit: ") + file);
    if (!document.is_object())
        document = Json::object();
    document["watched"] = entries;
    writeFileAtomically(file, QByteArray::fromStdString(document.dump()), 0600);
}

QString entryName(const Json& entry)
{
    return memberText(entry, "name");
}

QString entryPath(const Json& entry)
{
    return memberText(entry, "path");
}

QStringList entryArgs(const Json& entry)
{
    return memberTexts(entry, "args");
}

QStringList entryEnvironment(const Json& entry)
{
    QStringList settings = memberTexts(entry, "env");
    // A setting needs a name before its '='. "A=1" stays; "=1" (index 0) and "A" (no '=', -1) are
    // dropped.
    settings.removeIf([](const QString& setting) { return setting.indexOf(u'=') <= 0; });
    return settings;
}

QString entryCommandLine(const Json& entry)
{
    // Without a path there is nothing to tell the program by: arguments alone match anything.
    const QString path = entryPath(entry).trimmed();
    return path.isEmpty() ? QString() : (QStringList{path} + entryArgs(entry)).join(u' ');
}

bool entryAutoStart(const Json& entry)
{
    const auto found = entry.find("autoStart");
    // An absent key, true, null, 0 or a text like "no" all leave automatic start on.
    return found == entry.end() || !(found->is_boolean() && !found->get<bool>());
}

bool sameProgram(const QString& a, const QString& b)
{
    return a.toLower() == b.toLower();
}

} // namespace lumivo
