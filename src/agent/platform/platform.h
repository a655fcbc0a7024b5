#pragma once
// The OS seam: every fact or action that differs between macOS and Linux. The build links the
// implementation for the OS it runs on; both implementations compile everywhere so their parsers
// are tested on any machine.
#include "base/display_rect.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

// Where the running agent lives and whose session it serves.
struct AutostartContext {
    QString executablePath;
    QString home;
};

enum class AutostartOutcome {
    NotApplicable, // not an installed copy, or no home folder
    AlreadyCurrent,
    Written,
};

enum class PowerAction { Shutdown, Reboot };

// An update package ready to hand over: its detached signature checked against the build's update
// key and, for an archive, its entries checked and unpacked.
struct UpdateHandover {
    QString workDir;        // the installation's working folder
    QString packageFile;    // the downloaded package
    QString unpackedDir;    // the unpacked archive; empty for a disk image
    QString executablePath; // the running agent
    QString home;
    qint64 agentPid = 0;
};

// The outcome of one link-type detection.
struct LinkDetection {
    QString linkType; // "wired", "wireless" or "unknown"
    QString evidence; // which adapters were judged, e.g. "en0=Wi-Fi"
};

// Finds and ends processes with the meaning of pgrep -x / pgrep -f / pkill -9 -x / kill -9.
// A table may remember what it saw: after starting a program, call refresh() before looking again.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The first process whose name is exactly `name`; -1 when it was found but its id is unreadable.
    virtual QCoro::Task<std::optional<qint64>> pidByName(const QString& name) = 0;
    // The first process whose command line contains `text` literally.
    virtual QCoro::Task<std::optional<qint64>> pidByCommandLine(const QString& text) = 0;
    // Kills every process named exactly `name`; true when at least one was signalled.
    virtual QCoro::Task<bool> killByName(const QString& name) = 0;
    virtual QCoro::Task<bool> killPid(qint64 pid) = 0;
    virtual void refresh() {}
};

// A program registered from an OS launcher (a macOS bundle, a Linux .desktop file).
struct LauncherProgram {
    QString name;       // empty when it cannot be told
    QString executable; // what the watchdog starts
    QStringList arguments;
    QStringList environment; // NAME=VALUE settings the launcher makes for the program
    // A program the launcher starts its own through and that cannot be watched in its place (an
    // interpreter, a sandbox, a shell running more than one plain command): its name, and the
    // registration is refused.
    QString wrapper;
};

class Platform {
public:
    virtual ~Platform() = default;

    // "macos" or "linux": what the server and controllers are told this machine runs.
    virtual QString osName() const = 0;

    // The per-user application folder under `home`.
    virtual QString supportDir(const QString& home) const = 0;

    // Registers the agent to start at login. Throws AgentError when the files cannot be written.
    virtual AutostartOutcome ensureAutostart(const AutostartContext& context) = 0;

    // A copy started by the login session's autostart entry hands the agent over to the user's
    // service manager when that keeps it running; answers whether the manager took it.
    virtual bool handOverToService(const QString& home)
    {
        (void)home;
        return false;
    }
    // The user quit: the service manager must not start the agent again in this session.
    virtual void stopKeepAlive(const QString& home) { (void)home; }

    // Starts the OS shutdown or restart, detached from the agent. Returns whether it started.
    virtual bool startPower(PowerAction action) = 0;

    // Hardware address (upper-case, colon-separated) of `iface`, or of the first interface the OS
    // reports when `iface` is empty; none when unknown.
    virtual QCoro::Task<std::optional<QString>> hardwareAddress(const QString& iface) = 0;

    // How the machine is connected, judged over the interfaces that carry an address.
    virtual QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) = 0;

    // "armed", "not_armed" or "unknown": whether a magic packet wakes this machine, asked of the
    // wired adapter among the interfaces that carry an address.
    virtual QCoro::Task<QString> detectWolArmed(QStringList addressedInterfaces) = 0;

    // "laptop", "desktop" or "unknown".
    virtual QCoro::Task<QString> detectChassis() = 0;

    // Whether the OS knows `iface` as a bridge, tunnel or other adapter with no hardware behind
    // it (beyond what its name tells); such an adapter is never the site's LAN.
    virtual bool isVirtualAdapter(const QString& iface) const
    {
        Q_UNUSED(iface);
        return false;
    }

    // Opens a URL in the user's browser.
    virtual void openExternalUrl(const QString& url) = 0;

    // Whether system sleep is switched off; none when it cannot be read.
    virtual QCoro::Task<std::optional<bool>> readSleepDisabled() = 0;
    // What can still put the machine to sleep or blank it, as found by the last
    // readSleepDisabled(): Korean source texts for tr(), empty when nothing is known to.
    virtual QStringList sleepStillPossible() const { return {}; }
    // Switches system sleep off with the administrator's consent (the OS asks). Throws StateError
    // with the reason: the cancellation text, "<tool> 실행 실패" (macOS: "pmset 실행 실패"), or the
    // tool's own error output.
    virtual QCoro::Task<> disableSleep() = 0;

    // The key names of the desktop's paste shortcut, as the host's input takes them.
    virtual QStringList pasteShortcut() const = 0;

    // The command-line screenshot used when the host cannot capture: a PNG of the main display
    // (or of `region`) written to `path`, shrunk to `scale` when below 1. Throws StateError with
    // the tool's own error output when a tool fails.
    virtual QCoro::Task<> captureScreenToFile(const QString& path, std::optional<DisplayRect> region, double scale) = 0;

    // Device care.
    // A fresh view of the running processes.
    virtual std::unique_ptr<ProcessTable> processTable() = 0;
    // The program behind a launcher file of this OS, or none when `path` is not one.
    virtual QCoro::Task<std::optional<LauncherProgram>> readLauncher(const QString& path) = 0;
    // Free space of the system volume in percent, as df reports it; none when unknown.
    virtual QCoro::Task<std::optional<double>> systemVolumeFreePercent() = 0;
    // The IPv4 address of the default gateway; none when there is no default route.
    virtual QCoro::Task<std::optional<QString>> defaultGateway() = 0;
    // The gateway's hardware address as the neighbour table knows it, upper-case with ":"
    // separators; "" when it is not known.
    virtual QCoro::Task<QString> gatewayMac(const QString& gateway) = 0;
    // Starts the detached installer that replaces the running copy with the package's one (it
    // outlives the agent). Throws StateError when the package cannot be installed here or its
    // contents fail the OS's own checks; nothing from the package has run then.
    virtual QCoro::Task<> startUpdateInstaller(const UpdateHandover& handover) = 0;
    // The folders the installer writes to when it replaces the copy running from `executablePath`
    // (Linux: the install prefix and the executable's folder; macOS: the application bundle and the
    // folder holding it).
    virtual QStringList updateTargetFolders(const QString& executablePath) const = 0;
    // The kind of package a person installs by hand where self-update cannot write (".deb", ".dmg").
    virtual QString manualPackageKind() const = 0;
};

// The implementation for the OS this build runs on.
Platform& platform();

// The per-user application folder, or none when HOME is unset or empty.
std::optional<QString> supportDir();
// The folder holding the configuration (and the watch list) on this machine.
QString configFolder();

} // namespace lumivo
