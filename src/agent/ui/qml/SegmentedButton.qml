import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumivo.Ui

// A row of joined segments, exactly one selected (filled with the accent), without a check mark.
// `segments` holds {"value", "label"} entries; choosing one emits chosen(value).
Rectangle {
    id: group
    property var segments: []
    property string current
    signal chosen(string value)

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 2
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: AppTheme.dark.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        Repeater {
            model: group.segments
            delegate: AbstractButton {
                id: segment
                required property var modelData
                readonly property bool selected: modelData.value === group.current
                objectName: "segment_" + modelData.value
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: label.implicitWidth + 32
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                background: Rectangle {
                    radius: height / 2
                    color: segment.selected ? AppTheme.dark.accent
                                            : segment.down ? AppTheme.dark.highlight : "transparent"
                }
                contentItem: Text {
                    id: label
                    text: segment.modelData.label
                    color: segment.selected ? "white" : AppTheme.dark.textSecondary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: {
                    if (!selected)
                        group.chosen(modelData.value)
                }
            }
        }
    }
}
