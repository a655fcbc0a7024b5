import QtQuick
import Lumivo.Ui

// Whether a remote controller needs the site's consent on a prompt.
ToggleRow {
    objectName: "consentToggle"
    glyph: Icons.verified
    title: agentModel.tr("원격 승인 요청")
    value: agentModel.consentRequired
    explanation: value ? agentModel.tr("원격 제어를 시작할 때마다 이 PC 화면에서 승인해야 연결됩니다.")
                       : agentModel.tr("자동 허용 — 원격 요청 시 이 PC에서 승인 없이 바로 연결됩니다.")
    onToggled: (on) => {
        const failure = agentModel.setConsentRequired(on)
        if (failure !== "")
            agentModel.showMessage(failure)
    }
}
