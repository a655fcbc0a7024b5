// The translation rows, merged section by section in this order; a later section's row replaces an
// earlier one with the same key. Rows are data only: adding a translation never touches the lookup.
// Each row is { Korean source, English, Chinese, Japanese }.
#include "l10n/translation_rows.h"
#include "l10n/translation_sections.h"

namespace lumivo {
namespace {

// The consent prompt and the remote-control banner.
// clang-format off
constexpr TranslationRow kConsentRows[] = {
    {"원격제어 요청",
     "Remote control request",
     "远程控制请求",
     "リモート操作の要求"},
    {"이 PC를 원격으로 제어하려고 합니다",
     "Someone wants to control this PC remotely",
     "有人请求远程控制此电脑",
     "このPCをリモートで操作しようとしています"},
    {"요청자",
     "Requester",
     "请求者",
     "要求者"},
    {"{0}초 후 자동으로 거부됩니다",
     "Automatically declined in {0}s",
     "{0} 秒后将自动拒绝",
     "{0}秒後に自動的に拒否されます"},
    {"거부",
     "Decline",
     "拒绝",
     "拒否"},
    {"허용",
     "Allow",
     "允许",
     "許可"},
    {"전시관 원격 제어 중입니다",
     "This exhibition hall is being controlled remotely",
     "展馆正在被远程控制",
     "展示館をリモート操作中です"},
    {"최소화",
     "Minimize",
     "最小化",
     "最小化"},
    {"접속 종료",
     "Disconnect",
     "断开连接",
     "接続終了"},
    {"원격 접속을 종료하시겠습니까?",
     "End the remote connection?",
     "要结束远程连接吗？",
     "リモート接続を終了しますか？"},
    {"취소",
     "Cancel",
     "取消",
     "キャンセル"},
    {"종료",
     "End",
     "结束",
     "終了"},
    {"제어 중",
     "Live",
     "控制中",
     "操作中"},
};
// clang-format on

// The application title.
// clang-format off
constexpr TranslationRow kTitleRows[] = {
    {"루미보 에이전트",
     "Lumivo Agent",
     "Lumivo Agent",
     "Lumivo Agent"},
};
// clang-format on

} // namespace

const std::array<TranslationSection, 6>& translationSections()
{
    static const std::array<TranslationSection, 6> sections{
        consoleTranslationRows(),         messageTranslationRows(),       screenSessionTranslationRows(),
        TranslationSection(kConsentRows), TranslationSection(kTitleRows), linuxTranslationRows()};
    return sections;
}

} // namespace lumivo
