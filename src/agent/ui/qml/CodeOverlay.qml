import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The one-time site code, read out to the remote operator. No buttons: it ends when the operator
// enters the code or the code lapses.
PromptFrame {
    objectName: "codeOverlay"
    glyph: Icons.password
    title: agentModel.tr("원격 접속 코드")
    subtitle: agentModel.tr("아래 코드를 원격 운영자에게 알려주세요")

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 12
        color: AppTheme.dark.input
        Text {
            objectName: "codeText"
            anchors.centerIn: parent
            text: agentModel.codePromptCode
            color: AppTheme.dark.textPrimary
            font.pixelSize: 40
            font.bold: true
            font.letterSpacing: 10
        }
    }

    RowLayout {
        spacing: 6
        AppIcon { glyph: Icons.timer; size: 16; color: AppTheme.dark.textMuted }
        Text {
            text: agentModel.tr("{0}초 후 코드가 만료됩니다", [agentModel.codeRemainingSeconds])
            color: AppTheme.dark.textMuted
            font.pixelSize: 13
        }
    }
}
