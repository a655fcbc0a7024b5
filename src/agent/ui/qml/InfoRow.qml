import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A label with an optional icon at the left and its value right-aligned in the remaining width;
// the value is the plain text (selectable, one line), or the item `valueComponent` makes.
RowLayout {
    id: row
    property string label
    property string glyph: ""
    property string value
    property Component valueComponent: null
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
        elide: Text.ElideRight
        Layout.maximumWidth: row.width * 0.45
        // A short label keeps its width next to a value that asks for the rest.
        Layout.minimumWidth: Math.min(implicitWidth, row.width * 0.45)
    }
    Item {
        id: holder
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(28, valueLoader.item ? valueLoader.item.implicitHeight : 0)
        Loader {
            id: valueLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: item ? Math.min(item.implicitWidth, holder.width) : 0
            sourceComponent: row.valueComponent !== null ? row.valueComponent : plainValue
        }
    }
    Component {
        id: plainValue
        SelectableValue {
            text: row.value
            horizontalAlignment: TextInput.AlignRight
        }
    }
}
