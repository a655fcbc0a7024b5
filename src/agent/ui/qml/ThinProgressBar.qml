import QtQuick
import Lumivo.Ui

// A thin bar with a moving segment, for work of unknown length. It animates only while shown.
Rectangle {
    id: bar
    implicitHeight: 3
    radius: 1.5
    color: AppTheme.dark.input
    clip: true
    Rectangle {
        id: segment
        width: bar.width * 0.3
        height: bar.height
        radius: bar.radius
        color: AppTheme.dark.accent
        SequentialAnimation on x {
            running: bar.visible
            loops: Animation.Infinite
            NumberAnimation { from: -segment.width; to: bar.width; duration: 1100 }
        }
    }
}
