#pragma once
// Every verb of lumivoctl as data: its words, operands, options, help text and examples. The
// parser, --help, the manual page and the bash completion are all made from this one table.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include <qcorotask.h>

namespace lumivoctl {

class Session;

struct Option {
    QString name;      // long name without "--"
    QChar shortName;   // 0 when none
    QString valueName; // empty for a flag
    QString help;
    bool completeFiles = false; // the value is a local path
};

struct Verb {
    QStringList words; // "files", "get"
    QString operands;  // operand synopsis, e.g. "NAME"
    int minOperands = 0;
    int maxOperands = 0; // -1: any number
    QString summary;     // one line
    QString description; // a paragraph
    std::vector<Option> options;
    QStringList examples;
    std::function<QCoro::Task<>(Session&)> run;
    bool operandIsFile = false; // complete local paths for the operands
    QStringList operandWords;   // fixed words completed for the operands, e.g. on off status

    QString name() const { return words.join(QLatin1Char(' ')); }
};

// The options every verb takes.
const std::vector<Option>& globalOptions();
const std::vector<Verb>& verbTable();

// The general usage line printed with every usage error.
QString usageLine();

} // namespace lumivoctl
