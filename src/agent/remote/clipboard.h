#pragma once
// The system clipboard's plain text, both ways.
#include "base/json.h"

#include <functional>
#include <memory>
#include <qcorotask.h>

namespace lumivo {

class ControlGate;
class RemoteInput;
class SystemClipboard;

// Length in UTF-16 code units, ".", and a deterministic 32-bit hash in lower-case hex.
QString clipSignature(const QString& text);

class Clipboard {
public:
    static constexpr qsizetype kMaxText = 100000;
    using Logger = std::function<void(const QString& message)>;

    Clipboard(ControlGate& gate, RemoteInput& input, Logger addHistory)
        : m_gate(gate), m_input(input), m_addHistory(std::move(addHistory))
    {
    }

    QCoro::Task<Json> clipboardGet(const Json& payload);
    QCoro::Task<Json> clipboardSet(const Json& payload);

    // The host's clipboard, used instead of the toolkit's (null: the toolkit's).
    void setSystemClipboard(std::shared_ptr<SystemClipboard> clipboard) { m_system = std::move(clipboard); }

private:
    QString readText();
    void writeText(const QString& text);

    ControlGate& m_gate;
    RemoteInput& m_input;
    Logger m_addHistory;
    std::shared_ptr<SystemClipboard> m_system;
};

} // namespace lumivo
