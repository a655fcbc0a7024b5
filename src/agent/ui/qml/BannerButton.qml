import QtQuick
import Lumivo.Ui

// A banner button: a small rounded rectangle with white extra-bold text.
Rectangle {
    id: button
    property string text
    signal clicked()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 30
    radius: 8
    color: AppTheme.dark.bannerTranslucent
    opacity: area.pressed ? 0.8 : 1.0

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: 13
        font.weight: Font.ExtraBold
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
