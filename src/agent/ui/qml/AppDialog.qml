import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// The console's dialogs: centred, at most `maxWidth` wide, on the surface colour.
Dialog {
    id: dialog
    property real maxWidth: 720
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maxWidth, (parent ? parent.width : maxWidth) - 32)
    modal: true
    padding: 20
    topPadding: 20
    background: Rectangle {
        radius: AppTheme.dark.dialogRadius
        color: AppTheme.dark.surface
        border.width: 1
        border.color: AppTheme.dark.outline
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
}
