import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// Waking this PC through the router: the diagnosis (the cached one at once), its verdict and
// advice, the router's details, the maker's own steps, and the magic-packet listening test.
ColumnLayout {
    id: panel
    objectName: "routerWolPanel"
    readonly property alias model: router
    spacing: 10

    RouterPanelModel {
        id: router
        objectName: "routerPanelModel"
        agent: agentModel
    }

    ConsoleSectionLabel {
        Layout.fillWidth: true
        text: agentModel.tr("공유기 원격 켜기")
        Item {
            implicitWidth: 40
            implicitHeight: 40
            BusyIndicator {
                anchors.centerIn: parent
                width: 16
                height: 16
                padding: 0
                visible: router.loading
                running: router.loading
            }
            AppIconButton {
                objectName: "routerRefreshButton"
                anchors.fill: parent
                visible: !router.loading
                enabled: !router.loading
                glyph: Icons.refresh
                tip: "새로고침"
                onClicked: router.refresh()
            }
        }
        AppButton {
            objectName: "probeToggleButton"
            variant: "text"
            tint: AppTheme.dark.accent
            font.pixelSize: 13
            enabled: !router.probeBusy
            text: router.probeListening ? "수신 대기 중지" : "수신 테스트"
            onClicked: router.toggleProbe()
        }
    }

    ThinProgressBar {
        Layout.fillWidth: true
        visible: router.loading || !router.hasInfo
    }
    Text {
        visible: !router.hasInfo
        text: agentModel.tr("공유기 연결을 확인하는 중…")
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: router.hasInfo
        spacing: 10

        Text {
            objectName: "verdictLine"
            Layout.fillWidth: true
            visible: text !== ""
            text: router.info.verdictLine || ""
            color: router.info.verdictColour || AppTheme.dark.textMuted
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "verdictAdvice"
            Layout.fillWidth: true
            text: router.info.advice || ""
            color: AppTheme.dark.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        ConsolePanel {
            Layout.fillWidth: true
            GridLayout {
                id: grid
                objectName: "routerInfoGrid"
                Layout.fillWidth: true
                columns: width >= 520 ? 2 : 1
                columnSpacing: 24
                rowSpacing: 6
                InfoRow {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    glyph: Icons.router
                    label: agentModel.tr("공유기")
                    valueComponent: Component {
                        RowLayout {
                            spacing: 6
                            CopyValue { text: router.info.vendorText || "" }
                            AppButton {
                                objectName: "routerAdminButton"
                                visible: (router.info.adminUrl || "") !== ""
                                variant: "outlined"
                                implicitHeight: 28
                                implicitWidth: contentItem.implicitWidth + 24
                                leftPadding: 12
                                font.pixelSize: 12
                                text: "설정"
                                onClicked: router.openAdminUrl()
                            }
                        }
                    }
                }
                Repeater {
                    model: router.info.rows || []
                    delegate: InfoRow {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: modelData.label
                        valueComponent: Component { CopyValue { text: modelData.value } }
                    }
                }
            }
        }
        Text {
            objectName: "routerCheckedAt"
            Layout.fillWidth: true
            visible: text !== ""
            text: router.info.checkedAt || ""
            horizontalAlignment: Text.AlignRight
            color: AppTheme.dark.textMuted
            font.pixelSize: 11
        }
        ConsolePanel {
            objectName: "iptimeGuide"
            Layout.fillWidth: true
            visible: router.info.iptimeGuide === true
            spacing: 8
            Text {
                text: "ipTIME 설정 순서"
                color: AppTheme.dark.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            TextEdit {
                Layout.fillWidth: true
                text: router.iptimeGuide
                readOnly: true
                selectByMouse: true
                color: AppTheme.dark.textMuted
                selectionColor: AppTheme.dark.accent
                font.pixelSize: 12
                wrapMode: TextEdit.Wrap
            }
        }
        ConsolePanel {
            Layout.fillWidth: true
            WolPacketProbe {
                objectName: "wolPacketProbe"
                Layout.fillWidth: true
                probe: router.probe
            }
        }
    }
}
