#pragma once
#include "stamp/build_stamp.h"

#include <QByteArray>
#include <QString>

namespace lumivo {

// The version reported to the server and compared with update manifests.
inline QString agentVersion() { return QString::fromUtf8(stamp::agentVersion()); }
// Version and build, as the console shows them ("v" + this).
inline QString agentVersionWithBuild() { return agentVersion() + QLatin1Char('+') + QString::fromUtf8(stamp::agentBuild()); }
// The key update packages must be signed with.
inline QByteArray updatePublicKey() { return QByteArray(stamp::updatePublicKey()); }

} // namespace lumivo
