import QtQuick
import Lumivo.Ui

// Whether a remote controller must enter the code shown on this screen (only while online).
ToggleRow {
    objectName: "codeRequiredToggle"
    glyph: Icons.password
    title: agentModel.tr("현장 코드 2차인증")
    value: agentModel.codeRequired
    extraPill: value && !agentModel.internetOnline ? agentModel.tr("오프라인 — 미적용") : ""
    explanation: value ? agentModel.tr("원격 시작 시 이 PC 화면에 뜨는 코드를 운영자가 입력해야 연결됩니다. (인터넷 연결 시에만 적용)")
                       : agentModel.tr("원격 운영자가 별도 코드 입력 없이 연결합니다.")
    onToggled: (on) => {
        const failure = agentModel.setCodeRequired(on)
        if (failure !== "")
            agentModel.showMessage(failure)
    }
}
