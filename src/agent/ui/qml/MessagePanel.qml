import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A coloured message card; a double click copies the message.
Rectangle {
    id: panel
    property string message
    property color tone: AppTheme.dark.error
    property string glyph: Icons.warning
    property string copiedText

    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.40)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        AppIcon { Layout.alignment: Qt.AlignTop; glyph: panel.glyph; color: panel.tone; size: 18 }
        Text {
            Layout.fillWidth: true
            text: panel.message
            color: panel.tone
            font.pixelSize: 14
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 6
            elide: Text.ElideRight
        }
    }
    TapHandler {
        onDoubleTapped: {
            agentModel.copyText(panel.message)
            agentModel.showMessage(panel.copiedText)
        }
    }
}
