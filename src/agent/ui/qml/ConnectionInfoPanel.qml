import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// Version, addresses, port, link type and the two remote roads; two columns when wide enough.
GridLayout {
    id: panel
    columns: width >= 520 ? 2 : 1
    columnSpacing: 24
    rowSpacing: 8

    InfoRow { Layout.fillWidth: true; Layout.preferredWidth: 1; glyph: Icons.info; label: agentModel.tr("버전"); value: agentModel.versionPlain }
    InfoRow {
        Layout.fillWidth: true; Layout.preferredWidth: 1
        glyph: Icons.lan; label: agentModel.tr("IP 주소")
        valueComponent: Component { CopyValue { text: agentModel.ipText } }
    }
    InfoRow {
        Layout.fillWidth: true; Layout.preferredWidth: 1
        glyph: Icons.desktop; label: "MAC"
        valueComponent: Component { CopyValue { text: agentModel.macText } }
    }
    InfoRow {
        Layout.fillWidth: true; Layout.preferredWidth: 1
        glyph: Icons.link; label: agentModel.tr("포트")
        valueComponent: Component { CopyValue { text: agentModel.portText } }
    }
    InfoRow { Layout.fillWidth: true; Layout.preferredWidth: 1; glyph: Icons.lan; label: agentModel.tr("네트워크"); value: agentModel.networkText }
    InfoRow {
        Layout.fillWidth: true; Layout.preferredWidth: 1
        glyph: Icons.refresh; label: agentModel.tr("원격 명령")
        valueComponent: Component {
            StatusPill {
                text: agentModel.commandEnabled ? agentModel.tr("사용") : agentModel.tr("꺼짐")
                tone: agentModel.commandEnabled ? AppTheme.dark.on : AppTheme.dark.off
            }
        }
    }
    InfoRow {
        Layout.fillWidth: true; Layout.preferredWidth: 1
        glyph: Icons.link; label: agentModel.tr("Relay 중계")
        valueComponent: Component {
            StatusPill {
                text: agentModel.relayEnabled ? agentModel.tr("사용") : agentModel.tr("꺼짐")
                tone: agentModel.relayEnabled ? AppTheme.dark.on : AppTheme.dark.off
            }
        }
    }
}
