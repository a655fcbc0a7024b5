#pragma once
// Update packages made for tests: zip archives with chosen entries (links and hostile names
// included) and minisign signatures by the test keys.
#include <QByteArray>
#include <QList>
#include <QString>

namespace lumivo::test {

struct ZipEntry {
    ZipEntry(QString entryName, QByteArray entryContent, QString linkTarget = {}, int entryMode = 0644)
        : name(std::move(entryName)), content(std::move(entryContent)), symlinkTarget(std::move(linkTarget)),
          mode(entryMode)
    {}
    QString name;
    QByteArray content;
    QString symlinkTarget; // non-empty: the entry is a symbolic link
    int mode;
};

// Writes a zip archive holding `entries` exactly as named. Throws std::runtime_error on failure.
void writeZip(const QString& path, const QList<ZipEntry>& entries);

// The folder holding the test key pairs (release_test.*, other_test.*).
QString updateKeysDir();
// The Base64 line of a test public key ("release_test" or "other_test").
QByteArray testPublicKey(const QString& keyName);
// Signs `file` with the test key `keyName` using the minisign tool, vouching for the trusted
// comment `release` (what the release scripts write: product, version, OS); the signature goes to
// `file` + ".minisig". Returns whether minisign succeeded.
bool signWithTestKey(const QString& file, const QString& keyName,
                     const QString& release = QStringLiteral("lumivo-remote-agent 1.2.6 linux"));

} // namespace lumivo::test
