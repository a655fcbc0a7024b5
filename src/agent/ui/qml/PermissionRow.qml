import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// One missing permission: icon, title, why it is needed, and the button that fixes it.
RowLayout {
    id: row
    property string glyph: Icons.lock
    property string title
    property string explanation
    property string action
    signal triggered()
    spacing: 12

    AppIcon { glyph: row.glyph; size: 22; color: AppTheme.dark.textSecondary }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.title
            color: AppTheme.dark.textPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            text: row.explanation
            color: AppTheme.dark.textMuted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    AppButton {
        variant: "outlined"
        text: row.action
        onClicked: row.triggered()
    }
}
