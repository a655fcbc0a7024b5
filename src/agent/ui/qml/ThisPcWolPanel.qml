import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// Whether a magic packet wakes this PC, and what only the firmware settings can change.
ColumnLayout {
    spacing: 8
    LabeledValue {
        Layout.fillWidth: true
        glyph: Icons.power
        label: "매직패킷 허용"
        StatusPill {
            objectName: "wolArmedPill"
            text: agentModel.wolArmedText
            tone: agentModel.wolArmedColour
        }
    }
    Text {
        Layout.fillWidth: true
        text: "BIOS/UEFI 의 Wake on LAN 은 OS 에서 못 바꿉니다 — 직접 켜야 합니다."
        color: AppTheme.dark.textMuted
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
