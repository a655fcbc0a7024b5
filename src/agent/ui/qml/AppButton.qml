import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// The theme's buttons: pill-shaped, filled (accent), outlined or text, optionally with an icon
// or a spinner; no ink splash. The label shrinks to fit a narrow button.
Button {
    id: control
    property string variant: "filled"
    property string glyph: ""
    property bool busy: false
    property color tint: variant === "filled" ? AppTheme.dark.accent : AppTheme.dark.textSecondary
    readonly property bool isAccent: Qt.colorEqual(tint, AppTheme.dark.accent)
    readonly property color labelColor: variant === "filled" ? "white"
                                        : enabled ? tint : AppTheme.dark.textHint

    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    leftPadding: variant === "text" ? 10 : 18
    rightPadding: leftPadding
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitHeight: variant === "text" ? AppTheme.dark.textButtonMinHeight : AppTheme.dark.buttonMinHeight
    implicitWidth: Math.max(variant === "text" ? 0 : AppTheme.dark.buttonMinWidth,
                            row.implicitWidth + leftPadding + rightPadding)
    font.pixelSize: variant === "outlined" ? AppTheme.dark.outlinedButtonText : AppTheme.dark.buttonText
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase

    background: Rectangle {
        radius: height / 2
        color: {
            if (control.variant !== "filled")
                return control.down ? AppTheme.dark.highlight : "transparent"
            if (!control.enabled)
                return control.isAccent ? AppTheme.dark.accentDisabled
                                        : Qt.rgba(control.tint.r, control.tint.g, control.tint.b, 0.35)
            if (control.down)
                return control.isAccent ? AppTheme.dark.accentPressed : Qt.darker(control.tint, 1.15)
            if (control.hovered)
                return control.isAccent ? AppTheme.dark.accentHovered : Qt.lighter(control.tint, 1.08)
            return control.tint
        }
        border.width: control.variant === "outlined" ? 1 : 0
        border.color: AppTheme.dark.border
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 6
            BusyIndicator {
                visible: control.busy
                running: control.busy
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                padding: 0
            }
            AppIcon {
                visible: control.glyph !== "" && !control.busy
                glyph: control.glyph
                size: 18
                color: control.labelColor
            }
            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: control.text
                font: control.font
                color: control.labelColor
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
