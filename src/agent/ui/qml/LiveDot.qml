import QtQuick
import Lumivo.Ui

// The pulsing red dot of the banner. It animates only while it is on a visible window, so a hidden
// agent spends no frames on it.
Rectangle {
    id: dot
    readonly property alias animating: pulse.running
    width: 11
    height: 11
    radius: width / 2
    color: AppTheme.dark.error
    opacity: 0.35

    SequentialAnimation on opacity {
        id: pulse
        running: dot.visible && dot.Window.visibility !== Window.Hidden
        loops: Animation.Infinite
        NumberAnimation { from: 0.35; to: 1.0; duration: 800 }
        NumberAnimation { from: 1.0; to: 0.35; duration: 800 }
    }
}
