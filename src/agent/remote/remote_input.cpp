#include "remote/remote_input.h"

#include "base/errors.h"
#include "l10n/tr.h"

namespace lumivo {

QString hotkeyLabel(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == u"ctrl" || lower == u"control")
        return QStringLiteral("Ctrl");
    if (lower == u"alt")
        return QStringLiteral("Alt");
    if (lower == u"shift")
        return QStringLiteral("Shift");
    if (lower == u"win" || lower == u"meta" || lower == u"cmd")
        return QStringLiteral("Win");
    if (lower == u"delete" || lower == u"del")
        return QStringLiteral("Del");
    if (lower == u"enter" || lower == u"return")
        return QStringLiteral("Enter");
    if (lower == u"tab")
        return QStringLiteral("Tab");
    if (lower == u"esc" || lower == u"escape")
        return QStringLiteral("Esc");
    if (name.size() == 1)
        return name.toUpper();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1);
}

QCoro::Task<Json> RemoteInput::inputEvent(const QString& kind, const Json& payload)
{
    if (kind == u"hotkey") {
        const auto keys = payload.find("keys");
        if (keys != payload.end() && !keys->is_null() && !keys->is_array())
            throw AgentError(QStringLiteral("TypeError: \"keys\" must be a list"));
        QStringList labels;
        if (keys != payload.end() && keys->is_array()) {
            for (const Json& key : *keys) {
                const QString name = jsonText(key).trimmed();
                if (!name.isEmpty())
                    labels.append(hotkeyLabel(name));
            }
        }
        if (!labels.isEmpty() && m_showBannerNotice)
            m_showBannerNotice(tr("단축키: {0}", labels.join(QStringLiteral(" + "))));
    }

    Json event = Json::object();
    event["kind"] = toJson(kind);
    if (payload.is_object()) {
        for (const auto& [key, value] : payload.items())
            event[key] = value;
    }
    co_await m_host.input(std::move(event));
    co_return Json{{"ok", true}};
}

} // namespace lumivo
