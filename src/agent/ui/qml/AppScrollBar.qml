import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// The theme's scrollbar: 7 wide, rounded, white at 18 %, shown while scrolling unless always on.
ScrollBar {
    id: bar
    padding: 2
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: AppTheme.dark.scrollbarWidth
        implicitHeight: AppTheme.dark.scrollbarWidth
        radius: AppTheme.dark.scrollbarRadius
        color: AppTheme.dark.scrollbar
        opacity: bar.policy === ScrollBar.AlwaysOn || bar.active ? 1.0 : 0.0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    background: Item {}
}
