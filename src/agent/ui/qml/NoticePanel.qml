import QtQuick
import Lumivo.Ui

// The agent's latest notice, in green.
MessagePanel {
    objectName: "noticePanel"
    tone: AppTheme.dark.on
    glyph: Icons.check
    copiedText: agentModel.tr("메시지를 복사했습니다.")
}
