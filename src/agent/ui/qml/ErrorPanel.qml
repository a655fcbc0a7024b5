import QtQuick
import Lumivo.Ui

// The agent's last error, in red.
MessagePanel {
    objectName: "errorPanel"
    tone: AppTheme.dark.error
    glyph: Icons.warning
    copiedText: agentModel.tr("오류 메시지를 복사했습니다.")
}
