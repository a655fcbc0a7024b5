import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// The home console: identity and state, pairing, remote approval, permissions, schedules and
// recent activity on one page that scrolls, at least 390 points wide.
AppBackground {
    id: home
    objectName: "agentHome"
    readonly property int minimumPageWidth: 390

    function openConnectionInfo() {
        agentModel.refreshLinkStatus()
        connectionDialog.open()
    }
    function openWolTools() {
        wolDialog.openTools()
    }
    function openHistory() {
        historyDialog.open()
    }
    function installUpdate() {
        updateDialog.version = agentModel.availableVersion
        updateDialog.open()
        consoleModel.installUpdate()
    }

    ConsoleModel {
        id: consoleModel
        agent: agentModel
        onMessage: (text) => snack.show(text)
        onUpdateDialogClosed: updateDialog.close()
    }
    Connections {
        target: agentModel
        function onMessage(text) { snack.show(text) }
        function onStateChanged() { pairingForm.syncFromConfig() }
    }
    Component.onCompleted: pairingForm.syncFromConfig()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppTitleBar {
            Layout.fillWidth: true
            onConnectionInfoRequested: home.openConnectionInfo()
            onUpdateRequested: home.installUpdate()
            onWolToolsRequested: home.openWolTools()
        }

        Flickable {
            id: page
            objectName: "consolePage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: Math.max(width, home.minimumPageWidth)
            contentHeight: body.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            ScrollBar.horizontal: AppScrollBar {
                objectName: "horizontalScrollBar"
                policy: page.contentWidth > page.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // A tap anywhere on the page takes the keyboard focus from the fields.
            MouseArea {
                width: page.contentWidth
                height: Math.max(page.contentHeight, page.height)
                onPressed: (mouse) => { page.forceActiveFocus(); mouse.accepted = false }
            }

            ColumnLayout {
                id: body
                x: 20
                y: 12
                width: page.contentWidth - 40
                spacing: 14

                ErrorPanel {
                    Layout.fillWidth: true
                    visible: agentModel.lastError !== ""
                    message: agentModel.lastError
                }
                NoticePanel {
                    Layout.fillWidth: true
                    visible: agentModel.notice !== ""
                    message: agentModel.notice
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    InstallCodeControls {
                        id: pairingForm
                        Layout.fillWidth: true
                        console: consoleModel
                    }
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    ConsentToggle { Layout.fillWidth: true }
                    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppTheme.dark.outline }
                    CodeRequiredToggle { Layout.fillWidth: true }
                }
                ConsolePanel {
                    objectName: "permissionsPanel"
                    Layout.fillWidth: true
                    visible: agentModel.showAccessibilityRow || agentModel.showScreenRecordingRow
                             || agentModel.showSleepRow
                    PermissionActions { Layout.fillWidth: true; console: consoleModel }
                }

                ConsoleSectionLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: agentModel.showSchedules
                    text: agentModel.scheduleLabel
                }
                ConsolePanel {
                    objectName: "schedulesPanel"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(188, implicitHeight)
                    visible: agentModel.showSchedules
                    padding: 0
                    Flickable {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.margins: 12
                        implicitHeight: scheduleList.implicitHeight
                        contentHeight: scheduleList.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: AppScrollBar {}
                        ScheduleList {
                            id: scheduleList
                            width: parent.width
                            schedules: agentModel.schedules
                        }
                    }
                }

                ConsoleSectionLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: agentModel.tr("최근 활동")
                    HistoryActions {}
                    AppButton {
                        objectName: "historyMoreButton"
                        variant: "text"
                        tint: AppTheme.dark.accent
                        font.pixelSize: 13
                        text: agentModel.tr("자세히")
                        onClicked: home.openHistory()
                    }
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    padding: 12
                    HistoryLog {
                        objectName: "recentHistory"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 108
                        entries: agentModel.history.slice(0, 3)
                    }
                }
            }
        }
    }

    HistoryDialog { id: historyDialog }
    ConnectionInfoDialog { id: connectionDialog }
    UpdateProgressDialog { id: updateDialog }
    WolToolsDialog { id: wolDialog }
    SnackBar { id: snack; objectName: "snackBar" }
}
