import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The watched programs: the label with the add button, then one row per program or the empty
// state.
ColumnLayout {
    id: section
    property SettingsModel settings
    signal addRequested()
    signal removeRequested(string name)
    spacing: 8

    ConsoleSectionLabel {
        Layout.fillWidth: true
        text: agentModel.tr("프로그램 감시")
        AppButton {
            objectName: "addWatchedButton"
            implicitHeight: 30
            implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
            leftPadding: 12
            glyph: Icons.add
            font.pixelSize: 13
            text: agentModel.tr("추가")
            onClicked: section.addRequested()
        }
    }
    ConsolePanel {
        objectName: "watchedPanel"
        Layout.fillWidth: true
        spacing: 10
        ConsoleEmptyState {
            objectName: "watchedEmpty"
            Layout.fillWidth: true
            visible: section.settings !== null && section.settings.watched.length === 0
            text: agentModel.tr("등록된 감시 프로그램이 없습니다.\n\"추가\"로 실행파일을 등록하세요.")
        }
        Repeater {
            model: section.settings ? section.settings.watched : []
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    visible: index > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.dark.outline
                }
                WatchdogRow {
                    objectName: "watchedRow"
                    Layout.fillWidth: true
                    program: modelData
                    onAutoStartToggled: (name, on) => section.settings.setAutoStart(name, on)
                    onRemoveRequested: (name) => section.removeRequested(name)
                }
            }
        }
    }
}
