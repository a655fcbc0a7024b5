import QtQuick
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Dialogs.quickimpl as DialogsQuickImpl

// A row of Qt's Material file dialog for the software renderer (see scene_renderer.h): the style's
// own row, with a plain tint for the current, hovered and pressed row instead of its ripple.
DialogsQuickImpl.FileDialogDelegate {
    id: control

    required property int index
    required property string fileName
    required property url fileUrl
    required property int fileSize
    required property date fileModified
    required property bool fileIsDir
    required property int fileDetailRowWidth

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 16
    verticalPadding: 8
    spacing: 16
    icon.width: 16
    icon.height: 16
    icon.color: enabled ? Material.foreground : Material.hintTextColor
    icon.source: "qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/images/"
                 + (fileIsDir ? "folder" : "file") + "-icon-square.png"
    file: fileUrl

    contentItem: DialogsQuickImpl.FileDialogDelegateLabel {
        delegate: control
        fileDetailRowTextColor: control.Material.hintTextColor
        fileDetailRowWidth: control.fileDetailRowWidth
    }
    background: Rectangle {
        implicitHeight: control.Material.delegateHeight
        color: control.down ? control.Material.rippleColor
             : control.highlighted ? Color.transparent(control.Material.accentColor, 0.08)
             : control.hovered ? Color.transparent(control.Material.foreground, 0.04) : "transparent"
    }
}
