/*
 * Reads and writes the clipboard's plain text for a remote controller. It uses the host's
 * SystemClipboard when one is set and the toolkit's clipboard otherwise. A read needs control that
 * is already active, and it returns a signature so the caller can skip unchanged text. A write
 * passes the control gate first, may follow with the platform's paste shortcut as a hotkey, and is
 * logged to history.
 */
#include "remote/clipboard.h"

#include "base/errors.h"
#include "l10n/tr.h"
#include "platform/platform.h"
#include "remote/control_gate.h"
#include "remote/remote_input.h"
#include "remote/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumivo {

QString clipSignature(const QString& text)
{
    // FNV-1a over the UTF-16 code units: stable across runs and machines.
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    // For example, a three-unit text gives "3." followed by its hash in hex. The dot means the
    // result is never empty.
    return QString::number(text.size()) + QLatin1Char('.') + QString::number(hash, 16);
}

QString Clipboard::readText()
{
    if (!m_system)
        return QGuiApplication::clipboard()->text();
    // A non-empty reason from the host means its clipboard cannot be used now, and that reason
    // becomes the error text.
    if (const QString reason = m_system->unavailableReason(); !reason.isEmpty())
        throw TextError(reason);
    std::optional<QString> text = m_system->text();
    if (!text)
        throw TextError(QStringLiteral("the clipboard could not be read"));
    return *text;
}

void Clipboard::writeText(const QString& text)
{
    if (!m_system) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        return;
    }
    if (const QString reason = m_system->unavailableReason(); !reason.isEmpty())
        throw TextError(reason);
    if (!m_system->setText(text))
        throw TextError(QStringLiteral("the clipboard could not be set"));
}

QCoro::Task<Json> Clipboard::clipboardGet(const Json& payload)
{
    // Reading never prompts the site. It needs control that is already active, unlike
    // clipboardSet, which goes through the full gate.
    if (!m_gate.controlActive())
        throw TextError(QStringLiteral("control_inactive"));
    QString text = readText();
    const qsizetype length = text.size();
    // The reported length is that of the full text, while the signature and any returned text
    // cover only the first kMaxText units.
    const bool truncated = length > kMaxText;
    if (truncated)
        text.truncate(kMaxText);
    const QString signature = clipSignature(text);
    // The caller passes the signature it last saw as "known", and the text is left out when it
    // matches. A missing "known" never matches, since every signature contains a dot.
    const bool changed = memberText(payload, "known") != signature;
    Json result = {{"signature", toJson(signature)}, {"changed", changed}, {"length", length}, {"truncated", truncated}};
    if (changed)
        result["text"] = toJson(text);
    co_return result;
}

QCoro::Task<Json> Clipboard::clipboardSet(const Json& payload)
{
    // The gate runs before the text is checked, so even an empty request needs consent and counts
    // as activity.
    co_await m_gate.gateControl(requesterName(payload), QStringLiteral("clipboard.set"));
    const QString text = memberText(payload, "text");
    if (text.isEmpty())
        throw TextError(QStringLiteral("empty text"));
    writeText(text);

    const auto paste = payload.find("paste");
    // Only a JSON true triggers a paste; a string such as "true" does not.
    const bool pasted = paste != payload.end() && paste->is_boolean() && paste->get<bool>();
    if (pasted) {
        Json keys = {{"keys", Json::array()}};
        for (const QString& key : platform().pasteShortcut())
            keys["keys"].push_back(key.toStdString());
        co_await m_input.inputEvent(QStringLiteral("hotkey"), keys);
    }
    m_addHistory(tr("클립보드 수신: {0}자{1}", text.size(), pasted ? tr(" + 붙여넣기") : QString()));
    co_return Json{{"ok", true}, {"length", text.size()}, {"pasted", pasted}, {"signature", toJson(clipSignature(text))}};
}

} // namespace lumivo
