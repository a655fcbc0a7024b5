#pragma once
// Files exchanged with a controller, all in one folder under the user's Downloads. Names are one
// path component, and a link inside the folder is never followed: the folder is all a controller
// can reach.
#include "base/json.h"

#include <functional>
#include <optional>

namespace lumivo {

// Downloads/Lumivo under the user's home (or the system's temporary folder); created when missing.
QString transferDir();
// The last path component of the value's text, or none when it is empty, "." or holds "..", or
// holds a control character.
std::optional<QString> safeFileName(const Json& value);

class FileTransfer {
public:
    using Logger = std::function<void(const QString& message, const QString& entryLevel)>;
    using NoticeSink = std::function<void(const QString&)>;

    FileTransfer(Logger addHistory, NoticeSink showBannerNotice)
        : m_addHistory(std::move(addHistory)), m_showBannerNotice(std::move(showBannerNotice))
    {
    }

    Json filesList() const;
    Json filesRead(const Json& payload) const;
    Json filesWrite(const Json& payload);
    Json filesDelete(const Json& payload);

private:
    Logger m_addHistory;
    NoticeSink m_showBannerNotice;
};

} // namespace lumivo
