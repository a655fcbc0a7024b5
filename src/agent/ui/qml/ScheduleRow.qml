import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// One schedule: enabled mark, time and name, then weekdays and action.
RowLayout {
    id: row
    property var schedule: ({})
    spacing: 12

    AppIcon {
        glyph: Icons.event
        size: 18
        color: row.schedule.enabled ? AppTheme.dark.on : AppTheme.dark.textMuted
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: row.schedule.time || ""
                color: AppTheme.dark.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: row.schedule.name || ""
                color: AppTheme.dark.textPrimary
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Text {
            Layout.fillWidth: true
            text: row.schedule.subtitle || ""
            color: AppTheme.dark.textMuted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
