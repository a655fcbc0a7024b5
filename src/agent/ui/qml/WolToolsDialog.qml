import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// The Wake-on-LAN tools: on a wireless link only the reason it cannot work; otherwise this PC's
// state and the router panel. What it shows is decided when it opens; the router panel lives
// only while the dialog is open, so closing it stops a running listening test.
AppDialog {
    id: dialog
    objectName: "wolToolsDialog"
    property bool wireless: false
    maxWidth: 760
    // As tall as the content, at most 720; the content scrolls beyond.
    height: Math.min(body.implicitHeight + 40 + closeButton.implicitHeight + 24, 720,
                     (parent ? parent.height : 720) - 32)
    padding: 0
    topPadding: 0
    background: Rectangle {
        radius: AppTheme.dark.dialogRadius
        color: AppTheme.dark.surface
        border.width: 1
        border.color: AppTheme.dark.outline
    }

    function openTools() {
        wireless = !agentModel.wolAvailable
        scroller.contentY = 0
        open()
    }

    contentItem: ColumnLayout {
        spacing: 0
        Flickable {
            id: scroller
            objectName: "wolToolsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight + 40
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            ColumnLayout {
                id: body
                x: 20
                y: 20
                width: scroller.width - 40
                spacing: 12

                ConsolePanel {
                    objectName: "wirelessPanel"
                    Layout.fillWidth: true
                    visible: dialog.wireless
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        AppIcon { glyph: Icons.wifiOff; color: "#D9883B" }
                        Text {
                            Layout.fillWidth: true
                            text: "이 PC 는 무선이라 원격으로 켤 수 없습니다 — 랜선을 연결하세요."
                            color: "#D9883B"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                    }
                }
                ConsoleSectionLabel {
                    Layout.fillWidth: true
                    visible: !dialog.wireless
                    text: "이 PC 의 WOL"
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    visible: !dialog.wireless
                    ThisPcWolPanel { Layout.fillWidth: true }
                }
                Loader {
                    id: routerLoader
                    objectName: "routerPanelLoader"
                    Layout.fillWidth: true
                    active: dialog.visible && !dialog.wireless
                    visible: active
                    sourceComponent: ConsolePanel {
                        RouterWolPanel { Layout.fillWidth: true }
                    }
                }
            }
        }
        AppButton {
            id: closeButton
            objectName: "wolToolsCloseButton"
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            variant: "text"
            tint: AppTheme.dark.accent
            text: agentModel.tr("닫기")
            onClicked: dialog.close()
        }
    }
}
