import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// A card of the console: radius 12, surface fill, a thin outline, content clipped to it.
Rectangle {
    id: panel
    property real padding: 16
    property real spacing: 12
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 2 * padding
    implicitWidth: column.implicitWidth + 2 * padding
    radius: AppTheme.dark.cardRadius
    color: AppTheme.dark.surface
    border.width: 1
    border.color: AppTheme.dark.outline
    clip: true

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: panel.padding
        spacing: panel.spacing
    }
}
