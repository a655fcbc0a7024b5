import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Lumivo.Ui

// The settings page: the watched programs, the interface language and the server mode.
AppBackground {
    id: page
    objectName: "agentSettingsPage"

    function openProgramDialog() {
        programDialog.open()
    }

    SettingsModel {
        id: settingsModel
        objectName: "settingsModel"
        agent: agentModel
        onMessage: (text) => snack.show(text)
    }
    Connections {
        target: agentModel
        function onMessage(text) { snack.show(text) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 8
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: agentModel.tr("환경설정")
                color: AppTheme.dark.textPrimary
                font.pixelSize: AppTheme.dark.headlineSmall
                font.bold: true
                font.letterSpacing: AppTheme.dark.headlineSpacing
                elide: Text.ElideRight
            }
            AppIconButton {
                objectName: "closeSettingsButton"
                glyph: Icons.close
                tip: agentModel.tr("닫기")
                onClicked: agentModel.closeSettings()
            }
        }

        Flickable {
            id: scroller
            objectName: "settingsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            ColumnLayout {
                id: body
                x: 20
                y: 8
                width: scroller.width - 40
                spacing: 14

                WatchdogSection {
                    Layout.fillWidth: true
                    settings: settingsModel
                    onAddRequested: page.openProgramDialog()
                    onRemoveRequested: (name) => removeDialog.ask(name)
                }
                ConsoleSectionLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: agentModel.tr("언어")
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    LanguageSettings { Layout.fillWidth: true; settings: settingsModel }
                }
                ConsoleSectionLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: agentModel.tr("원격 모드 / 내부 서버")
                }
                ConsolePanel {
                    Layout.fillWidth: true
                    RemoteModeSettings { Layout.fillWidth: true; settings: settingsModel }
                }
            }
        }
    }

    FileDialog {
        id: programDialog
        objectName: "programFileDialog"
        // The macOS panel shows no title.
        title: Qt.platform.os === "osx" ? "" : agentModel.tr("감시할 프로그램 선택")
        fileMode: FileDialog.OpenFile
        onAccepted: settingsModel.addProgram(selectedFile)
    }
    RemoveWatchedDialog {
        id: removeDialog
        onAnswered: (name, answer) => settingsModel.removeProgram(name, answer)
    }
    SnackBar { id: snack; objectName: "snackBar" }
}
