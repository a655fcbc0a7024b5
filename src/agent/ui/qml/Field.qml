import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// A filled text field with a hint and a leading icon, bold text, a border only while focused.
// With `upper` it keeps only A-Z and 0-9, upper-cased, as the user types. A hint too long for a
// narrow field is drawn smaller (down to 11 points) before it is cut.
TextField {
    id: field
    property string glyph: ""
    property bool upper: false
    property string hint: ""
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
        Text {
            objectName: "fieldHint"
            x: field.leftPadding
            width: field.width - field.leftPadding - field.rightPadding
            height: parent.height
            visible: field.length === 0 && field.preeditText === ""
            text: field.hint
            color: AppTheme.dark.textHint
            font.pixelSize: field.font.pixelSize
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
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
