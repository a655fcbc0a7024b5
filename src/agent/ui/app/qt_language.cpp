#include "ui/app/qt_language.h"

#include "l10n/app_lang.h"
#include "l10n/i18n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace lumivo::ui {

QtLanguage::QtLanguage(QObject* parent) : QObject(parent)
{
    connect(&I18n::instance(), &I18n::changed, this, &QtLanguage::apply);
    apply();
}

QtLanguage::~QtLanguage()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

void QtLanguage::apply()
{
    // A language code alone names its usual locale: "zh" is Simplified Chinese in China.
    const QLocale locale(langCode(I18n::instance().lang()));
    QLocale::setDefault(locale);
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // Qt's texts are written in English; the other languages come from its catalogue ("qt_ko.qm"
    // gathers the base and Qt Quick ones). A machine without the catalogue keeps them in English.
    if (I18n::instance().lang() == AppLang::en)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        m_translator = std::move(translator);
}

} // namespace lumivo::ui
