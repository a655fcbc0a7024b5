import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The magic-packet listening test: what it found so far and what to do next; after a packet
// arrived, for which machine it was and where it came from.
ColumnLayout {
    id: probeView
    // {"status", "colour", "advice", "received", "targetMac", "from"}
    property var probe: ({})
    spacing: 8

    Text {
        text: "매직패킷 수신 테스트"
        color: AppTheme.dark.textPrimary
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "probeStatus"
        Layout.fillWidth: true
        text: probeView.probe.status || ""
        color: probeView.probe.colour || AppTheme.dark.textMuted
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    TextEdit {
        objectName: "probeAdvice"
        Layout.fillWidth: true
        text: probeView.probe.advice || ""
        readOnly: true
        selectByMouse: true
        color: AppTheme.dark.textMuted
        selectionColor: AppTheme.dark.accent
        font.pixelSize: 12
        wrapMode: TextEdit.Wrap
    }
    LabeledValue {
        objectName: "probeTargetRow"
        Layout.fillWidth: true
        visible: probeView.probe.received === true
        label: "대상 MAC"
        CopyValue { text: probeView.probe.targetMac || "-" }
    }
    LabeledValue {
        objectName: "probeSenderRow"
        Layout.fillWidth: true
        visible: probeView.probe.received === true
        label: "송신지"
        CopyValue { text: probeView.probe.from || "-" }
    }
}
