import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A small upper-case label over a panel, with optional actions at the right of the same row.
RowLayout {
    id: label
    property string text
    default property alias trailing: trailingRow.data
    spacing: 8

    Text {
        Layout.fillWidth: true
        text: label.text.toUpperCase()
        color: AppTheme.dark.textMuted
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 1.0
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    RowLayout {
        id: trailingRow
        spacing: 2
    }
}
