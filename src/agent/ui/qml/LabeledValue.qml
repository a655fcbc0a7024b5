import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A short label at the left and a value item at the right, for rows that appear and disappear
// with the state they show. The label keeps its whole width.
RowLayout {
    id: row
    property string label
    property string glyph: ""
    default property alias value: holder.data
    spacing: 8

    AppIcon {
        visible: row.glyph !== ""
        glyph: row.glyph
        size: 16
        color: AppTheme.dark.textMuted
    }
    Text {
        text: row.label
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
    }
    Item { Layout.fillWidth: true }
    RowLayout {
        id: holder
        spacing: 0
    }
}
