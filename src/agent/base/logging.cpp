/*
 * Defines the per-layer logging categories declared in the header, each under a lumivo. name for
 * QT_LOGGING_RULES, and turns a caught exception_ptr into text for a log line.
 */
#include "base/logging.h"

namespace lumivo {

Q_LOGGING_CATEGORY(lcBase, "lumivo.base")
Q_LOGGING_CATEGORY(lcL10n, "lumivo.l10n")
Q_LOGGING_CATEGORY(lcPlatform, "lumivo.platform")
Q_LOGGING_CATEGORY(lcChannel, "lumivo.channel")
Q_LOGGING_CATEGORY(lcNetwork, "lumivo.network")
Q_LOGGING_CATEGORY(lcDevice, "lumivo.device")
Q_LOGGING_CATEGORY(lcUpdate, "lumivo.update")
Q_LOGGING_CATEGORY(lcRemote, "lumivo.remote")
Q_LOGGING_CATEGORY(lcWebrtc, "lumivo.webrtc")
Q_LOGGING_CATEGORY(lcCommands, "lumivo.commands")
Q_LOGGING_CATEGORY(lcServer, "lumivo.server")
Q_LOGGING_CATEGORY(lcLan, "lumivo.lan")
Q_LOGGING_CATEGORY(lcApp, "lumivo.app")
Q_LOGGING_CATEGORY(lcUi, "lumivo.ui")

QString failureText(const std::exception_ptr& failure)
{
    // A null pointer has nothing to rethrow, and std::rethrow_exception on null is undefined
    // behaviour.
    if (!failure)
        return QStringLiteral("no failure");
    // Rethrowing is the only way to reach the object inside an exception_ptr; the catch-all keeps
    // a non-std failure from escaping a log call.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("a failure that is not a std::exception");
    }
}

} // namespace lumivo
