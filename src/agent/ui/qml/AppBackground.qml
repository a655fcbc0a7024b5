import QtQuick
import Lumivo.Ui

// The page background behind the console and the settings page.
Rectangle {
    color: AppTheme.dark.page
}
