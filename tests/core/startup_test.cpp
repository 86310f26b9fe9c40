/*
 * Tests the start-up steps that run before the program proper: finding the data and resource
 * folders, parsing the command line, reading the run mode, creating the folder tree and naming the
 * debug log. The steps share a StartupState: parsing fills in switches and paths, ReadRunMode
 * looks up the settings file through its data folder, and SetUpDebugLog depends on the bid mode
 * and log path left by the parser. Tables of cases give each row a fresh state, so no result
 * carries over to the next. File tests work in temporary folders, and an environment change is
 * undone when its scope ends.
 */
#include "store/Startup.h"
#include "util/Codec.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::TempDir;
using qvtest::WriteAll;

namespace {

// Sets an environment variable for one scope and puts the old value back afterwards.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the variable is changed, because setenv or unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) m_old = QByteArray(old);
        // A null value removes the variable, which differs from setting it to an empty string.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride() {
        if (m_old)
            ::setenv(m_name, m_old->constData(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive this
    // object; a string literal does.
    const char* m_name;
    // Empty means that the variable was not set before, so the destructor unsets it; a variable
    // that was set but empty is held as an empty array and put back as such.
    std::optional<QByteArray> m_old;
};

} // namespace

TEST(ChooseDataFolder, UsesTheUserDataFolderUnlessSaveHereIsBesideTheProgram) {
    TempDir program;
    const QString xdg = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME"));
    // The test needs XDG_DATA_HOME in its environment. If it is unset, fromLocal8Bit turns the
    // null pointer into a null string and the test stops here.
    ASSERT_FALSE(xdg.isEmpty());

    DataFolderChoice c = ChooseDataFolder(program.path());
    EXPECT_EQ(c.folder, xdg + QStringLiteral("/Quorvin"));
    EXPECT_FALSE(c.portable);

    {
        // Without XDG_DATA_HOME the choice falls back to .local/share under the home folder. The
        // inner block ends before the marker file is written, so the portable case below runs with
        // the variable restored.
        EnvOverride unset("XDG_DATA_HOME", nullptr);
        c = ChooseDataFolder(program.path());
        EXPECT_EQ(c.folder, QDir::homePath() + QStringLiteral("/.local/share/Quorvin"));
        EXPECT_FALSE(c.portable);
    }

    // Only the marker's existence matters, not its content.
    WriteAll(program.file("SaveHere.INI"), QByteArray());
    // The same program folder gave the user data folder above; the marker alone switches the
    // result, and it wins although XDG_DATA_HOME is set.
    c = ChooseDataFolder(program.path());
    EXPECT_EQ(c.folder, program.path());
    EXPECT_TRUE(c.portable);
}

TEST(ResourceFolder, InstalledLayoutBesideTheProgramElseTheProgramFolder) {
    TempDir root;
    const QString bin = root.file("usr/bin");
    const QString share = root.file("usr/share/quorvin");
    ASSERT_TRUE(QDir().mkpath(bin));

    // The build folder's layout: the shipped files are copied beside the program.
    EXPECT_EQ(ResourceFolder(bin), bin);
    // A plain file of that name is not the folder.
    ASSERT_TRUE(QDir().mkpath(root.file("usr/share")));
    WriteAll(share, QByteArray());
    EXPECT_EQ(ResourceFolder(bin), bin);
    // The plain file has to go first, since mkpath cannot create a folder where a file of the same
    // name exists.
    ASSERT_TRUE(QFile::remove(share));
    // Installed: <prefix>/bin and <prefix>/share/quorvin.
    ASSERT_TRUE(QDir().mkpath(share));
    // The shared folder is found relative to the program folder: from usr/bin one level up, then
    // share/quorvin.
    EXPECT_EQ(ResourceFolder(bin), share);
    EXPECT_EQ(ResourceFolder(QString()), QString());

    // The reminder's default sound follows the state's resource folder; a state without one
    // (set up before it was known) keeps the program folder.
    StartupState state;
    state.programFolder = bin;
    EXPECT_EQ(ResourceFolderOf(state), bin);
    state.resourceFolder = ResourceFolder(bin);
    EXPECT_EQ(ResourceFolderOf(state), share);
}

TEST(ParseCommandLine, HeadlessSwitchInAnyLetterCase) {
    const struct {
        QStringList words;
        bool headless;
    } cases[] = {
        {{}, false},
        {{"/headless", "/auto"}, true},
        {{"/AUTO", "/Headless", "list.qvtask"}, true},
        {{"/url", "http://a.example/headless"}, false},
    };
    // In the last row the word "headless" appears only inside the address, so a match within a
    // word must not set the flag.
    for (const auto& c : cases) {
        StartupState s;
        ParseCommandLine(c.words, s);
        EXPECT_EQ(s.headless, c.headless) << c.words.join(u' ').toStdString();
    }
    // The other switches are read as before.
    StartupState s;
    ParseCommandLine({"/headless", "/auto", "/url", "http://a.example/x"}, s);
    EXPECT_TRUE(s.autoStart);
    EXPECT_EQ(s.startUrl, QStringLiteral("http://a.example/x"));
}

TEST(ParseCommandLine, ReadsTheSwitches) {
    // The rows below are filled by position: four flags in the order bid, debug, autoStart,
    // context, then the log path, the address and the task-list file. A new field must be added to
    // every row at the same place.
    struct Case {
        const char* name;
        QStringList words;
        bool bid, debug, autoStart, context;
        QString log, url, taskFile;
    };
    // Quotes are treated differently by target: they are removed from the log path and the
    // task-list file, but stay in a rejoined address. So the words after /url up to /auto become
    // one string, with "z w" still quoted.
    const Case cases[] = {
        {"nothing", {}, false, false, false, false, "", "", ""},
        {"bid with its own switches",
         {"/bid", "/url", "http://a.example/x", "/price", "100"},
         true,
         false,
         false,
         false,
         "",
         "http://a.example/x",
         ""},
        {"switch names ignore case",
         {"/BID", "/Debug", "/AUTO"},
         true,
         true,
         true,
         false,
         "",
         "",
         ""},
        {"context never bids",
         {"/bid", "/context", "contextmenu", "/url", "http://b.example"},
         false,
         false,
         false,
         true,
         "",
         "http://b.example",
         ""},
        {"url rejoined with single spaces up to the next switch",
         {"/url", "http://a.example/?q=x", "y", "\"z w\"", "/auto"},
         false,
         false,
         true,
         false,
         "",
         "http://a.example/?q=x y \"z w\"",
         ""},
        {"url as last word is empty", {"/debug", "/url"}, false, true, false, false, "", "", ""},
        {"log assignment with quotes",
         {"/bid", "/LOG=\"/tmp/my log.txt\""},
         true,
         false,
         false,
         false,
         "/tmp/my log.txt",
         "",
         ""},
        {"similar switch names do not count",
         {"/bidx", "/debugger", "/log"},
         false,
         false,
         false,
         false,
         "",
         "",
         ""},
        {"task-list file, any case",
         {"/auto", "/home/u/一覧.QvTask"},
         false,
         false,
         true,
         false,
         "",
         "",
         "/home/u/一覧.QvTask"},
        {"quoted task-list file",
         {"\"/home/u/my list.qvtask\""},
         false,
         false,
         false,
         false,
         "",
         "",
         "/home/u/my list.qvtask"},
        {"the browser entry's quorvin: address",
         {"/url", "quorvin:https://page.auctions.example.jp/auction/x1", "/context"},
         false,
         false,
         false,
         true,
         "",
         "https://page.auctions.example.jp/auction/x1",
         ""},
        {"quorvin: is only unwrapped for the browser entry",
         {"/url", "quorvin:https://example.jp/a"},
         false,
         false,
         false,
         false,
         "",
         "quorvin:https://example.jp/a",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupState s;
        ParseCommandLine(c.words, s);
        // The stored command line keeps the words exactly as given, including quotes and the
        // quorvin: prefix that are removed from the parsed fields.
        EXPECT_EQ(s.commandLine, c.words);
        EXPECT_EQ(s.commandLineBidMode, c.bid);
        EXPECT_EQ(s.debugMode, c.debug);
        EXPECT_EQ(s.autoStart, c.autoStart);
        EXPECT_EQ(s.contextStart, c.context);
        EXPECT_EQ(s.commandLineLogPath, c.log);
        EXPECT_EQ(s.startUrl, c.url);
        EXPECT_EQ(s.taskListFile, c.taskFile);
    }
}

TEST(ReadRunMode, FollowsMultiplexUnlessPortable) {
    struct Case {
        const char* name;
        const char* ini; // nullptr: no settings file
        RunMode mode;
        qint16 multiplex;
    };
    // Only the number 0 selects Single; other numbers, even -1, give Multi and are kept as read.
    // The value must fit a qint16, so 70000, above 32767, falls back to the default 1 just as text
    // does.
    const Case cases[] = {
        {"no settings file", nullptr, RunMode::Multi, 1},
        {"key missing", "[OPTION]\r\nOTHER=0\r\n", RunMode::Multi, 1},
        {"zero", "[OPTION]\r\nMULTIPLEX=0\r\n", RunMode::Single, 0},
        {"zero with blanks and quotes", "[OPTION]\r\nMULTIPLEX = \" 0 \"\r\n", RunMode::Single, 0},
        {"one", "[OPTION]\r\nMULTIPLEX=1\r\n", RunMode::Multi, 1},
        {"any other number", "[OPTION]\r\nMULTIPLEX=2\r\n", RunMode::Multi, 2},
        {"names without case", "[option]\r\nmultiplex=0\r\n", RunMode::Single, 0},
        {"another section does not count", "[MAIL]\r\nMULTIPLEX=0\r\n[OPTION]\r\nX=1\r\n",
         RunMode::Multi, 1},
        {"the first of two keys wins", "[OPTION]\r\nMULTIPLEX=0\r\nMULTIPLEX=1\r\n",
         RunMode::Single, 0},
        // A value that is no number is read as the key's default, as the settings load reads
        // it (so that the next save does not change the mode).
        {"letters", "[OPTION]\r\nMULTIPLEX=abc\r\n", RunMode::Multi, 1},
        {"a number followed by letters", "[OPTION]\r\nMULTIPLEX=0x\r\n", RunMode::Multi, 1},
        {"empty", "[OPTION]\r\nMULTIPLEX=\r\n", RunMode::Multi, 1},
        {"outside 16 bits", "[OPTION]\r\nMULTIPLEX=70000\r\n", RunMode::Multi, 1},
        {"negative", "[OPTION]\r\nMULTIPLEX=-1\r\n", RunMode::Multi, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row ensures that the row without a settings file does not find the
        // one written by an earlier row.
        TempDir data;
        StartupState s;
        s.dataFolder = data.path();
        // The settings path is derived from dataFolder, which therefore has to be set first. The
        // text is stored as Shift-JIS.
        if (c.ini) WriteAll(s.SettingsFile(), ToShiftJis(QString::fromUtf8(c.ini)));
        ReadRunMode(s);
        EXPECT_EQ(s.runMode, c.mode);
        EXPECT_EQ(s.multiplex, c.multiplex);
    }

    // Portable ignores the setting.
    TempDir data;
    StartupState s;
    s.dataFolder = data.path();
    s.portable = true;
    WriteAll(s.SettingsFile(), "[OPTION]\r\nMULTIPLEX=1\r\n");
    ReadRunMode(s);
    EXPECT_EQ(s.runMode, RunMode::Portable);
    // The file says 1, yet multiplex ends as 0: in portable mode the value is forced as well as
    // the mode.
    EXPECT_EQ(s.multiplex, 0);
    EXPECT_EQ(RunModeWord(s.runMode), QStringLiteral("PORTABLE"));
}

TEST(CreateFolderTree, CreatesMissingFoldersAndKeepsExistingOnes) {
    TempDir parent;
    const QString data = parent.file("deep/Quorvin"); // parents are created too
    // Written before the tree is created, so both runs meet a Log folder that already has content.
    WriteAll(data + QStringLiteral("/Log/keep.log"), "kept");
    CreateFolderTree(data);
    CreateFolderTree(data); // a second run changes nothing
    for (const char* sub :
         {"タスクリスト", "タスクリスト/バックアップ", "Log", "Log/デバッグ", "Bench", "Interval"})
        EXPECT_TRUE(QFileInfo(data + "/" + QString::fromUtf8(sub)).isDir()) << sub;
    EXPECT_EQ(qvtest::ReadAll(data + QStringLiteral("/Log/keep.log")), QByteArray("kept"));
}

TEST(DebugLogName, DatedNameOrTheLogSwitchInBidMode) {
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 5, 3));
    // Day, hour, minute and second are padded to two digits, so 9:05:03 gives 09, 05 and 03. The
    // path is relative and lies in the Log/デバッグ folder that CreateFolderTree makes.
    EXPECT_EQ(MakeDebugLogName(start),
              QStringLiteral("Log/デバッグ/QVD_2026年 12月 14日(月) 09時 05分 03秒.txt"));

    StartupState normal;
    // The bid flag stays off here, so the log path has no effect and the dated name is used.
    normal.commandLineLogPath = QStringLiteral("/ignored.log");
    SetUpDebugLog(normal, start);
    EXPECT_EQ(normal.debugLogName, MakeDebugLogName(start));

    TempDir dir;
    const QString old = dir.file("bid.log");
    WriteAll(old, "earlier run");
    StartupState bid;
    // Both switches are needed: /bid turns on the mode in which the path from /log= is taken.
    ParseCommandLine({"/bid", "/log=" + old}, bid);
    SetUpDebugLog(bid, start);
    EXPECT_EQ(bid.debugLogName, old);
    EXPECT_FALSE(QFile::exists(old)); // a fresh log for this run
}

TEST(CreateFolderTree, DataFolderIsPrivateUnlessPortable) {
    // With this mask a folder created in the ordinary way would get 0777 less 022, that is 0755,
    // so a result of 0700 shows that the mode was set on purpose.
    qvtest::UmaskScope umask(022);
    TempDir parent;
    // Created by the program: 0700.
    const QString fresh = parent.file("fresh/Quorvin");
    CreateFolderTree(fresh);
    EXPECT_EQ(qvtest::FileMode(fresh), 0700);
    // Created earlier, readable by others: made private.
    const QString older = parent.file("older");
    ASSERT_TRUE(QDir().mkpath(older));
    // Sets 0755 explicitly, so that the folder is certainly open to others before the call.
    ASSERT_TRUE(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther));
    CreateFolderTree(older);
    EXPECT_EQ(qvtest::FileMode(older), 0700);
    // Portable: the data folder is the program's own folder; its mode is not the program's to
    // change.
    const QString program = parent.file("program");
    ASSERT_TRUE(QDir().mkpath(program));
    // The mode is compared with its earlier value, not with a fixed number, because the rule is
    // that portable mode leaves it alone.
    const int before = qvtest::FileMode(program);
    CreateFolderTree(program, /*portable=*/true);
    EXPECT_EQ(qvtest::FileMode(program), before);
    // The subfolders are still created in portable mode; only the change of mode is left out.
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/Log/デバッグ")).isDir());
}
