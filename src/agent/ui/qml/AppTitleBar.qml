import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The console's title bar: device id, version and online state, then the actions.
Rectangle {
    id: bar
    signal updateRequested()
    signal connectionInfoRequested()
    signal wolToolsRequested()
    implicitHeight: 72
    color: AppTheme.dark.page

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 6

        // AppTitle: the label over the device id, the version and the online pill. When the three
        // do not fit on one line (a narrow window), the version and the pill go up beside the label,
        // so the id keeps the whole line; where even that line is too short, the version (also in
        // the connection information) gives way.
        GridLayout {
            id: title
            readonly property bool narrow: width < deviceId.Layout.maximumWidth + version.implicitWidth
                                                   + onlinePill.implicitWidth + 2 * columnSpacing
            readonly property bool versionFits: !narrow || width >= label.implicitWidth + version.implicitWidth
                                                                     + onlinePill.implicitWidth + 2 * columnSpacing
            Layout.fillWidth: true
            columns: 4
            rowSpacing: 2
            columnSpacing: 8
            Text {
                id: label
                Layout.row: 0
                Layout.column: 0
                Layout.columnSpan: title.narrow ? 1 : 4
                text: agentModel.tr("장비 ID")
                color: AppTheme.dark.textMuted
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: AppTheme.dark.labelSpacing
            }
            Text {
                id: deviceId
                objectName: "deviceIdText"
                Layout.row: 1
                Layout.column: 0
                Layout.columnSpan: title.narrow ? 4 : 1
                Layout.fillWidth: true
                Layout.maximumWidth: Math.min(240, Math.ceil(implicitWidth) + 2)
                text: agentModel.deviceIdText
                color: AppTheme.dark.textPrimary
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
            Text {
                id: version
                visible: title.versionFits
                Layout.row: title.narrow ? 0 : 1
                Layout.column: 1
                text: agentModel.versionText
                color: AppTheme.dark.textMuted
                font.pixelSize: 12
            }
            StatusPill {
                id: onlinePill
                objectName: "onlinePill"
                Layout.row: title.narrow ? 0 : 1
                Layout.column: 2
                text: agentModel.online ? agentModel.tr("온라인") : agentModel.tr("대기")
                tone: agentModel.online ? AppTheme.dark.on : AppTheme.dark.off
            }
            Item {
                Layout.row: title.narrow ? 0 : 1
                Layout.column: 3
                Layout.fillWidth: true
            }
        }

        AppButton {
            objectName: "updateButton"
            visible: agentModel.availableVersion !== ""
            implicitHeight: 34
            tint: AppTheme.dark.updateBlue
            glyph: Icons.update
            font.pixelSize: 13
            text: agentModel.tr("v{0} 업데이트", [agentModel.availableVersion])
            onClicked: bar.updateRequested()
        }
        AppIconButton {
            objectName: "connectionInfoButton"
            glyph: Icons.info
            tip: agentModel.tr("연결 정보")
            onClicked: bar.connectionInfoRequested()
        }
        AppIconButton {
            objectName: "wolButton"
            // Wake-on-LAN needs a wired link.
            visible: agentModel.wolAvailable
            glyph: Icons.power
            tip: agentModel.tr("공유기 원격 켜기 / WOL")
            onClicked: bar.wolToolsRequested()
        }
        AppIconButton {
            objectName: "settingsButton"
            glyph: Icons.settings
            tip: agentModel.tr("환경설정")
            onClicked: agentModel.openSettings()
        }
        AppIconButton {
            objectName: "refreshButton"
            glyph: Icons.refresh
            tip: agentModel.tr("새로고침 (재시작 · 업데이트 확인)")
            onClicked: agentModel.restart()
        }
    }
}
