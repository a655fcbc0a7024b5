import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The venue's schedules, one row each with thin dividers, or an empty state.
ColumnLayout {
    id: list
    property var schedules: []
    spacing: 0

    ConsoleEmptyState {
        Layout.fillWidth: true
        visible: list.schedules.length === 0
        glyph: Icons.schedule
        text: agentModel.tr("등록된 스케줄이 없습니다.")
    }
    Repeater {
        model: list.schedules
        delegate: ColumnLayout {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            spacing: 0
            Rectangle {
                visible: index > 0
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppTheme.dark.outline
            }
            ScheduleRow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                schedule: modelData
            }
        }
    }
}
