#include "util/SecretBox.h"

#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qv;

TEST(SecretBox, SealsAndOpensAnyText) {
    qvtest::TempDir dir;
    SecretBox box(dir.file("k/secret.key"));
    const QString texts[] = {QString(),
                             QStringLiteral("pa55word"),
                             QStringLiteral("with space"),
                             QStringLiteral("日本語パスワード"),
                             QStringLiteral("emoji 😀 ,:<>\t"),
                             QString(300, u'z')};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        const QString sealed = box.Seal(t);
        ASSERT_TRUE(SecretBox::IsSealed(sealed));
        const QString body = sealed.mid(QStringView(kSealedPrefix).size());
        for (QChar c : body)
            EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_')
                << "char " << int(c.unicode());
        if (!t.isEmpty()) EXPECT_FALSE(sealed.contains(t));
        EXPECT_EQ(box.Open(sealed), t);
    }
    // A fresh nonce each time.
    EXPECT_NE(box.Seal("same"), box.Seal("same"));
}

TEST(SecretBox, KeyFileIsPrivateAndShared) {
    qvtest::UmaskScope umask(022);
    qvtest::TempDir dir;
    const QString keyFile = dir.file("Quorvin/secret.key");
    const QString sealed = SecretBox(keyFile).Seal("secret");
    ASSERT_FALSE(sealed.isEmpty());
    const QFileInfo info(keyFile);
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 32);
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(qvtest::FileMode(keyFile), 0600);
    EXPECT_EQ(qvtest::FileMode(info.absolutePath()), 0700); // the folder it creates
    // A second instance (another run) uses the same key.
    EXPECT_EQ(SecretBox(keyFile).Open(sealed), QStringLiteral("secret"));
    // Another user's key cannot open it.
    EXPECT_FALSE(SecretBox(dir.file("other/secret.key")).Open(sealed).has_value());
}

TEST(SecretBox, DefaultKeyLivesInTheConfigFolder) {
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
        t[i] = t[i] == u'A' ? u'B' : u'A';
        EXPECT_FALSE(box.Open(t).has_value()) << "position " << i;
    }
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
    EXPECT_TRUE(box.Seal("pw").isEmpty());
    EXPECT_FALSE(box.LastError().isEmpty());
    // It is not replaced: fields sealed under the old key would be lost for good.
    EXPECT_EQ(qvtest::ReadAll(dir.file("secret.key")), QByteArray("short"));
}
