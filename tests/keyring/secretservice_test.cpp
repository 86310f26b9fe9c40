// The per-user key in a real Secret Service. Run by run-with-keyring, which starts a private
// session bus with its own unlocked GNOME Keyring; skipped without that bus.
#include "util/DesktopKeyring.h"
#include "util/SecretBox.h"

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <libsecret/secret.h>

using namespace qv;

namespace {

bool KeyringOffered() {
    return qEnvironmentVariable("QUORVIN_TEST_KEEP_SESSION_BUS") == QLatin1String("1") &&
           DesktopKeyring::Offered();
}

#define REQUIRE_KEYRING()                                                                          \
    if (!KeyringOffered())                                                                         \
    GTEST_SKIP() << "no Secret Service on a private session bus (run through run-with-keyring)"

// Recorded from the older hand-made sealed form, with this key ("pa55word").
const QByteArray kOldKey =
    QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dc");
const QString kOldSealed = QString::fromUtf8(
    "§QV1§FJqdDIDiFngMXzrNwQ47qKUy-e_OXIdfNw_CAEGy8pck9c_OOJWDxXBmr5ZnFtZ4HJV8vHlatvk");

SecretBox::Options InService(const QString& keyFile, const QString& item) {
    SecretBox::Options o;
    o.keyFile = keyFile;
    o.serviceItem = item;
    return o;
}

} // namespace

TEST(SecretService, NewKeyIsKeptInTheServiceAndNoKeyFileIsWritten) {
    REQUIRE_KEYRING();
    qvtest::TempDir dir;
    const QString keyFile = dir.file("Quorvin/secret.key");
    SecretBox box(InService(keyFile, "new key"));
    const QString sealed = box.Seal(QStringLiteral("pw"));
    ASSERT_FALSE(sealed.isEmpty()) << box.LastError().toStdString();
    EXPECT_EQ(box.SealKeySource(), SecretBox::KeySource::SecretService);
    EXPECT_FALSE(QFile::exists(keyFile));

    const KeyringLookup stored = DesktopKeyring::Find("new key");
    ASSERT_EQ(stored.state, KeyringLookup::State::Found) << stored.error.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(stored.secret).size(), 32);

    // Another run finds it there.
    SecretBox again(InService(keyFile, "new key"));
    EXPECT_EQ(again.Open(sealed), QStringLiteral("pw"));
    // Without the service the key is not there: told apart from a wrong key.
    SecretBox::Options fileOnly = InService(keyFile, "new key");
    fileOnly.secretService = false;
    SecretBox without(fileOnly);
    EXPECT_FALSE(without.Open(sealed).has_value());
    EXPECT_TRUE(without.KeyMissing());
}

TEST(SecretService, KeyFileMovesIntoTheServiceAndOldFieldsStillOpen) {
    REQUIRE_KEYRING();
    qvtest::TempDir dir;
    const QString keyFile = dir.file("Quorvin/secret.key");
    qvtest::WriteAll(keyFile, kOldKey);
    SecretBox::Options fileOnly = InService(keyFile, "moved key");
    fileOnly.secretService = false;
    const QString sealedWithFile = SecretBox(fileOnly).Seal(QStringLiteral("from the file"));

    // The first run that has the service moves the key there and removes the file.
    SecretBox box(InService(keyFile, "moved key"));
    EXPECT_EQ(box.Open(kOldSealed), QStringLiteral("pa55word"));
    EXPECT_EQ(box.Open(sealedWithFile), QStringLiteral("from the file"));
    EXPECT_EQ(box.SealKeySource(), SecretBox::KeySource::SecretService);
    EXPECT_FALSE(QFile::exists(keyFile));
    const KeyringLookup stored = DesktopKeyring::Find("moved key");
    ASSERT_EQ(stored.state, KeyringLookup::State::Found);
    EXPECT_EQ(QByteArray::fromBase64(stored.secret), kOldKey);
    EXPECT_EQ(SecretBox(InService(keyFile, "moved key")).Open(box.Seal("x")), QStringLiteral("x"));
}

TEST(SecretService, LockedKeyringIsNeverUnlockedNorWaitedFor) {
    REQUIRE_KEYRING();
    qvtest::TempDir dir;
    const QString keyFile = dir.file("Quorvin/secret.key");
    SecretBox first(InService(keyFile, "locked key"));
    const QString sealed = first.Seal(QStringLiteral("pw"));
    ASSERT_EQ(first.SealKeySource(), SecretBox::KeySource::SecretService);

    // Lock the default keyring (as a screen lock or a timeout would). Unlocking it needs the
    // user: the program must not ask, and must not wait.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    EXPECT_EQ(DesktopKeyring::Find("locked key").state, KeyringLookup::State::Locked);
    QElapsedTimer timer;
    timer.start();
    SecretBox locked(InService(keyFile, "locked key"));
    EXPECT_FALSE(locked.Open(sealed).has_value());
    EXPECT_TRUE(locked.KeyMissing());
    EXPECT_TRUE(locked.LastError().contains(QStringLiteral("locked")))
        << locked.LastError().toStdString();
    // New secrets can still be kept: in a key file, since the keyring cannot take them now.
    const QString fresh = locked.Seal(QStringLiteral("new"));
    EXPECT_EQ(locked.SealKeySource(), SecretBox::KeySource::KeyFile);
    EXPECT_TRUE(QFile::exists(keyFile));
    EXPECT_EQ(locked.Open(fresh), QStringLiteral("new"));
    EXPECT_LT(timer.elapsed(), kDesktopKeyringTimeoutMs);
}
