/*
 * Serves files below the update folder for GET requests under kPathPrefix. It returns nullopt so
 * other handlers can take paths outside the prefix.
 */
#include "update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mgmt {

std::optional<HttpResponse> UpdateFiles::respond(const HttpRequest& request) const
{
    // No folder, or a path outside the prefix, is not an error here: nullopt lets the request fall
    // through.
    if (m_folder.isEmpty() || !request.path.starts_with(kPathPrefix))
        return std::nullopt;
    if (request.method != "GET")
        return HttpResponse::error(405, "method not allowed");
    const QString relative = QString::fromStdString(request.path.substr(std::string_view(kPathPrefix).size()));
    // Only files inside the folder: no climbing out with "..", no absolute paths.
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    // canonicalFilePath resolves ".." and symlinks and is empty for a missing file, so both
    // escapes and absent files end in 404. Checking against root plus '/' rejects the folder
    // itself and any sibling such as "/srv/up2" next to "/srv/up".
    const QString wanted = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
    if (relative.isEmpty() || wanted.isEmpty() || !wanted.startsWith(root + u'/') || !QFileInfo(wanted).isFile())
        return HttpResponse::error(404, "not found");
    QFile file(wanted);
    if (!file.open(QIODevice::ReadOnly))
        return HttpResponse::error(500, file.errorString().toStdString());
    HttpResponse response;
    response.body = file.readAll().toStdString();
    response.contentType = wanted.endsWith(u".json") ? "application/json" : "application/octet-stream";
    // Only the exact value "1" drops the Content-Length; any other value of stream sends it.
    response.withoutLength = request.query.queryItemValue(QStringLiteral("stream")) == u"1";
    return response;
}

} // namespace mgmt
