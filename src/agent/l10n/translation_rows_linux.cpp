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
    {"실행기가 {0}을(를) 거쳐 프로그램을 시작하므로 감시할 수 없습니다. 프로그램 실행 파일을 직접 등록하세요.",
     "The launcher starts its program through {0}, which cannot be watched in its place. Register the program's own executable.",
     "启动器通过 {0} 启动程序，无法代替程序进行监视。请直接注册程序的可执行文件。",
     "ランチャーは {0} を介してプログラムを起動するため、監視できません。プログラムの実行ファイルを直接登録してください。"},
    {"포트 1024 미만을 열 권한이 없습니다. 실행 파일에 권한을 주세요: sudo setcap cap_net_bind_service=+ep {0}",
     "No permission to open ports below 1024. Give the executable the capability: sudo setcap cap_net_bind_service=+ep {0}",
     "没有打开 1024 以下端口的权限。请为可执行文件授予权限：sudo setcap cap_net_bind_service=+ep {0}",
     "1024 未満のポートを開く権限がありません。実行ファイルに権限を与えてください: sudo setcap cap_net_bind_service=+ep {0}"},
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
