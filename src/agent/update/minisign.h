#pragma once
// Detached signatures in minisign's format (Ed25519 over the BLAKE2b-512 digest of the file),
// checked against the update key built into the agent.
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

namespace lumivo::update {

// A minisign public key: the key id and the Ed25519 key.
struct MinisignKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> publicKey{};
};

// Reads a public key from its Base64 line (the second line of a .pub file), or from a whole .pub
// file. Throws StateError when it is not a minisign Ed25519 key.
MinisignKey parseMinisignKey(const QByteArray& text);

// The BLAKE2b-512 digest of a file, fed piece by piece while it is downloaded.
class FileDigest {
public:
    FileDigest();
    ~FileDigest();
    void add(const char* data, qsizetype size);
    // The digest of everything added; the digest cannot be fed afterwards.
    std::array<unsigned char, 64> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Checks a .minisig text for the file whose digest is `digest` and returns its trusted comment,
// which the signature vouches for too. Throws StateError naming what is wrong: a malformed
// signature, another key, or a signature that does not match the file.
QString verifyMinisign(const QByteArray& signatureText, const std::array<unsigned char, 64>& digest,
                    const MinisignKey& key);

// The digest of a file on disk, read in small pieces.
std::array<unsigned char, 64> digestOfFile(const QString& path);

} // namespace lumivo::update
