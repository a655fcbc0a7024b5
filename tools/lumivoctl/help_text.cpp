/*
 * Writes the verb table out for people and shells in three forms: plain help text, a roff manual
 * page, and a bash completion script. Each form walks globalOptions(), verbTable() and
 * exitCodeDocs(), so a verb or option added there appears in all three. Help and manual share the
 * option labels and verb synopses; roff() escapes text for the manual. The completion script is a
 * fixed bash template whose case branches are filled from the table.
 */
#include "help_text.h"

#include "exit_codes.h"

#include <QRegularExpression>
#include <set>

namespace lumivoctl {
namespace {

QString optionLabel(const Option& o)
{
    // A short name 'x', name "xyz" and value name "N" give "-x, --xyz N"; without a short name the
    // label is "--xyz N".
    QString label =
        (o.shortName.isNull() ? QString() : QStringLiteral("-%1, ").arg(o.shortName)) + QStringLiteral("--") + o.name;
    if (!o.valueName.isEmpty())
        label += u' ' + o.valueName;
    return label;
}

QString optionTable(const std::vector<Option>& options)
{
    QString text;
    for (const Option& o : options)
        text += QStringLiteral("  %1  %2\n").arg(optionLabel(o), -26).arg(o.help);
    return text;
}

const char kTokenText[] =
    "The token is the agent's device token. It is read from --token-file FILE, or from the environment variable "
    "LUMIVO_TOKEN; --token TOKEN also works but shows the token to other users of the machine. lumivoctl never "
    "prints it.";

QString exitCodeText()
{
    QString text;
    for (const ExitCodeDoc& doc : exitCodeDocs())
        text += QStringLiteral("  %1  %2\n").arg(doc.code).arg(QLatin1String(doc.meaning));
    return text;
}

// Backslashes and leading dots are roff's own.
QString roff(QString text)
{
    // Backslashes must be escaped first; done after the hyphens, the backslash added by "\-" would
    // itself turn into "\e-". An escaped hyphen prints as a minus rather than a hyphen.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    // A line starting with '.' or '\'' would be read as a roff request; the zero-width "\&" stops
    // that. Only the start of the whole text is checked.
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

const std::vector<ExitCodeDoc>& exitCodeDocs()
{
    // The table's order is the order printed in the help text and the manual.
    static const std::vector<ExitCodeDoc> docs = {
        {kOk, "done"},
        {kAgentError, "the agent (or the management server) answered with an error; its text is printed"},
        {kUsage, "unknown verb or option, or a bad argument; nothing was sent"},
        {kUnreachable, "the agent could not be reached, or did not answer in time"},
        {kUnauthorized, "the agent refused the token (401)"},
        {kRefused, "the site refused control: consent declined or not answered, or control ended (403)"},
        {kLocalFile, "a local file could not be read or written"},
        {kBadAnswer, "the agent's answer was not understood"},
        {kNotConfirmed, "a power action was not confirmed; nothing was sent"},
    };
    return docs;
}

QString verbSynopsis(const Verb& verb)
{
    QString text = QStringLiteral("lumivoctl ") + verb.name();
    if (!verb.operands.isEmpty())
        text += u' ' + verb.operands;
    for (const Option& o : verb.options)
        text += QStringLiteral(" [--%1%2]").arg(o.name, o.valueName.isEmpty() ? QString() : u' ' + o.valueName);
    return text;
}

QString verbHelp(const Verb& verb)
{
    // A period is appended after the summary.
    QString text = QStringLiteral("usage: ") + verbSynopsis(verb) + QStringLiteral("\n\n") + verb.summary +
                   QStringLiteral(".\n") + verb.description + u'\n';
    if (!verb.options.empty())
        text += QStringLiteral("\noptions:\n") + optionTable(verb.options);
    text += QStringLiteral("\nglobal options:\n") + optionTable(globalOptions());
    text += QStringLiteral("\nexamples:\n");
    for (const QString& example : verb.examples)
        text += QStringLiteral("  ") + example + u'\n';
    text += QStringLiteral("\nexit status:\n") + exitCodeText();
    return text;
}

QString helpFor(const QStringList& topic)
{
    if (topic.isEmpty()) {
        QString text =
            QStringLiteral("lumivoctl: the Lumivo Remote Agent's LAN API from the command line.\n\n%1\n\nverbs:\n")
                .arg(usageLine());
        for (const Verb& verb : verbTable())
            text += QStringLiteral("  %1  %2\n")
                        .arg(verb.name() + (verb.operands.isEmpty() ? QString() : u' ' + verb.operands), -34)
                        .arg(verb.summary);
        text += QStringLiteral("\nglobal options:\n") + optionTable(globalOptions());
        text += QStringLiteral("\n") + QLatin1String(kTokenText) +
                QStringLiteral("\n\n'lumivoctl VERB --help' shows a verb's options and examples.\n\nexit status:\n") +
                exitCodeText();
        return text;
    }
    QString text;
    for (const Verb& verb : verbTable())
        if (verb.words.mid(0, topic.size()) == topic)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + verbHelp(verb);
    return text;
}

QString manualPage()
{
    // The date field of .TH is left empty.
    QString page = QStringLiteral(".TH LUMIVOCTL 1 \"\" \"Lumivo Remote Agent\" \"User Commands\"\n"
                                  ".SH NAME\nlumivoctl \\- the Lumivo Remote Agent's LAN API from the command line\n"
                                  ".SH SYNOPSIS\n.B lumivoctl\n[\\fIGLOBAL OPTIONS\\fR] \\fIVERB\\fR [\\fIARGS\\fR]\n"
                                  ".SH DESCRIPTION\nlumivoctl speaks to one agent on the site network: its identity "
                                  "and health, pairing, the screen and input, the clipboard, the transfer folder, "
                                  "the watchdog, wake\\-on\\-LAN, projectors, updates and power. Results are "
                                  "readable text, or JSON with \\fB\\-\\-json\\fR.\n.SH GLOBAL OPTIONS\n");
    // Each option is a .TP tagged paragraph: the label in bold, the help text indented below it.
    // Verb options are indented further with .RS/.RE.
    auto options = [](const std::vector<Option>& list) {
        QString text;
        for (const Option& o : list)
            text += QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(optionLabel(o)), roff(o.help));
        return text;
    };
    page += options(globalOptions());
    page += QStringLiteral(".SH VERBS\n");
    for (const Verb& verb : verbTable()) {
        page += QStringLiteral(".SS %1\n%2.\n%3\n")
                    .arg(roff(verbSynopsis(verb)), roff(verb.summary), roff(verb.description));
        if (!verb.options.empty())
            page += QStringLiteral(".RS\n") + options(verb.options) + QStringLiteral(".RE\n");
        page += QStringLiteral(".PP\nExample:\n");
        for (const QString& example : verb.examples)
            page += QStringLiteral(".nf\n.RS\n%1\n.RE\n.fi\n").arg(roff(example));
    }
    // The token text is placed under the LUMIVO_TOKEN environment entry.
    page += QStringLiteral(".SH ENVIRONMENT\n.TP\n.B LUMIVO_TOKEN\n") + roff(QLatin1String(kTokenText)) + u'\n';
    page += QStringLiteral(".SH EXIT STATUS\n");
    for (const ExitCodeDoc& doc : exitCodeDocs())
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(doc.code).arg(roff(QLatin1String(doc.meaning)));
    return page;
}

QString bashCompletion()
{
    // The words that may follow each verb prefix, and each verb's options.
    std::map<QString, std::set<QString>> next;
    QString globals;
    for (const Option& o : globalOptions())
        globals += QStringLiteral(" --") + o.name;
    QString fileOptions;
    // Global file options contribute only their long form, while verb options below also add their
    // short form. Alternatives are joined with '|', and mid(1) at the end drops the leading one.
    for (const Option& o : globalOptions())
        if (o.completeFiles)
            fileOptions += QStringLiteral("|--") + o.name;
    QString cases;
    for (const Verb& verb : verbTable()) {
        for (qsizetype i = 0; i < verb.words.size(); ++i)
            next[verb.words.mid(0, i).join(u' ')].insert(verb.words[i]);
        QString options;
        for (const Option& o : verb.options) {
            options += QStringLiteral(" --") + o.name;
            if (o.completeFiles)
                fileOptions += QStringLiteral("|--") + o.name +
                               (o.shortName.isNull() ? QString() : QStringLiteral("|-") + o.shortName);
        }
        const QString words = verb.operandWords.join(u' ');
        // files=1 makes the script complete operands as file names instead of the verb's
        // operandWords.
        cases += QStringLiteral("        \"%1\") opts=\"%2\"; words=\"%3\"; files=%4 ;;\n")
                     .arg(verb.name(), options.trimmed(), words,
                          verb.operandIsFile ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QString groups;
    for (const auto& [prefix, words] : next) {
        QStringList list(words.begin(), words.end());
        groups += QStringLiteral("        \"%1\") subs=\"%2\" ;;\n").arg(prefix, list.join(u' '));
    }
    // The script walks the words typed before the cursor, skipping any starting with '-'. It
    // extends the verb path while each word is a known next word and no operand has been seen; any
    // other word counts as an operand. The groups (%2) appear twice: inside the loop to find the
    // next words at each step, and after it for the cursor. Qt's multi-argument arg() fills %1 to
    // %4 in one pass, so a '%' inside a substituted text is not expanded again.
    return QStringLiteral(R"(# bash completion for lumivoctl (generated by lumivoctl --generate-bash-completion)
_lumivoctl() {
    local cur prev path="" word i subs opts words files operands=0
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
        %1) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}"
        [[ "$word" == -* ]] && continue
        subs=""
        case "$path" in
%2        esac
        if [[ $operands == 0 && " $subs " == *" $word "* ]]; then
            path="${path:+$path }$word"
        else
            operands=$((operands + 1))
        fi
    done
    subs=""; opts=""; words=""; files=0
    case "$path" in
%2    esac
    case "$path" in
%3    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts%4 --help" -- "$cur"))
    elif [[ -n "$subs" && $operands == 0 ]]; then
        COMPREPLY=($(compgen -W "$subs" -- "$cur"))
    elif [[ $files == 1 ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
    fi
}
complete -F _lumivoctl lumivoctl
)")
        .arg(fileOptions.mid(1), groups, cases, globals);
}

} // namespace lumivoctl
