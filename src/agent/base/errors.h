#pragma once
// Failures carry the text form that controllers see; each road (relay, polling, LAN API) turns
// that text into its own answer.
#include <QString>
#include <exception>
#include <string>

namespace lumivo {

class AgentError : public std::exception {
public:
    explicit AgentError(QString text) : m_text(std::move(text)), m_utf8(m_text.toStdString()) {}
    // What a controller or the history sees.
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// A plain text failure: gate codes such as "control_ended", or any message shown as it is.
class TextError : public AgentError {
public:
    explicit TextError(const QString& message) : AgentError(message) {}
};

class StateError : public AgentError {
public:
    explicit StateError(const QString& message) : AgentError(QStringLiteral("Bad state: ") + message), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class ArgumentError : public AgentError {
public:
    explicit ArgumentError(const QString& message) : AgentError(QStringLiteral("Invalid argument(s): ") + message) {}
};

class UnsupportedError : public AgentError {
public:
    explicit UnsupportedError(const QString& message) : AgentError(QStringLiteral("Unsupported operation: ") + message) {}
};

class TimeoutError : public AgentError {
public:
    explicit TimeoutError(const QString& message) : AgentError(QStringLiteral("TimeoutException: ") + message) {}
};

// The text form of any failure caught by a road.
QString errorText(const std::exception& error);

} // namespace lumivo
