import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// The running update: version, a progress bar (moving without a value while unknown) and status.
AppDialog {
    id: dialog
    objectName: "updateProgressDialog"
    property string version
    maxWidth: 360
    closePolicy: Popup.NoAutoClose

    contentItem: ColumnLayout {
        spacing: 14
        RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 10
                color: Qt.rgba(AppTheme.dark.accent.r, AppTheme.dark.accent.g, AppTheme.dark.accent.b, 0.16)
                AppIcon { anchors.centerIn: parent; glyph: Icons.update; color: AppTheme.dark.accent; size: 22 }
            }
            Text {
                Layout.fillWidth: true
                text: dialog.version !== "" ? agentModel.tr("업데이트 설치 · v{0}", [dialog.version])
                                            : agentModel.tr("업데이트 설치")
                color: AppTheme.dark.textPrimary
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        ProgressBar {
            id: bar
            Layout.fillWidth: true
            from: 0
            to: 1
            value: Math.max(0, agentModel.updateProgress)
            indeterminate: agentModel.updateProgress < 0
            background: Rectangle { implicitHeight: 8; radius: 4; color: AppTheme.dark.input }
            contentItem: Item {
                implicitHeight: 8
                Rectangle {
                    id: fill
                    height: parent.height
                    radius: 4
                    color: AppTheme.dark.accent
                    width: bar.indeterminate ? parent.width * 0.3 : bar.visualPosition * parent.width
                    x: 0
                    SequentialAnimation on x {
                        running: bar.indeterminate && dialog.visible
                        loops: Animation.Infinite
                        NumberAnimation { from: 0; to: bar.width * 0.7; duration: 900 }
                        NumberAnimation { from: bar.width * 0.7; to: 0; duration: 900 }
                    }
                }
            }
        }
        RowLayout {
            Text {
                Layout.fillWidth: true
                text: agentModel.updateStatus !== "" ? agentModel.updateStatus : agentModel.tr("업데이트 준비 중…")
                color: AppTheme.dark.textMuted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Text {
                visible: agentModel.updateProgress >= 0
                text: Math.round(agentModel.updateProgress * 100) + "%"
                color: AppTheme.dark.textSecondary
                font.pixelSize: 13
            }
        }
    }
}
