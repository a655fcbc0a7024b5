#pragma once
// An update archive is looked at entry by entry before anything is unpacked: a name or link that
// would land outside the unpack folder refuses the whole package.
#include <QString>

namespace lumivo::update {

// Throws StateError naming the first entry that is absolute, climbs out with "..", or is a link
// whose target leaves the unpack folder; also when the file is not a readable zip archive.
void checkArchiveEntries(const QString& archivePath);

} // namespace lumivo::update
