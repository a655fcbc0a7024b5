import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// Copy the whole history, or clear it at once; both greyed while it is empty.
RowLayout {
    spacing: 2
    readonly property bool empty: agentModel.history.length === 0

    AppButton {
        objectName: "copyHistoryButton"
        variant: "text"
        glyph: Icons.copy
        tint: AppTheme.dark.textSecondary
        text: agentModel.tr("복사")
        enabled: !parent.empty
        font.pixelSize: 13
        onClicked: {
            agentModel.copyText(agentModel.historyText)
            agentModel.showMessage(agentModel.tr("히스토리 로그를 복사했습니다."))
        }
    }
    AppButton {
        objectName: "clearHistoryButton"
        variant: "text"
        glyph: Icons.trash
        tint: AppTheme.dark.error
        text: agentModel.tr("비우기")
        enabled: !parent.empty
        font.pixelSize: 13
        onClicked: {
            agentModel.clearHistory()
            agentModel.showMessage(agentModel.tr("히스토리 로그를 비웠습니다."))
        }
    }
}
