// The Linux wording of the permission panel, the sleep flow and the input refusal, beside the
// macOS texts the other sections keep. Each row is { Korean source, English, Chinese, Japanese }.
#include "l10n/translation_rows.h"

namespace lumivo {
namespace {

// clang-format off
constexpr TranslationRow kRows[] = {
    {"원격 입력 (XTest)",
     "Remote input (XTest)",
     "远程输入（XTest）",
     "リモート入力（XTest）"},
    {"원격 입력(XTest) 사용 가능 확인됨",
     "Remote input (XTest) confirmed available",
     "已确认远程输入（XTest）可用",
     "リモート入力（XTest）の利用可能を確認済み"},
    {"원격 입력(XTest) 사용 불가: 접근성 설정 열기",
     "Remote input (XTest) unavailable: opened the accessibility settings",
     "远程输入（XTest）不可用：已打开辅助功能设置",
     "リモート入力（XTest）利用不可: アクセシビリティ設定を開く"},
    {"이 X 서버에는 원격 입력(XTest)이 없습니다. 접근성 설정을 열었습니다.",
     "This X server has no remote input (XTest). Opened the accessibility settings.",
     "此 X 服务器没有远程输入（XTest）。已打开辅助功能设置。",
     "このXサーバーにはリモート入力（XTest）がありません。アクセシビリティ設定を開きました。"},
    {"화면 읽기 (X)",
     "Screen reading (X)",
     "屏幕读取（X）",
     "画面の読み取り（X）"},
    {"X 화면 읽기 가능 확인됨",
     "Reading the X screen confirmed possible",
     "已确认可以读取 X 屏幕",
     "X画面の読み取りが可能なことを確認済み"},
    {"X 화면 읽기 불가: 설정 열기",
     "Cannot read the X screen: opened the settings",
     "无法读取 X 屏幕：已打开设置",
     "X画面を読み取れません: 設定を開く"},
    {"이 X 화면을 읽을 수 없습니다. 화면 공유 설정을 열었습니다.",
     "This X screen cannot be read. Opened the screen sharing settings.",
     "无法读取此 X 屏幕。已打开屏幕共享设置。",
     "このX画面を読み取れません。画面共有の設定を開きました。"},
    {"데스크톱 전원 설정 열기",
     "Opened the desktop power settings",
     "打开桌面电源设置",
     "デスクトップの電源設定を開く"},
    {"Linux 잠자기 해제 완료",
     "Linux sleep disabled",
     "Linux 睡眠已关闭",
     "Linux スリープ解除完了"},
    {"Linux 잠자기 해제 시도(상태 미확인)",
     "Tried to disable Linux sleep (state not confirmed)",
     "已尝试关闭 Linux 睡眠（状态未确认）",
     "Linux スリープ解除を試行（状態未確認）"},
    {"{0} 실행 실패",
     "{0} failed to run",
     "{0} 执行失败",
     "{0} の実行に失敗"},
    {"X 서버에 XTest 확장이 없어 원격 입력을 실행할 수 없습니다.",
     "The X server has no XTest extension, so remote input cannot run.",
     "X 服务器没有 XTest 扩展，无法执行远程输入。",
     "XサーバーにXTest拡張がないため、リモート入力を実行できません。"},
    {"Wayland 컴포지터가 가상 포인터·키보드를 제공하지 않아 원격 입력을 실행할 수 없습니다.",
     "The Wayland compositor offers no virtual pointer or keyboard, so remote input cannot run.",
     "Wayland 合成器不提供虚拟指针和键盘，无法执行远程输入。",
     "Waylandコンポジターが仮想ポインター・キーボードを提供しないため、リモート入力を実行できません。"},
    {"아직 잠들 수 있음: {0}",
     "Can still sleep: {0}",
     "仍可能休眠：{0}",
     "まだスリープする可能性: {0}"},
    {"시스템 잠자기(systemd)",
     "system sleep (systemd)",
     "系统睡眠（systemd）",
     "システムスリープ（systemd）"},
    {"X 화면 보호기·DPMS",
     "X screen saver / DPMS",
     "X 屏幕保护程序/DPMS",
     "X スクリーンセーバー・DPMS"},
    {"logind 유휴·잠자기 억제 없음",
     "no logind idle/sleep inhibitor",
     "没有 logind 空闲/睡眠抑制",
     "logind のアイドル・スリープ抑止なし"},
    {"데스크톱 화면 보호기·잠금 억제 없음",
     "no desktop screen saver / lock inhibit",
     "没有桌面屏幕保护/锁屏抑制",
     "デスクトップのスクリーンセーバー・ロック抑止なし"},
};
// clang-format on

} // namespace

TranslationSection linuxTranslationRows()
{
    return kRows;
}

} // namespace lumivo
