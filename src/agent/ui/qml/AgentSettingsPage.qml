import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The settings page. Its tool panels are not built yet: for now it only names itself and closes.
AppBackground {
    objectName: "agentSettingsPage"

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: agentModel.tr("환경설정")
            color: AppTheme.dark.textPrimary
            font.pixelSize: AppTheme.dark.headlineSmall
            font.bold: true
            font.letterSpacing: AppTheme.dark.headlineSpacing
            elide: Text.ElideRight
        }
        AppIconButton {
            objectName: "closeSettingsButton"
            glyph: Icons.close
            tip: agentModel.tr("닫기")
            onClicked: agentModel.closeSettings()
        }
    }
}
