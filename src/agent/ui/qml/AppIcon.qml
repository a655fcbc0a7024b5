import QtQuick
import Lumivo.Ui

// One glyph of the icon font. Without the font the glyph falls back to a box; nothing else breaks.
Text {
    property string glyph: Icons.info
    property real size: AppTheme.dark.iconSize
    text: glyph
    color: AppTheme.dark.textSecondary
    font.family: AppTheme.dark.iconFont
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
