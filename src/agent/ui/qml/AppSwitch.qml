import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// The theme's switch: white thumb on a green track when on, grey thumb on a dark track when off.
Switch {
    id: control
    padding: 0
    implicitWidth: 52
    implicitHeight: 32
    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: control.checked ? AppTheme.dark.switchTrackOn : AppTheme.dark.switchTrackOff
        Rectangle {
            readonly property real side: control.checked ? 24 : 18
            width: side
            height: side
            radius: side / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 7
            color: control.checked ? AppTheme.dark.switchThumbOn : AppTheme.dark.switchThumbOff
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
