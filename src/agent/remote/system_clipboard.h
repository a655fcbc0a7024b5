#pragma once
// The desktop's clipboard where the toolkit's own cannot reach it: under Wayland an unfocused
// window may neither read nor set the selection, so the host hands over the compositor's clipboard
// control instead. Without one, the toolkit's clipboard serves.
#include <QString>
#include <optional>

namespace lumivo {

class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;
    // Why this clipboard cannot serve, empty when it can (an English text for controllers).
    virtual QString unavailableReason() const = 0;
    // The selection's plain text (empty when it holds none); none when it could not be read.
    virtual std::optional<QString> text() = 0;
    // Makes `text` the selection; false when the compositor refused.
    virtual bool setText(const QString& text) = 0;
};

} // namespace lumivo
