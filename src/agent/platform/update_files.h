#pragma once
// Finding things in an unpacked update package.
#include <QString>

namespace lumivo {

// The first file (in path order) below `folder` whose path ends with "/" + `name`; empty when none.
QString findInstaller(const QString& folder, const QString& name);

} // namespace lumivo
