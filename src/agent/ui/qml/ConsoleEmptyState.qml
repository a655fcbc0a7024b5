import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A grey icon over a centred muted line, for a list with nothing in it.
ColumnLayout {
    id: empty
    property string glyph: Icons.inbox
    property string text
    spacing: 10

    Item { Layout.preferredHeight: 12 }
    AppIcon {
        Layout.alignment: Qt.AlignHCenter
        glyph: empty.glyph
        size: 36
        color: AppTheme.dark.textHint
    }
    Text {
        Layout.fillWidth: true
        text: empty.text
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Item { Layout.preferredHeight: 12 }
}
