/*
 * Tests RemoteAgent's event history and the process-wide translator I18n. The history keeps at
 * most eighty entries, newest first, and emits changed on every add and every clear. tr fills {N}
 * placeholders in index order and falls back to the Korean source text. Language codes and locales
 * map onto AppLang. initFrom notifies every time, while setLang notifies only on a change.
 */
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

// Restores the process-wide language after each test.
class L10n : public ::testing::Test {
protected:
    void TearDown() override { I18n::instance().setLang(saved); }
    // Captured when the fixture is built, before the test body changes the shared language.
    AppLang saved = I18n::instance().lang();
};

} // namespace

TEST(History, KeepsTheNewestEightyNewestFirst)
{
    SystemChannel channel;
    RemoteAgent agent(channel);
    EXPECT_EQ(agent.status(), AgentStatus::Starting);
    EXPECT_TRUE(agent.history().isEmpty());

    QSignalSpy changes(&agent, &RemoteAgent::changed);
    // The 81 adds push the first entry, "1", past the eighty-entry limit.
    for (int i = 1; i <= 81; ++i)
        agent.addHistory(QString::number(i));
    EXPECT_EQ(changes.count(), 81);
    ASSERT_EQ(agent.history().size(), 80);
    // Newest first: entry 81 leads, and entry 2 is the oldest one kept.
    EXPECT_EQ(agent.history().first().message, u"81");
    EXPECT_EQ(agent.history().last().message, u"2");
    // Without a level argument an entry is recorded as info.
    EXPECT_EQ(agent.history().first().level, u"info");

    agent.addHistory(QStringLiteral("x"), level::warn);
    EXPECT_EQ(agent.history().first().level, u"warn");

    agent.clearHistory();
    agent.clearHistory();
    EXPECT_TRUE(agent.history().isEmpty());
    // 81 adds, one more add and two clears make 84 notifications.
    EXPECT_EQ(changes.count(), 84); // clearing an empty history still notifies
}

TEST_F(L10n, TrFillsPlaceholdersInIndexOrder)
{
    I18n::instance().setLang(AppLang::ko);
    // With no arguments, placeholders stay as written.
    EXPECT_EQ(tr("연결: {0}"), u"연결: {0}");
    // Every occurrence of a placeholder is replaced, and numbers are turned into text.
    EXPECT_EQ(tr("{0}-{1}-{0}", QStringLiteral("a"), 2), u"a-2-a");
    // Argument 0 brings a "{1}" that step 1 then fills.
    EXPECT_EQ(tr("{0} / {1}", QStringLiteral("x{1}"), QStringLiteral("y")), u"xy / y");
    // Extra arguments are ignored; missing ones leave their placeholder.
    EXPECT_EQ(tr("{0} {2}", QStringLiteral("a"), QStringLiteral("b")), u"a {2}");
    // A null QVariant prints as "null".
    EXPECT_EQ(tr("값 {0}", QVariant()), u"값 null");
    EXPECT_EQ(tr("값 {0}", 1.5), u"값 1.5");

    I18n::instance().setLang(AppLang::en);
    // Without arguments the translated text keeps its placeholder visible; a text without a
    // translation stays Korean.
    EXPECT_EQ(tr("연결: {0}"), u"Connection: {0}");
    EXPECT_EQ(tr("없는 키 {0}", QStringLiteral("v")), u"없는 키 v");
}

TEST_F(L10n, LanguageCodesAndLocales)
{
    // Codes are trimmed and compared without case; unknown or empty codes give nullopt.
    EXPECT_EQ(applang::fromCode(QStringLiteral(" EN ")), AppLang::en);
    EXPECT_EQ(applang::fromCode(QStringLiteral("ja")), AppLang::ja);
    EXPECT_EQ(applang::fromCode(QStringLiteral("fr")), std::nullopt);
    EXPECT_EQ(applang::fromCode(QString()), std::nullopt);
    // An unsupported locale falls back to English, and Chinese in Taiwan still maps to zh.
    EXPECT_EQ(applang::fromLocale(QLocale(QLocale::French, QLocale::France)), AppLang::en);
    EXPECT_EQ(applang::fromLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)), AppLang::ko);
    EXPECT_EQ(applang::fromLocale(QLocale(QLocale::Chinese, QLocale::Taiwan)), AppLang::zh);
    EXPECT_EQ(applang::fromLocale(QLocale(QStringLiteral("ja_JP"))), AppLang::ja);
    EXPECT_EQ(langLabel(AppLang::ko), u"한국어");
    EXPECT_EQ(langCode(AppLang::zh), u"zh");
}

TEST_F(L10n, InitFromAlwaysNotifiesSetLangOnlyOnChange)
{
    I18n& i18n = I18n::instance();
    QSignalSpy changes(&i18n, &I18n::changed);
    // initFrom trims and ignores case like fromCode, and it emits changed even when the language
    // stays the same.
    i18n.initFrom(QStringLiteral(" JA "));
    EXPECT_EQ(i18n.lang(), AppLang::ja);
    i18n.initFrom(QStringLiteral("ja"));
    EXPECT_EQ(changes.count(), 2);

    i18n.setLang(AppLang::ja);
    EXPECT_EQ(changes.count(), 2);
    i18n.setLang(AppLang::zh);
    EXPECT_EQ(changes.count(), 3);

    // An unknown or empty code falls back to the system language, never fails.
    i18n.initFrom(QStringLiteral("fr"));
    // "fr" is unknown, so the language comes from the system locale.
    EXPECT_EQ(i18n.lang(), applang::fromLocale(QLocale::system()));
    EXPECT_EQ(changes.count(), 4);
}
