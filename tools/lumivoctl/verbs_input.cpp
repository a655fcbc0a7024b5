// Pointer, keyboard and clipboard verbs.
#include "exit_codes.h"
#include "session.h"
#include "verbs.h"

#include <QFile>
#include <QRegularExpression>

namespace lumivoctl {
namespace {

// The agent types one character at a time; a longer text would hold the LAN API for minutes.
constexpr qsizetype kMaxTypedCharacters = 4000;
// The clipboard text the agent hands back is cut at this many characters.
constexpr qsizetype kMaxClipboardCharacters = 100000;

struct Coordinate {
    double value;
    bool fraction;
};

Coordinate parseCoordinate(const QString& text, const char* axis)
{
    static const QRegularExpression pixels(QStringLiteral("^\\d+$"));
    static const QRegularExpression fraction(QStringLiteral("^(0?\\.\\d+|[01]\\.\\d*|[01]\\.)$"));
    static const QRegularExpression percent(QStringLiteral("^(\\d+(\\.\\d*)?)%$"));
    if (pixels.match(text).hasMatch())
        return {text.toDouble(), false};
    if (fraction.match(text).hasMatch() && text.toDouble() <= 1.0)
        return {text.toDouble(), true};
    const QRegularExpressionMatch p = percent.match(text);
    if (p.hasMatch() && p.captured(1).toDouble() <= 100.0)
        return {p.captured(1).toDouble() / 100.0, true};
    usageError(QStringLiteral("%1 '%2' is neither a fraction from 0 to 1 (0.5, 50%) nor whole pixels (960)")
                   .arg(QLatin1String(axis), text));
}

// The text operand, or stdin for "-".
QString textOperand(const QString& operand)
{
    if (operand != u"-")
        return operand;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw CliError(kLocalFile, QStringLiteral("cannot read stdin"));
    QString text = QString::fromUtf8(input.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QCoro::Task<> sendInput(Session& session, const QString& kind, const Json& event)
{
    const Json result = co_await session.agent().postForResult(QStringLiteral("/input/") + kind, event);
    session.out().result(result);
    session.out().line(QStringLiteral("%1 sent").arg(kind));
}

} // namespace

QCoro::Task<> runPointer(Session& session)
{
    const QString verb = session.args().verb->words[0];
    const Coordinate x = parseCoordinate(session.args().operands[0], "X");
    const Coordinate y = parseCoordinate(session.args().operands[1], "Y");
    if (x.fraction != y.fraction)
        usageError(QStringLiteral("give X and Y both as fractions or both as pixels"));
    Json event = Json::object();
    if (x.fraction) {
        event["nx"] = x.value;
        event["ny"] = y.value;
    } else {
        event["x"] = static_cast<qint64>(x.value);
        event["y"] = static_cast<qint64>(y.value);
    }
    event["display"] = session.intOption(QStringLiteral("display"), 1, 1, 64);
    QString kind = verb;
    if (verb == u"click") {
        const QString button = session.args().value(QStringLiteral("button")).value_or(QStringLiteral("left"));
        if (button != u"left" && button != u"right")
            usageError(QStringLiteral("--button: left or right, got '%1'").arg(button));
        event["button"] = toJson(button);
        if (session.args().flag(QStringLiteral("double")))
            kind = QStringLiteral("doubleclick");
    }
    co_await sendInput(session, kind, event);
}

QCoro::Task<> runScroll(Session& session)
{
    bool ok = false;
    const int dy = session.args().operands[0].toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("DY '%1' is not a whole number of pixels").arg(session.args().operands[0]));
    const Json event = {{"dy", dy}};
    co_await sendInput(session, QStringLiteral("scroll"), event);
}

QCoro::Task<> runKey(Session& session)
{
    const QString name = session.args().operands[0].trimmed().toLower();
    static const QRegularExpression keyName(QStringLiteral("^[a-z0-9]{1,12}$"));
    if (!keyName.match(name).hasMatch())
        usageError(QStringLiteral("'%1' is not a key name (see lumivoctl key --help)").arg(session.args().operands[0]));
    const Json event = {{"key", toJson(name)}};
    co_await sendInput(session, QStringLiteral("key"), event);
}

QCoro::Task<> runType(Session& session)
{
    const QString text = textOperand(session.args().operands[0]);
    if (text.isEmpty())
        usageError(QStringLiteral("nothing to type"));
    if (text.size() > kMaxTypedCharacters)
        usageError(QStringLiteral("the text has %1 characters; type takes at most %2 (use clipboard set --paste for "
                                  "longer texts)")
                       .arg(text.size())
                       .arg(kMaxTypedCharacters));
    const Json event = {{"text", toJson(text)}};
    co_await sendInput(session, QStringLiteral("type"), event);
}

QCoro::Task<> runHotkey(Session& session)
{
    Json keys = Json::array();
    for (const QString& key : session.args().operands) {
        const QString name = key.trimmed().toLower();
        if (name.isEmpty())
            usageError(QStringLiteral("empty key name"));
        keys.push_back(toJson(name));
    }
    const Json event = {{"keys", keys}};
    co_await sendInput(session, QStringLiteral("hotkey"), event);
}

QCoro::Task<> runClipboardGet(Session& session)
{
    const Json result = co_await session.agent().command(QStringLiteral("clipboard.get"), Json::object());
    session.out().result(result);
    if (!session.out().json()) {
        const QString text = textOf(result, "text");
        std::fwrite(text.toUtf8().constData(), 1, static_cast<size_t>(text.toUtf8().size()), stdout);
        if (!text.endsWith(u'\n'))
            std::fputc('\n', stdout);
        if (result.value("truncated", false) == true)
            session.out().warning(QStringLiteral("the clipboard holds %1 characters; the agent sent the first %2")
                                      .arg(textOf(result, "length"))
                                      .arg(kMaxClipboardCharacters));
    }
}

QCoro::Task<> runClipboardSet(Session& session)
{
    const QString text = textOperand(session.args().operands[0]);
    if (text.isEmpty())
        usageError(QStringLiteral("no text to put on the clipboard"));
    const Json payload = {{"text", toJson(text)}, {"paste", session.args().flag(QStringLiteral("paste"))}};
    const Json result = co_await session.agent().command(QStringLiteral("clipboard.set"), payload);
    session.out().result(result);
    session.out().line(QStringLiteral("clipboard set (%1 characters)%2")
                           .arg(textOf(result, "length"),
                                result.value("pasted", false) == true ? QStringLiteral(", pasted") : QString()));
}

} // namespace lumivoctl
