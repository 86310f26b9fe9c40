#pragma once
// Protection at rest for stored passwords: authenticated encryption under a per-user key.
//
// The key is 32 random bytes, kept in the desktop's Secret Service when the session offers
// one (util/DesktopKeyring.h), otherwise in a file of mode 0600 ("secret.key" under
// $XDG_CONFIG_HOME/Quorvin/, in a folder of mode 0700). It is made on first use. A key file
// left by an earlier run moves into the Secret Service once one is offered (the file is
// removed after the service has given the key back).
//
// A sealed field is a version prefix and the URL-safe base64 (no padding) of the sealed bytes:
//   "§QV2§" + base64url(nonce[24] | libsodium crypto_secretbox (XSalsa20-Poly1305) of the
//            UTF-8 text)                                     -- written by Seal
//   "§QV1§" + base64url(nonce[16] | ciphertext | tag[32])    -- older hand-made HMAC-SHA256
//            form: still opened, never written; callers reseal what they open at their next
//            save
// The form-2 cipher key is derived from the per-user key (BLAKE2b keyed with it), so the two
// forms never use the same key for different ciphers. The prefix starts with the full-width
// "§": site passwords are half-width ASCII and scrambled values are ASCII too, so neither can
// be mistaken for a sealed field; any "§QV<digits>§" counts as sealed, so a field written by a
// newer version is kept, never read as a password. The encoded part holds no blank, tab, ",",
// ":", "<" or ">" and so fits inside any of the program's delimited values (the password part
// of "MAIL ADDRESS FROM" still splits).
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

inline constexpr char16_t kSealedPrefix[] = u"§QV2§";   // the form Seal writes
inline constexpr char16_t kSealedPrefixV1[] = u"§QV1§"; // read only

class SecretBox {
public:
    struct Options {
        QString keyFile;
        // Look for the key in the desktop's Secret Service when the session offers one.
        bool secretService = true;
        // The key's item there (tests use their own).
        QString serviceItem = QStringLiteral("password key");
    };
    enum class KeySource { None, SecretService, KeyFile };

    // The per-user key file; the Secret Service when the session offers one.
    SecretBox();
    // The given key file (tests point this at their own folder); the Secret Service when the
    // session offers one.
    explicit SecretBox(QString keyFile);
    explicit SecretBox(Options options);
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    static QString DefaultKeyFile();
    // Any sealed form, also one of a newer version that this one cannot open.
    static bool IsSealed(const QString& field);
    // Sealed in the form Seal writes (nothing to reseal).
    static bool IsCurrentForm(const QString& field);

    // Empty when no key could be found or made: callers must then not store the secret at all
    // rather than store it in the clear.
    QString Seal(const QString& plain);
    // nullopt when the field is not sealed, is malformed, is of an unknown version, was sealed
    // with another key or was altered, or when no key is there.
    std::optional<QString> Open(const QString& field);

    // Why the last Seal or Open failed (for the debug log).
    const QString& LastError() const { return m_error; }
    // After a failed Open: true when there was no key at all to try (lost, or its keyring
    // locked or unreachable), as against keys that did not fit.
    bool KeyMissing() const { return m_keyMissing; }
    // Where the key that Seal uses comes from (None before the first Seal or Open, or when
    // there is none).
    KeySource SealKeySource() const;

private:
    struct Key {
        QByteArray bytes;
        KeySource source;
    };
    enum class Place { Unknown, Absent, Present, Unusable };

    void LoadKeys();
    bool MakeKey();
    void AddKey(const QByteArray& bytes, KeySource source);
    Place ReadKeyFile(QByteArray& key);
    bool CreateKeyFile();

    Options m_options;
    bool m_loaded = false;
    bool m_serviceOffered = false;
    Place m_servicePlace = Place::Unknown;
    Place m_filePlace = Place::Unknown;
    QString m_keyProblems;   // why keys are missing, for LastError
    std::vector<Key> m_keys; // m_keys[0] seals
    QString m_error;
    bool m_keyMissing = false;
};

} // namespace qv
