#pragma once
// Update manifests, packages and signatures as static files: GET /updates/<path> answers the file
// <path> below the folder given with --update-dir. With ?stream=1 the body is sent without a
// Content-Length (ended by closing the connection), as some web servers and proxies do.
#include "http_message.h"

#include <QString>
#include <optional>

namespace mgmt {

class UpdateFiles {
public:
    static constexpr const char* kPathPrefix = "/updates/";

    explicit UpdateFiles(QString folder) : m_folder(std::move(folder)) {}
    // The answer for a request below /updates/, or none for other paths (or with no folder).
    std::optional<HttpResponse> respond(const HttpRequest& request) const;

private:
    QString m_folder;
};

} // namespace mgmt
