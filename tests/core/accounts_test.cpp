#include "app/AccountAccess.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "tasks/Accounts.h"
#include "util/Codec.h"
#include "util/SecretBox.h"

#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A context with a default account for both sites, on a temporary data folder. The clock and host
// come before ctx because ctx is constructed from them.
struct Env {
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    qvtest::TempDir dir;
    Env() {
        ctx.startup.dataFolder = dir.path();
        ctx.settings.yahooEmail = "defaultY";
        ctx.settings.yahooPassword = "defPwY";
        ctx.settings.rakutenEmail = "def@r.jp";
        ctx.settings.rakutenPassword = "defPwR";
    }
    QString yahooFile() const { return AccountFileName(ctx, "YAHOO"); }
};

} // namespace

TEST(Accounts, CheckEntryRules) {
    struct Case {
        const char* site;
        const char* id;
        const char* pw;
        bool accepted;
        QString reason;
    };
    const QString both = QStringLiteral("ＩＤとパスワードは両方入力してください。");
    const Case cases[] = {
        {"YAHOO", "", "pw", false, both},
        {"YAHOO", "id", "", false, both},
        {"YAHOO", "defaultY", "pw", false,
         QStringLiteral("そのYahoo!JAPAN IDは、既に既定のアカウントとして登録されています。")},
        {"YAHOO", "DEFAULTY", "pw", true, {}}, // IDs compare exactly
        {"RAKUTEN", "def@r.jp", "pw", false,
         QStringLiteral("そのユーザIDは、既に既定のアカウントとして登録されています。")},
        {"RAKUTEN", "defaultY", "pw", true, {}},
        {"YAHOO", "other", "pw", true, {}},
    };
    Env env;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.id);
        const AccountCheck r = CheckAccountEntry(env.ctx, c.site, c.id, c.pw);
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.reason, c.reason);
    }
}

TEST(Accounts, LoadsOldPlainFileAndCountsInvalidLines) {
    Env env;
    qvtest::WriteAll(env.yahooFile(),
                     ToShiftJis(QStringLiteral("// comment\r\n"
                                               "\r\n"
                                               "alice\tpw1\t仕事用\r\n"
                                               "bob\tpw2\r\n"             // two fields: empty memo
                                               "carol\tpw3\tm\textra\r\n" // extra fields ignored
                                               "lonely\r\n"               // one field: invalid
                                               "defaultY\tpw\tdup\r\n"    // the default ID: invalid
                                               "dave\t\tno password\r\n"  // invalid
                                               "alice\tpw4\tlater\n")));  // LF only still a line
    ASSERT_TRUE(LoadAccountList(env.ctx, "YAHOO", env.yahooFile()));
    // Of the nine lines, the comment and the blank one are skipped, three are invalid and four
    // remain. Both alice entries are kept in file order; the choice between them is left to the
    // lookup.
    const AccountList expected = {{"alice", "pw1", QStringLiteral("仕事用")},
                                  {"bob", "pw2", ""},
                                  {"carol", "pw3", "m"},
                                  {"alice", "pw4", "later"}};
    EXPECT_EQ(env.ctx.accounts.ForRow(0), expected);

    // LoadAccountList reports no counts, so the file is parsed again directly. This call takes the
    // default ID as an argument, which is what makes the defaultY line invalid.
    AccountFileContent content;
    ASSERT_TRUE(ReadAccountFile(env.yahooFile(), "YAHOO", "defaultY", content));
    EXPECT_EQ(content.invalidLines, 3);
    EXPECT_EQ(InvalidAccountLogLine("YAHOO", 3),
              "x Invalid account for Yahoo!Auction - 3 in multi account file.");
    EXPECT_EQ(InvalidAccountLogLine("RAKUTEN", 1),
              "x Invalid account for Rakuten Auction - 1 in multi account file.");

    // The later of two equal IDs wins; empty or unknown IDs give the default account.
    struct Look {
        const char* site;
        const char* account;
        const char* id;
        const char* pw;
    };
    // The lists are separate per site: alice exists for YAHOO, so asking RAKUTEN for her gives the
    // Rakuten default. A site that is neither gives an empty ID and password.
    const Look looks[] = {
        {"YAHOO", "alice", "alice", "pw4"},         {"YAHOO", "bob", "bob", "pw2"},
        {"YAHOO", "", "defaultY", "defPwY"},        {"YAHOO", "zed", "defaultY", "defPwY"},
        {"RAKUTEN", "alice", "def@r.jp", "defPwR"}, {"OTHER", "alice", "", ""}};
    for (const Look& l : looks) {
        SCOPED_TRACE(std::string(l.site) + " " + l.account);
        const LoginAccount a = LookUpAccount(env.ctx, l.site, l.account);
        EXPECT_EQ(a.LoginId, l.id);
        EXPECT_EQ(a.Password, l.pw);
    }
}

TEST(Accounts, MissingFileGivesEmptyList) {
    Env env;
    // Filled beforehand so that the empty list below proves a failed load clears old entries
    // instead of leaving them in use.
    env.ctx.accounts.ForRow(1) = {{"x", "y", "z"}};
    EXPECT_FALSE(LoadAccountList(env.ctx, "RAKUTEN", AccountFileName(env.ctx, "RAKUTEN")));
    EXPECT_TRUE(env.ctx.accounts.ForRow(1).empty());
    EXPECT_TRUE(AccountFileName(env.ctx, "RAKUTEN").endsWith("/MultiAccountRakuten.INI"));
    // Without a site name the file name has no site part, but it still lies in the data folder.
    EXPECT_EQ(AccountFileName(env.ctx, ""), env.dir.file("MultiAccount.INI"));
}

TEST(Accounts, SaveProtectsPasswordsAndRoundTrips) {
    Env env;
    const AccountList list = {{"alice", "s3cret!", QStringLiteral("メモ")},
                              {"bob", "pa ss", ""},
                              {"tab\tid", "x", "line\r\nbreak"}};
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), list));
    // The raw bytes are examined because a round trip alone would also succeed with passwords
    // stored in the clear.
    const QByteArray bytes = qvtest::ReadAll(env.yahooFile());
    EXPECT_FALSE(bytes.contains("s3cret!"));
    EXPECT_FALSE(bytes.contains("pa ss"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 3); // one line per entry, none split
    const QStringList lines = FromShiftJis(bytes).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("alice\t"));
    // Fields are ID, password and memo in that order; the password is sealed while the other two
    // stay readable.
    EXPECT_TRUE(SecretBox::IsSealed(lines[0].split('\t')[1]));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tメモ")));

    ASSERT_TRUE(LoadAccountList(env.ctx, "YAHOO", env.yahooFile()));
    // Separators inside a field become spaces, one for each character: the tab in the ID gives one
    // space, the CR and LF in the memo give two. Such entries therefore come back changed, but
    // they cannot break the line format.
    const AccountList expected = {{"alice", "s3cret!", QStringLiteral("メモ")},
                                  {"bob", "pa ss", ""},
                                  {"tab id", "x", "line  break"}};
    EXPECT_EQ(env.ctx.accounts.ForRow(0), expected);
}

TEST(Accounts, EmptyListDeletesTheFile) {
    Env env;
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), {{"a", "b", ""}}));
    ASSERT_TRUE(QFile::exists(env.yahooFile()));
    // Saving an empty list counts as success although no file is left, and the next load then
    // fails as it does for a missing file.
    EXPECT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), {}));
    EXPECT_FALSE(QFile::exists(env.yahooFile()));
    EXPECT_FALSE(LoadAccountList(env.ctx, "YAHOO", env.yahooFile()));
    EXPECT_TRUE(env.ctx.accounts.ForRow(0).empty());
}

TEST(Accounts, TamperedPasswordIsNeverUsedAsTextAndIsKept) {
    Env env;
    ASSERT_TRUE(
        SaveAccountList(env.ctx, env.yahooFile(), {{"alice", "pw1", ""}, {"bob", "pw2", ""}}));
    QString text = FromShiftJis(qvtest::ReadAll(env.yahooFile()));
    // The first sealed text in the file belongs to alice, so the change hits her password and
    // leaves bob's intact.
    const qsizetype at = text.indexOf(QStringView(kSealedPrefix)) + 8;
    // Swapping between two letters guarantees a real change; writing a fixed letter could hit one
    // that was already there.
    text[at] = text[at] == u'A' ? u'B' : u'A';
    qvtest::WriteAll(env.yahooFile(), ToShiftJis(text));
    // The file starts with alice's line, so the second tab-separated piece is her altered password
    // field.
    const QString tampered = text.split('\t')[1];

    AccountFileContent content;
    ASSERT_TRUE(ReadAccountFile(env.yahooFile(), "YAHOO", "defaultY", content));
    EXPECT_EQ(content.unreadablePasswords, 1);
    EXPECT_FALSE(content.unreadableWhy.isEmpty());
    EXPECT_EQ(content.invalidLines, 0);
    // The entry stays, with no password (never the sealed text): a task naming alice still
    // names alice rather than bidding from the default account.
    ASSERT_EQ(content.entries.size(), 2u);
    // The fourth member carries the unreadable field as it stood in the file, which is what lets a
    // later save write it back.
    EXPECT_EQ(content.entries[0], (AccountEntry{"alice", "", "", tampered}));
    EXPECT_EQ(content.entries[1], (AccountEntry{"bob", "pw2", ""}));
    env.ctx.accounts.ForRow(0) = content.entries;
    const LoginAccount a = LookUpAccount(env.ctx, "YAHOO", "alice");
    EXPECT_EQ(a.LoginId, "alice");
    EXPECT_EQ(a.Password, "");
    // A save writes the field back as it was (it may open again with the right key).
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), content.entries));
    EXPECT_EQ(FromShiftJis(qvtest::ReadAll(env.yahooFile())).split("\r\n")[0].split('\t')[1],
              tampered);
    // Once the user sets a password, that one is sealed.
    AccountList changed = content.entries;
    // A new password takes precedence over the kept field. After the reload the entry equals one
    // without a fourth member, so nothing of the old text remains.
    changed[0].Password = "new";
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), changed));
    ASSERT_TRUE(LoadAccountList(env.ctx, "YAHOO", env.yahooFile()));
    EXPECT_EQ(env.ctx.accounts.ForRow(0)[0], (AccountEntry{"alice", "new", ""}));
}

TEST(Accounts, UnsealablePasswordLeavesOldFile) {
    Env env;
    qvtest::WriteAll(env.yahooFile(), "old\tplain\r\n");
    // A key file that cannot be used: nothing may be written in the clear instead.
    const QString keyFile = SecretBox::DefaultKeyFile();
    // This key file is not part of the temporary folder, so its content is saved here and restored
    // at the end.
    const QByteArray savedKey = qvtest::ReadAll(keyFile);
    qvtest::WriteAll(keyFile, "bad");
    // EXPECT rather than ASSERT matters here: a failure must not return early and leave the bad
    // key behind for other tests.
    EXPECT_FALSE(SaveAccountList(env.ctx, env.yahooFile(), {{"new", "secret", ""}}));
    EXPECT_EQ(qvtest::ReadAll(env.yahooFile()), QByteArray("old\tplain\r\n"));
    if (savedKey.isEmpty())
        QFile::remove(keyFile);
    else
        qvtest::WriteAll(keyFile, savedKey);
}

TEST(Accounts, FileIsReadableByTheOwnerOnly) {
    // With this mask a file created in the ordinary way would get mode 0644, so 0600 has to come
    // from the save itself.
    qvtest::UmaskScope umask(022);
    Env env;
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), {{"a", "b", ""}}));
    EXPECT_EQ(qvtest::FileMode(env.yahooFile()), 0600);
    // Widens the existing file to 0604 to show that saving over it narrows the mode again instead
    // of keeping it.
    ASSERT_TRUE(QFile::setPermissions(env.yahooFile(), QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ReadOther));
    ASSERT_TRUE(SaveAccountList(env.ctx, env.yahooFile(), {{"a", "c", ""}}));
    EXPECT_EQ(qvtest::FileMode(env.yahooFile()), 0600);
}
