import QtQuick
import QtQuick.Layouts
import Lumivo.Ui

// The interface language: one segment per language in its own name; choosing one rebuilds the
// whole interface in it.
ColumnLayout {
    id: languages
    property SettingsModel settings
    spacing: 12

    Text {
        Layout.fillWidth: true
        text: agentModel.tr("앱 화면에 표시할 언어를 선택하세요. 기본값은 시스템 언어입니다.")
        color: AppTheme.dark.textMuted
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    SegmentedButton {
        objectName: "languageSegments"
        Layout.fillWidth: true
        Layout.maximumWidth: 440
        segments: languages.settings ? languages.settings.languages.map(l => ({ value: l.code, label: l.label })) : []
        current: agentModel.langCode
        onChosen: (value) => languages.settings.chooseLanguage(value)
    }
}
