/*
 * Encrypts a text into a prefixed, printable field and opens such fields again. Seal and Open both
 * go through LoadKeys, which gathers keys from the Secret Service and the key file once per
 * object; Seal makes a key if none was found, Open does not. The first key in m_keys seals, while
 * Open tries the keys in turn until one passes the field's check. What LoadKeys learns about the
 * two places decides later where MakeKey may put a new key. Problems met on the way collect in
 * m_keyProblems and end up in the error text.
 */
#include "util/SecretBox.h"

#include "util/Codec.h"
#include "util/AtomicWrite.h"
#include "util/DesktopKeyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>

#include <sodium.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kKeyBytes = 32;
// Open encodes the decoded bytes again with these flags and compares, so changing them could make
// it refuse fields already written.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Form 2: libsodium's secretbox.
constexpr int kV2NonceBytes = crypto_secretbox_NONCEBYTES;
constexpr int kV2MacBytes = crypto_secretbox_MACBYTES;
static_assert(crypto_secretbox_KEYBYTES == kKeyBytes);

// Form 1 (read only): HMAC-SHA256 counter-mode keystream, encrypt-then-MAC.
constexpr int kV1NonceBytes = 16;
constexpr int kV1TagBytes = 32;
// Goes into the MAC ahead of the nonce but is not stored in the packed bytes.
constexpr char kV1Version = 1;

bool SodiumReady() {
    // sodium_init gives 0 the first time, 1 when the library was already started and -1 on
    // failure, so both 0 and 1 count as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* Bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}
unsigned char* Bytes(QByteArray& b) {
    return reinterpret_cast<unsigned char*>(b.data());
}

void Wipe(QByteArray& b) {
    // sodium_memzero is not optimised away as a plain memset before a free may be. data() detaches
    // a shared buffer first, so wiping a local after AddKey leaves the key held in m_keys intact.
    if (!b.isEmpty()) sodium_memzero(b.data(), size_t(b.size()));
    b.clear();
}

QByteArray RandomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(n));
    return out;
}

// The form-2 cipher key: BLAKE2b of a fixed context, keyed with the per-user key.
QByteArray V2CipherKey(const QByteArray& key) {
    // This text is part of the stored format: another context gives another cipher key, and form-2
    // fields already written would no longer open.
    static const QByteArray context = QByteArrayLiteral("Quorvin sealed field, form 2");
    QByteArray sub(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(Bytes(sub), size_t(sub.size()), Bytes(context), size_t(context.size()),
                       Bytes(key), size_t(key.size()));
    return sub;
}

std::optional<QString> V2Open(const QByteArray& key, const QByteArray& packed) {
    // The bytes are nonce, MAC, then ciphertext, so 24 + 16 = 40 is the least, which stands for an
    // empty text. A packed size of 45 leaves 5 bytes of plain text.
    if (packed.size() < kV2NonceBytes + kV2MacBytes) return std::nullopt;
    QByteArray cipherKey = V2CipherKey(key);
    QByteArray plain(packed.size() - kV2NonceBytes - kV2MacBytes, Qt::Uninitialized);
    // The MAC is checked before anything is decrypted. A wrong key fails here too, which is how
    // Open knows to go on to the next one.
    const bool opened = crypto_secretbox_open_easy(Bytes(plain), Bytes(packed) + kV2NonceBytes,
                                                   size_t(packed.size() - kV2NonceBytes),
                                                   Bytes(packed), Bytes(cipherKey)) == 0;
    Wipe(cipherKey);
    if (!opened) return std::nullopt;
    const QString text = Utf8ToText(plain); // a leading U+FEFF is part of the password
    Wipe(plain);
    return text;
}

QByteArray Hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

std::optional<QString> V1Open(const QByteArray& key, const QByteArray& packed) {
    if (packed.size() < kV1NonceBytes + kV1TagBytes) return std::nullopt;
    // Separate keys for encryption and for the tag, both derived from the per-user key. The two
    // label texts are part of the format and must stay as they are.
    const QByteArray encKey = Hmac(key, QByteArrayLiteral("Quorvin password encryption"));
    const QByteArray macKey = Hmac(key, QByteArrayLiteral("Quorvin password authentication"));
    const QByteArray nonce = packed.left(kV1NonceBytes);
    QByteArray data = packed.mid(kV1NonceBytes, packed.size() - kV1NonceBytes - kV1TagBytes);
    // The tag covers version, nonce and ciphertext, in that order, and is verified before the data
    // is decrypted.
    const QByteArray tag = Hmac(macKey, QByteArray(1, kV1Version) + nonce + data);
    // Compares in constant time, so the time taken does not tell how many leading bytes matched.
    if (sodium_memcmp(tag.constData(), packed.constData() + packed.size() - kV1TagBytes,
                      kV1TagBytes) != 0)
        return std::nullopt;
    QByteArray stream;
    // Each round adds 32 bytes of keystream: 70 bytes of data take three rounds, and the last 26
    // of the 96 bytes go unused.
    for (quint32 counter = 0; stream.size() < data.size(); ++counter) {
        QByteArray block = nonce;
        // Appends the counter as four bytes, highest first: 1 becomes 00 00 00 01.
        for (int s = 24; s >= 0; s -= 8)
            block.append(char((counter >> s) & 0xff));
        stream += Hmac(encKey, block);
    }
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    const QString text = Utf8ToText(data);
    Wipe(data);
    return text;
}

// The version of a "§QV<digits>§" prefix and where the encoded part starts; -1 when the
// field does not start with one.
int SealedVersion(const QString& field, qsizetype* bodyStart) {
    static const QString head = QStringLiteral("§QV");
    if (!field.startsWith(head)) return -1;
    const qsizetype digits = head.size();
    qsizetype i = digits;
    // Six digits at most, so toInt below cannot overflow. For "§QV2§abc" the digits start at 3, i
    // stops at 4 and the body starts at 5. A seventh digit, or no digit at all, makes the field
    // count as not sealed.
    while (i < field.size() && i - digits < 6 && field[i] >= u'0' && field[i] <= u'9')
        ++i;
    if (i == digits || i >= field.size() || field[i] != u'§') return -1;
    if (bodyStart) *bodyStart = i + 1;
    return field.mid(digits, i - digits).toInt();
}

// Reverses the toBase64 of the two Store calls, which use the standard alphabet and not kB64. An
// empty result means the text did not decode or was not exactly 32 bytes long.
QByteArray KeyFromServiceText(const QByteArray& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == kKeyBytes ? decoded.decoded : QByteArray();
}

} // namespace

SecretBox::SecretBox() : SecretBox(Options{DefaultKeyFile()}) {}
SecretBox::SecretBox(QString keyFile) : SecretBox(Options{std::move(keyFile)}) {}
SecretBox::SecretBox(Options options) : m_options(std::move(options)) {}

SecretBox::~SecretBox() {
    for (Key& k : m_keys)
        Wipe(k.bytes);
}

QString SecretBox::DefaultKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvin/secret.key");
}

bool SecretBox::IsSealed(const QString& field) {
    return SealedVersion(field, nullptr) >= 0;
}

bool SecretBox::IsCurrentForm(const QString& field) {
    // Looks at the prefix alone; whether the rest can be opened is for Open to find out.
    return field.startsWith(QStringView(kSealedPrefix));
}

SecretBox::KeySource SecretBox::SealKeySource() const {
    return m_keys.empty() ? KeySource::None : m_keys.front().source;
}

void SecretBox::AddKey(const QByteArray& bytes, KeySource source) {
    for (const Key& k : m_keys) {
        // The same key may turn up in both places. It is kept once, with the source it was first
        // added under.
        if (k.bytes == bytes) return;
    }
    // The Secret Service's key seals when there is one.
    if (source == KeySource::SecretService)
        m_keys.insert(m_keys.begin(), Key{bytes, source});
    else
        m_keys.push_back(Key{bytes, source});
}

SecretBox::Place SecretBox::ReadKeyFile(QByteArray& key) {
    const QString& path = m_options.keyFile;
    if (!QFileInfo::exists(path)) return Place::Absent;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_keyProblems += QStringLiteral("cannot read key file ") + path + u';';
        return Place::Unusable;
    }
    // Asking for one byte more than a key shows up a file that is too long: it yields 33 bytes and
    // is refused just like a short one.
    QByteArray bytes = f.read(kKeyBytes + 1);
    if (bytes.size() != kKeyBytes) {
        Wipe(bytes);
        m_keyProblems += QStringLiteral("key file has the wrong size: ") + path + u';';
        return Place::Unusable;
    }
    MakeFilePrivate(path);
    // Set only on success; on the other paths the caller's key is left as it was.
    key = bytes;
    return Place::Present;
}

bool SecretBox::CreateKeyFile() {
    const QString& path = m_options.keyFile;
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !MakePrivateFolder(info.absolutePath())) {
        m_keyProblems += QStringLiteral("cannot create ") + info.absolutePath() + u';';
        return false;
    }
    // Written to a private temporary file and published with link(), which never replaces
    // an existing key: two instances starting together end up sharing the first one.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The process id keeps two instances from writing to the same temporary file.
    const QString temp = path + QStringLiteral(".%1.tmp").arg(::getpid());
    QFile f(temp);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) {
        // The mode given to open applies only when it creates the file, so a leftover of the same
        // name would keep its old permissions without this.
        f.setPermissions(ownerOnly);
        QByteArray key = RandomBytes(kKeyBytes);
        // The key must be completely written and synced before link() gives it its final name, or
        // a crash could leave a key file with missing contents.
        const bool written = f.write(key) == key.size() && f.flush() && ::fsync(f.handle()) == 0;
        Wipe(key);
        f.close();
        if (written)
            ::link(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData());
        // Removes just the temporary name; after a successful link the data lives on under the
        // real one.
        QFile::remove(temp);
    }
    QByteArray key;
    // The key is taken from the published file, not from the bytes generated above. If link()
    // failed because another instance was first, that instance's key is the one used.
    m_filePlace = ReadKeyFile(key);
    if (m_filePlace != Place::Present) return false;
    AddKey(key, KeySource::KeyFile);
    Wipe(key);
    return true;
}

void SecretBox::LoadKeys() {
    if (m_loaded) return;
    // Set before the work starts, so a failed search is not repeated either: a keyring unlocked
    // later is not noticed by this object.
    m_loaded = true;
    if (!SodiumReady()) {
        m_keyProblems += QStringLiteral("libsodium could not start;");
        return;
    }
    const QString& item = m_options.serviceItem;
    m_serviceOffered = m_options.secretService && DesktopKeyring::Offered();
    if (m_serviceOffered) {
        const KeyringLookup found = DesktopKeyring::Find(item);
        switch (found.state) {
        case KeyringLookup::State::Found: {
            QByteArray key = KeyFromServiceText(found.secret);
            if (key.isEmpty()) {
                m_servicePlace = Place::Unusable;
                m_keyProblems += QStringLiteral("the key in the Secret Service is damaged;");
            } else {
                m_servicePlace = Place::Present;
                AddKey(key, KeySource::SecretService);
                Wipe(key);
            }
            break;
        }
        case KeyringLookup::State::Absent:
            m_servicePlace = Place::Absent;
            break;
        case KeyringLookup::State::Locked:
        case KeyringLookup::State::Unavailable:
            // Unusable, not Absent: a key may well be there, so MakeKey must not store a new one
            // over it. With no other key, Seal then turns to the key file.
            m_servicePlace = Place::Unusable;
            m_keyProblems += found.error + u';';
            break;
        }
    }

    QByteArray fileKey;
    // Read even when the service has given a key, since stored fields may have been sealed with
    // the one in the file.
    m_filePlace = ReadKeyFile(fileKey);
    if (m_filePlace != Place::Present) return;
    if (m_servicePlace == Place::Absent) {
        // A key file from a run without a Secret Service: moved into the service, and the
        // file removed once the service gives the same key back.
        QString why;
        if (DesktopKeyring::Store(item, fileKey.toBase64(), &why)) {
            const KeyringLookup back = DesktopKeyring::Find(item);
            QByteArray stored = back.state == KeyringLookup::State::Found
                                    ? KeyFromServiceText(back.secret)
                                    : QByteArray();
            if (!stored.isEmpty()) {
                m_servicePlace = Place::Present;
                AddKey(stored, KeySource::SecretService);
            }
            // The file goes only if the service returned the very same bytes. A failed lookup
            // leaves stored empty, which can't equal the 32-byte file key, so the file stays.
            if (stored == fileKey && QFile::remove(m_options.keyFile)) m_filePlace = Place::Absent;
            Wipe(stored);
        }
    } else if (m_servicePlace == Place::Present && m_keys.front().bytes == fileKey) {
        // Left by a move that stopped before removing it.
        if (QFile::remove(m_options.keyFile)) m_filePlace = Place::Absent;
    }
    // A file key that differs from the service's is kept behind it, for opening. If the file
    // merely could not be removed, AddKey drops the duplicate.
    if (m_filePlace == Place::Present) AddKey(fileKey, KeySource::KeyFile);
    Wipe(fileKey);
}

// Called by Seal when there are no keys at all. Tries the Secret Service first and falls back to
// the key file.
bool SecretBox::MakeKey() {
    // A key file that is there but unusable is never replaced: what it sealed would be lost
    // for good.
    if (m_filePlace == Place::Unusable) return false;
    if (m_serviceOffered && m_servicePlace == Place::Absent) {
        QByteArray key = RandomBytes(kKeyBytes);
        QString why;
        const bool stored = DesktopKeyring::Store(m_options.serviceItem, key.toBase64(), &why);
        Wipe(key);
        if (stored) {
            // What the service holds now (another instance may have stored first).
            const KeyringLookup back = DesktopKeyring::Find(m_options.serviceItem);
            // The key read back is used, not the one generated, so that instances starting
            // together settle on what the service holds.
            QByteArray kept = back.state == KeyringLookup::State::Found
                                  ? KeyFromServiceText(back.secret)
                                  : QByteArray();
            if (!kept.isEmpty()) {
                m_servicePlace = Place::Present;
                AddKey(kept, KeySource::SecretService);
                Wipe(kept);
                return true;
            }
        }
        m_keyProblems += why + u';';
    }
    return CreateKeyFile();
}

QString SecretBox::Seal(const QString& plain) {
    m_error.clear();
    m_keyMissing = false;
    LoadKeys();
    // SodiumReady is asked again because LoadKeys also ends without keys when the library did not
    // start, and no key may be generated then.
    if (m_keys.empty() && (!SodiumReady() || !MakeKey())) {
        m_error = QStringLiteral("no key to seal with: ") + m_keyProblems;
        return {};
    }
    QByteArray cipherKey = V2CipherKey(m_keys.front().bytes);
    QByteArray message = plain.toUtf8();
    // A text of 5 bytes gives 24 + 16 + 5 = 45 bytes, which become 60 base64 characters after the
    // prefix.
    QByteArray packed(kV2NonceBytes + kV2MacBytes + message.size(), Qt::Uninitialized);
    // A fresh nonce for each field: one key must not encrypt two messages under the same nonce. It
    // also makes two seals of the same text differ.
    randombytes_buf(packed.data(), kV2NonceBytes);
    crypto_secretbox_easy(Bytes(packed) + kV2NonceBytes, Bytes(message), size_t(message.size()),
                          Bytes(packed), Bytes(cipherKey));
    Wipe(cipherKey);
    Wipe(message);
    return QString::fromUtf16(kSealedPrefix) + QString::fromLatin1(packed.toBase64(kB64));
}

std::optional<QString> SecretBox::Open(const QString& field) {
    m_error.clear();
    m_keyMissing = false;
    qsizetype bodyStart = 0;
    const int version = SealedVersion(field, &bodyStart);
    if (version < 0) {
        m_error = QStringLiteral("not a sealed field");
        return std::nullopt;
    }
    if (version != 1 && version != 2) {
        m_error = QStringLiteral("sealed in form %1, which this version cannot open").arg(version);
        return std::nullopt;
    }
    const QByteArray body = field.mid(bodyStart).toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(body, kB64 | QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype least =
        version == 1 ? kV1NonceBytes + kV1TagBytes : kV2NonceBytes + kV2MacBytes;
    // Only the one encoding Seal writes: the decoder ignores the unused low bits of the last
    // character, so a field could otherwise be changed and still open. (toLatin1 turns
    // anything outside Latin-1 into "?", which the decoder refuses.)
    if (!decoded || decoded.decoded.size() < least || decoded.decoded.toBase64(kB64) != body) {
        m_error = QStringLiteral("malformed sealed field");
        return std::nullopt;
    }
    // Reached only by well-formed fields, so plain or damaged ones are turned away without
    // touching the keyring or the key file.
    LoadKeys();
    if (m_keys.empty()) {
        m_keyMissing = true;
        m_error =
            QStringLiteral("no key to open it: ") +
            (m_keyProblems.isEmpty() ? QStringLiteral("the key is not there") : m_keyProblems);
        return std::nullopt;
    }
    // A field does not say which key sealed it, so the authentication check picks the key. The
    // order matters for speed, not for the result.
    for (const Key& k : m_keys) {
        auto opened =
            version == 1 ? V1Open(k.bytes, decoded.decoded) : V2Open(k.bytes, decoded.decoded);
        if (opened) return opened;
    }
    m_error = QStringLiteral("sealed field fails its check (sealed with another key, or altered)");
    return std::nullopt;
}

} // namespace qv
