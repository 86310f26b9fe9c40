#include "util/SecretBox.h"

#include "util/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

namespace qv {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 16;
constexpr int kTagBytes = 32;
constexpr char kVersion = 1;

QByteArray Hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray RandomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < n; i += 4) {
        const quint32 v = gen->generate();
        for (int b = 0; b < 4 && i + b < n; ++b)
            out[i + b] = char((v >> (8 * b)) & 0xff);
    }
    return out;
}

QByteArray Keystream(const QByteArray& encKey, const QByteArray& nonce, qsizetype length) {
    QByteArray stream;
    for (quint32 counter = 0; stream.size() < length; ++counter) {
        QByteArray block = nonce;
        for (int s = 24; s >= 0; s -= 8)
            block.append(char((counter >> s) & 0xff));
        stream += Hmac(encKey, block);
    }
    stream.truncate(length);
    return stream;
}

QByteArray Tag(const QByteArray& macKey, const QByteArray& nonce, const QByteArray& cipher) {
    return Hmac(macKey, QByteArray(1, kVersion) + nonce + cipher);
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

SecretBox::SecretBox() : m_keyFile(DefaultKeyFile()) {}
SecretBox::SecretBox(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QString SecretBox::DefaultKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvin/secret.key");
}

bool SecretBox::IsSealed(const QString& field) {
    return field.startsWith(QStringView(kSealedPrefix));
}

bool SecretBox::EnsureKey() {
    if (!m_encKey.isEmpty()) return true;
    const QFileInfo info(m_keyFile);
    if (!info.absoluteDir().exists() && !MakePrivateFolder(info.absolutePath())) {
        m_error = QStringLiteral("cannot create ") + info.absolutePath();
        return false;
    }
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!info.exists()) {
        // Written to a private temporary file and published with link(), which never replaces
        // an existing key: two instances starting together end up sharing the first one.
        const QString temp = m_keyFile + QStringLiteral(".%1.tmp").arg(::getpid());
        QFile f(temp);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) {
            f.setPermissions(ownerOnly);
            const QByteArray key = RandomBytes(kKeyBytes);
            const bool written =
                f.write(key) == key.size() && f.flush() && ::fsync(f.handle()) == 0;
            f.close();
            if (written)
                ::link(QFile::encodeName(temp).constData(),
                       QFile::encodeName(m_keyFile).constData());
            QFile::remove(temp);
        }
    }
    QFile f(m_keyFile);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read key file ") + m_keyFile;
        return false;
    }
    const QByteArray key = f.readAll();
    if (key.size() != kKeyBytes) {
        m_error = QStringLiteral("key file has the wrong size: ") + m_keyFile;
        return false;
    }
    if (f.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        f.setPermissions(ownerOnly);
    m_encKey = Hmac(key, QByteArrayLiteral("Quorvin password encryption"));
    m_macKey = Hmac(key, QByteArrayLiteral("Quorvin password authentication"));
    return true;
}

QString SecretBox::Seal(const QString& plain) {
    m_error.clear();
    if (!EnsureKey()) return {};
    const QByteArray nonce = RandomBytes(kNonceBytes);
    QByteArray data = plain.toUtf8();
    const QByteArray stream = Keystream(m_encKey, nonce, data.size());
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    const QByteArray packed = nonce + data + Tag(m_macKey, nonce, data);
    return QString::fromUtf16(kSealedPrefix) + QString::fromLatin1(packed.toBase64(kB64));
}

std::optional<QString> SecretBox::Open(const QString& field) {
    m_error.clear();
    if (!IsSealed(field)) {
        m_error = QStringLiteral("not a sealed field");
        return std::nullopt;
    }
    const QString body = field.mid(QStringView(kSealedPrefix).size());
    const auto decoded = QByteArray::fromBase64Encoding(
        body.toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes) {
        m_error = QStringLiteral("malformed sealed field");
        return std::nullopt;
    }
    if (!EnsureKey()) return std::nullopt;
    const QByteArray& all = decoded.decoded;
    const QByteArray nonce = all.left(kNonceBytes);
    QByteArray data = all.mid(kNonceBytes, all.size() - kNonceBytes - kTagBytes);
    if (!SameBytes(Tag(m_macKey, nonce, data), all.right(kTagBytes))) {
        m_error = QStringLiteral("sealed field fails its check");
        return std::nullopt;
    }
    const QByteArray stream = Keystream(m_encKey, nonce, data.size());
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return QString::fromUtf8(data);
}

} // namespace qv
