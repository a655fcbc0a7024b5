#pragma once
#include <QString>

namespace lumivo::mac {

// The signing identity in `codesign -dvv` output: the TeamIdentifier, or the first Authority line
// when no team is named; empty for an unsigned or ad-hoc signed bundle.
QString codesignIdentity(const QString& output);

} // namespace lumivo::mac
