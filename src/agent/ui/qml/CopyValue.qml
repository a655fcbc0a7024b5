import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// A value that can be copied: the text, and a small copy button unless the text is blank or "-".
RowLayout {
    id: value
    property string text
    readonly property bool copyable: text.trim() !== "" && text !== "-"
    spacing: 2

    SelectableValue {
        objectName: "copyValueText"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: value.text
    }
    AbstractButton {
        id: copyButton
        visible: value.copyable
        implicitWidth: 26
        implicitHeight: 26
        hoverEnabled: true
        contentItem: AppIcon { glyph: Icons.copy; size: 15; color: AppTheme.dark.textMuted }
        background: Rectangle { radius: 13; color: copyButton.down ? AppTheme.dark.highlight : "transparent" }
        ToolTip.visible: hovered
        ToolTip.text: agentModel.tr("복사")
        ToolTip.delay: 500
        onClicked: {
            agentModel.copyText(value.text)
            agentModel.showMessage(agentModel.tr("복사했습니다: {0}", [value.text]))
        }
    }
}
