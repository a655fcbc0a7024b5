import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// A filled text field with a hint and a leading icon, bold text, a border only while focused.
// With `upper` it keeps only A-Z and 0-9, upper-cased, as the user types.
TextField {
    id: field
    property string glyph: ""
    property bool upper: false
    signal submitted()

    implicitHeight: 52
    leftPadding: glyph !== "" ? 44 : 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    topInset: 0
    bottomInset: 0
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 15
    font.bold: true
    color: AppTheme.dark.textPrimary
    placeholderTextColor: AppTheme.dark.textHint
    selectByMouse: true
    inputMethodHints: upper ? (Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText) : Qt.ImhNone

    background: Rectangle {
        radius: AppTheme.dark.inputRadius
        color: AppTheme.dark.input
        border.width: field.activeFocus ? AppTheme.dark.focusBorderWidth : 0
        border.color: AppTheme.dark.accent
        AppIcon {
            visible: field.glyph !== ""
            glyph: field.glyph
            size: 20
            color: AppTheme.dark.textMuted
            anchors.verticalCenter: parent.verticalCenter
            x: 14
        }
    }

    onTextEdited: {
        if (!upper)
            return
        const edit = agentModel.uppercaseAlnum(text, cursorPosition, cursorPosition)
        if (edit.text !== text) {
            text = edit.text
            cursorPosition = edit.selectionExtent
        }
    }
    onAccepted: submitted()
}
