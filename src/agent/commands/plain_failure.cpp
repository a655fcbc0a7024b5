#include "commands/plain_failure.h"

#include "base/errors.h"
#include "channel/channel_methods.h"
#include "channel/system_channel.h"
#include "l10n/tr.h"

namespace lumivo {

QString plainFailureText(const std::exception& error)
{
    const auto* missing = dynamic_cast<const MissingHandlerError*>(&error);
    if (!missing)
        return QString();
    if (!missing->hostPresent())
        return tr("네이티브 호스트 없이 실행 중이라 이 기능을 쓸 수 없습니다.");
    // On a machine without a display the host offers no screen and no input at all.
    const QString& method = missing->method();
    if (method == host_method::captureScreen || method == host_method::listDisplays ||
        method == host_method::wakeScreen || method == host_method::input)
        return tr("화면(디스플레이) 없이 실행 중이라 화면 보기와 원격 입력을 쓸 수 없습니다.");
    return tr("이 시스템에서는 지원하지 않는 기능입니다: {0}", method);
}

Json withFailure(Json answer, const std::exception& error)
{
    answer["error"] = toJson(errorText(error));
    const QString plain = plainFailureText(error);
    if (!plain.isEmpty())
        answer["message"] = toJson(plain);
    return answer;
}

} // namespace lumivo
