#include "update_packages.h"

#include <QFile>
#include <QProcess>
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace lumivo::test {

void writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer.get()));
    for (const ZipEntry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.toUtf8().constData());
        if (!e.symlinkTarget.isEmpty()) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.symlinkTarget.toUtf8().constData());
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), e.mode);
            archive_entry_set_size(entry.get(), e.content.size());
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer.get()));
        if (e.symlinkTarget.isEmpty() && !e.content.isEmpty())
            archive_write_data(writer.get(), e.content.constData(), e.content.size());
    }
    archive_write_close(writer.get());
}

QString updateKeysDir()
{
    return QStringLiteral(LUMIVO_UPDATE_TEST_KEYS);
}

QByteArray testPublicKey(const QString& keyName)
{
    QFile file(updateKeysDir() + QLatin1Char('/') + keyName + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n').value(1).trimmed();
}

bool signWithTestKey(const QString& file, const QString& keyName, const QString& release)
{
    QProcess minisign;
    minisign.start(QStringLiteral("minisign"),
                   {QStringLiteral("-S"), QStringLiteral("-s"),
                    updateKeysDir() + QLatin1Char('/') + keyName + QStringLiteral(".key"), QStringLiteral("-m"), file,
                    QStringLiteral("-x"), file + QStringLiteral(".minisig"), QStringLiteral("-t"), release});
    minisign.closeWriteChannel();
    return minisign.waitForFinished(30000) && minisign.exitStatus() == QProcess::NormalExit && minisign.exitCode() == 0;
}

} // namespace lumivo::test
