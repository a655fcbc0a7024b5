#include "platform/update_scripts.h"

#include <QStringList>

namespace lumivo {

QString shellWord(const QString& text)
{
    QString word = text;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QString installerScript(const QString& installer)
{
    const QString run = shellWord(installer);
    return QStringList{QStringLiteral("set -euo pipefail"), QStringLiteral("sleep 1"),
                       QStringLiteral("chmod +x ") + run, run}
        .join(QLatin1Char('\n'));
}

QString linuxHandoverScript(const QString& installer, const QString& prefix, qint64 agentPid)
{
    const QString run = shellWord(installer);
    const QString where = shellWord(prefix);
    return QStringList{
               QStringLiteral("set -u"),
               QStringLiteral("chmod +x ") + run,
               // Job control: the installer and every program it runs form one process group.
               QStringLiteral("set -m"),
               run + QLatin1Char(' ') + where + QLatin1Char(' ') + QString::number(agentPid) + QStringLiteral(" &"),
               QStringLiteral("installer=$!"),
               QStringLiteral("wait \"$installer\""),
               QStringLiteral("status=$?"),
               // Killed: what it was running must not write on while the leftovers go.
               QStringLiteral("if [ \"$status\" -gt 128 ]; then"),
               QStringLiteral("  kill -KILL -- \"-$installer\" 2>/dev/null"),
               QStringLiteral("  ") + run + QStringLiteral(" --recover ") + where,
               QStringLiteral("fi"),
           }
               .join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

QString bundleReplacementScript(const BundleReplacement& p)
{
    const QString bundle = shellWord(p.installedBundle);
    const QString mount = shellWord(p.mountPoint);
    const QString quiet = QStringLiteral(" >/dev/null 2>&1");
    return QStringList{
               QStringLiteral("set -u"),
               QStringLiteral("sleep 1"),
               QStringLiteral("PLIST=") + shellWord(p.launchAgentFile),
               QStringLiteral("launchctl unload \"$PLIST\"") + quiet + QStringLiteral(" || true"),
               QStringLiteral("pkill -f ") + shellWord(p.installedBundle + QStringLiteral("/Contents/MacOS/")) + quiet +
                   QStringLiteral(" || true"),
               QStringLiteral("sleep 1"),
               QStringLiteral("rm -rf ") + bundle,
               QStringLiteral("ditto ") + shellWord(p.newApplication) + QLatin1Char(' ') + bundle,
               QStringLiteral("xattr -dr com.apple.quarantine ") + bundle + quiet + QStringLiteral(" || true"),
               QStringLiteral("hdiutil detach ") + mount + QStringLiteral(" -quiet") + quiet +
                   QStringLiteral(" || hdiutil detach ") + mount + QStringLiteral(" -force") + quiet +
                   QStringLiteral(" || true"),
               QStringLiteral("if [ -f \"$PLIST\" ]; then launchctl load \"$PLIST\"") + quiet +
                   QStringLiteral(" || true; else open ") + bundle + QStringLiteral("; fi"),
           }
               .join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

} // namespace lumivo
