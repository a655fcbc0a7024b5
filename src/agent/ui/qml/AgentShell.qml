import QtQuick
import Lumivo.Ui

// Shows the one screen the agent's state asks for: the site code, the consent prompt, the
// settings page, the remote banner or the console.
Item {
    id: shell
    objectName: "agentShell"
    readonly property string screen: agentModel.screen
    readonly property alias current: screenLoader.item

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (shell.screen) {
            case "code": return codeScreen
            case "consent": return consentScreen
            case "settings": return settingsScreen
            case "banner": return bannerScreen
            default: return homeScreen
            }
        }
    }

    Component { id: codeScreen; CodeOverlay {} }
    Component { id: consentScreen; ConsentOverlay {} }
    Component { id: settingsScreen; AgentSettingsPage {} }
    Component { id: bannerScreen; RemoteBanner {} }
    Component { id: homeScreen; AgentHome {} }
}
