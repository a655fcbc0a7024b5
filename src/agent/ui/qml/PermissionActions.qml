import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The missing permissions and sleep, each with the flow that fixes it.
ColumnLayout {
    id: actions
    property ConsoleModel console
    spacing: 14

    PermissionRow {
        objectName: "accessibilityRow"
        Layout.fillWidth: true
        visible: agentModel.showAccessibilityRow
        glyph: Icons.accessibility
        title: agentModel.accessibilityTitle
        explanation: agentModel.tr("원격 입력 제어에 필요합니다.")
        action: agentModel.tr("요청")
        onTriggered: if (actions.console) actions.console.requestAccessibility()
    }
    PermissionRow {
        objectName: "screenRecordingRow"
        Layout.fillWidth: true
        visible: agentModel.showScreenRecordingRow
        glyph: Icons.screenShare
        title: agentModel.screenRecordingTitle
        explanation: agentModel.tr("원격 화면 캡처에 필요합니다.")
        action: agentModel.tr("요청")
        onTriggered: if (actions.console) actions.console.requestScreenRecording()
    }
    PermissionRow {
        objectName: "sleepRow"
        Layout.fillWidth: true
        visible: agentModel.showSleepRow
        glyph: Icons.bedtime
        title: agentModel.tr("절전 / 잠자기")
        explanation: agentModel.sleepExplanation
        action: agentModel.tr("해제")
        onTriggered: if (actions.console) actions.console.disableSleep()
    }
}
