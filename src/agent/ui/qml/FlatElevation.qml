import QtQuick

// Stands in for the Material style's elevation shadow where the scene is drawn in software (see
// scene_renderer.h): the layered control is shown as it is, over a thin dark outline offset
// downwards, so a raised dialog or menu still stands off what lies under it. Same properties as the
// style's own effect.
Item {
    id: effect
    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: source ? source.sourceItem : null

    Rectangle {
        visible: effect.elevation > 0
        x: -1
        y: Math.min(effect.elevation, 3) - 1
        width: parent.width + 2
        height: parent.height + 2
        radius: effect.sourceItem && effect.sourceItem.radius !== undefined ? effect.sourceItem.radius + 1 : 0
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: effect.sourceItem
    }
}
