#include "settings_panes.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace lumivo::host {

QString PaneCommand::target() const
{
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
}

namespace {

const QStringList kGnome{QStringLiteral("GNOME"), QStringLiteral("Unity")};
const QStringList kCinnamon{QStringLiteral("X-Cinnamon"), QStringLiteral("Cinnamon")};
const QStringList kKde{QStringLiteral("KDE")};
const QStringList kXfce{QStringLiteral("XFCE")};
const QStringList kMate{QStringLiteral("MATE")};

QStringList runningDesktops()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
}

bool belongsTo(const PaneCommand& pane, const QStringList& desktops)
{
    return std::any_of(desktops.begin(), desktops.end(),
                       [&pane](const QString& desktop) { return pane.desktops.contains(desktop, Qt::CaseInsensitive); });
}

} // namespace

// GNOME, Cinnamon, KDE Plasma, Xfce and MATE, in that order (the running desktop's first).
const std::vector<PaneCommand>& accessibilityPanes()
{
    static const std::vector<PaneCommand> panes{
        {"gnome-control-center", {"universal-access"}, kGnome, false},
        {"cinnamon-settings", {"universal-access"}, kCinnamon, false},
        {"systemsettings", {"kcm_access"}, kKde},
        {"xfce4-accessibility-settings", {}, kXfce},
        {"mate-at-properties", {}, kMate},
    };
    return panes;
}

// X11 asks no permission for reading the screen; the privacy pane is the nearest thing there is.
const std::vector<PaneCommand>& screenRecordingPanes()
{
    static const std::vector<PaneCommand> panes{
        {"gnome-control-center", {"privacy"}, kGnome, false},
    };
    return panes;
}

const std::vector<PaneCommand>& sleepPanes()
{
    static const std::vector<PaneCommand> panes{
        {"gnome-control-center", {"power"}, kGnome, false},
        {"cinnamon-settings", {"power"}, kCinnamon, false},
        {"systemsettings", {"kcm_powerdevilprofilesconfig"}, kKde},
        {"xfce4-power-manager-settings", {}, kXfce},
        {"mate-power-preferences", {}, kMate},
    };
    return panes;
}

std::optional<QString> openFirstPane(const std::vector<PaneCommand>& candidates)
{
    const QStringList desktops = runningDesktops();
    std::vector<const PaneCommand*> order;
    for (const PaneCommand& pane : candidates)
        if (belongsTo(pane, desktops))
            order.push_back(&pane);
    for (const PaneCommand& pane : candidates)
        if (pane.elsewhere && !belongsTo(pane, desktops))
            order.push_back(&pane);
    for (const PaneCommand* candidate : order) {
        const PaneCommand& pane = *candidate;
        const QString path = QStandardPaths::findExecutable(pane.program);
        if (path.isEmpty())
            continue;
        if (QProcess::startDetached(path, pane.arguments))
            return pane.target();
    }
    return std::nullopt;
}

} // namespace lumivo::host
