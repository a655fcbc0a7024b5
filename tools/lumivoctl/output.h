#pragma once
// Where lumivoctl's words go: results on stdout (readable text, or JSON with --json), warnings and
// failures as one line on stderr, and a progress bar only when stdout is a terminal.
#include "json.h"

#include <QElapsedTimer>
#include <QString>

namespace lumivoctl {

class CliError;

class Output {
public:
    explicit Output(bool json) : m_json(json) {}
    bool json() const { return m_json; }

    // A line of the readable result (nothing in --json mode).
    void line(const QString& text) const;
    // The result for scripts (only in --json mode).
    void result(const Json& value) const;
    void warning(const QString& text) const;
    // The failure: one line on stderr, and in --json mode also an object on stdout.
    void failure(const CliError& error) const;

private:
    bool m_json;
};

// A transfer's progress bar, redrawn in place at most ten times a second.
class Progress {
public:
    Progress(const Output& output, QString label, qint64 total);
    ~Progress();
    void update(qint64 done);
    // Clears the bar (a summary line follows).
    void finish();

private:
    void draw(qint64 done);
    bool m_active;
    QString m_label;
    qint64 m_total;
    QElapsedTimer m_sinceDraw;
    QElapsedTimer m_sinceStart;
    bool m_drawn = false;
};

// "12.3 MB" style sizes for people.
QString humanBytes(qint64 bytes);

} // namespace lumivoctl
