import QtQuick
import Qt.labs.platform as Platform
import Lumivo.Ui

// The status-area icon, only where the desktop offers one: open the console, open the settings,
// install an update. Each item is a host event to the agent, like the window's own events.
Platform.SystemTrayIcon {
    id: tray
    visible: available
    icon.source: "qrc:/qt/qml/Lumivo/Ui/tray_icon.png"
    tooltip: agentModel.tr("루미보 에이전트")
    onActivated: (reason) => {
        if (reason === Platform.SystemTrayIcon.Trigger)
            agentModel.sendTrayEvent(AgentViewModel.TrayOpenWindow)
    }

    menu: Platform.Menu {
        onAboutToShow: agentModel.sendTrayEvent(AgentViewModel.TrayMenuOpened)
        Platform.MenuItem {
            text: agentModel.tr("창 열기")
            onTriggered: agentModel.sendTrayEvent(AgentViewModel.TrayOpenWindow)
        }
        Platform.MenuItem {
            text: agentModel.tr("환경설정")
            onTriggered: agentModel.sendTrayEvent(AgentViewModel.TrayOpenSettings)
        }
        Platform.MenuItem {
            text: agentModel.tr("업데이트 설치")
            onTriggered: agentModel.sendTrayEvent(AgentViewModel.TrayInstallUpdate)
        }
    }
}
