// Sleep on Linux has several layers. The machine never suspends while logind's sleep targets are
// masked; masking them needs an administrator, asked through polkit (pkexec). The display never
// blanks while the X screen saver is off and DPMS is disabled; that is the session's own setting,
// set without privileges, and lost when the X server restarts. Desktop power managers and screen
// lockers act on their own, so the agent also holds logind's idle/sleep inhibitor and the
// session's screen-saver inhibit. The status reads every layer that exists on the machine.
#include "base/errors.h"
#include "base/process.h"
#include "l10n/tr.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x_blanking.h"

#include <QFileInfo>

namespace lumivo {
namespace {

const QStringList kSleepTargets{QStringLiteral("sleep.target"), QStringLiteral("suspend.target"),
                                QStringLiteral("hibernate.target"), QStringLiteral("hybrid-sleep.target")};

// pkexec's exit status when the person dismissed the authentication dialog or was refused.
constexpr int kPkexecNotAuthorized = 126;
constexpr std::chrono::seconds kXsetLimit{10};

bool hasXDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

QCoro::Task<std::optional<XBlanking>> queryXBlanking()
{
    const QStringList query{QStringLiteral("q")};
    const ProcessResult result = co_await runProcess(QStringLiteral("xset"), query, kXsetLimit);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parseXsetQuery(result.outputText());
}

[[noreturn]] void failWith(const QString& program, const ProcessResult& result)
{
    const QString error = QString::fromUtf8(result.standardError).trimmed();
    throw StateError(error.isEmpty() ? tr("{0} 실행 실패", program) : error);
}

QCoro::Task<> keepDisplayLit()
{
    const QStringList screenSaverOff{QStringLiteral("s"), QStringLiteral("off"), QStringLiteral("s"),
                                     QStringLiteral("noblank")};
    const ProcessResult saver = co_await runProcess(QStringLiteral("xset"), screenSaverOff, kXsetLimit);
    if (!saver.succeeded())
        failWith(QStringLiteral("xset"), saver);
    // "-dpms" fails outright on a server without the extension, which has no power saving anyway.
    const std::optional<XBlanking> blanking = co_await queryXBlanking();
    if (blanking && blanking->dpmsEnabled) {
        const QStringList dpmsOff{QStringLiteral("-dpms")};
        const ProcessResult dpms = co_await runProcess(QStringLiteral("xset"), dpmsOff, kXsetLimit);
        if (!dpms.succeeded())
            failWith(QStringLiteral("xset"), dpms);
    }
}

} // namespace

bool LinuxPlatform::sleepTargetsMasked() const
{
    // A masked unit is a link to /dev/null among the unit overrides: read it without a process.
    for (const QString& target : kSleepTargets) {
        const QFileInfo unit(m_systemdRoot + QLatin1Char('/') + target);
        if (!unit.isSymLink() || unit.symLinkTarget() != u"/dev/null")
            return false;
    }
    return true;
}

QCoro::Task<std::optional<bool>> LinuxPlatform::readSleepDisabled()
{
    // Every layer that exists here must keep the machine awake; the ones that do not are named.
    QStringList stillPossible;
    if (!sleepTargetsMasked())
        stillPossible << QStringLiteral("시스템 잠자기(systemd)");
    bool blankingKnown = true;
    if (hasXDisplay()) {
        const std::optional<XBlanking> blanking = co_await queryXBlanking();
        blankingKnown = blanking.has_value();
        if (blanking && (blanking->screenSaverTimeout != 0 || blanking->dpmsEnabled))
            stillPossible << QStringLiteral("X 화면 보호기·DPMS");
    }
    // Held for the life of the process: asked for at the first reading, again while refused.
    co_await m_inhibitors->hold();
    if (m_inhibitors->logind() == SleepInhibitors::State::Refused)
        stillPossible << QStringLiteral("logind 유휴·잠자기 억제 없음");
    if (m_inhibitors->screenSaver() == SleepInhibitors::State::Refused)
        stillPossible << QStringLiteral("데스크톱 화면 보호기·잠금 억제 없음");
    m_sleepStillPossible = stillPossible;
    if (!stillPossible.isEmpty())
        co_return false;
    if (!blankingKnown)
        co_return std::nullopt;
    co_return true;
}

QCoro::Task<> LinuxPlatform::disableSleep()
{
    if (!sleepTargetsMasked()) {
        const QStringList arguments = QStringList{QStringLiteral("systemctl"), QStringLiteral("mask")} + kSleepTargets;
        const ProcessResult result = co_await runProcess(QStringLiteral("pkexec"), arguments, std::chrono::hours(1));
        // Without pkexec nothing ran: say which tool is missing, not the command it would have run.
        if (!result.started)
            failWith(QStringLiteral("pkexec"), result);
        if (!result.succeeded()) {
            const QString error = QString::fromUtf8(result.standardError).trimmed().toLower();
            if (result.exitCode == kPkexecNotAuthorized || error.contains(QStringLiteral("cancel")) ||
                error.contains(QStringLiteral("dismissed")))
                throw StateError(tr("관리자 인증이 취소되었습니다."));
            failWith(QStringLiteral("systemctl mask"), result);
        }
    }
    if (hasXDisplay())
        co_await keepDisplayLit();
}

} // namespace lumivo
