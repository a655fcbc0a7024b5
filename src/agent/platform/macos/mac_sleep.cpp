// Sleep on macOS: read with pmset, switched off with pmset as administrator through osascript.
#include "base/errors.h"
#include "base/process.h"
#include "platform/macos/mac_sleep_status.h"
#include "l10n/tr.h"
#include "platform/macos/mac_platform.h"

namespace lumivo {

QCoro::Task<std::optional<bool>> MacPlatform::readSleepDisabled()
{
    const QStringList arguments{QStringLiteral("-g")};
    const ProcessResult result = co_await runProcess(QStringLiteral("pmset"), arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parseSleepDisabled(result.outputText());
}

QCoro::Task<> MacPlatform::disableSleep()
{
    // The command text is fixed: nothing from outside enters what runs as administrator.
    const QStringList arguments{
        QStringLiteral("-e"),
        QStringLiteral("do shell script \"/usr/bin/pmset -a sleep 0 displaysleep 0 disablesleep 1\" with administrator privileges")};
    const ProcessResult result = co_await runProcess(QStringLiteral("osascript"), arguments, std::chrono::hours(1));
    if (result.succeeded())
        co_return;
    const QString error = QString::fromUtf8(result.standardError).trimmed();
    if (error.contains(QStringLiteral("-128")) || error.toLower().contains(QStringLiteral("cancel")))
        throw StateError(tr("관리자 인증이 취소되었습니다."));
    if (error.isEmpty())
        throw StateError(tr("pmset 실행 실패"));
    throw StateError(error);
}

} // namespace lumivo
