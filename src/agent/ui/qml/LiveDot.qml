import QtQuick
import Lumivo.Ui

// The pulsing red dot of the banner: 0.35 -> 1.0 -> 0.35 opacity, 800 ms each way. It steps at
// 8 frames a second rather than at the display's rate (the banner stays up for the whole remote
// session and every step is a frame, even where the renderer repaints only the dot's area; a step
// of a tenth of the range on an 11-pixel dot does not show), and only while it is on a visible
// window, so a hidden agent draws nothing.
Rectangle {
    id: dot
    readonly property alias animating: ticker.running
    property real phase: 0 // 0..1 over one full rise and fall
    width: 11
    height: 11
    radius: width / 2
    color: AppTheme.dark.error
    opacity: 0.35 + 0.65 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2)

    Timer {
        id: ticker
        interval: 125
        repeat: true
        running: dot.visible && dot.Window.visibility !== Window.Hidden
        onTriggered: dot.phase = (dot.phase + interval / 1600) % 1
    }
}
