import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// A short floating message at the bottom of the window, above any open dialog.
Popup {
    id: snack
    property string text
    function show(message) {
        text = message
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    x: (parent ? parent.width - width : 0) / 2
    y: parent ? parent.height - height - 20 : 0
    width: Math.min(560, (parent ? parent.width : 560) - 40)
    z: 1000
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 14
    background: Rectangle {
        radius: AppTheme.dark.cardRadius
        color: AppTheme.dark.card
        border.width: 1
        border.color: AppTheme.dark.outline
    }
    contentItem: Text {
        objectName: "snackText"
        text: snack.text
        color: AppTheme.dark.textPrimary
        font.pixelSize: 14
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: snack.close()
    }
}
