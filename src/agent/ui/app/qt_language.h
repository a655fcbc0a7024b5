#pragma once
// Qt's own texts and formats follow the agent's language: the buttons and labels of Qt's dialogs
// (the file dialog's "Open" and "Cancel") come from Qt's translation catalogue, and dates and
// numbers Qt formats by itself use the language's locale, not the machine's.
#include <QObject>
#include <QTranslator>
#include <memory>

namespace lumivo::ui {

class QtLanguage : public QObject {
    Q_OBJECT

public:
    // Applies the current language now and again on every change.
    explicit QtLanguage(QObject* parent = nullptr);
    ~QtLanguage() override;

private:
    void apply();

    std::unique_ptr<QTranslator> m_translator;
};

} // namespace lumivo::ui
