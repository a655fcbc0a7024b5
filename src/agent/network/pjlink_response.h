#pragma once
// PJLink class 1 values: one parsed answer line, the protocol failure, and what probing an address
// found.
#include "base/errors.h"

#include <QString>

namespace lumivo {

struct PjlinkResponse {
    QString value;
    bool ok = false;

    // "%1POWR=OK" -> value "OK", ok; an ERR1..ERR4/ERRA answer is not ok; a line too short to
    // carry an answer is its own value, not ok.
    static PjlinkResponse parse(const QString& text);
};

class PjlinkException : public AgentError {
public:
    explicit PjlinkException(const QString& message)
        : AgentError(QStringLiteral("PjlinkException: ") + message), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class PjlinkProbe {
    open,      // PJLink without authentication
    auth,      // PJLink asking for a password
    notPjlink, // no answer, refused, or another service
};

// "PjlinkProbe.open", "PjlinkProbe.auth", "PjlinkProbe.notPjlink".
QString toString(PjlinkProbe probe);

// The greeting a projector sends first: "PJLINK 0" without a password, "PJLINK 1 <random>" when
// it asks for one (the random text salts the digest).
struct PjlinkBanner {
    bool pjlink = false;    // the first word is "PJLINK"
    bool hasMode = false;   // ... followed by a second word
    bool wantsAuth = false; // ... which is "1"
    QString random;         // the third word, "" when absent

    static PjlinkBanner parse(const QString& line);
    // Enough to send a command after: a mode word, and the random text when a password is asked.
    bool complete() const { return pjlink && (wantsAuth ? !random.isEmpty() : hasMode); }
    // What probing found: "PJLINK" alone counts as a projector without a password.
    PjlinkProbe probe() const;
};

} // namespace lumivo
