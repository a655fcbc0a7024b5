import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// One remote-approval switch: icon, title, on/off pill (and an optional second pill), the
// explanation under it, and the switch at the right.
RowLayout {
    id: toggle
    property string glyph: Icons.verified
    property string title
    property bool value: false
    property string explanation
    property string extraPill: ""
    signal toggled(bool on)
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            AppIcon { glyph: toggle.glyph; size: 20; color: AppTheme.dark.textSecondary }
            Text {
                // A point of slack: a width measured exactly can elide a text that fits.
                Layout.preferredWidth: Math.ceil(implicitWidth) + 2
                Layout.minimumWidth: 40
                text: toggle.title
                color: AppTheme.dark.textPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            StatusPill {
                Layout.minimumWidth: implicitWidth
                text: toggle.value ? agentModel.tr("켜짐") : agentModel.tr("꺼짐")
                tone: toggle.value ? AppTheme.dark.on : AppTheme.dark.off
            }
            StatusPill {
                Layout.minimumWidth: implicitWidth
                visible: toggle.extraPill !== ""
                text: toggle.extraPill
                tone: AppTheme.dark.off
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            Layout.fillWidth: true
            text: toggle.explanation
            color: AppTheme.dark.textMuted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    AppSwitch {
        objectName: "switch"
        checked: toggle.value
        onToggled: toggle.toggled(checked)
    }
}
