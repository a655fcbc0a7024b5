// macOS hand-over: a disk image replaces the application bundle in place; an archive runs its own
// install_macos.sh. Either way the new bundle must carry a valid code signature by the same
// identity as the running agent before anything from it runs.
#include "base/errors.h"
#include "base/file_io.h"
#include "base/process.h"
#include "l10n/tr.h"
#include "platform/macos/mac_codesign.h"
#include "platform/macos/mac_platform.h"
#include "platform/update_files.h"
#include "platform/update_scripts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumivo {
namespace mac {

QString codesignIdentity(const QString& output)
{
    static const QRegularExpression team(QStringLiteral("^TeamIdentifier=(.+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression authority(QStringLiteral("^Authority=(.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch t = team.match(output);
    if (t.hasMatch() && t.captured(1).trimmed() != u"not set")
        return t.captured(1).trimmed();
    const QRegularExpressionMatch a = authority.match(output);
    return a.hasMatch() ? a.captured(1).trimmed() : QString();
}

} // namespace mac

namespace {

QString toolError(const ProcessResult& result, const QString& tool)
{
    const QString text = QString::fromUtf8(result.standardError).trimmed();
    if (!text.isEmpty())
        return text;
    return result.started ? QStringLiteral("%1 exited with %2").arg(tool).arg(result.exitCode)
                          : QStringLiteral("%1 could not be started").arg(tool);
}

QCoro::Task<QString> signingIdentity(const QString& bundle)
{
    const QStringList arguments{QStringLiteral("-dvv"), bundle};
    const ProcessResult shown = co_await runProcess(QStringLiteral("codesign"), arguments);
    // codesign prints the details on standard error.
    co_return mac::codesignIdentity(QString::fromUtf8(shown.standardError + shown.standardOutput));
}

// The new bundle verifies and is signed by the identity the running bundle is signed by.
QCoro::Task<> verifyBundle(const QString& newBundle, const QString& runningBundle)
{
    const QStringList arguments{QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"),
                                newBundle};
    const ProcessResult verified = co_await runProcess(QStringLiteral("codesign"), arguments);
    if (!verified.succeeded())
        throw StateError(toolError(verified, QStringLiteral("codesign")));
    const QString running = co_await signingIdentity(runningBundle);
    if (running.isEmpty())
        throw StateError(QStringLiteral("the running agent carries no signing identity"));
    const QString incoming = co_await signingIdentity(newBundle);
    if (incoming != running)
        throw StateError(QStringLiteral("the update is signed by %1, not by %2")
                             .arg(incoming.isEmpty() ? QStringLiteral("nobody") : incoming, running));
}

// The running bundle: three folders above the executable in Contents/MacOS.
QString installedBundle(const QString& executablePath)
{
    QDir dir = QFileInfo(executablePath).absoluteDir();
    dir.cdUp();
    dir.cdUp();
    return dir.absolutePath();
}

QString firstAppIn(const QString& folder, bool recursive)
{
    QStringList found;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive))
            found.append(path);
    }
    found.sort();
    return found.isEmpty() ? QString() : found.first();
}

QCoro::Task<> detach(const QString& mountPoint)
{
    const QStringList arguments{QStringLiteral("detach"), mountPoint, QStringLiteral("-force")};
    co_await runProcess(QStringLiteral("hdiutil"), arguments);
}

QCoro::Task<> startArchiveInstaller(const UpdateHandover& handover)
{
    const QString installer = findInstaller(handover.unpackedDir, QStringLiteral("install_macos.sh"));
    if (installer.isEmpty())
        throw StateError(lumivo::tr("install_macos.sh를 찾을 수 없습니다."));
    const QString app = firstAppIn(handover.unpackedDir, true);
    if (app.isEmpty())
        throw StateError(QStringLiteral("the update package holds no application bundle"));
    co_await verifyBundle(app, installedBundle(handover.executablePath));
    if (!startDetached(QStringLiteral("/bin/bash"), {QStringLiteral("-lc"), installerScript(installer)}))
        throw StateError(QStringLiteral("/bin/bash could not be started"));
}

QCoro::Task<> startImageReplacement(const UpdateHandover& handover)
{
    const QString mountPoint = handover.workDir + QStringLiteral("/mount");
    if (!QDir().mkpath(mountPoint))
        throw StateError(QStringLiteral("cannot create folder %1").arg(mountPoint));
    const QStringList arguments{QStringLiteral("attach"),    handover.packageFile,          QStringLiteral("-nobrowse"),
                                QStringLiteral("-readonly"), QStringLiteral("-mountpoint"), mountPoint};
    const ProcessResult attached = co_await runProcess(QStringLiteral("hdiutil"), arguments);
    if (!attached.succeeded())
        throw StateError(toolError(attached, QStringLiteral("hdiutil")));
    BundleReplacement paths;
    paths.mountPoint = mountPoint;
    paths.newApplication = firstAppIn(mountPoint, false);
    paths.installedBundle = installedBundle(handover.executablePath);
    paths.launchAgentFile = handover.home + QStringLiteral("/Library/LaunchAgents/vantrel.remote-agent.plist");
    std::exception_ptr failure;
    try {
        if (paths.newApplication.isEmpty())
            throw StateError(lumivo::tr("dmg 안에서 .app 을 찾을 수 없습니다."));
        co_await verifyBundle(paths.newApplication, paths.installedBundle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A refused image is not left mounted.
        co_await detach(mountPoint);
        std::rethrow_exception(failure);
    }
    const QString script = handover.workDir + QStringLiteral("/run_update.sh");
    writeFileAtomically(script, bundleReplacementScript(paths).toUtf8(), 0700);
    if (!startDetached(QStringLiteral("/bin/bash"), {script}))
        throw StateError(QStringLiteral("/bin/bash could not be started"));
}

} // namespace

QStringList MacPlatform::updateTargetFolders(const QString& executablePath) const
{
    const QString bundle = installedBundle(executablePath);
    return {bundle, QFileInfo(bundle).absolutePath()};
}

QCoro::Task<> MacPlatform::startUpdateInstaller(const UpdateHandover& handover)
{
    if (handover.unpackedDir.isEmpty())
        co_await startImageReplacement(handover);
    else
        co_await startArchiveInstaller(handover);
}

} // namespace lumivo
