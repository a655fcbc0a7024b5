import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The on-site consent prompt: who asks, how long until it refuses by itself, deny or allow.
PromptFrame {
    objectName: "consentOverlay"
    glyph: Icons.desktop
    title: agentModel.tr("원격제어 요청")
    subtitle: agentModel.tr("이 PC를 원격으로 제어하려고 합니다")

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        radius: 12
        color: AppTheme.dark.input
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
            AppIcon { glyph: Icons.person; size: 18; color: AppTheme.dark.textMuted }
            Text {
                text: agentModel.tr("요청자")
                color: AppTheme.dark.textMuted
                font.pixelSize: 13
            }
            Text {
                objectName: "requesterText"
                Layout.fillWidth: true
                text: agentModel.consentRequester
                color: AppTheme.dark.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
        }
    }

    Item { Layout.fillHeight: true }

    RowLayout {
        spacing: 6
        AppIcon { glyph: Icons.timer; size: 16; color: AppTheme.dark.textMuted }
        Text {
            objectName: "consentCountdown"
            text: agentModel.tr("{0}초 후 자동으로 거부됩니다", [agentModel.consentRemainingSeconds])
            color: AppTheme.dark.textMuted
            font.pixelSize: 13
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AppButton {
            objectName: "denyButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            variant: "outlined"
            text: agentModel.tr("거부")
            onClicked: agentModel.respondConsent(false)
        }
        AppButton {
            objectName: "allowButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: agentModel.tr("허용")
            onClicked: agentModel.respondConsent(true)
        }
    }
}
