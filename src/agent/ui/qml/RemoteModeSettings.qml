import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// Where the server is: outside on the internet, or inside a closed network at the address given.
// The address field shows only for the inside choice but keeps its text while hidden.
ColumnLayout {
    id: remote
    property SettingsModel settings
    spacing: 12

    Text {
        Layout.fillWidth: true
        text: agentModel.tr("설치 환경을 선택하세요. 내부(폐쇄망)일 때만 내부 서버 주소를 입력합니다.")
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    SegmentedButton {
        objectName: "remoteModeSegments"
        Layout.fillWidth: true
        Layout.maximumWidth: 360
        segments: [{ value: "external", label: agentModel.tr("외부") },
                   { value: "internal", label: agentModel.tr("내부(폐쇄망)") }]
        current: remote.settings ? remote.settings.selectedMode : ""
        onChosen: (value) => remote.settings.selectedMode = value
    }
    Field {
        objectName: "internalUrlField"
        Layout.fillWidth: true
        visible: remote.settings !== null && remote.settings.selectedMode === "internal"
        glyph: Icons.link
        hint: "http://192.168.0.10:8012"
        text: remote.settings ? remote.settings.internalUrl : ""
        onTextEdited: remote.settings.internalUrl = text
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Text {
            objectName: "remoteModeStatus"
            Layout.fillWidth: true
            text: remote.settings ? remote.settings.statusLine : ""
            color: AppTheme.dark.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        AppButton {
            objectName: "saveRemoteButton"
            enabled: remote.settings !== null && !remote.settings.saving
            text: remote.settings && remote.settings.saving ? agentModel.tr("저장 중…") : agentModel.tr("원격 설정 저장")
            onClicked: remote.settings.saveRemoteSettings()
        }
    }
}
