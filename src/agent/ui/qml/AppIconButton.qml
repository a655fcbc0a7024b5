import QtQuick
import QtQuick.Controls
import Lumivo.Ui

// A 40 x 40 round icon button with a tooltip.
AbstractButton {
    id: control
    property string glyph: Icons.info
    property string tip
    property color tint: AppTheme.dark.textSecondary
    implicitWidth: AppTheme.dark.iconButtonSize
    implicitHeight: AppTheme.dark.iconButtonSize
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    background: Rectangle {
        radius: width / 2
        color: control.down ? AppTheme.dark.highlight : "transparent"
    }
    contentItem: AppIcon {
        glyph: control.glyph
        size: AppTheme.dark.iconSize
        color: control.enabled ? control.tint : AppTheme.dark.textHint
    }

    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 500
}
