import QtQuick
import Lumivo.Ui

// A value on one line that can be selected and copied by hand. Too long for its width it ends in
// an ellipsis, so its start stays readable; while it has the focus (being selected) it shows whole
// and scrolls.
Item {
    id: root
    property string text
    property int horizontalAlignment: TextInput.AlignLeft
    readonly property bool elided: metrics.elidedText !== root.text
    readonly property string shownText: input.text
    // The whole text's width, from metrics that do not change with the item's own width.
    implicitWidth: Math.ceil(fontMetrics.advanceWidth(root.text)) + 2
    implicitHeight: input.implicitHeight

    FontMetrics {
        id: fontMetrics
        font: input.font
    }
    TextMetrics {
        id: metrics
        font: input.font
        text: root.text
        elide: Text.ElideRight
        elideWidth: Math.max(0, root.width - 2)
    }
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: activeFocus ? root.text : metrics.elidedText
        readOnly: true
        selectByMouse: true
        clip: true
        horizontalAlignment: root.horizontalAlignment
        color: AppTheme.dark.textPrimary
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}
