pragma Singleton
import QtQuick

// The agent's one theme: dark, on a blue accent. Screens take every colour, size and shape from
// here so the console, the prompts and the banner stay consistent.
QtObject {
    readonly property QtObject dark: QtObject {
        // Every text style uses this family list, first available wins (set on the application
        // font at start-up, so plain texts and controls both follow it).
        readonly property var fontFamilies: ["Pretendard", "Apple SD Gothic Neo", "Malgun Gothic",
            "Noto Sans CJK KR", "Noto Sans", ".AppleSystemUIFont", "Segoe UI", "Roboto", "Arial", "sans-serif"]
        readonly property string iconFont: "Material Icons"

        readonly property color accent: "#3E6AE1"
        readonly property color accentHovered: "#4A75E8"
        readonly property color accentPressed: "#2F55BD"
        readonly property color accentDisabled: Qt.rgba(0x3E / 255, 0x6A / 255, 0xE1 / 255, 0.35)
        readonly property color error: "#E03B3B"
        readonly property color on: "#34C57B"
        readonly property color off: "#5C5E62"
        readonly property color page: "#171A20"
        readonly property color surface: "#1F2228"
        readonly property color card: "#23262D"
        readonly property color input: "#262A31"
        readonly property color outline: "#2B2F36"
        readonly property color border: "#3A3F47"
        readonly property color textPrimary: "#F4F4F4"
        readonly property color textSecondary: "#CFD1D3"
        readonly property color textMuted: "#8E9094"
        readonly property color textHint: "#5C5E62"
        readonly property color highlight: Qt.rgba(1, 1, 1, 0.08)
        readonly property color hover: "transparent"
        readonly property color switchThumbOn: "#FFFFFF"
        readonly property color switchThumbOff: "#8E9094"
        readonly property color switchTrackOn: "#34C57B"
        readonly property color switchTrackOff: "#262A31"
        readonly property color scrollbar: Qt.rgba(1, 1, 1, 0.18)
        readonly property color bannerBackground: "#14171C"
        readonly property color bannerLine: Qt.rgba(1, 1, 1, 0.20)
        readonly property color bannerTranslucent: Qt.rgba(1, 1, 1, 0.13)
        readonly property color amber: "#FFC107"
        readonly property color updateBlue: "#0A84FF"

        // Text sizes (logical points) and their weights.
        readonly property int bodyLarge: 15
        readonly property int bodyMedium: 14
        readonly property int bodySmall: 13
        readonly property int headlineLarge: 28
        readonly property int headlineSmall: 22
        readonly property real headlineSpacing: -0.2
        readonly property int titleMedium: 16
        readonly property int titleSmall: 14
        readonly property int labelLarge: 14
        readonly property int labelMedium: 13
        readonly property int labelSmall: 12
        readonly property real labelSpacing: 0.2
        readonly property int buttonText: 14
        readonly property int outlinedButtonText: 13

        // Shapes.
        readonly property int buttonMinWidth: 84
        readonly property int buttonMinHeight: 44
        readonly property int textButtonMinHeight: 36
        readonly property int iconButtonSize: 40
        readonly property int iconSize: 20
        readonly property int cardRadius: 12
        readonly property int inputRadius: 12
        readonly property int dialogRadius: 16
        readonly property int checkboxRadius: 5
        readonly property int tooltipRadius: 8
        readonly property int scrollbarWidth: 7
        readonly property int scrollbarRadius: 8
        readonly property real focusBorderWidth: 1.5

        // Behaviour.
        readonly property int themeAnimationMs: 200
        readonly property bool inkSplash: false
    }
}
