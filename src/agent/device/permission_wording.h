#pragma once
// The words of the permission panel, the sleep flow and their history lines on this OS: macOS
// speaks of its Accessibility and Screen Recording privacy settings and of pmset, Linux of XTest,
// reading the X screen, and the desktop's power settings. Each is the Korean source text; pass it
// through tr() when showing it.
namespace lumivo {

struct PermissionWording {
    const char* accessibilityTitle;
    const char* accessibilityConfirmed;      // history
    const char* accessibilityRequested;      // history
    const char* accessibilitySettingsOpened; // console
    const char* screenRecordingTitle;
    const char* screenRecordingConfirmed;
    const char* screenRecordingRequested;
    const char* screenRecordingSettingsOpened;
    const char* sleepSettingsOpened;
    const char* sleepDisabled;
    const char* sleepTried;
};

// The wording for the OS the platform layer runs (platform().osName()).
const PermissionWording& permissionWording();
const PermissionWording& permissionWording(const char* osName);

} // namespace lumivo
