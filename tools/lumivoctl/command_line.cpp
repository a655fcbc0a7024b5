/*
 * Reads argv against the verb table in two passes. First every argument is decoded as UTF-8 and
 * sorted into positional words and recognized options with their values. Then the verb with the
 * longest run of words matching the start of the positional words is chosen, and the options and
 * operand count are checked against it. Options are looked up across all verbs, so whether one
 * takes a value is settled before the verb is known. An unknown option is held until the verb is
 * resolved, so the caller, told through `resolved`, can print that verb's usage line with the
 * error.
 */
#include "command_line.h"

#include "exit_codes.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace lumivoctl {
namespace {

QString decodeArgument(const char* raw, int index)
{
    // Stateless means an incomplete multi-byte sequence at the end of the argument is reported as
    // an error instead of being kept for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(raw));
    // The index is the argv position, counting the program name as 0. usageError throws, so
    // nothing is returned on bad input.
    if (decoder.hasError())
        usageError(QStringLiteral("argument %1 is not valid UTF-8").arg(index));
    return text;
}

bool looksLikeNumber(const QString& token)
{
    static const QRegularExpression number(QStringLiteral("^-(\\d+\\.?\\d*|\\.\\d+)%?$"));
    return number.match(token).hasMatch();
}

// Every option any verb knows, by long and short name: whether it takes a value is the same for
// all verbs, so options can be read before the verb is known.
const Option* findOption(const QString& name, bool isShort)
{
    auto matches = [&](const Option& o) {
        // A short lookup compares only the first character; parseCommandLine always passes a
        // one-character short name, and never an empty one.
        return isShort ? (!o.shortName.isNull() && o.shortName == name[0]) : o.name == name;
    };
    // Global options are searched first, so a global option shadows a verb option of the same
    // name; among verbs, the first in table order wins.
    for (const Option& o : globalOptions())
        if (matches(o))
            return &o;
    for (const Verb& verb : verbTable())
        for (const Option& o : verb.options)
            if (matches(o))
                return &o;
    return nullptr;
}

// Compares by name rather than by pointer, because findOption may have returned another verb's
// Option object that has the same name.
bool verbTakes(const Verb& verb, const Option& option)
{
    for (const Option& o : globalOptions())
        if (o.name == option.name)
            return true;
    for (const Option& o : verb.options)
        if (o.name == option.name)
            return true;
    return false;
}

// The verb whose words begin the positional arguments, the longest one when several do.
const Verb* matchVerb(const QStringList& positional)
{
    const Verb* best = nullptr;
    for (const Verb& verb : verbTable()) {
        if (verb.words.size() > positional.size())
            continue;
        if (positional.mid(0, verb.words.size()) != verb.words)
            continue;
        if (!best || verb.words.size() > best->words.size())
            best = &verb;
    }
    return best;
}

QStringList groupMembers(const QString& group)
{
    QStringList members;
    // Only multi-word verbs count. A verb ["files", "list"] adds "list" to the group "files".
    for (const Verb& verb : verbTable())
        if (verb.words.size() > 1 && verb.words[0] == group)
            members << verb.words.mid(1).join(u' ');
    return members;
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv, const Verb*& resolved)
{
    struct Seen {
        const Option* option;
        QString value;
        // The token exactly as typed (such as "-d2" or "--xyz=1"), kept for the "does not take
        // option" message.
        QString spelled;
    };
    QStringList positional;
    std::vector<Seen> seen;
    bool help = false;
    bool version = false;
    bool manual = false;
    bool completion = false;
    bool operandsOnly = false;
    std::optional<QString> unknownOption;

    QStringList args;
    // All arguments are decoded before parsing, so an invalid one fails even when it comes after
    // "--".
    for (int i = 1; i < argc; ++i)
        args << decodeArgument(argv[i], i);

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& token = args[i];
        // The operandsOnly test comes first, so after "--" even "--help" is an operand. A lone "-"
        // and negative numbers are operands too.
        if (operandsOnly || token == u"-" || !token.startsWith(u'-') || looksLikeNumber(token)) {
            positional << token;
            continue;
        }
        if (token == u"--") {
            operandsOnly = true;
            continue;
        }
        // These are exact matches, so "--help=x" falls through to the option lookup below.
        if (token == u"--help" || token == u"-h") {
            help = true;
            continue;
        }
        if (token == u"--version") {
            version = true;
            continue;
        }
        if (token == u"--generate-manual") {
            manual = true;
            continue;
        }
        if (token == u"--generate-bash-completion") {
            completion = true;
            continue;
        }
        const bool isLong = token.startsWith(u"--");
        QString name = isLong ? token.mid(2) : token.mid(1);
        std::optional<QString> inlineValue;
        if (isLong && name.contains(u'=')) {
            // section(u'=', 1) keeps everything after the first '=': "--xyz=a=b" gives the name
            // "xyz" and the value "a=b".
            inlineValue = name.section(u'=', 1);
            name = name.section(u'=', 0, 0);
        } else if (!isLong && name.size() > 1) {
            inlineValue = name.mid(1); // -d2
            name = name.left(1);
        }
        // The name is empty only for "--=..." ("--" itself was handled above); that counts as
        // unknown.
        const Option* option = name.isEmpty() ? nullptr : findOption(name, !isLong);
        if (!option) {
            // Reported once the verb is known, with that verb's usage line.
            if (!unknownOption)
                unknownOption = token;
            continue;
        }
        Seen entry{option, {}, token};
        if (option->valueName.isEmpty()) {
            if (inlineValue)
                usageError(QStringLiteral("option '--%1' takes no value").arg(option->name));
        } else if (inlineValue) {
            entry.value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with '-', so "--xyz
            // --json" gives xyz the value "--json".
            entry.value = args[++i];
        } else {
            usageError(QStringLiteral("option '--%1' needs a value (%2)").arg(option->name, option->valueName));
        }
        seen.push_back(entry);
    }

    CommandLine line;
    if (manual || completion || version) {
        // When several of these flags are given, the manual wins, then completion, then version.
        // Any option errors were already raised in the first pass.
        line.action = manual ? Action::Manual : completion ? Action::BashCompletion : Action::Version;
        return line;
    }
    // A leading "help" word bypasses verb matching and all option checks; the remaining words
    // become the topic.
    if (!positional.isEmpty() && positional[0] == u"help") {
        line.action = Action::Help;
        line.topic = positional.mid(1);
        return line;
    }

    const Verb* verb = matchVerb(positional);
    // Set before any error below, so even the unknown-option error can be shown with this verb's
    // usage line.
    resolved = verb;
    // With --help an unknown option is ignored.
    if (unknownOption && !help)
        usageError(QStringLiteral("unknown option '%1'").arg(*unknownOption));
    if (!verb) {
        if (help) {
            line.action = Action::Help;
            // The topic may be empty, which means the overview, or a group word such as "files".
            line.topic = positional;
            return line;
        }
        if (positional.isEmpty())
            usageError(QStringLiteral("no verb given"));
        const QStringList members = groupMembers(positional[0]);
        if (!members.isEmpty())
            usageError(QStringLiteral("'%1' needs one of: %2").arg(positional[0], members.join(QStringLiteral(", "))));
        // usageError never returns, so the code below always has a non-null verb.
        usageError(QStringLiteral("unknown verb '%1'").arg(positional[0]));
    }
    if (help) {
        line.action = Action::Help;
        line.topic = verb->words;
        return line;
    }

    Invocation& invocation = line.invocation;
    invocation.verb = verb;
    // Operands are the positional words after the verb's words, including those after "--" and any
    // negative numbers.
    invocation.operands = positional.mid(verb->words.size());
    // Flags land in a set, so repeats collapse; a repeated value option keeps its last value.
    for (const Seen& s : seen) {
        if (!verbTakes(*verb, *s.option))
            usageError(QStringLiteral("'%1' does not take option '%2'").arg(verb->name(), s.spelled));
        if (s.option->valueName.isEmpty())
            invocation.flags.insert(s.option->name);
        else
            invocation.values[s.option->name] = s.value;
    }
    const qsizetype count = invocation.operands.size();
    if (count < verb->minOperands)
        usageError(QStringLiteral("'%1' needs %2").arg(verb->name(), verb->operands));
    // A negative maxOperands means there is no upper limit. The extra operand named is the first
    // one over the limit: with a maximum of 1 and operands [a, b, c], "b" is shown.
    if (verb->maxOperands >= 0 && count > verb->maxOperands)
        usageError(QStringLiteral("'%1' takes %2, got an extra '%3'")
                       .arg(verb->name(), verb->operands.isEmpty() ? QStringLiteral("no operands") : verb->operands,
                            invocation.operands[verb->maxOperands]));
    return line;
}

} // namespace lumivoctl
