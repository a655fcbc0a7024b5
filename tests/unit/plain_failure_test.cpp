// The sentence a person reads beside a failure meant for programs.
#include "base/errors.h"
#include "channel/system_channel.h"
#include "commands/plain_failure.h"
#include "l10n/app_lang.h"
#include "l10n/i18n.h"

#include <gtest/gtest.h>

using namespace lumivo;

TEST(PlainFailure, MissingHostMethodsSayWhatIsMissingInTheAgentsLanguage)
{
    // I18n is one shared instance, so the language is saved here and set back at the end; later
    // tests then run in the language they found.
    const AppLang saved = I18n::instance().lang();
    I18n::instance().setLang(AppLang::en);
    struct Case {
        std::exception_ptr failure;
        const char* plain; // "" when the failure's own text is what people read
    };
    // Per the cases, the handler names input and captureScreen give the no-display sentence. Any
    // other name is appended to a generic sentence. Passing false as the second argument switches
    // to the no-native-host sentence. State and text errors get no plain sentence.
    const Case cases[] = {
        {std::make_exception_ptr(MissingHandlerError(QStringLiteral("input"))),
         "The agent runs without a display, so screen view and remote input are not available."},
        {std::make_exception_ptr(MissingHandlerError(QStringLiteral("captureScreen"))),
         "The agent runs without a display, so screen view and remote input are not available."},
        {std::make_exception_ptr(MissingHandlerError(QStringLiteral("openSleepSettings"))),
         "Not available on this system: openSleepSettings"},
        {std::make_exception_ptr(MissingHandlerError(QStringLiteral("input"), false)),
         "The agent runs without its native host, so this is not available."},
        {std::make_exception_ptr(StateError(QStringLiteral("name not in watch list"))), ""},
        {std::make_exception_ptr(TextError(QStringLiteral("consent_denied"))), ""},
    };
    for (const Case& c : cases) {
        try {
            // Rethrowing turns each stored failure back into something caught as std::exception,
            // so both functions see it only through the base class.
            std::rethrow_exception(c.failure);
        } catch (const std::exception& error) {
            SCOPED_TRACE(error.what());
            EXPECT_EQ(plainFailureText(error), QString::fromUtf8(c.plain));
            const Json answer = withFailure({{"ok", false}}, error);
            // The text programs match on stays as it was.
            EXPECT_EQ(answer["error"], errorText(error).toStdString());
            // A "message" member is expected exactly when the case has a non-empty plain sentence.
            EXPECT_EQ(answer.contains("message"), *c.plain != '\0');
        }
    }
    // The same failure read in Korean shows that the sentence follows the current language.
    I18n::instance().setLang(AppLang::ko);
    EXPECT_EQ(plainFailureText(MissingHandlerError(QStringLiteral("input"))),
              u"화면(디스플레이) 없이 실행 중이라 화면 보기와 원격 입력을 쓸 수 없습니다.");
    I18n::instance().setLang(saved);
}
