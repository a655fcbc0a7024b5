import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// Asks what to do with a program whose watch ends: keep it running, or stop it too. Cancelling or
// closing the dialog any other way gives no answer.
AppDialog {
    id: dialog
    objectName: "removeWatchedDialog"
    property string name
    signal answered(string name, string answer)
    maxWidth: 520

    function ask(programName) {
        name = programName
        open()
    }

    contentItem: ColumnLayout {
        spacing: 14
        Text {
            Layout.fillWidth: true
            text: agentModel.tr("감시 해제: {0}", [dialog.name])
            color: AppTheme.dark.textPrimary
            font.pixelSize: 18
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            text: agentModel.tr("실행 중인 프로그램은 어떻게 할까요?")
            color: AppTheme.dark.textSecondary
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Flow {
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 4
            AppButton {
                objectName: "removeAndStopButton"
                variant: "text"
                tint: AppTheme.dark.error
                text: agentModel.tr("해제하고 프로그램 종료")
                onClicked: { dialog.close(); dialog.answered(dialog.name, "stop") }
            }
            AppButton {
                objectName: "removeKeepButton"
                variant: "text"
                tint: AppTheme.dark.accent
                text: agentModel.tr("감시만 해제(계속 실행)")
                onClicked: { dialog.close(); dialog.answered(dialog.name, "keep") }
            }
            AppButton {
                variant: "text"
                text: agentModel.tr("취소")
                onClicked: dialog.close()
            }
        }
    }
}
