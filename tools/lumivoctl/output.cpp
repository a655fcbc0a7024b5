/*
 * Routes output by mode: readable lines only without --json, JSON only with it, and warnings and
 * failures always to stderr. Progress draws a throttled bar only on a terminal and clears it on
 * finish() or destruction.
 */
#include "output.h"

#include "exit_codes.h"

#include <cstdio>
#include <unistd.h>

namespace lumivoctl {
namespace {

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

void Output::line(const QString& text) const
{
    if (!m_json)
        write(stdout, text + QLatin1Char('\n'));
}

void Output::result(const Json& value) const
{
    if (m_json)
        write(stdout, QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace)) + u'\n');
}

void Output::warning(const QString& text) const
{
    write(stderr, QStringLiteral("lumivoctl: warning: ") + text + u'\n');
}

void Output::failure(const CliError& error) const
{
    // Flushing first puts everything already printed on stdout ahead of the failure line when both
    // streams go to one terminal.
    std::fflush(stdout);
    write(stderr, QStringLiteral("lumivoctl: ") + error.message() + u'\n');
    if (m_json) {
        const Json object = {{"ok", false}, {"error", error.message().toStdString()}, {"exitCode", error.code()}};
        write(stdout, QString::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace)) + u'\n');
    }
}

QString humanBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

Progress::Progress(const Output& output, QString label, qint64 total)
    : m_active(!output.json() && isatty(STDOUT_FILENO)), m_label(std::move(label)), m_total(total)
{
    m_sinceStart.start();
}

Progress::~Progress()
{
    finish();
}

void Progress::update(qint64 done)
{
    if (!m_active)
        return;
    // Redraws at most every 100 ms, but a call with done at or past the total always draws, so the
    // bar ends full.
    if (m_drawn && m_sinceDraw.elapsed() < 100 && done < m_total)
        return;
    draw(done);
}

void Progress::draw(qint64 done)
{
    constexpr int kWidth = 30;
    // A total of 0 shows a full bar.
    const double fraction = m_total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(m_total)) : 1.0;
    const int filled = static_cast<int>(fraction * kWidth);
    // Elapsed time is floored at 1 ms so the rate never divides by zero.
    const double seconds = std::max<qint64>(1, m_sinceStart.elapsed()) / 1000.0;
    const QString bar = QString(filled, u'#') + QString(kWidth - filled, u'.');
    // "\r" returns to the start of the line and "\x1b[K" erases what is left of the previous,
    // longer draw.
    write(stdout, QStringLiteral("\r%1 [%2] %3% %4 of %5, %6/s\x1b[K")
                      .arg(m_label, bar)
                      .arg(static_cast<int>(fraction * 100))
                      .arg(humanBytes(done), humanBytes(m_total), humanBytes(static_cast<qint64>(done / seconds))));
    std::fflush(stdout);
    m_drawn = true;
    m_sinceDraw.start();
}

void Progress::finish()
{
    if (m_active && m_drawn) {
        write(stdout, QStringLiteral("\r\x1b[K"));
        std::fflush(stdout);
    }
    // Resetting m_drawn lets the destructor after an explicit finish() skip a second clear.
    m_drawn = false;
}

} // namespace lumivoctl
