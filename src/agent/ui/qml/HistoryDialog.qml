import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The whole history in a dialog, with copy and clear.
AppDialog {
    id: dialog
    objectName: "historyDialog"

    contentItem: ColumnLayout {
        spacing: 12
        ConsoleSectionLabel {
            Layout.fillWidth: true
            text: agentModel.tr("히스토리 로그")
            HistoryActions {}
        }
        ConsolePanel {
            Layout.fillWidth: true
            padding: 12
            HistoryLog {
                Layout.fillWidth: true
                Layout.preferredHeight: 360
                entries: agentModel.history
            }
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
