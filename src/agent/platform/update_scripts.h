#pragma once
// The shell text of the update hand-over. Every path placed in a script is one single-quoted
// shell word, so no character of it is interpreted by the shell.
#include <QString>

namespace lumivo {

// `text` as one shell word: single quotes, with each ' written as '\''.
QString shellWord(const QString& text);

// The four-line script that runs a package's own installer (the macOS hand-over; the Linux one
// below passes arguments and outlives the installer).
QString installerScript(const QString& installer);

// The Linux hand-over: runs the package's installer with the install prefix and the agent's process
// id, in a process group of its own. When the installer is killed, whatever it started is ended
// too and its "--recover" run tidies up and starts the agent, so the agent comes back either way.
QString linuxHandoverScript(const QString& installer, const QString& prefix, qint64 agentPid);

// The paths of an in-place replacement of an application bundle from a disk image.
struct BundleReplacement {
    QString launchAgentFile;
    QString installedBundle;
    QString newApplication;
    QString mountPoint;
};

// The script that swaps the installed bundle for the one on the mounted image and starts it again.
QString bundleReplacementScript(const BundleReplacement& paths);

} // namespace lumivo
