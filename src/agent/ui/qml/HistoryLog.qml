import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// A box of history entries, newest first: time, level icon, message. A double click on a row
// copies it as one log line.
Item {
    id: log
    property var entries: []
    implicitHeight: 108

    function levelColor(level) {
        return level === "ok" ? AppTheme.dark.on : level === "error" ? AppTheme.dark.error : AppTheme.dark.textMuted
    }
    function levelGlyph(level) {
        return level === "ok" ? Icons.check : level === "error" ? Icons.warning : Icons.info
    }

    Text {
        anchors.centerIn: parent
        visible: log.entries.length === 0
        text: agentModel.tr("기록 없음")
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
    }

    ListView {
        id: view
        objectName: "historyList"
        anchors.fill: parent
        visible: log.entries.length > 0
        clip: true
        model: log.entries
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            width: view.width
            height: line.implicitHeight + 12

            Rectangle {
                visible: entry.index > 0
                width: parent.width
                height: 1
                color: AppTheme.dark.outline
            }
            RowLayout {
                id: line
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    Layout.alignment: Qt.AlignTop
                    text: entry.modelData.time
                    color: AppTheme.dark.textMuted
                    font.pixelSize: 11
                    topPadding: 2
                }
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    glyph: log.levelGlyph(entry.modelData.level)
                    color: log.levelColor(entry.modelData.level)
                    size: 15
                }
                TextEdit {
                    objectName: "historyMessage"
                    Layout.fillWidth: true
                    text: entry.modelData.message
                    color: AppTheme.dark.textSecondary
                    font.pixelSize: 13
                    wrapMode: TextEdit.WrapAnywhere
                    readOnly: true
                    selectByMouse: true
                    selectedTextColor: "white"
                    selectionColor: AppTheme.dark.accent
                }
            }
            TapHandler {
                onDoubleTapped: {
                    agentModel.copyText(entry.modelData.line)
                    agentModel.showMessage(agentModel.tr("로그를 복사했습니다."))
                }
            }
        }
    }
}
