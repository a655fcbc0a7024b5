/*
 * Turns a schedule's weekday list into translated Monday-first short day names joined by a middle
 * dot, or into the every-day text.
 */
#include "ui/rules/weekdays_text.h"

#include "l10n/tr.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

namespace lumivo::ui {

QString weekdaysText(const Json& weekdays)
{
    // A missing, non-list or empty member means every day.
    if (!weekdays.is_array() || weekdays.empty())
        return tr(QStringLiteral("매일"));

    std::vector<int> days;
    for (const Json& item : weekdays) {
        bool ok = false;
        const int day = jsonText(item).trimmed().toInt(&ok, 10);
        // Entries that do not parse as base-10 integers 1..7 are dropped, so a list with no valid
        // entry gives an empty text.
        if (ok && day >= 1 && day <= 7)
            days.push_back(day);
    }
    // Seven valid entries read as every day.
    if (days.size() == 7)
        return tr(QStringLiteral("매일"));

    std::sort(days.begin(), days.end());
    static const std::array<QString, 7> names{QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                                              QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                                              QStringLiteral("일")};
    QStringList parts;
    // The sorted numbers index the Monday-first names. For example, [5,1,3] gives
    // Monday·Wednesday·Friday.
    for (const int day : days)
        parts << tr(names[day - 1]);
    return parts.join(QStringLiteral("·"));
}

} // namespace lumivo::ui
