/*
 * Checks the translation table and the tr() lookup together: every row keyed by its Korean text
 * must carry non-blank English, Chinese and Japanese texts with the same numbered placeholders,
 * tr() must return the listed text for each language with its arguments filled in, and text that
 * is not a key must come back unchanged. Each test switches the process-wide I18n language, so the
 * fixture records the language when it is constructed and puts it back in TearDown, keeping later
 * tests from running in whatever language was left.
 */
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "l10n/translation_sections.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

// Returns every "{n}" token in text, sorted, so the comparison ignores position but keeps repeats:
// "{1} of {0}" gives ["{0}", "{1}"], and "{0}{0}" gives two entries, which differs from a key that
// uses {0} once.
QStringList placeholders(const QString& text)
{
    // Static, so the pattern is compiled once for all calls; it needs one or more digits, so "{}"
    // or "{a}" is not counted as a placeholder.
    static const QRegularExpression pattern(QStringLiteral("\\{\\d+\\}"));
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

class TranslationTable : public ::testing::Test {
protected:
    void TearDown() override { I18n::instance().setLang(saved); }
    // Read when the fixture is constructed, which is before the test body changes the language.
    AppLang saved = I18n::instance().lang();
};

} // namespace

// A translation that drops or renumbers a placeholder would show a raw "{1}" or lose a value.
TEST_F(TranslationTable, EveryRowHasAllLanguagesWithTheKeysPlaceholders)
{
    for (const TranslationSection& section : translationSections()) {
        for (const TranslationRow& row : section) {
            const QString key = QString::fromUtf8(row.ko);
            SCOPED_TRACE(key.toStdString());
            // ASSERT ends the test at the first empty key instead of checking translations against
            // it.
            ASSERT_FALSE(key.isEmpty());
            for (const char* text : {row.en, row.zh, row.ja}) {
                const QString translated = QString::fromUtf8(text);
                // Trimmed first, so a translation made only of spaces counts as missing.
                EXPECT_FALSE(translated.trimmed().isEmpty());
                EXPECT_EQ(placeholders(translated), placeholders(key)) << translated.toStdString();
            }
        }
    }
}

TEST_F(TranslationTable, LooksUpTheEffectiveTextInEveryLanguage)
{
    struct Case {
        const char* key;
        QStringList args;
        const char* en;
        const char* zh;
        const char* ja;
    };
    const Case cases[] = {
        {"루미보 에이전트", {}, "Lumivo Agent", "Lumivo Agent", "Lumivo Agent"},
        // Keys repeated in a later section take that section's texts.
        {"온라인", {}, "Online", "在线", "オンライン"},
        {"Agent 재시작", {}, "Agent restarting", "代理重启", "エージェント再起動"},
        {"활성 WebRTC 세션이 없습니다",
         {},
         "No active WebRTC session",
         "没有活动的 WebRTC 会话",
         "アクティブな WebRTC セッションがありません"},
        // The placeholder moves with the word order of each language.
        {"{0}초 후 자동으로 거부됩니다",
         {"27"},
         "Automatically declined in 27s",
         "27 秒后将自动拒绝",
         "27秒後に自動的に拒否されます"},
        {"화면 {0}x{1} → 인코더 배율 1/{2}",
         {"1920", "1080", "2"},
         "Screen 1920x1080 → encoder scale 1/2",
         "屏幕 1920x1080 → 编码器缩放 1/2",
         "画面 1920x1080 → エンコーダー倍率 1/2"},
        {"일", {}, "Sun", "日", "日"},
        // Real line breaks and quotes are part of the key.
        {"키오스크 프로그램 \"{0}\" 이(가) 재시작 후에도 실행되지 않습니다.",
         {"Show"},
         "Kiosk program \"Show\" is still not running after a restart.",
         "信息亭程序\"Show\"重启后仍未运行。",
         "キオスクプログラム\"Show\"が再起動後も実行されていません。"},
        {"서버에 연결할 수 없습니다: {0}\n주소·포트가 맞는지, 서버 PC 방화벽이 이 포트를 허용하는지 확인하세요.",
         {"timeout"},
         "Cannot connect to the server: timeout\nCheck that the address and port are correct and that the server "
         "PC's firewall allows this port.",
         "无法连接服务器：timeout\n请检查地址和端口是否正确，以及服务器电脑的防火墙是否允许此端口。",
         "サーバーに接続できません: "
         "timeout\nアドレス・ポートが正しいか、サーバーPCのファイアウォールがこのポートを許可しているか確認"
         "してください。"},
    };
    // Every case is checked in all four languages; for Korean the expected text is the key itself
    // with each {i} replaced by args[i].
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        I18n::instance().setLang(AppLang::en);
        EXPECT_EQ(tr(key, c.args), QString::fromUtf8(c.en));
        I18n::instance().setLang(AppLang::zh);
        EXPECT_EQ(tr(key, c.args), QString::fromUtf8(c.zh));
        I18n::instance().setLang(AppLang::ja);
        EXPECT_EQ(tr(key, c.args), QString::fromUtf8(c.ja));
        I18n::instance().setLang(AppLang::ko);
        QString korean = key;
        // Replaces in index order, e.g. "화면 {0}x{1} → 인코더 배율 1/{2}" with 1920, 1080, 2 becomes "화면
        // 1920x1080 → 인코더 배율 1/2".
        for (int i = 0; i < c.args.size(); ++i)
            korean.replace(QStringLiteral("{%1}").arg(i), c.args.at(i));
        EXPECT_EQ(tr(key, c.args), korean);
    }
}

TEST_F(TranslationTable, TextsThatAreNotKeysStayKorean)
{
    // The leading space is part of " · 이 기기 대상"; without it the text is another, unknown one.
    const QString unknown[] = {QStringLiteral("· 이 기기 대상"), QStringLiteral("온라인 "),
                               QStringLiteral("등록되지 않은 문장 {0}")};
    // Unknown texts must come back unchanged in each non-Korean language.
    for (AppLang lang : {AppLang::en, AppLang::zh, AppLang::ja}) {
        I18n::instance().setLang(lang);
        for (const QString& text : unknown)
            EXPECT_EQ(tr(text), text);
        // Even without a translation the integer argument still fills {0}.
        EXPECT_EQ(tr(QStringLiteral("등록되지 않은 문장 {0}"), 5), u"등록되지 않은 문장 5");
    }
    I18n::instance().setLang(AppLang::en);
    // With its leading space the same text is a key, so the lookup matches whitespace exactly.
    EXPECT_EQ(tr(QStringLiteral(" · 이 기기 대상")), u" · for this device");
}
