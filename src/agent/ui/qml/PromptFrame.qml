import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The frame of the two on-site prompts: an icon tile, a title and a line under it, then the body.
Rectangle {
    id: frame
    property string glyph: Icons.desktop
    property string title
    property string subtitle
    default property alias body: bodyColumn.data

    color: AppTheme.dark.page
    border.width: 1
    border.color: AppTheme.dark.border

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 16

        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            Rectangle {
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                radius: 12
                color: Qt.rgba(AppTheme.dark.accent.r, AppTheme.dark.accent.g, AppTheme.dark.accent.b, 0.16)
                AppIcon { anchors.centerIn: parent; glyph: frame.glyph; size: 24; color: AppTheme.dark.accent }
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: frame.title
                    color: AppTheme.dark.textPrimary
                    font.pixelSize: 19
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: frame.subtitle
                    color: AppTheme.dark.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
        }

        ColumnLayout {
            id: bodyColumn
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14
        }
    }
}
