import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// One watched program: its state pill, name and path (each one line, cut with an ellipsis), the
// automatic-start switch and the remove button.
RowLayout {
    id: row
    property var program: ({ name: "", path: "", autoStart: true, pillText: "", pillColour: "#5C5E62" })
    signal autoStartToggled(string name, bool on)
    signal removeRequested(string name)
    spacing: 12

    StatusPill {
        text: row.program.pillText
        tone: row.program.pillColour
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "watchedName"
            Layout.fillWidth: true
            text: row.program.name
            color: AppTheme.dark.textPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "watchedPath"
            Layout.fillWidth: true
            visible: text !== ""
            text: row.program.path
            color: AppTheme.dark.textMuted
            font.pixelSize: 12
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
    Text {
        text: agentModel.tr("자동실행")
        color: AppTheme.dark.textSecondary
        font.pixelSize: 12
    }
    AppSwitch {
        id: autoStart
        objectName: "autoStartSwitch"
        checked: row.program.autoStart
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: agentModel.tr("켜면 프로그램이 꺼져 있을 때 자동으로 실행합니다.")
        onToggled: {
            row.autoStartToggled(row.program.name, checked)
            // The stored value decides; the list follows the agent's next notification.
            checked = Qt.binding(() => row.program.autoStart)
        }
    }
    AppIconButton {
        objectName: "removeWatchedButton"
        glyph: Icons.trash
        tip: agentModel.tr("감시 해제")
        onClicked: row.removeRequested(row.program.name)
    }
}
