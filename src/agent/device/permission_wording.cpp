/*
 * Holds one fixed table of panel and history texts per OS and returns one of them by comparing an
 * OS name. The no-argument form asks the platform layer for that name on every call, so nothing is
 * cached here.
 */
#include "device/permission_wording.h"

#include "platform/platform.h"

#include <cstring>

namespace lumivo {
namespace {

constexpr PermissionWording kMacWording{
    "손쉬운 사용 권한",
    "macOS 손쉬운 사용 권한 확인됨",
    "macOS 손쉬운 사용 권한 요청/설정 열기",
    "맥에서 손쉬운 사용 설정을 열었습니다. 루미보 에이전트를 켜세요.",
    "화면 기록 권한",
    "macOS 화면 기록 권한 확인됨",
    "macOS 화면 기록 권한 요청/설정 열기",
    "맥에서 화면 기록 설정을 열었습니다. 루미보 에이전트를 켜세요.",
    "macOS 절전/잠자기 설정 열기",
    "macOS 잠자기 해제 완료",
    "macOS 잠자기 해제 시도(상태 미확인)",
};

constexpr PermissionWording kLinuxWording{
    "원격 입력 (XTest)",
    "원격 입력(XTest) 사용 가능 확인됨",
    "원격 입력(XTest) 사용 불가: 접근성 설정 열기",
    "이 X 서버에는 원격 입력(XTest)이 없습니다. 접근성 설정을 열었습니다.",
    "화면 읽기 (X)",
    "X 화면 읽기 가능 확인됨",
    "X 화면 읽기 불가: 설정 열기",
    "이 X 화면을 읽을 수 없습니다. 화면 공유 설정을 열었습니다.",
    "데스크톱 전원 설정 열기",
    "Linux 잠자기 해제 완료",
    "Linux 잠자기 해제 시도(상태 미확인)",
};

} // namespace

const PermissionWording& permissionWording(const char* osName)
{
    // Only the exact name "macos" selects the macOS table; any other name, including an empty one,
    // gets the Linux texts.
    return std::strcmp(osName, "macos") == 0 ? kMacWording : kLinuxWording;
}

const PermissionWording& permissionWording()
{
    return permissionWording(platform().osName().toLatin1().constData());
}

} // namespace lumivo
