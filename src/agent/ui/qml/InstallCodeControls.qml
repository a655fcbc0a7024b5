import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The pairing form: install code, device name and the pairing button; one row when there is room
// (460 points inside the panel), a column otherwise. Enter in either field pairs.
Item {
    id: form
    property ConsoleModel console
    readonly property bool oneRow: width >= 460
    readonly property alias codeText: codeField.text
    readonly property alias nameText: nameField.text
    implicitHeight: grid.implicitHeight

    function pair() {
        if (console)
            console.pair(codeField.text, nameField.text)
    }
    // Follows the configuration until the user types in a field.
    function syncFromConfig() {
        if (!console)
            return
        const next = console.syncFields(codeField.text, nameField.text)
        if (next.code !== undefined)
            codeField.text = next.code
        if (next.name !== undefined)
            nameField.text = next.name
    }

    GridLayout {
        id: grid
        anchors.left: parent.left
        anchors.right: parent.right
        columns: form.oneRow ? 3 : 1
        rowSpacing: 10
        columnSpacing: 10

        Field {
            id: codeField
            objectName: "installCodeField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            glyph: Icons.password
            hint: "A-Z, 0-9"
            upper: true
            KeyNavigation.tab: nameField
            onSubmitted: form.pair()
        }
        Field {
            id: nameField
            objectName: "deviceNameField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            glyph: Icons.desktop
            hint: agentModel.tr("장비 이름 (비우면 컴퓨터 이름)")
            onSubmitted: form.pair()
        }
        AppButton {
            objectName: "pairButton"
            Layout.fillWidth: !form.oneRow
            Layout.preferredWidth: form.oneRow ? 148 : -1
            Layout.preferredHeight: 52
            busy: form.console ? form.console.pairing : false
            enabled: !busy
            glyph: Icons.link
            text: busy ? agentModel.tr("페어링 중") : agentModel.tr("페어링")
            onClicked: form.pair()
        }
    }
}
