#include "platform/update_files.h"

#include <QDirIterator>
#include <QStringList>

namespace lumivo {

QString findInstaller(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1Char('/') + name))
            found.append(path);
    }
    found.sort();
    return found.isEmpty() ? QString() : found.first();
}

} // namespace lumivo
