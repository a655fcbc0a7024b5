import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lumivo.Ui

// The root view: the agent's one window. Its content is rebuilt from the top whenever the
// language really changes; the window itself stays, so the shell keeps driving it.
ApplicationWindow {
    id: app
    objectName: "agentWindow"
    width: 800
    height: 880
    // The host starts with the window hidden; the shell shows it when a mode asks for it.
    visible: false
    title: {
        agentModel.langRevision
        return agentModel.tr("루미보 에이전트")
    }
    color: AppTheme.dark.page
    locale: Qt.locale(agentModel.langCode)

    Material.theme: Material.Dark
    Material.accent: AppTheme.dark.accent
    Material.primary: AppTheme.dark.accent
    Material.background: AppTheme.dark.page
    Material.foreground: AppTheme.dark.textPrimary

    Loader {
        id: shellLoader
        objectName: "shellLoader"
        anchors.fill: parent
        sourceComponent: AgentShell {}
    }

    Connections {
        target: agentModel
        function onLanguageChanged() {
            shellLoader.active = false
            shellLoader.active = true
        }
    }
}
