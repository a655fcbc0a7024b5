/*
 * Table-driven checks of four console input rules: uppercaseAlnum filtering a text edit while
 * remapping its selection, weekdaysText turning a JSON weekday list into Korean day names,
 * log-time formatting with history lines, and FieldSync keeping a field in step with a
 * configuration value until the user types something different. The weekday test switches the I18n
 * singleton's language and restores it at the end. Its expected strings hold only while that
 * language is set.
 */
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "ui/rules/field_sync.h"
#include "ui/rules/log_time.h"
#include "ui/rules/uppercase_alnum.h"
#include "ui/rules/weekdays_text.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::ui;

TEST(UppercaseAlnum, FiltersAndMapsTheSelection)
{
    struct Case {
        TextEdit in;
        TextEdit out;
    };
    // Each case pairs an input edit with its expected result. In the first row "ab-1 c" loses the
    // hyphen and both spaces, so cursor 6 maps to 4, the number of kept characters before it. An
    // end of -1 is treated as the end of the text.
    const Case cases[] = {
        // Typing "ab-1 c" with the cursor at the end leaves "AB1C", cursor after the last kept letter.
        {{"ab-1 c", 6, 6}, {"AB1C", 4, 4}},
        {{"ab-1 c", -1, -1}, {"AB1C", 4, 4}},
        // The cursor after the hyphen stays after "AB".
        {{"ab-1 c", 3, 3}, {"AB1C", 2, 2}},
        // A backwards selection keeps its direction.
        {{"x y-z", 5, 1}, {"XYZ", 3, 1}},
        // Non-ASCII letters and digits go, each UTF-16 unit on its own (a surrogate pair too).
        {{QString::fromUtf8("가1é٣😀b"), -1, 2}, {"1B", 2, 1}},
        // Ends beyond the text are clamped.
        {{"a1", 9, 0}, {"A1", 2, 0}},
        {{"", -1, -1}, {"", 0, 0}},
    };
    for (const Case& c : cases) {
        const TextEdit got = uppercaseAlnum(c.in);
        EXPECT_EQ(got.text, c.out.text) << c.in.text.toStdString();
        EXPECT_EQ(got.selectionBase, c.out.selectionBase) << c.in.text.toStdString();
        EXPECT_EQ(got.selectionExtent, c.out.selectionExtent) << c.in.text.toStdString();
    }
}

TEST(WeekdaysText, NamesSortedDaysOrSaysDaily)
{
    // The language is saved here and restored at the end. EXPECT_EQ does not abort the test, so
    // the restore still runs after a failed case.
    const AppLang saved = I18n::instance().lang();
    I18n::instance().setLang(AppLang::ko);
    struct Case {
        Json weekdays;
        const char* text;
    };
    // Digit strings count like numbers. Values outside 1 to 7 and non-numeric entries are dropped.
    // All seven days, an empty array, null and a non-array value give the daily text. A list whose
    // entries are all invalid gives empty text rather than daily.
    const Case cases[] = {
        {Json::array({3, 1, 5}), "월·수·금"},
        {Json::array({"3", "1", "5"}), "월·수·금"},
        {Json::array({7, 6}), "토·일"},
        {Json::array({1, 2, 3, 4, 5, 6, 7}), "매일"},
        {Json::array({"7", 6, 5, 4, 3, 2, 1}), "매일"},
        {Json::array({0, 8}), ""},
        {Json::array({"x", 2}), "화"},
        {Json::array(), "매일"},
        {Json(), "매일"},
        {Json("1,2"), "매일"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weekdaysText(c.weekdays), QString::fromUtf8(c.text)) << c.weekdays.dump();
    I18n::instance().setLang(saved);
}

TEST(LogTime, TwoDigitLocalTimeAndCopiedLine)
{
    const QDateTime t(QDate(2026, 12, 17), QTime(9, 5, 3), Qt::LocalTime);
    EXPECT_EQ(formatLogTime(t), u"09:05:03");
    // The same instant given in UTC still prints as local 09:05:03, so the formatter converts to
    // local time before formatting.
    EXPECT_EQ(formatLogTime(t.toUTC()), u"09:05:03");
    // The history line is the time, the level in square brackets, then the message, separated by
    // single spaces.
    EXPECT_EQ(historyLine({t, QStringLiteral("error"), QStringLiteral("boom")}), u"09:05:03 [error] boom");
}

TEST(FieldSync, FollowsTheConfigurationUntilTheUserTypes)
{
    // With true, synced values are uppercased: "abc1" comes back as "ABC1". The name sync below,
    // built with false, only trims.
    FieldSync code(true);
    QString field;
    auto apply = [&](const QString& configValue) {
        // sync returns a value only when the field should change, and the lambda writes it back as
        // the UI would.
        if (const auto text = code.sync(field, configValue))
            field = *text;
    };
    apply(QStringLiteral("abc1"));
    EXPECT_EQ(field, u"ABC1");
    apply(QStringLiteral("XYZ9"));
    EXPECT_EQ(field, u"XYZ9"); // untouched field follows
    field = QStringLiteral("MINE");
    apply(QStringLiteral("NEW2"));
    EXPECT_EQ(field, u"MINE"); // the user's text stays
    apply(QStringLiteral("NEW3"));
    EXPECT_EQ(field, u"MINE");
    // The user types the synced value again: the field follows once more.
    field = QStringLiteral(" new3 ");
    // " new3 " trims and uppercases to the last synced "NEW3", so the field counts as untouched
    // again and follows "NEW4".
    apply(QStringLiteral("NEW4"));
    EXPECT_EQ(field, u"NEW4");

    FieldSync name(false);
    EXPECT_EQ(name.sync(QString(), QStringLiteral(" Hall PC ")), QStringLiteral("Hall PC"));
    // For the name field the comparison with the last synced "Hall PC" is case-sensitive, so "hall
    // pc" counts as the user's own text and sync returns nullopt.
    EXPECT_EQ(name.sync(QStringLiteral("hall pc"), QStringLiteral("Other")), std::nullopt); // case matters
}

TEST(FieldSync, ConfigurationValuesFallBackToTheLastUsed)
{
    AgentConfig config;
    config.installCode = QStringLiteral("  ");
    config.lastInstallCode = QStringLiteral(" ab12 ");
    config.deviceName = QString();
    config.lastDeviceName = QStringLiteral(" Lobby ");
    // A blank or null current value falls back to the last-used one. The install code is then
    // trimmed and uppercased, and the device name is only trimmed.
    EXPECT_EQ(installCodeFromConfig(config), u"AB12");
    EXPECT_EQ(deviceNameFromConfig(config), u"Lobby");
    config.installCode = QStringLiteral("cd34");
    config.deviceName = QStringLiteral("Hall");
    EXPECT_EQ(installCodeFromConfig(config), u"CD34");
    EXPECT_EQ(deviceNameFromConfig(config), u"Hall");
}
