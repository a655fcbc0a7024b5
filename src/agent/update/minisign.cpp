/*
 * Checks minisign detached signatures with libsodium. parseMinisignKey turns key text into a key
 * id and an Ed25519 public key, and FileDigest or digestOfFile hash a package with BLAKE2b-512.
 * verifyMinisign then checks the signature over that digest, followed by the global signature over
 * signature plus trusted comment, and returns the comment. Only the pre-hashed form is accepted,
 * so the digest must exist before verification. ensureSodium runs before any libsodium hashing or
 * verifying.
 */
#include "update/minisign.h"

#include "base/errors.h"

#include <QFile>
#include <QList>
#include <sodium.h>

#include <cstring>

namespace lumivo::update {
namespace {

// A decoded signature is a 2-byte algorithm tag, an 8-byte key id and the 64-byte Ed25519
// signature, 74 bytes in all. A key has the same tag and id followed by 32 key bytes, 42 bytes in
// all.
constexpr qsizetype kSignatureBytes = 2 + 8 + crypto_sign_BYTES;
constexpr qsizetype kKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

void ensureSodium()
{
    // The function-local static runs sodium_init once, on first use. Its result is kept, so a
    // failed initialisation throws on every later call as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw StateError(QStringLiteral("libsodium could not be initialised"));
}

// Strict Base64: a malformed line is refused rather than read as something else.
std::optional<QByteArray> decodeBase64(const QByteArray& line)
{
    const auto decoded = QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString keyIdText(const unsigned char* id)
{
    // As minisign prints it: the little-endian 64-bit number in upper-case hex, without leading
    // zeros, so the two can be compared by eye.
    quint64 number = 0;
    // Walking from byte 7 down to byte 0 reads the id as little-endian. For example, bytes 01 00
    // 00 00 00 00 00 00 give the number 1, printed "1".
    for (int i = 7; i >= 0; --i)
        number = (number << 8) | id[i];
    return QString::number(number, 16).toUpper();
}

} // namespace

MinisignKey parseMinisignKey(const QByteArray& text)
{
    QByteArray line = text.trimmed();
    // A whole .pub file: the key is the line after the comment.
    const QList<QByteArray> lines = line.split('\n');
    // A bare Base64 line splits into one line and is decoded as it stands.
    if (lines.size() >= 2 && lines.first().startsWith("untrusted comment:"))
        line = lines.at(1).trimmed();
    const std::optional<QByteArray> raw = decodeBase64(line);
    // Anything other than 42 bytes starting with the Ed25519 tag "Ed" is refused, as is empty
    // input.
    if (line.isEmpty() || !raw || raw->size() != kKeyBytes || !raw->startsWith("Ed"))
        throw StateError(QStringLiteral("no valid update signing key in this build"));
    MinisignKey key;
    // Bytes 2 to 9 are the key id and bytes 10 to 41 are the public key, matching the layout
    // checked above.
    std::memcpy(key.keyId.data(), raw->constData() + 2, 8);
    std::memcpy(key.publicKey.data(), raw->constData() + 10, 32);
    return key;
}

struct FileDigest::State {
    crypto_generichash_state hash;
};

FileDigest::FileDigest() : m_state(std::make_unique<State>())
{
    ensureSodium();
    // No key is used. The 64-byte output length must match the 64-byte array that finish fills.
    crypto_generichash_init(&m_state->hash, nullptr, 0, 64);
}

FileDigest::~FileDigest() = default;

void FileDigest::add(const char* data, qsizetype size)
{
    crypto_generichash_update(&m_state->hash, reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(size));
}

std::array<unsigned char, 64> FileDigest::finish()
{
    std::array<unsigned char, 64> digest{};
    crypto_generichash_final(&m_state->hash, digest.data(), digest.size());
    return digest;
}

QString verifyMinisign(const QByteArray& signatureText, const std::array<unsigned char, 64>& digest,
                    const MinisignKey& key)
{
    ensureSodium();
    const QList<QByteArray> lines = signatureText.trimmed().split('\n');
    const QByteArray trustedPrefix = "trusted comment: ";
    // Expected order: untrusted comment, Base64 signature, trusted comment, Base64 global
    // signature.
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith(trustedPrefix))
        throw StateError(QStringLiteral("update signature is malformed"));
    const std::optional<QByteArray> signature = decodeBase64(lines[1]);
    const std::optional<QByteArray> globalSignature = decodeBase64(lines[3]);
    if (!signature || signature->size() != kSignatureBytes || !globalSignature ||
        globalSignature->size() != crypto_sign_BYTES)
        throw StateError(QStringLiteral("update signature is malformed"));
    // Only the pre-hashed form: the plain form would need the whole package in memory.
    if (!signature->startsWith("ED"))
        throw StateError(QStringLiteral("update signature is not a pre-hashed minisign signature"));
    const auto* keyId = reinterpret_cast<const unsigned char*>(signature->constData() + 2);
    // Comparing key ids before verifying gives an error that names the other key instead of a bare
    // mismatch.
    if (std::memcmp(keyId, key.keyId.data(), 8) != 0)
        throw StateError(QStringLiteral("update signed by another key (%1)").arg(keyIdText(keyId)));
    const auto* sig = reinterpret_cast<const unsigned char*>(signature->constData() + 10);
    if (crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.publicKey.data()) != 0)
        throw StateError(QStringLiteral("update signature does not match the package"));
    // The trusted comment is signed together with the signature.
    QByteArray signedComment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
    // mid skips the "trusted comment: " prefix. A CRLF file leaves '\r' on the line after
    // split('\n'), and that is chopped off so the signed bytes match.
    const QByteArray comment = lines[2].mid(trustedPrefix.size()).chopped(lines[2].endsWith('\r') ? 1 : 0);
    signedComment += comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalSignature->constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    static_cast<unsigned long long>(signedComment.size()), key.publicKey.data()) != 0)
        throw StateError(QStringLiteral("update signature's trusted comment does not match"));
    return QString::fromUtf8(comment);
}

std::array<unsigned char, 64> digestOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(file.errorString());
    FileDigest digest;
    // One 256 KiB buffer is reused for every read. read returns 0 at end of file and a negative
    // count on error.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw StateError(file.errorString());
        if (n == 0)
            break;
        digest.add(buffer.constData(), n);
    }
    return digest.finish();
}

} // namespace lumivo::update
