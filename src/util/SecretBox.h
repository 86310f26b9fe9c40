#pragma once
// Protection at rest for stored passwords: authenticated encryption under a per-user key.
//
// The key is 32 random bytes in a file of mode 0600 ("secret.key" under
// $XDG_CONFIG_HOME/Quorvin/), created on first use. A sealed field is
//   kSealedPrefix + base64url(nonce[16] | ciphertext | tag[32])      (no padding)
// where the ciphertext is the UTF-8 text XORed with an HMAC-SHA256 counter-mode keystream and
// the tag an HMAC-SHA256 over version, nonce and ciphertext (encrypt-then-MAC, separate derived
// keys). The prefix starts with the full-width "§": site passwords are half-width ASCII and
// scrambled values are ASCII too, so neither can be mistaken for a sealed field. The encoded
// part holds no blank, tab, ",", ":", "<" or ">" and so fits inside any of the program's
// delimited values.
#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

inline constexpr char16_t kSealedPrefix[] = u"§QV1§";

class SecretBox {
public:
    // Uses the per-user key file (created when missing).
    SecretBox();
    // Uses the given key file; tests point this at their own folder.
    explicit SecretBox(QString keyFile);

    static QString DefaultKeyFile();
    static bool IsSealed(const QString& field);

    // Empty when the key file could not be read or created: callers must then not store the
    // secret at all rather than store it in the clear.
    QString Seal(const QString& plain);
    // nullopt when the field is not sealed, is malformed, was sealed with another key or was
    // altered.
    std::optional<QString> Open(const QString& field);

    // Why the last Seal or Open failed (for the debug log).
    const QString& LastError() const { return m_error; }

private:
    bool EnsureKey();

    QString m_keyFile;
    QByteArray m_encKey;
    QByteArray m_macKey;
    QString m_error;
};

} // namespace qv
