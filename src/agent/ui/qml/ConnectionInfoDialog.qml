import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// How this agent can be reached, in a dialog.
AppDialog {
    id: dialog
    objectName: "connectionInfoDialog"

    contentItem: ColumnLayout {
        spacing: 12
        ConsoleSectionLabel { Layout.fillWidth: true; text: agentModel.tr("연결 정보") }
        ConsolePanel {
            Layout.fillWidth: true
            ConnectionInfoPanel { Layout.fillWidth: true }
        }
        AppButton {
            Layout.alignment: Qt.AlignRight
            variant: "text"
            tint: AppTheme.dark.accent
            text: agentModel.tr("닫기")
            onClicked: dialog.close()
        }
    }
}
