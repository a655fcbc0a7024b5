#pragma once
// The OS seam: every fact or action that differs between macOS and Linux. The build links the
// implementation for the OS it runs on; both implementations compile everywhere so their parsers
// are tested on any machine.
#include <QString>
#include <QStringList>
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

// The outcome of one link-type detection.
struct LinkDetection {
    QString linkType; // "wired", "wireless" or "unknown"
    QString evidence; // which adapters were judged, e.g. "en0=Wi-Fi"
};

// A screen rectangle in points, in the display list's coordinates.
struct ScreenRegion {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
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

    // Starts the OS shutdown or restart, detached from the agent. Returns whether it started.
    virtual bool startPower(PowerAction action) = 0;

    // Hardware address (upper-case, colon-separated) of `iface`, or of the first interface the OS
    // reports when `iface` is empty; none when unknown.
    virtual QCoro::Task<std::optional<QString>> hardwareAddress(const QString& iface) = 0;

    // How the machine is connected, judged over the interfaces that carry an address.
    virtual QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) = 0;

    // "armed", "not_armed" or "unknown": whether a magic packet wakes this machine.
    virtual QCoro::Task<QString> detectWolArmed() = 0;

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
    virtual QCoro::Task<> captureScreenToFile(const QString& path, std::optional<ScreenRegion> region, double scale) = 0;
};

// The implementation for the OS this build runs on.
Platform& platform();

} // namespace lumivo
