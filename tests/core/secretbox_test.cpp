/*
 * Checks how text is sealed into a tagged field and opened again, and where the key behind it is
 * kept. Most tests work in a temporary folder: the first Seal writes a key file there unless the
 * test has planted one, and a second SecretBox on the same path plays a later run. Failures show
 * as an empty string from Seal or an empty optional from Open, after which LastError and
 * KeyMissing tell the causes apart. The last two tests cover the choice of key source when the
 * desktop's session bus is absent, hung or unreachable.
 */
#include "util/DesktopKeyring.h"
#include "util/SecretBox.h"

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;

namespace {

// Recorded from the hand-made HMAC-SHA256 form (form 1) that earlier versions wrote, with
// this key file.
const QByteArray kOldKey =
    QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dc");
// Opens to "pa55word", and only together with kOldKey: the two were recorded as a pair, so
// changing one without the other makes Open refuse the field.
const QString kOldSealed = QString::fromUtf8(
    "§QV1§FJqdDIDiFngMXzrNwQ47qKUy-e_OXIdfNw_CAEGy8pck9c_OOJWDxXBmr5ZnFtZ4HJV8vHlatvk");
// Holds text outside ASCII with a space, a comma and a colon, so the older form is also checked on
// more than plain letters.
const QString kOldSealedJapanese = QString::fromUtf8(
    "§QV1§E78slNIdEhV9G-6IhbCa1X2wspLdFYTChWXVud8ZoCKEy_8V1VFc84IxqHEW3w2BSCPzwVmcBNnK16Xv");

} // namespace

TEST(SecretBox, SealsAndOpensAnyText) {
    qvtest::TempDir dir;
    SecretBox box(dir.file("k/secret.key"));
    // The empty text belongs here because it too must seal to a tagged, non-empty field: an empty
    // string from Seal means failure.
    const QString texts[] = {QString(),
                             QStringLiteral("pa55word"),
                             QStringLiteral("with space"),
                             QStringLiteral("日本語パスワード"),
                             QStringLiteral("emoji 😀 ,:<>\t"),
                             QString(300, u'z'),
                             QChar(0xFEFF) + QStringLiteral("bom")}; // a leading U+FEFF stays
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        const QString sealed = box.Seal(t);
        ASSERT_TRUE(SecretBox::IsSealed(sealed));
        // The prefix counts as five UTF-16 units ("§QV2§"), so the encoded part starts at index 5.
        const QString body = sealed.mid(QStringView(kSealedPrefix).size());
        // With only letters, digits, "-" and "_", a field fits into an INI value, a tab-separated
        // account line or the comma-separated mail sender without quoting.
        for (QChar c : body)
            EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_')
                << "char " << int(c.unicode());
        // Every string contains the empty string, so this check would fail for the empty text.
        if (!t.isEmpty()) {
            EXPECT_FALSE(sealed.contains(t));
        }
        // Compares an optional with a string, so a failed Open does not pass for the empty text.
        EXPECT_EQ(box.Open(sealed), t);
    }
    // A fresh nonce each time.
    EXPECT_NE(box.Seal("same"), box.Seal("same"));
}

TEST(SecretBox, KeyFileIsPrivateAndShared) {
    // Under this mask plain file creation would give 0644 and a plain folder 0755, so the modes
    // checked below must come from SecretBox itself.
    qvtest::UmaskScope umask(022);
    qvtest::TempDir dir;
    const QString keyFile = dir.file("Quorvin/secret.key");
    // The box is gone at the end of this statement; what later instances know of the key comes
    // from the file.
    const QString sealed = SecretBox(keyFile).Seal("secret");
    ASSERT_FALSE(sealed.isEmpty());
    // QFileInfo caches what it reads, so it is made only after Seal has written the file.
    const QFileInfo info(keyFile);
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 32);
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // Also covers the owner's own rights and the execute bits, which the mask above leaves out.
    EXPECT_EQ(qvtest::FileMode(keyFile), 0600);
    EXPECT_EQ(qvtest::FileMode(info.absolutePath()), 0700); // the folder it creates
    // A second instance (another run) uses the same key.
    EXPECT_EQ(SecretBox(keyFile).Open(sealed), QStringLiteral("secret"));
    // Another user's key cannot open it.
    EXPECT_FALSE(SecretBox(dir.file("other/secret.key")).Open(sealed).has_value());
}

TEST(SecretBox, DefaultKeyLivesInTheConfigFolder) {
    // Needs XDG_CONFIG_HOME to be set by the test environment, as every string starts with an
    // empty one.
    EXPECT_TRUE(SecretBox::DefaultKeyFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(SecretBox::DefaultKeyFile().endsWith("/Quorvin/secret.key"));
    SecretBox box;
    EXPECT_EQ(box.Open(box.Seal("x")), QStringLiteral("x"));
}

TEST(SecretBox, RefusesAlteredOrForeignFields) {
    qvtest::TempDir dir;
    SecretBox box(dir.file("secret.key"));
    const QString sealed = box.Seal("password1");
    const qsizetype start = QStringView(kSealedPrefix).size();
    // Every position of the encoded part, changed to another valid character, is detected.
    for (qsizetype i = start; i < sealed.size(); ++i) {
        QString t = sealed;
        // The replacement always differs from the old character. The last position is special: 24
        // + 16 + 9 = 49 bytes encode to 66 characters, and the last of them carries 2 data bits
        // and 4 spare ones. If it is "A", then "B" changes spare bits only, so Open must also
        // refuse an encoding whose spare bits are not zero.
        t[i] = t[i] == u'A' ? u'B' : u'A';
        EXPECT_FALSE(box.Open(t).has_value()) << "position " << i;
    }
    // In order: one character lost, a cut inside the nonce (10 characters hold 7 whole bytes of
    // 24), extra data, characters outside the alphabet, no prefix, and nothing at all.
    const QString bad[] = {
        sealed.left(sealed.size() - 1), sealed.left(start + 10),
        sealed + QStringLiteral("AA"),  QString::fromUtf16(kSealedPrefix) + "***",
        QStringLiteral("password1"),    QString()};
    for (const QString& t : bad)
        EXPECT_FALSE(box.Open(t).has_value()) << t.toStdString();
}

TEST(SecretBox, DamagedKeyFileSealsNothing) {
    qvtest::TempDir dir;
    qvtest::WriteAll(dir.file("secret.key"), "short");
    SecretBox box(dir.file("secret.key"));
    // Empty is how Seal reports failure; a caller must test for it before storing the result.
    EXPECT_TRUE(box.Seal("pw").isEmpty());
    EXPECT_FALSE(box.LastError().isEmpty());
    // It is not replaced: fields sealed under the old key would be lost for good.
    EXPECT_EQ(qvtest::ReadAll(dir.file("secret.key")), QByteArray("short"));
}

TEST(SecretBox, WritesLibsodiumSecretboxAndStillOpensTheOldForm) {
    qvtest::TempDir dir;
    qvtest::WriteAll(dir.file("secret.key"), kOldKey);
    SecretBox box(dir.file("secret.key"));

    // The older form opens with the same key, and is known as one to reseal.
    EXPECT_TRUE(SecretBox::IsSealed(kOldSealed));
    // IsSealed accepts each numbered form while IsCurrentForm accepts just the newest; the gap
    // between the two marks a field that is due for resealing.
    EXPECT_FALSE(SecretBox::IsCurrentForm(kOldSealed));
    EXPECT_EQ(box.Open(kOldSealed), QStringLiteral("pa55word"));
    EXPECT_EQ(box.Open(kOldSealedJapanese), QStringLiteral("日本 語,:"));
    QString altered = kOldSealed;
    // Index 10 lies behind the five-character tag, so the field still counts as form 1 and is
    // refused for its content.
    altered[10] = altered[10] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(box.Open(altered).has_value());

    // What Seal writes is libsodium's crypto_secretbox (XSalsa20-Poly1305) under a key derived
    // from the per-user key with BLAKE2b, checked here with libsodium directly.
    const QString sealed = box.Seal(QStringLiteral("pa55word"));
    ASSERT_TRUE(sealed.startsWith(QString::fromUtf16(kSealedPrefix)));
    EXPECT_EQ(QString::fromUtf16(kSealedPrefix), QStringLiteral("§QV2§"));
    EXPECT_TRUE(SecretBox::IsCurrentForm(sealed));
    // The decoded bytes are the nonce, then the authentication tag, then the encrypted text.
    const QByteArray packed = QByteArray::fromBase64(
        sealed.mid(QStringView(kSealedPrefix).size()).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // 24 + 16 + 8 = 48 bytes: the cipher adds no padding, so a field's length follows the text's
    // length.
    ASSERT_EQ(packed.size(), crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + 8);
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray context = "Quorvin sealed field, form 2";
    unsigned char cipherKey[crypto_secretbox_KEYBYTES];
    // The context string is the hashed message and the per-user key is the BLAKE2b key. Swapping
    // them, or changing a byte of the context, gives another cipher key and makes stored fields
    // unreadable.
    crypto_generichash(cipherKey, sizeof cipherKey,
                       reinterpret_cast<const unsigned char*>(context.constData()),
                       size_t(context.size()),
                       reinterpret_cast<const unsigned char*>(kOldKey.constData()),
                       size_t(kOldKey.size()));
    unsigned char plain[8];
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.constData());
    // The input after the nonce is tag plus text, 24 bytes, so exactly 8 bytes are written to
    // plain.
    ASSERT_EQ(crypto_secretbox_open_easy(plain, bytes + crypto_secretbox_NONCEBYTES,
                                         size_t(packed.size()) - crypto_secretbox_NONCEBYTES,
                                         bytes, cipherKey),
              0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(plain), 8), QByteArray("pa55word"));
}

TEST(SecretBox, FieldsOfAnUnknownFormStaySealed) {
    qvtest::TempDir dir;
    SecretBox box(dir.file("secret.key"));
    const QString newer = QStringLiteral("§QV9§AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_TRUE(SecretBox::IsSealed(newer)); // never taken for a password in the clear
    EXPECT_FALSE(box.Open(newer).has_value());
    // No key file exists here either, yet the key is not reported missing: the unknown form is the
    // cause, and a key would not help.
    EXPECT_FALSE(box.KeyMissing());
    EXPECT_TRUE(box.LastError().contains(QStringLiteral("form 9")));
    // Each entry lacks a part of the tag: the number, a numeric number, the closing sign, the
    // opening sign, or nearly all of it.
    for (const char* notSealed : {"§QV§abc", "§QVx§abc", "§QV1abc", "QV1§abc", "§", ""})
        EXPECT_FALSE(SecretBox::IsSealed(QString::fromUtf8(notSealed))) << notSealed;
}

TEST(SecretBox, MissingKeyIsToldFromAWrongOneAndOpeningNeverMakesAKey) {
    qvtest::TempDir dir;
    const QString keyFile = dir.file("a/secret.key");
    const QString sealed = SecretBox(keyFile).Seal(QStringLiteral("pw"));
    ASSERT_FALSE(sealed.isEmpty());
    ASSERT_TRUE(QFile::remove(keyFile));

    SecretBox lost(keyFile);
    EXPECT_FALSE(lost.Open(sealed).has_value());
    EXPECT_TRUE(lost.KeyMissing());
    EXPECT_FALSE(lost.LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(keyFile)); // a key is made only to seal
    // Opening does not settle on a key source; only sealing does.
    EXPECT_EQ(lost.SealKeySource(), SecretBox::KeySource::None);

    // Sealing first gives this box a key of its own, so the Open below fails on a wrong key and
    // not on a missing one.
    SecretBox other(dir.file("b/secret.key"));
    ASSERT_FALSE(other.Seal(QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(other.Open(sealed).has_value());
    EXPECT_FALSE(other.KeyMissing());
}

TEST(SecretBox, WithoutASessionBusTheKeyFileHoldsTheKey) {
    // Test programs run without the desktop's session bus (TestEnv), as CI does.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_FALSE(DesktopKeyring::Offered());
    qvtest::TempDir dir;
    SecretBox box(dir.file("secret.key"));
    const QString sealed = box.Seal(QStringLiteral("pw"));
    EXPECT_EQ(box.SealKeySource(), SecretBox::KeySource::KeyFile);
    EXPECT_TRUE(QFile::exists(dir.file("secret.key")));
    EXPECT_EQ(SecretBox(dir.file("secret.key")).Open(sealed), QStringLiteral("pw"));
}

TEST(SecretBox, SessionBusThatDoesNotAnswerFallsBackToTheKeyFileInTime) {
    qvtest::TempDir dir;
    // A socket that takes connections and never answers (a hung bus), then one with nothing
    // behind it.
    const QByteArray socketPath = QFile::encodeName(dir.file("bus"));
    // The socket listens but nothing accepts. The kernel still completes connections up to the
    // backlog, so a client connects and then waits for a reply that does not come.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte of the cleared address remains behind the copied path.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    for (const QByteArray& bus :
         {"unix:path=" + socketPath, QByteArray("unix:path=/nonexistent/quorvin-bus")}) {
        SCOPED_TRACE(bus.toStdString());
        qvtest::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.constData());
        // Named after the length of the bus address, so that addresses of different length do not
        // share a key file.
        const QString keyFile = dir.file(QStringLiteral("k%1/secret.key").arg(bus.size()));
        QElapsedTimer timer;
        timer.start();
        SecretBox box(keyFile);
        const QString sealed = box.Seal(QStringLiteral("pw"));
        // Room for two keyring timeouts, plus two seconds for a slow machine.
        EXPECT_LT(timer.elapsed(), 2 * kDesktopKeyringTimeoutMs + 2000);
        EXPECT_EQ(box.SealKeySource(), SecretBox::KeySource::KeyFile);
        EXPECT_EQ(box.Open(sealed), QStringLiteral("pw"));
    }
    ::close(listener);
}
