import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// Shown across the top of the screen while a controller is in control: the full bar, the
// confirmation before ending, or the minimised pill.
Rectangle {
    id: banner
    objectName: "remoteBanner"
    readonly property string layout: agentModel.endRequested ? "confirm"
                                     : agentModel.bannerMinimized ? "pill" : "bar"
    color: AppTheme.dark.bannerBackground

    // The pill: a dot, "controlling", and the button that brings the bar back.
    RowLayout {
        visible: banner.layout === "pill"
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 5
        spacing: 8
        LiveDot { Layout.alignment: Qt.AlignVCenter; visible: banner.layout === "pill" }
        Text {
            objectName: "pillText"
            Layout.fillWidth: true
            text: agentModel.tr("제어 중")
            color: "white"
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "expandButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 15
            color: AppTheme.dark.bannerTranslucent
            AppIcon { anchors.centerIn: parent; glyph: Icons.expand; size: 16; color: "white" }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: agentModel.toggleBannerMinimized()
            }
        }
    }

    // The bar and the confirmation share the 46-point strip with its thin bottom line.
    Item {
        visible: banner.layout !== "pill"
        anchors.fill: parent

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: AppTheme.dark.bannerLine
        }

        RowLayout {
            visible: banner.layout === "bar"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 10
            LiveDot { Layout.alignment: Qt.AlignVCenter; visible: banner.layout === "bar" }
            Text {
                objectName: "bannerText"
                Layout.fillWidth: true
                text: agentModel.bannerText
                color: agentModel.bannerNoticeShown ? AppTheme.dark.amber : "white"
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
            BannerButton {
                text: agentModel.tr("최소화")
                onClicked: agentModel.toggleBannerMinimized()
            }
            BannerButton {
                text: agentModel.tr("접속 종료")
                color: AppTheme.dark.error
                onClicked: agentModel.requestEndRemoteSession()
            }
        }

        RowLayout {
            visible: banner.layout === "confirm"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 10
            AppIcon { glyph: Icons.help; color: AppTheme.dark.amber; size: 20 }
            Text {
                objectName: "confirmText"
                Layout.fillWidth: true
                text: agentModel.tr("원격 접속을 종료하시겠습니까?")
                color: "white"
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
            BannerButton {
                text: agentModel.tr("취소")
                onClicked: agentModel.cancelEndRemoteSession()
            }
            BannerButton {
                text: agentModel.tr("종료")
                color: AppTheme.dark.error
                onClicked: agentModel.endRemoteSession()
            }
        }
    }
}
