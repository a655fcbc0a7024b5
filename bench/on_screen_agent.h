#pragma once
// The settings an on-screen benchmark gives the agent it builds in its own process: a private home,
// no update checks, no relay, and a service address on loopback that answers nothing, so a
// benchmark never reaches the real service.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace lumivo::bench {

inline void useBenchSettings(const QTemporaryDir& home, const QByteArray& lanPort)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("CMS_AGENT_UPDATE_MANIFEST_URL", "");
    qputenv("CMS_AGENT_PORT", lanPort);
    qputenv("CMS_AGENT_API_URL", "http://127.0.0.1:9");
    qputenv("CMS_AGENT_RELAY_ENABLED", "0");
}

} // namespace lumivo::bench
