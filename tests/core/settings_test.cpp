/*
 * Checks loading and saving of the program's settings against real files in temporary folders. An
 * Env or ProgramRun stands for one run of the program: LoadSettings fills its context, window
 * geometry, tasks and accounts from SYSTEM.INI and the files beside it, and SaveSettings writes
 * them back. Most tests write raw bytes first, load them, and then compare either the context or
 * the bytes left on disk. A later start is played by a second object that gets copies of the files
 * or works over the same folder. Sealed passwords also depend on a key file outside those folders,
 * so the tests that replace or remove it put it back when they end.
 */
#include "app/AccountAccess.h"
#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "ports/HeadlessHost.h"
#include "store/IniFile.h"
#include "store/Settings.h"
#include "store/SettingsStore.h"
#include "store/Startup.h"
#include "tasks/Accounts.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"
#include "util/SecretBox.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qv;

namespace {

// One simulated run with a data folder of its own. ctx is built from clock and host, and members
// are initialised in the order they are declared, so those two have to stay above it.
struct Env {
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    qvtest::TempDir dir;
    Env() {
        ctx.startup.dataFolder = dir.path();
        ctx.startup.programFolder = "/opt/quorvin";
    }
    QString settingsFile() const { return dir.file("SYSTEM.INI"); }
    // Reads the file from disk again at each call, so a test sees what the code under test has
    // written by then and not an earlier copy.
    IniFile ini() const {
        IniFile f;
        f.Load(settingsFile());
        return f;
    }
    // Stores the text as Shift-JIS without going through the save code. Line ends are not added,
    // so callers write their own CR LF.
    void writeIni(const QString& text) { qvtest::WriteAll(settingsFile(), ToShiftJis(text)); }
};

// Every field away from its default, so a round trip shows each key is written and read.
Settings Changed() {
    Settings s;
    s.defaultSite = "RAKUTEN";
    s.console = 1;
    s.smtpServer = "smtp.example.jp";
    // The password here is "m@il,pw". Its comma is also the separator of the value's parts, so a
    // reader that simply split at each comma would cut the password in two.
    s.mailAddressFrom = "<me@example.jp>,user:m@il,pw,LOGIN";
    s.mailAddressTo = "a@x.jp,b@y.jp";
    s.mailNameFrom = QStringLiteral("自分");
    s.mailNameTo = "To";
    s.toPhone = 1;
    s.patchGarbled = 1;
    s.yahooEmail = "yid";
    // Made of characters the older scrambler can represent, while the other site's password below
    // holds Japanese text and a space, which it cannot. Together they show that the form written
    // does not depend on the characters.
    s.yahooPassword = "Yp4ss!#~";
    s.yahooRestore = 1;
    s.yahooTimeout = 30000;
    s.savedSearches = {{QStringLiteral("検索1"), "http://a/1"}, {"two", "http://a/2"}};
    s.rakutenEmail = "r@x.jp";
    s.rakutenPassword = QStringLiteral("日本 語");
    s.rakutenRestore = 1;
    s.rakutenTimeout = 25000;
    s.tourStyle = 3;
    s.sound = "/s/a.wav";
    s.soundError = "/s/e.wav";
    s.soundReminder = "/s/r.wav";
    s.browser = "/usr/bin/firefox";
    s.launchRefresh = 0;
    s.launchMyShortcut = 1;
    s.failureSound = 1;
    s.retry = 1;
    s.retryInterval = 60;
    s.retryTimes = 5;
    // The leading "*" keeps the address in the settings but switches the proxy off.
    s.proxy = "*proxy.local:8080";
    s.split = 4000;
    s.flagMemorandum = true;
    s.dispId = s.dispSellerId = s.dispSellerLocation = s.dispBids = true;
    s.dispBidOrBuy = false;
    s.reminderEnabled = true;
    s.reminderLimit = 20;
    s.reminderAlarm = false;
    s.reminderTimer = true;
    s.multiplex = 0;
    s.largeIcon = 1;
    s.confirmTimer = 1;
    s.yahooApi = 1;
    s.tuningPlayTime = 60;
    s.maxConnections = 10;
    s.parallelBids = 3;
    s.browserModeAuto = false;
    s.browserMode = 11;
    s.documentModeAuto = false;
    s.documentMode = 9;
    s.gridColours.enableNormal = 1;
    s.gridColours.disableBack = 0xabcdef;
    // Filled by position, so the meaning of each value hangs on the order in which the struct
    // declares its members. Index 0 is written to [TASK DEFAULT YAHOO] and index 1 to [TASK
    // DEFAULT RAKUTEN].
    s.taskDefaults[0] = {3, false, YenToCurrency(1500), 30, false, true, true, "acc"};
    s.taskDefaults[1].BidTime = 5;
    // Goes to Search.Txt and not to SYSTEM.INI, which is why a round trip has to carry both files
    // over.
    s.searchHistory = {QStringLiteral("ノートパソコン"), "http://x/y"};
    return s;
}

} // namespace

TEST(Settings, FirstRunDefaultsAndGeometry) {
    struct Case {
        // All in pixels. The size is 1200 x 700 cut down to the screen, and the position centres
        // it: (1920 - 1200) / 2 = 360 and (1080 - 700) / 2 = 190. On 640 x 480 the window takes
        // the whole screen, which leaves 0, 0.
        int screenW, screenH, width, height, left, top;
    };
    // 1200 x 700: titles and the search box readable at the first start, also on a
    // 1366 x 768 screen.
    const Case cases[] = {{1920, 1080, 1200, 700, 360, 190},
                          {1366, 768, 1200, 700, 83, 34},
                          {640, 480, 640, 480, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenW);
        Env env;
        // Has to be set before the load, because the default geometry is worked out from the
        // screen size.
        env.host.screen = QRect(0, 0, c.screenW, c.screenH);
        LoadSettings(env.ctx);
        const WindowGeometry g = env.host.geometry;
        EXPECT_EQ(g.state, 1); // minimised
        // The geometry is held in twips, 15 to a pixel, so a width of 1200 pixels is expected as
        // 18000.
        EXPECT_EQ(g.width, c.width * 15);
        EXPECT_EQ(g.height, c.height * 15);
        EXPECT_EQ(g.left, c.left * 15);
        EXPECT_EQ(g.top, c.top * 15);
        EXPECT_TRUE(env.ctx.settings.firstRun);
        EXPECT_FALSE(QFile::exists(env.settingsFile())); // the first save creates it
        Settings expected;
        // The one path among the defaults that is built from the program folder set in Env. The
        // other expected values are those of a freshly constructed Settings.
        expected.soundReminder = "/opt/quorvin/Reminder.wav";
        expected.firstRun = true;
        EXPECT_TRUE(env.ctx.settings == expected);
        EXPECT_EQ(env.ctx.settings.EffectiveProxy(), QString());
    }
}

// The load has a side effect on the file: it stores a position moved by 26 pixels, so that a
// second window does not cover the first. The window of this run still gets the position that was
// read.
TEST(Settings, StartWithFileMovesTheNextInstance) {
    Env env;
    env.writeIni("[FORM MAIN]\r\nLEFT=1500\r\nTOP=3000\r\nWIDTH=9000\r\nHEIGHT=6000\r\n"
                 "WINDOW SHADE=0\r\nSTATE=0\r\n");
    LoadSettings(env.ctx);
    EXPECT_EQ(env.host.geometry.left, 1500);
    EXPECT_EQ(env.host.geometry.top, 3000);
    EXPECT_EQ(env.host.geometry.state, 0);
    // Read after the load and without any save in between, so the moved position can come from
    // LoadSettings alone. 26 * 15 = 390 twips turns LEFT 1500 into 1890 and TOP 3000 into 3390,
    // and the size stays as it was.
    IniFile ini = env.ini();
    EXPECT_EQ(ini.Value("FORM MAIN", "LEFT"), QString::number(1500 + 26 * 15));
    EXPECT_EQ(ini.Value("FORM MAIN", "TOP"), QString::number(3000 + 26 * 15));
    EXPECT_EQ(ini.Value("FORM MAIN", "WIDTH"), "9000");
    EXPECT_EQ(ini.Value("FORM MAIN", "HEIGHT"), "6000");

    // A shaded window writes back the height to restore.
    Env shaded;
    shaded.writeIni("[FORM MAIN]\r\nLEFT=0\r\nTOP=0\r\nWIDTH=9000\r\nHEIGHT=7000\r\n"
                    "WINDOW SHADE=7000\r\n");
    LoadSettings(shaded.ctx);
    EXPECT_EQ(shaded.host.geometry.shadeHeight, 7000);
    EXPECT_EQ(shaded.ini().Value("FORM MAIN", "HEIGHT"), "7000");
}

TEST(Settings, ValuesThatDoNotConvertFallBackToTheKeyDefault) {
    Env env;
    // Mixes three kinds of value: text that is no number or truth value, numbers outside their
    // range, and odd but valid spellings with blanks, quotes or other letter case. The first kind
    // takes the key's default, the last is read normally.
    env.writeIni(QStringLiteral("[FORM MAIN]\r\nSTATE=99999\r\nWINDOW SHADE=abc\r\n"
                                "[OPTION]\r\n"
                                "TOUR STYLE=7\r\n"
                                "RETRY INTERVAL=thirty\r\n"
                                "RETRY TIMES= 4 \r\n"
                                "TUNING PLAY TIME=\r\n"
                                "PARALLEL BIDS=many\r\n"
                                "DISP ID=TRUE\r\n"
                                "DISP BIDS=-1\r\n"
                                "DISP BID OR BUY=maybe\r\n"
                                "REMINDER ALARM=0\r\n"
                                "PROXY=*proxy:8080\r\n"
                                "BROWSER=\"  /usr/bin/b  \"\r\n"
                                "[GRID COLOR]\r\nENABLE TIME=red\r\nENABLE PRICE=-2147483640\r\n"
                                "[TASK DEFAULT YAHOO]\r\nBID PRICE=1500.6\r\nBID QUANT=x\r\n"
                                "ALARM=nope\r\nACCOUNT ID=\" me \"\r\n"));
    LoadSettings(env.ctx);
    const Settings& s = env.ctx.settings;
    EXPECT_EQ(env.host.geometry.state, 1);
    EXPECT_EQ(env.host.geometry.shadeHeight, 0);
    // A number outside the range is drawn to the nearer end and not replaced by the default: 7
    // becomes 5 here, and -3 becomes 0 further down.
    EXPECT_EQ(s.tourStyle, 5);
    EXPECT_EQ(s.retryInterval, 30);
    EXPECT_EQ(s.retryTimes, 4);
    // A key that is present with nothing after the "=" counts as not convertible and gives the
    // default of 45.
    EXPECT_EQ(s.tuningPlayTime, 45);
    EXPECT_EQ(s.parallelBids, 8);
    // "TRUE" and -1 both read as true, although the save writes the spelling "True". "maybe" is
    // neither a truth value nor a number, so DISP BID OR BUY keeps its default, which is true.
    EXPECT_TRUE(s.dispId);
    EXPECT_TRUE(s.dispBids);
    EXPECT_TRUE(s.dispBidOrBuy);
    EXPECT_FALSE(s.reminderAlarm);
    // The stored text keeps its "*", so a save can write it back unchanged. EffectiveProxy is what
    // turns that mark into "no proxy".
    EXPECT_EQ(s.proxy, "*proxy:8080");
    EXPECT_EQ(s.EffectiveProxy(), QString());
    EXPECT_EQ(s.browser, "/usr/bin/b");
    EXPECT_EQ(s.gridColours.enableTime, 255);
    // -2147483640 is 0x80000008 as a signed 32-bit number: the high bit marks a Windows system
    // colour and 8 is the index of the window text colour. Negative colours are therefore valid
    // and must not be taken for failed conversions.
    EXPECT_EQ(s.gridColours.enablePrice, kSysColorWindowText);
    // The fraction is rounded to a whole yen, so 1500.6 gives 1501 and not 1500.
    EXPECT_EQ(s.taskDefaults[0].BidPrice, YenToCurrency(1501));
    EXPECT_EQ(s.taskDefaults[0].Quantity, 1);
    EXPECT_TRUE(s.taskDefaults[0].Alarm);
    EXPECT_EQ(s.taskDefaults[0].Account, "me");

    // Tour style below the range, and the proxy turned on by dropping the "*".
    IniFile ini = env.ini();
    ini.SetValue("OPTION", "TOUR STYLE", "-3");
    ini.SetValue("OPTION", "PROXY", "proxy:8080");
    ASSERT_TRUE(ini.Save(env.settingsFile()));
    // Loads into the same context a second time, so values from the first load have to be
    // overwritten and not merely filled in where empty.
    LoadSettings(env.ctx);
    EXPECT_EQ(env.ctx.settings.tourStyle, 0);
    EXPECT_EQ(env.ctx.settings.EffectiveProxy(), "proxy:8080");
}

TEST(Settings, SavedSearchCountLargerThanEntries) {
    Env env;
    env.writeIni(
        QStringLiteral("[OPTION]\r\nYAHOO MY SHORTCUT MAX=6\r\n"
                       "YAHOO MY SHORTCUT NAME 0=a\r\nYAHOO MY SHORTCUT LINK 0=http://a\r\n"
                       "YAHOO MY SHORTCUT NAME 1=\r\nYAHOO MY SHORTCUT LINK 1=http://b\r\n"
                       "YAHOO MY SHORTCUT NAME 3=d\r\nYAHOO MY SHORTCUT LINK 3=http://d\r\n"));
    LoadSettings(env.ctx);
    // Reading goes up from index 0 and ends at the first index with no entry, whatever the stored
    // count says. Index 1 is kept because its keys exist, even with an empty name. Index 2 has no
    // keys, so the list ends there and index 3 is not reached.
    const std::vector<SavedSearch> expected = {{"a", "http://a"}, {"", "http://b"}};
    EXPECT_EQ(env.ctx.settings.savedSearches, expected);
}

TEST(Settings, SaveAndLoadRoundTripEveryValue) {
    Env env;
    env.host.geometry = {1200, 2400, 12000, 9000, 2, 0};
    env.ctx.settings = Changed();
    ASSERT_TRUE(SaveSettings(env.ctx));

    const QByteArray bytes = qvtest::ReadAll(env.settingsFile());
    EXPECT_TRUE(bytes.contains("\r\n"));
    // Looks for a line feed without a carriage return before it. Latin-1 turns each byte into
    // exactly one character, so the Shift-JIS text in the file cannot upset the search.
    EXPECT_FALSE(QString::fromLatin1(bytes).contains(QRegularExpression("[^\r]\n")));
    // No password in the clear.
    EXPECT_FALSE(bytes.contains("Yp4ss"));
    EXPECT_FALSE(bytes.contains("m@il,pw"));
    // The search text is converted to the encoding of the file first. Compared in another
    // encoding, it would not be found even if the password stood there in the clear.
    EXPECT_FALSE(bytes.contains(ToShiftJis(QStringLiteral("日本 語"))));
    IniFile ini = env.ini();
    EXPECT_EQ(ini.Value("FORM MAIN", "STATE"), "2");
    EXPECT_EQ(ini.Value("OPTION", "DISP ID"), "True");
    EXPECT_EQ(ini.Value("OPTION", "DISP BID OR BUY"), "False");
    EXPECT_EQ(ini.Value("TASK DEFAULT YAHOO", "BID PRICE"), "1500");
    EXPECT_EQ(ini.Value("TASK DEFAULT RAKUTEN", "BID TIME"), "5");
    // Every password sealed, also those the older scrambler could have represented.
    EXPECT_TRUE(SecretBox::IsCurrentForm(*ini.Value("OPTION", "YAHOO PASSWORD")));
    EXPECT_TRUE(SecretBox::IsCurrentForm(*ini.Value("OPTION", "RAKUTEN PASSWORD")));
    const QString from = *ini.Value("OPTION", "MAIL ADDRESS FROM");
    // Within the mail value just the password is sealed. Address, user name and method stay
    // readable around it.
    EXPECT_TRUE(from.startsWith(QStringLiteral("<me@example.jp>,user:") +
                                QString::fromUtf16(kSealedPrefix)));
    EXPECT_TRUE(from.endsWith(",LOGIN"));
    // The two commas are the ones between the three parts. The comma of the password has gone into
    // the sealed text, and the sealed text adds none, so the value can still be taken apart.
    EXPECT_EQ(from.count(u','), 2);

    Env again;
    // Moves the files into a new folder with a new context, so nothing held in memory by the first
    // run can make the comparison succeed. The key file belongs to the user and not to the folder,
    // so the sealed passwords still open.
    QFile::copy(env.settingsFile(), again.settingsFile());
    QFile::copy(env.dir.file("Search.Txt"), again.dir.file("Search.Txt"));
    LoadSettings(again.ctx);
    Settings expected = Changed();
    EXPECT_TRUE(again.ctx.settings == expected);
    // Repeats part of the comparison above field by field, because a failure here prints the two
    // values, while the one above can report just true or false.
    EXPECT_EQ(again.ctx.settings.mailAddressFrom, expected.mailAddressFrom);
    EXPECT_EQ(again.ctx.settings.yahooPassword, expected.yahooPassword);
    EXPECT_EQ(again.ctx.settings.rakutenPassword, expected.rakutenPassword);
    EXPECT_EQ(again.ctx.settings.searchHistory, expected.searchHistory);
    EXPECT_EQ(again.ctx.settings.savedSearches, expected.savedSearches);
    EXPECT_EQ(again.host.geometry.state, 2);

    // Removing every saved search is kept by the next save.
    again.ctx.settings.savedSearches.clear();
    ASSERT_TRUE(SaveSettings(again.ctx));
    LoadSettings(again.ctx);
    EXPECT_TRUE(again.ctx.settings.savedSearches.empty());
}

TEST(Settings, MailSenderPasswordForms) {
    struct Case {
        QString stored;
        QString plain;
    };
    // Values with no sealed password pass through unchanged, whether they have no user, no
    // password or a plain one.
    const Case cases[] = {
        {"<a@b.jp>", "<a@b.jp>"},
        {"<a@b.jp>,user", "<a@b.jp>,user"},
        {"<a@b.jp>,user:oldplain,PLAIN", "<a@b.jp>,user:oldplain,PLAIN"}, // older plain form
        {"<a@b.jp>,user:oldplain", "<a@b.jp>,user:oldplain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnprotectMailSender(c.stored), c.plain) << c.stored.toStdString();

    // Passwords with the format's own separators in them, such as "pa,ss:word", and with a space
    // or quotes. Each must come back exactly after being sealed and opened.
    const QString plains[] = {"<a@b.jp>,u:p,CRAM-MD5", "<a@b.jp>,u:pa,ss:word",
                              "<a@b.jp>,u:sp ace,LOGIN", "<a@b.jp>,u:\"q\",PLAIN"};
    for (const QString& p : plains) {
        SCOPED_TRACE(p.toStdString());
        const QString stored = ProtectMailSender(p);
        EXPECT_NE(stored, p);
        EXPECT_EQ(UnprotectMailSender(stored), p);
    }
    // A sealed part that was altered gives an empty password, never the stored text.
    QString stored = ProtectMailSender("<a@b.jp>,u:sp ace,LOGIN");
    // Points nine characters past the start of the sealed prefix. The next line writes B over an A
    // and A over anything else, so the character is sure to change. A fixed replacement could
    // match what is there and alter nothing.
    const qsizetype at = stored.indexOf(QStringView(kSealedPrefix)) + 9;
    stored[at] = stored[at] == u'A' ? u'B' : u'A';
    bool unreadable = false;
    // Only the password is lost: address, user and method are still returned. The flag lets the
    // caller tell an unreadable password from one that is really empty.
    EXPECT_EQ(UnprotectMailSender(stored, &unreadable), "<a@b.jp>,u:,LOGIN");
    EXPECT_TRUE(unreadable);
}

TEST(Settings, UnnamedListIsSavedAndReopened) {
    Env env;
    BidTask t;
    t.Site = "YAHOO";
    t.AuctionKey = "x123456789";
    t.Title = QStringLiteral("商品");
    env.ctx.tasks.AppendTask(t);
    ASSERT_TRUE(SaveSettings(env.ctx));
    // The list was never given a name, so the save chooses this path itself and records it under
    // LAST FILE, where the next start finds it.
    const QString listFile = DefaultTaskListPath(env.ctx.startup);
    EXPECT_TRUE(QFile::exists(listFile));
    EXPECT_EQ(env.ini().Value("SYSTEM", "LAST FILE"), listFile);

    Env next;
    // Only the settings file is copied. LAST FILE still points into the folder of env, so env has
    // to outlive this run.
    QFile::copy(env.settingsFile(), next.settingsFile());
    LoadSettings(next.ctx);
    ASSERT_EQ(next.ctx.tasks.Count(), 1);
    EXPECT_EQ(next.ctx.tasks.at(0).AuctionKey, "x123456789");

    // Another instance running: the last list is left alone.
    Env other;
    QFile::copy(env.settingsFile(), other.settingsFile());
    // The settings are still loaded. What the option holds back is the reopening of the last list,
    // so that two running instances do not work on the same file.
    LoadSettings(other.ctx, {.anotherInstanceRunning = true});
    EXPECT_EQ(other.ctx.tasks.Count(), 0);
}

TEST(Settings, DamagedLastListSurvivesTheExitSave) {
    Env env;
    const QString listFile = DefaultTaskListPath(env.ctx.startup);
    // The explicit length is needed because the data contains zero bytes, at which a C string
    // would end. It covers the 27 bytes written out and the closing zero of the literal.
    const QByteArray damaged("QuorvinT\x03\x00\x07\x00\x00\x00\x05\x00\x00\x00truncated", 28);
    qvtest::WriteAll(listFile, damaged);
    env.writeIni("[SYSTEM]\r\nLAST FILE=" + listFile + "\r\n");
    LoadSettings(env.ctx);
    EXPECT_EQ(env.ctx.tasks.Count(), 0);

    // Exit with the empty list: the damaged file is neither deleted nor replaced.
    ASSERT_TRUE(SaveSettings(env.ctx));
    // An empty list after a failed load does not mean that the user removed the tasks, so this
    // save must not treat it as the new content of the file.
    EXPECT_EQ(qvtest::ReadAll(listFile), damaged);

    // Tasks entered after the failed load are saved beside it and reopened next time.
    BidTask t;
    t.Site = "YAHOO";
    t.AuctionKey = "n1";
    env.ctx.tasks.AppendTask(t);
    ASSERT_TRUE(SaveSettings(env.ctx));
    EXPECT_EQ(qvtest::ReadAll(listFile), damaged);
    // The new tasks get a numbered name next to the damaged file, and LAST FILE moves to it. The
    // next start then opens the readable list, while the damaged one stays on disk.
    const QString beside = env.dir.file("TaskList (2).qvtask");
    EXPECT_EQ(ReadTaskListFile(beside).tasks.size(), 1u);
    EXPECT_EQ(env.ini().Value("SYSTEM", "LAST FILE"), beside);
}

TEST(Settings, StartupRemovesOldFilesOnly) {
    Env env;
    // Ages are counted from the manual clock, which the clean-up is given through the context, and
    // not from the time of the machine.
    const QDateTime now = env.clock.Now();
    struct Case {
        const char* path;
        int ageDays;
        bool kept;
    };
    // Most folders have one file on each side of an age limit, such as 8 and 6 days in Log. What
    // is removed also depends on the extension for that folder: an old .csv stays in Log but goes
    // from Bench, and in the backup folder a .dat goes while a .qvtask of 400 days stays.
    const Case cases[] = {
        {"Log/a.log", 8, false},
        {"Log/b.log", 6, true},
        {"Log/c.txt", 8, false},
        {"Log/keep.csv", 100, true},
        {"Log/デバッグ/d.txt", 31, false},
        {"Log/デバッグ/e.txt", 29, true},
        {"Bench/f.csv", 31, false},
        {"Bench/g.csv", 10, true},
        {"タスクリスト/バックアップ/h.dat", 15, false},
        {"タスクリスト/バックアップ/i.qvtask", 400, true},
        {"Log/sub/old.log", 100, true}, // subfolders are not searched
    };
    for (const Case& c : cases) {
        const QString p = env.dir.file(QString::fromUtf8(c.path));
        qvtest::WriteAll(p, "x");
        QFile f(p);
        // Qt sets a file time only on an open file. It is done after the content has been written,
        // since writing would set the modification time to the present again.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-c.ageDays), QFileDevice::FileModificationTime));
    }
    // The clean-up is part of the load, so no separate call is needed.
    LoadSettings(env.ctx);
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(env.dir.file(QString::fromUtf8(c.path))), c.kept) << c.path;
}

TEST(Settings, SearchHistoryFile) {
    qvtest::TempDir dir;
    const QString path = dir.file("Search.Txt");
    ASSERT_TRUE(SaveSearchHistory(path, {QStringLiteral("あ"), "two words", "x\r\ny"}));
    // The file has one entry to a line, so a CR or LF inside an entry would split it. Each is
    // replaced by a space, which turns "x\r\ny" into "x  y" with two spaces. The first two bytes
    // are the Japanese letter in Shift-JIS.
    EXPECT_EQ(qvtest::ReadAll(path), QByteArray("\x82\xa0\r\ntwo words\r\nx  y\r\n"));
    EXPECT_EQ(LoadSearchHistory(path), QStringList({QStringLiteral("あ"), "two words", "x  y"}));
    qvtest::WriteAll(path, "a\r\n\r\nb\nc");
    // Reading is more lenient than writing: a bare LF ends a line too, blank lines are dropped,
    // and the last line needs no line end.
    EXPECT_EQ(LoadSearchHistory(path), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(LoadSearchHistory(dir.file("none.txt")).isEmpty());
}

TEST(Settings, LinuxFormsInAValueReadBackInCodePage932Form) {
    // 〜 − ‖ ¢ £ ¬ as Linux input methods give them are saved as code page 932's own signs;
    // a character code page 932 cannot hold is saved as a question mark, never as FC FC.
    Env env;
    env.ctx.settings.mailNameFrom = QString::fromUtf8("10\u301C20 \u22125 \u2016 \u00A2\u00A3\u00AC😀");
    env.ctx.settings.searchHistory = {QString::fromUtf8("10\u301C20")};
    ASSERT_TRUE(SaveSettings(env.ctx));
    const QByteArray bytes = qvtest::ReadAll(env.settingsFile());
    // The literal is cut in pieces because a hex escape takes in every hex digit that follows.
    // Written in one piece, \x60 followed by 20 would be read as a single, far too large number.
    EXPECT_TRUE(bytes.contains("10\x81\x60" "20 \x81\x7C" "5 \x81\x61 \x81\x91\x81\x92\x81\xCA?"));
    EXPECT_FALSE(bytes.contains("\xFC\xFC"));
    EXPECT_EQ(qvtest::ReadAll(env.dir.file("Search.Txt")), QByteArray("10\x81\x60" "20\r\n"));

    Env again;
    QFile::copy(env.settingsFile(), again.settingsFile());
    QFile::copy(env.dir.file("Search.Txt"), again.dir.file("Search.Txt"));
    LoadSettings(again.ctx);
    // The text does not come back as it was typed: the signs return as the full-width characters
    // of code page 932. The emoji takes two UTF-16 units but becomes a single question mark.
    EXPECT_EQ(again.ctx.settings.mailNameFrom, QString::fromUtf8("10～20 －5 ∥ ￠￡￢?"));
    EXPECT_EQ(again.ctx.settings.searchHistory, QStringList{QString::fromUtf8("10～20")});
}

TEST(Settings, WindowGeometryFromTheFileIsClamped) {
    // Values at the ends of the 32-bit range (a damaged or hand-edited file) neither overflow
    // while the window is placed nor come back negative in the position written for the next
    // instance.
    const int limit = kWindowCoordLimitTwips;
    struct Case {
        const char* value;
        int position, size;
    };
    // Positions may be negative, as on a screen to the left, so they are held between -limit and
    // limit. A size has 0 as its lower end.
    const Case cases[] = {{"2147483647", limit, limit}, {"-2147483648", -limit, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Env env;
        const QString v = QString::fromLatin1(c.value);
        env.writeIni("[FORM MAIN]\r\nLEFT=" + v + "\r\nTOP=" + v + "\r\nWIDTH=" + v +
                     "\r\nHEIGHT=" + v + "\r\n");
        LoadSettings(env.ctx);
        const WindowGeometry g = env.host.geometry;
        EXPECT_EQ(g.left, c.position);
        EXPECT_EQ(g.top, c.position);
        EXPECT_EQ(g.width, c.size);
        EXPECT_EQ(g.height, c.size);
        IniFile ini = env.ini();
        // The shifted position is limited a second time. From limit the shift would leave the
        // range, so it stays at limit, while from -limit it moves up by the full offset.
        const int next = std::clamp(c.position + kNextInstanceOffsetPx * kTwipsPerPixel, -limit,
                                    limit);
        EXPECT_EQ(ini.Value("FORM MAIN", "LEFT"), QString::number(next));
        EXPECT_EQ(ini.Value("FORM MAIN", "TOP"), QString::number(next));
        EXPECT_EQ(ini.Value("FORM MAIN", "WIDTH"), QString::number(c.size));
    }
}

TEST(Settings, TaskListNamedOnTheCommandLineIsOpenedInAnyCaseOrQuoted) {
    struct Case {
        const char* name;
        QString fileName;
        bool quoted;
    };
    const Case cases[] = {{"quoted, with a space", "my list.qvtask", true},
                          {"upper case", "LIST.QVTASK", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        // A failed ASSERT returns from this lambda only and the test goes on, but the failure is
        // still recorded. The lambda has to return void for the macro to compile.
        auto write = [&](const QString& path, const char* key) {
            BidTask t;
            t.Site = "YAHOO";
            t.AuctionKey = key;
            ASSERT_TRUE(WriteTaskListFile(path, {t}));
        };
        const QString last = env.dir.file("last.qvtask");
        const QString named = env.dir.file(c.fileName);
        write(last, "last");
        write(named, "named");
        // A last list exists and could be opened, so the test shows that the name from the command
        // line wins over it.
        env.writeIni("[SYSTEM]\r\nLAST FILE=" + last + "\r\n");
        // Has to run before LoadSettings, which takes the list to open from ctx.startup. The
        // quotes are part of the argument here and must be stripped, and the switch before it must
        // not be taken for a file name.
        ParseCommandLine({"/auto", c.quoted ? u'"' + named + u'"' : named}, env.ctx.startup);
        ASSERT_EQ(env.ctx.startup.taskListFile, named);

        LoadSettings(env.ctx);
        EXPECT_EQ(env.ctx.tasks.CurrentFile(), named);
        ASSERT_EQ(env.ctx.tasks.Count(), 1);
        EXPECT_EQ(env.ctx.tasks.at(0).AuctionKey, "named");
    }
}

TEST(Settings, RunModeIsReadOneWayAndSurvivesTheSave) {
    // Whatever MULTIPLEX holds, the mode this start runs in is the mode the next start runs
    // in: the settings' working copy reads the value as the run-mode start-up does, and the
    // save writes that reading back.
    const char* const values[] = {"0", "1", "2", "abc", "0x", " 3x", "", "70000", "-1", " 0 ",
                                  "\"0\""};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        Env env;
        env.writeIni(QStringLiteral("[OPTION]\r\nMULTIPLEX=") + QString::fromLatin1(value) +
                     "\r\n");
        // Runs before the load, as it does when the program starts. The mode is copied on the next
        // line, so the later comparison is with this first reading and not with something the load
        // or save changed.
        ReadRunMode(env.ctx.startup);
        const RunMode mode = env.ctx.startup.runMode;
        LoadSettings(env.ctx);
        EXPECT_EQ(env.ctx.settings.multiplex, env.ctx.startup.multiplex);
        ASSERT_TRUE(SaveSettings(env.ctx));
        // Starts from an empty state that knows nothing but the folder, so its mode can come only
        // from the file just saved.
        StartupState next;
        next.dataFolder = env.dir.path();
        ReadRunMode(next);
        EXPECT_EQ(next.runMode, mode);
        EXPECT_EQ(next.multiplex, env.ctx.startup.multiplex);
    }
}

namespace {

// Takes the rights to read and search any file away from this thread while it lives, so that
// a file of mode 0000 cannot be read even by root (capabilities are per thread on Linux and
// the effective set can be raised again from the permitted one).
class NoDacOverride {
public:
    NoDacOverride() {
        // A user other than root is already bound by the mode of the file. There is nothing to
        // drop, so ok() is true while m_dropped stays false and the destructor does nothing.
        if (::geteuid() != 0) {
            m_ok = true;
            return;
        }
        // Version 3 of this interface spreads the 64 capability bits over two structs, hence the
        // arrays of two. The pid 0 stands for the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // If the rights cannot even be read, both flags stay false and ok() tells the test to
        // skip.
        if (::syscall(SYS_capget, &header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        // Both capabilities have numbers below 32, so they sit in the first struct. Only the
        // effective set is reduced: the permitted set is left as it was, because the destructor
        // could not raise the rights again without it.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = m_dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~NoDacOverride() {
        if (!m_dropped) return;
        // Built anew because the kernel may write to the header of a call. The saved sets put back
        // exactly the rights the thread had before.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_dropped = false;
    __user_cap_data_struct m_saved[2]{};
};

// Loads and saves with a settings file in place that cannot be read, and checks that neither
// the start-up load (which writes the moved geometry back), a single-key write, nor the save
// replaced it. `unchanged` tells whether the thing in place is still what it was.
void ExpectNeverReplaced(Env& env, const std::function<bool()>& unchanged) {
    env.ctx.settings.yahooEmail = "id";
    env.ctx.settings.yahooPassword = "pw";
    LoadSettings(env.ctx);
    // A file that is there but cannot be read must not pass for a first run, since on a first run
    // the next save creates the file.
    EXPECT_FALSE(env.ctx.settings.firstRun);
    EXPECT_TRUE(unchanged()) << "after the load";
    SettingsStore store(env.ctx.startup);
    // The store has to report the refusal. With the old content unknown, writing one key would
    // leave a file that has lost all the others.
    EXPECT_FALSE(store.Write("OPTION", "RETRY", "1"));
    EXPECT_TRUE(unchanged()) << "after a single write";
    // Gives the save a changed value to write, so a refusal is not just a save with nothing to do.
    env.ctx.settings.retry = 1;
    EXPECT_FALSE(SaveSettings(env.ctx));
    EXPECT_TRUE(unchanged()) << "after the save";
    ReadRunMode(env.ctx.startup);
    // With an unreadable file the mode falls back to Multi, even where the caller has put
    // MULTIPLEX=0 in it.
    EXPECT_EQ(env.ctx.startup.runMode, RunMode::Multi);
}

} // namespace

TEST(Settings, UnreadableSettingsFileIsNeverReplaced_NoReadPermission) {
    Env env;
    const QByteArray content = "[OPTION]\r\nRETRY=0\r\nMULTIPLEX=0\r\n";
    qvtest::WriteAll(env.settingsFile(), content);
    // An empty set of permissions is mode 0000.
    ASSERT_TRUE(QFile::setPermissions(env.settingsFile(), QFileDevice::Permissions()));
    // Created after the file has been written and its mode changed, and kept until the end of the
    // test, so that every load and save below runs without the dropped rights.
    NoDacOverride noOverride;
    if (!noOverride.ok() || QFile(env.settingsFile()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this process can read a file of mode 0000 (running as root without "
                        "the right to drop CAP_DAC_OVERRIDE); the other unreadable-file cases "
                        "still run";
    // Uses lstat because it needs no right to read the file itself. Type, mode and size are
    // compared on each call, and the content follows at the end, when it can be read again.
    ExpectNeverReplaced(env, [&] {
        // The mode itself (QFileInfo's "user" bits follow access(), which root passes).
        struct stat st {};
        return ::lstat(QFile::encodeName(env.settingsFile()).constData(), &st) == 0 &&
               S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0 && st.st_size == content.size();
    });
    // The owner gets the rights back first, as the comparison of the content below has to open the
    // file.
    QFile::setPermissions(env.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(qvtest::ReadAll(env.settingsFile()), content);
}

TEST(Settings, UnreadableSettingsFileIsNeverReplaced_NotARegularFile) {
    // A FIFO in its place: reading it must neither block the start nor let a save put a file
    // there.
    Env env;
    // Nothing opens the other end, so an ordinary open for reading would wait without end. The
    // check below looks at the file type with lstat and does not open the FIFO either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.settingsFile()).constData(), 0600), 0);
    ExpectNeverReplaced(env, [&] {
        struct stat st {};
        return ::lstat(QFile::encodeName(env.settingsFile()).constData(), &st) == 0 &&
               S_ISFIFO(st.st_mode);
    });
}

TEST(Settings, UnreadableSettingsFileIsNeverReplaced_TooLarge) {
    // Far larger than any settings file: refused as unreadable, not parsed into memory, and
    // kept for the user to look at.
    Env env;
    {
        // The inner block closes the file before the code under test opens it.
        QFile f(env.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Begins with valid settings, so the refusal has to come from the size and not from
        // content that cannot be parsed.
        f.write("[OPTION]\r\nMULTIPLEX=0\r\n");
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(kIniMaxFileBytes + 1)); // sparse: costs no disk space
    }
    // Holds the 23 bytes of text and the first zero bytes after them. With the size this is enough
    // to notice a replacement without comparing the whole file.
    const QByteArray head = qvtest::ReadAll(env.settingsFile()).left(64);
    ExpectNeverReplaced(env, [&] {
        return QFileInfo(env.settingsFile()).size() == kIniMaxFileBytes + 1 &&
               qvtest::ReadAll(env.settingsFile()).left(64) == head;
    });
}

TEST(Settings, SettingsFileIsReadableByTheOwnerOnly) {
    // With this mask a newly created file would usually get mode 0644, so the 0600 expected below
    // has to be set by the save itself.
    qvtest::UmaskScope umask(022);
    Env env;
    env.ctx.settings.yahooPassword = "pw";
    ASSERT_TRUE(SaveSettings(env.ctx));
    EXPECT_EQ(qvtest::FileMode(env.settingsFile()), 0600);
    // A file written earlier with wider rights is narrowed by the next save.
    ASSERT_TRUE(QFile::setPermissions(env.settingsFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(SaveSettings(env.ctx));
    EXPECT_EQ(qvtest::FileMode(env.settingsFile()), 0600);
    // So is a single-key write.
    ASSERT_TRUE(QFile::setPermissions(env.settingsFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther));
    SettingsStore store(env.ctx.startup);
    ASSERT_TRUE(store.Write("OPTION", "RETRY", "1"));
    EXPECT_EQ(qvtest::FileMode(env.settingsFile()), 0600);
}

namespace {

// Puts this test program's per-user key file back as it was when the scope ends.
class KeyFileGuard {
public:
    // Both initialisers use m_path, which works because it is declared first and so already has
    // its value.
    KeyFileGuard() : m_existed(QFile::exists(m_path)), m_saved(qvtest::ReadAll(m_path)) {}
    ~KeyFileGuard() {
        // Removes the key that a test has moved aside, in case it stopped before moving it back.
        QFile::remove(m_path + ".away");
        // Without a key file at the start, the one made during the test is deleted, so later tests
        // do not depend on it.
        if (m_existed)
            qvtest::WriteAll(m_path, m_saved);
        else
            QFile::remove(m_path);
    }
    const QString& path() const { return m_path; }

private:
    QString m_path = SecretBox::DefaultKeyFile();
    bool m_existed;
    QByteArray m_saved;
};

// One run of the program over a data folder, with its own console and debug log.
struct ProgramRun {
    // Objects over the same folder play successive starts: the files stay, while settings,
    // accounts and console output begin anew. As in Env, clock and host must stand before ctx.
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    explicit ProgramRun(const QString& data) {
        ctx.startup.dataFolder = data;
        ctx.startup.programFolder = "/opt/quorvin";
        ctx.startup.debugLogName = QStringLiteral("Log/デバッグ/QVD_run.txt");
        // Creates the folder of the debug log beforehand, so that DebugLog has a file to read once
        // something is logged.
        QDir(data).mkpath(QStringLiteral("Log/デバッグ"));
    }
    QString DebugLog() const {
        return FromShiftJis(qvtest::ReadAll(ctx.console.DebugLogPath()));
    }
    QString AccountFile(const char* site) const {
        return AccountFileName(ctx, QString::fromLatin1(site));
    }
};

// Recorded from the older hand-made sealed form, with this key ("pa55word").
const QByteArray kOldKey =
    QByteArray::fromHex("030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dc");
// Opens only with the key above, so the two have to be replaced together.
const QString kOldSealed = QString::fromUtf8(
    "§QV1§FJqdDIDiFngMXzrNwQ47qKUy-e_OXIdfNw_CAEGy8pck9c_OOJWDxXBmr5ZnFtZ4HJV8vHlatvk");

} // namespace

TEST(Settings, OlderPasswordFormsAreReadAndResealedAtTheNextSave) {
    KeyFileGuard guard;
    // Put in place before the first load, because the older sealed passwords below can be opened
    // with this key alone.
    qvtest::WriteAll(guard.path(), kOldKey);
    qvtest::UmaskScope umask(022);
    qvtest::TempDir data;
    const ScramblerConfig& cfg = DefaultScramblerConfig();
    const ScramblerConfig mailCfg = MailScramblerConfig();
    const QString scrambledYahoo = ScrambleText("Yp4ss!#~", cfg.yahooPasswordKey, cfg);
    const QString scrambledMail = ScrambleText("mpw", mailCfg.mailPasswordKey, mailCfg);
    // ScrambleText returns an empty string for text it cannot represent. The file would then hold
    // no password, and the checks below would test nothing.
    ASSERT_FALSE(scrambledYahoo.isEmpty());
    // Each of the three passwords uses an older form: scrambled, sealed in the older way, and
    // scrambled inside the mail value. There a "§" comes before the scrambled text, since a
    // password without a mark is taken as plain.
    qvtest::WriteAll(data.file("SYSTEM.INI"),
                     ToShiftJis("[OPTION]\r\nYAHOO EMAIL=yid\r\nYAHOO PASSWORD=" + scrambledYahoo +
                                "\r\nRAKUTEN EMAIL=rid\r\nRAKUTEN PASSWORD=" + kOldSealed +
                                "\r\nMAIL ADDRESS FROM=<me@x.jp>,user:§" + scrambledMail +
                                ",LOGIN\r\n"));
    // An account file of an older version: a plain password, a field of the older sealed
    // form, a comment and a line the reader refuses.
    const QByteArray comment = "// " + ToShiftJis(QStringLiteral("メモ")) + "\r\n";
    // Has no tab and so no password field. The load leaves it out of the list, but the save must
    // keep the line in the file.
    const QByteArray refused = "lonely\r\n";
    {
        ProgramRun run(data.path());
        qvtest::WriteAll(run.AccountFile("YAHOO"),
                         "alice\tplain pw\t" + ToShiftJis(QStringLiteral("仕事")) + "\r\n" +
                             comment + "bob\t" + ToShiftJis(kOldSealed) + "\r\n" + refused);
        LoadSettings(run.ctx);
        const Settings& s = run.ctx.settings;
        EXPECT_EQ(s.yahooPassword, "Yp4ss!#~");
        EXPECT_EQ(s.rakutenPassword, "pa55word");
        EXPECT_EQ(s.mailAddressFrom, "<me@x.jp>,user:mpw,LOGIN");
        // Two entries from four lines: the comment and the refused line do not appear, yet they
        // are expected in the rewritten file below.
        const AccountList expected = {{"alice", "plain pw", QStringLiteral("仕事")},
                                      {"bob", "pa55word", ""}};
        EXPECT_EQ(run.ctx.accounts.ForRow(0), expected);
        // Older forms that can be opened count as opened, so nothing is noted for keeping and no
        // message is shown.
        EXPECT_TRUE(s.unopened.empty());
        EXPECT_EQ(run.ctx.console.Text().count(kUnopenedPasswordsMessage), 0);
        // Also rewrites the account file, although no account was changed, so that its older
        // passwords are sealed anew.
        ASSERT_TRUE(SaveSettings(run.ctx));
    }
    // Everything sealed in the current form; the rest of the account file as it was.
    IniFile ini;
    ASSERT_TRUE(ini.Load(data.file("SYSTEM.INI")));
    EXPECT_TRUE(SecretBox::IsCurrentForm(*ini.Value("OPTION", "YAHOO PASSWORD")));
    EXPECT_TRUE(SecretBox::IsCurrentForm(*ini.Value("OPTION", "RAKUTEN PASSWORD")));
    const QString from = *ini.Value("OPTION", "MAIL ADDRESS FROM");
    EXPECT_TRUE(from.startsWith("<me@x.jp>,user:" + QString::fromUtf16(kSealedPrefix)));
    EXPECT_TRUE(from.endsWith(",LOGIN"));
    const QByteArray settingsBytes = qvtest::ReadAll(data.file("SYSTEM.INI"));
    EXPECT_FALSE(settingsBytes.contains(scrambledYahoo.toLatin1()));
    EXPECT_FALSE(settingsBytes.contains(scrambledMail.toLatin1()));
    // Used at first just to find the path of the account file. Its load comes at the end, after
    // the bytes left by the first run have been looked at.
    ProgramRun check(data.path());
    const QByteArray accounts = qvtest::ReadAll(check.AccountFile("YAHOO"));
    EXPECT_EQ(qvtest::FileMode(check.AccountFile("YAHOO")), 0600);
    EXPECT_FALSE(accounts.contains("plain pw"));
    EXPECT_FALSE(accounts.contains(ToShiftJis(kOldSealed)));
    const QList<QByteArray> lines = accounts.split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last LF
    EXPECT_TRUE(lines[0].startsWith("alice\t"));
    EXPECT_TRUE(SecretBox::IsCurrentForm(FromShiftJis(lines[0].split('\t')[1])));
    EXPECT_TRUE(lines[0].endsWith("\t" + ToShiftJis(QStringLiteral("仕事")) + "\r"));
    // split takes away the LF, so it is added again before comparing with the original line.
    EXPECT_EQ(lines[1] + '\n', comment);
    // This entry has no memo, so the CR of the line end directly follows the password and has to
    // be cut off. In the first line the CR follows the memo.
    EXPECT_TRUE(SecretBox::IsCurrentForm(FromShiftJis(lines[2].split('\t')[1].chopped(1))));
    EXPECT_EQ(lines[3] + '\n', refused);

    // And all of it reads back.
    LoadSettings(check.ctx);
    EXPECT_EQ(check.ctx.settings.yahooPassword, "Yp4ss!#~");
    EXPECT_EQ(check.ctx.settings.rakutenPassword, "pa55word");
    EXPECT_EQ(check.ctx.settings.mailAddressFrom, "<me@x.jp>,user:mpw,LOGIN");
    const AccountList expected = {{"alice", "plain pw", QStringLiteral("仕事")},
                                  {"bob", "pa55word", ""}};
    EXPECT_EQ(check.ctx.accounts.ForRow(0), expected);
}

TEST(Settings, LostKeyIsReportedOnceAndNoStoredPasswordIsLost) {
    KeyFileGuard guard;
    qvtest::TempDir data;
    const QString kinds[] = {"YAHOO PASSWORD", "RAKUTEN PASSWORD", "MAIL ADDRESS FROM"};
    {
        ProgramRun first(data.path());
        Settings& s = first.ctx.settings;
        s.yahooEmail = "yid";
        s.yahooPassword = "Ypw";
        s.rakutenEmail = "rid";
        s.rakutenPassword = QStringLiteral("日本 語");
        s.mailAddressFrom = "<me@x.jp>,user:mpw,LOGIN";
        ASSERT_TRUE(SaveSettings(first.ctx));
        ASSERT_TRUE(SaveAccountList(first.ctx, first.AccountFile("YAHOO"),
                                    {{"alice", "a1", "m"}, {"bob", "b1", ""}}));
        ASSERT_TRUE(SaveAccountList(first.ctx, first.AccountFile("RAKUTEN"), {{"carol", "c1", ""}}));
    }
    // Keeps the sealed texts as first written. They are compared character by character later,
    // which would show a password that was sealed again or replaced by an empty one.
    IniFile before;
    ASSERT_TRUE(before.Load(data.file("SYSTEM.INI")));
    ProgramRun probe(data.path());
    const QByteArray yahooAccounts = qvtest::ReadAll(probe.AccountFile("YAHOO"));
    const QByteArray rakutenAccounts = qvtest::ReadAll(probe.AccountFile("RAKUTEN"));

    // The key goes away (a new machine, a wiped config folder, a locked keyring).
    ASSERT_TRUE(QFile::rename(guard.path(), guard.path() + ".away"));
    {
        ProgramRun lost(data.path());
        LoadSettings(lost.ctx);
        const Settings& s = lost.ctx.settings;
        EXPECT_EQ(s.yahooEmail, "yid");
        EXPECT_EQ(s.yahooPassword, "");
        EXPECT_EQ(s.rakutenPassword, "");
        EXPECT_EQ(s.mailAddressFrom, "<me@x.jp>,user:,LOGIN");
        // The accounts keep their entries; only the passwords read as empty.
        ASSERT_EQ(lost.ctx.accounts.ForRow(0).size(), 2u);
        // Login names and memos are not sealed, so an account stays recognisable without the key.
        EXPECT_EQ(lost.ctx.accounts.ForRow(0)[0].LoginId, "alice");
        EXPECT_EQ(lost.ctx.accounts.ForRow(0)[0].Password, "");
        EXPECT_EQ(lost.ctx.accounts.ForRow(0)[0].Memo, "m");
        ASSERT_EQ(lost.ctx.accounts.ForRow(1).size(), 1u);
        EXPECT_EQ(lost.ctx.accounts.ForRow(1)[0].LoginId, "carol");

        // Told once, on the console and in the debug log, naming what could not be opened.
        EXPECT_EQ(lost.ctx.console.Text().count(kUnopenedPasswordsMessage), 1);
        QString log = lost.DebugLog();
        EXPECT_EQ(log.count("Stored passwords could not be opened"), 1);
        for (const QString& kind : kinds)
            EXPECT_TRUE(log.contains(kind)) << kind.toStdString();
        // Counts the entries of both sites together: alice, bob and carol.
        EXPECT_TRUE(log.contains("3 in the multi account files"));
        // Reading the accounts again in this run (the account manager does) does not say it
        // again on the console.
        LoadAccountList(lost.ctx, "YAHOO", lost.AccountFile("YAHOO"));
        EXPECT_EQ(lost.ctx.console.Text().count(kUnopenedPasswordsMessage), 1);
        EXPECT_EQ(lost.DebugLog().count("Stored passwords could not be opened"), 1);

        // The exit save writes every stored password back as it was, never an empty one.
        ASSERT_TRUE(SaveSettings(lost.ctx));
        IniFile after;
        ASSERT_TRUE(after.Load(data.file("SYSTEM.INI")));
        for (const QString& kind : kinds) {
            // The password in memory is empty, but nobody has changed it since the load, so the
            // save writes the kept sealed text and not the empty value.
            EXPECT_EQ(after.Value("OPTION", kind), before.Value("OPTION", kind))
                << kind.toStdString();
        }
        EXPECT_EQ(qvtest::ReadAll(lost.AccountFile("YAHOO")), yahooAccounts);
        EXPECT_EQ(qvtest::ReadAll(lost.AccountFile("RAKUTEN")), rakutenAccounts);
        EXPECT_FALSE(QFile::exists(guard.path())); // and no other key was made meanwhile
    }

    // The key comes back: everything opens again.
    ASSERT_TRUE(QFile::rename(guard.path() + ".away", guard.path()));
    ProgramRun back(data.path());
    LoadSettings(back.ctx);
    EXPECT_EQ(back.ctx.settings.yahooPassword, "Ypw");
    EXPECT_EQ(back.ctx.settings.rakutenPassword, QStringLiteral("日本 語"));
    EXPECT_EQ(back.ctx.settings.mailAddressFrom, "<me@x.jp>,user:mpw,LOGIN");
    EXPECT_EQ(back.ctx.accounts.ForRow(0)[1], (AccountEntry{"bob", "b1", ""}));
    EXPECT_EQ(back.ctx.accounts.ForRow(1)[0], (AccountEntry{"carol", "c1", ""}));
    EXPECT_TRUE(back.ctx.settings.unopened.empty());
    EXPECT_EQ(back.ctx.console.Text().count(kUnopenedPasswordsMessage), 0);
}

TEST(Settings, PasswordTypedWhileTheKeyIsLostReplacesOnlyItsOwnValue) {
    KeyFileGuard guard;
    qvtest::TempDir data;
    {
        ProgramRun first(data.path());
        first.ctx.settings.yahooPassword = "old yahoo";
        first.ctx.settings.rakutenPassword = "old rakuten";
        ASSERT_TRUE(SaveSettings(first.ctx));
    }
    IniFile before;
    ASSERT_TRUE(before.Load(data.file("SYSTEM.INI")));
    // This time the key is gone for good, so the old passwords cannot be opened again within this
    // test.
    ASSERT_TRUE(QFile::remove(guard.path()));
    ProgramRun lost(data.path());
    LoadSettings(lost.ctx);
    // Only this password is changed. The other one stays empty as loaded, which must not count as
    // a wish to clear it.
    lost.ctx.settings.rakutenPassword = "typed again";
    ASSERT_TRUE(SaveSettings(lost.ctx));
    IniFile after;
    ASSERT_TRUE(after.Load(data.file("SYSTEM.INI")));
    EXPECT_EQ(after.Value("OPTION", "YAHOO PASSWORD"), before.Value("OPTION", "YAHOO PASSWORD"));
    // The typed password has to be sealed with a key made now, since the old one is gone. That it
    // opens in the next run shows that the new key was stored.
    EXPECT_NE(after.Value("OPTION", "RAKUTEN PASSWORD"), before.Value("OPTION", "RAKUTEN PASSWORD"));
    ProgramRun next(data.path());
    LoadSettings(next.ctx);
    EXPECT_EQ(next.ctx.settings.rakutenPassword, "typed again");
    EXPECT_EQ(next.ctx.settings.yahooPassword, ""); // still under the lost key, still kept
    // The kept value is listed under its key name in each run that cannot open it, so it outlasts
    // any number of saves.
    EXPECT_EQ(next.ctx.settings.unopened.count("YAHOO PASSWORD"), 1u);
}
