// System integration: launching addresses and files, the browser entry's desktop file, the
// search-path link, browser detection, fonts, fitting windows, the system's name, and the
// shutdown command's log lines. Everything runs in the test's own folders.
#include "system/SystemIntegration.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "tour/Shutdown.h"
#include "util/File.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::TempDir;

namespace {

// Returns the path it was given, so a test can create the program and name it in one expression.
QString MakeExecutable(const QString& path, const QByteArray& content) {
    qvtest::WriteAll(path, content);
    // setPermissions replaces the whole set of rights instead of adding to it. The execute bit is
    // what separates these files from the ones made with WriteAll alone, such as "not-executable"
    // and "opera", which the tests expect to be refused.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Records what would have been started or opened.
struct Recorder {
    // A start is flattened into one string: program, arguments joined by " | ", then " @ " and the
    // working folder. With no arguments the first separator stays, giving "prog |  @ folder".
    QStringList started;
    QList<QUrl> opened;
    // Read when the hook runs, not when Hooks() is called, so a test may change it halfway
    // through.
    bool openResult = true;
    // The hooks hold a pointer to this Recorder, so it must outlive them and stay where it is.
    // startProgram reports success without starting anything. An outcome that is not ok for a
    // program therefore comes from a check made ahead of the hook.
    LaunchHooks Hooks() {
        LaunchHooks h;
        h.startProgram = [this](const QString& p, const QStringList& a, const QString& w) {
            started << p + QStringLiteral(" | ") + a.join(QStringLiteral(" | ")) +
                           QStringLiteral(" @ ") + w;
            return true;
        };
        h.openWithDesktop = [this](const QUrl& u) {
            opened << u;
            return openResult;
        };
        return h;
    }
};

// Polls every 20 ms, because the started program runs on its own and the call that started it does
// not wait for it. After 15 seconds it gives up with false, so a program that fails ends the test
// instead of hanging it.
bool WaitForFile(const QString& path) {
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path)) {
        if (t.elapsed() > 15000) return false;
        WaitMs(20);
    }
    WaitMs(100); // the writer finishes its few lines
    return true;
}

} // namespace

// An address passes with http or https in either case, a host, and blanks at the ends. A blank or
// line break inside, a backtick, or a missing host refuses it. The quorvin: form is refused as
// well, even around a good address, so AddressFromSchemeUrl has to unwrap it first.
TEST(SystemIntegration, WebAddresses) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://auctions.example.jp/item/x123", true},
        {"http://example.com", true},
        {"HTTPS://Example.com/a?b=c&d=e", true},
        {"  https://example.com/  ", true},
        {"ftp://example.com/file", false},
        {"https://example.com/a`id`", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"quorvin:https://example.com", false},
        {"--help", false},
        {"https://", false},
        {"https://exa mple.com", false},
        {"https://example.com/\nrm", false},
        {"/usr/bin/firefox", false},
        {"", false},
    };
    // The streamed text names the failing row, since one EXPECT line serves the whole table.
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(IsWebAddress(QString::fromUtf8(text)), ok) << text;
}

TEST(SystemIntegration, ExternalBrowserRefusesEverythingButWebAddresses) {
    TempDir dir;
    const QString browser = MakeExecutable(dir.file(QStringLiteral("browser")), "#!/bin/sh\n");
    // An empty setting takes the desktop's route and a program path takes the start route. The
    // address check has to come before that choice: "-new-tab" could otherwise reach the browser
    // as an option, and "/bin/sh" could be opened as a file.
    for (const QString& setting : {QString(), browser}) {
        Recorder r;
        for (const char* bad :
             {"file:///etc/passwd", "javascript:alert(1)", "-new-tab", "/bin/sh"}) {
            const LaunchOutcome o =
                OpenInExternalBrowser(QString::fromUtf8(bad), setting, r.Hooks());
            EXPECT_FALSE(o.ok) << bad;
            EXPECT_EQ(o.failure, LaunchFailure::NotWebAddress) << bad;
        }
        // Checked after all four addresses, so one hook call for any of them fails the test.
        EXPECT_TRUE(r.started.isEmpty());
        EXPECT_TRUE(r.opened.isEmpty());
    }
}

TEST(SystemIntegration, EmptyBrowserSettingOpensTheDefaultBrowserOrSaysWhatToSet) {
    Recorder r;
    const LaunchOutcome o =
        OpenInExternalBrowser(QStringLiteral("https://example.com/a?b=1"), QString(), r.Hooks());
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.message.isEmpty());
    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(r.opened.size(), 1);
    EXPECT_EQ(r.opened[0], QUrl(QStringLiteral("https://example.com/a?b=1")));
    EXPECT_TRUE(r.started.isEmpty());
    r.openResult = false; // no default browser: the warning, and what to set
    // A setting of two blanks counts as empty: it goes to the desktop and gets the hint about the
    // default browser, not the warning alone that a wrong program path gets.
    const LaunchOutcome failed = OpenInExternalBrowser(QStringLiteral("https://example.com/"),
                                                       QStringLiteral("  "), r.Hooks());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, kExternalBrowserWarning + QStringLiteral("\r\n\r\n") +
                                  kDefaultBrowserHint);
    // The comparison above uses the program's own constants and would still pass if their words
    // changed. These literals pin the words the user reads.
    EXPECT_TRUE(failed.message.startsWith(
        QStringLiteral("外部ブラウザを起動できませんでした。パスが間違っているなどの可能性が考えられる"
                       "のでもう一度確認して下さい。")));
    EXPECT_TRUE(failed.message.contains(QStringLiteral("「外部ブラウザ」")));
    EXPECT_TRUE(failed.message.contains(QStringLiteral("BROWSER")));
}

// The real start: the program gets the address as its one argument, and no shell sees it.
TEST(SystemIntegration, BrowserProgramGetsTheAddressAsOneArgument) {
    TempDir dir;
    const QString out = dir.file(QStringLiteral("args.txt"));
    // The script prints its argument count and then one argument per line. It writes to a .tmp
    // name and renames it at the end, so WaitForFile cannot see a half-written result. The blank
    // in "my browser" shows that the program's path is not split either.
    const QString program = MakeExecutable(
        dir.file(QStringLiteral("my browser")),
        QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '") + QFile::encodeName(out) +
            ".tmp' && mv '" + QFile::encodeName(out) + ".tmp' '" + QFile::encodeName(out) + "'\n");
    // Characters a shell would act on: & and ; end a command, $( ) runs one, quotes and * are
    // rewritten. A start through a shell would change or split this text.
    const QString address = QStringLiteral("https://example.com/x?a=1&b=$(touch%20pwned);c='q'*!");
    const LaunchOutcome o = OpenInExternalBrowser(address, program, DefaultLaunchHooks());
    // Stops here if the start failed; otherwise the next line would wait its full 15 seconds for
    // nothing.
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    ASSERT_TRUE(WaitForFile(out));
    // The leading "1" is the argument count. The address must come back byte for byte, with %20
    // neither decoded nor encoded again.
    EXPECT_EQ(qvtest::ReadAll(out), QByteArray("1\n") + address.toUtf8() + "\n");
    EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath(QStringLiteral("pwned"))));
}

TEST(SystemIntegration, MissingBrowserProgramWarns) {
    TempDir dir;
    Recorder r;
    qvtest::WriteAll(dir.file(QStringLiteral("not-executable")), "text");
    // Three ways to be no program: no such file, a file without the execute bit, and a folder. A
    // folder normally carries the execute bit too, so testing that bit alone would let the last
    // one through.
    for (const QString& setting : {dir.file(QStringLiteral("none")),
                                   dir.file(QStringLiteral("not-executable")), dir.path()}) {
        const LaunchOutcome o =
            OpenInExternalBrowser(QStringLiteral("https://example.com/"), setting, r.Hooks());
        EXPECT_FALSE(o.ok) << setting.toStdString();
        // The warning stands alone here. The hint about the default browser belongs to the empty
        // setting, and would mislead someone whose path is wrong.
        EXPECT_EQ(o.message, kExternalBrowserWarning);
    }
    // The hook would have answered true, so the refusals above must come from looking at the file
    // first.
    EXPECT_TRUE(r.started.isEmpty());
}

TEST(SystemIntegration, LaunchApplicationCases) {
    TempDir dir;
    const QString tool = MakeExecutable(dir.file(QStringLiteral("tool")), "#!/bin/sh\n");
    const QString doc = dir.file(QStringLiteral("エラーログ.txt"));
    qvtest::WriteAll(doc, "log");
    Recorder r;

    // An executable file goes to startProgram with its arguments kept as a list. The blank in "a
    // b" stays inside one argument, so the record reads: tool | a b | c @ folder.
    LaunchOutcome o = LaunchApplication(tool, {QStringLiteral("a b"), QStringLiteral("c")},
                                        dir.path(), r.Hooks());
    EXPECT_TRUE(o.ok);
    ASSERT_EQ(r.started.size(), 1);
    EXPECT_EQ(r.started[0], tool + QStringLiteral(" | a b | c @ ") + dir.path());

    // The same call with a file that lacks the execute bit goes to the desktop instead. The
    // Japanese file name checks that the path survives being turned into a file URL.
    o = LaunchApplication(doc, {}, QString(), r.Hooks());
    EXPECT_TRUE(o.ok);
    ASSERT_EQ(r.opened.size(), 1);
    EXPECT_EQ(r.opened[0], QUrl::fromLocalFile(doc));

    struct Case {
        QString file;
        LaunchFailure failure;
        QString text;
    };
    // NotFound means the folder is there but the file is not; PathNotFound means the folder itself
    // is missing. An empty name counts as NotFound. A javascript: text is treated as an address
    // and refused as one, although the user sees just the general text.
    const std::vector<Case> failures = {
        {dir.file(QStringLiteral("missing.exe")), LaunchFailure::NotFound,
         QStringLiteral("ファイルが見つかりません。")},
        {dir.file(QStringLiteral("no/such/folder/x")), LaunchFailure::PathNotFound,
         QStringLiteral("パスが見つかりません。")},
        {QString(), LaunchFailure::NotFound, QStringLiteral("ファイルが見つかりません。")},
        {QStringLiteral("javascript:alert(1)"), LaunchFailure::NotWebAddress,
         QStringLiteral("ファイルを開けません。")},
    };
    // Both the failure code and the text are compared, because two codes can share one text.
    for (const Case& c : failures) {
        o = LaunchApplication(c.file, {}, QString(), r.Hooks());
        EXPECT_FALSE(o.ok) << c.file.toStdString();
        EXPECT_EQ(o.failure, c.failure) << c.file.toStdString();
        EXPECT_EQ(o.message, c.text) << c.file.toStdString();
    }
    // The desktop knows no application for the file.
    r.openResult = false;
    // The file exists and is handed over, so this failure comes from the desktop's answer and has
    // a text of its own.
    o = LaunchApplication(doc, {}, QString(), r.Hooks());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, QStringLiteral("このファイルを開くアプリケーションが設定されていません。"));
    // Opening a file "with its application" shows nothing.
    o = OpenFileWithApplication(doc, r.Hooks());
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.message.isEmpty());
    // Still the one start from the first case: neither the failures nor the documents fell back to
    // running something.
    EXPECT_EQ(r.started.size(), 1);
}

TEST(SystemIntegration, FailureTexts) {
    EXPECT_EQ(LaunchFailureText(LaunchFailure::AccessDenied),
              QStringLiteral("アクセスは拒否されました。"));
    EXPECT_EQ(LaunchFailureText(LaunchFailure::BadExecutable),
              QStringLiteral("不正な形式の実行ファイルです。"));
    // The same words as NotWebAddress, so code that must tell the two apart has to look at the
    // failure code.
    EXPECT_EQ(LaunchFailureText(LaunchFailure::Other), QStringLiteral("ファイルを開けません。"));
    // Success has no text, so an empty message can be taken as nothing to show.
    EXPECT_TRUE(LaunchFailureText(LaunchFailure::None).isEmpty());
}

TEST(SystemIntegration, BrowsersFoundOnTheSearchPath) {
    TempDir dir;
    const QString a = dir.file(QStringLiteral("a")), b = dir.file(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    MakeExecutable(a + QStringLiteral("/firefox"), "#!/bin/sh\n");
    MakeExecutable(b + QStringLiteral("/chromium"), "#!/bin/sh\n");
    // The name is right but the execute bit is missing, so OP below finds nothing.
    qvtest::WriteAll(a + QStringLiteral("/opera"), "not executable");
    // The search path is passed in, so browsers installed on the test machine have no say in the
    // result.
    const QString path = a + QLatin1Char(':') + b;
    // The codes work in either case: "FF" here, "gc" on the next line. The search goes on to the
    // second folder when the first has no match.
    EXPECT_EQ(BrowserProgram(QStringLiteral("FF"), path), a + QStringLiteral("/firefox"));
    EXPECT_EQ(BrowserProgram(QStringLiteral("gc"), path), b + QStringLiteral("/chromium"));
    EXPECT_EQ(BrowserProgram(QStringLiteral("OP"), path), QString());
    EXPECT_EQ(BrowserProgram(QStringLiteral("IE"), path), QString());
    // Both names now stand in folder b, and GC changes its answer from chromium to google-chrome.
    // Chromium is thus a fallback and not an equal match.
    MakeExecutable(b + QStringLiteral("/google-chrome"), "#!/bin/sh\n");
    EXPECT_EQ(BrowserProgram(QStringLiteral("GC"), path), b + QStringLiteral("/google-chrome"));
}

// The prefix is cut in either case, with or without the two slashes after it, and a text without
// the prefix comes back unchanged. A bare "quorvin:" gives an empty text, which IsWebAddress then
// refuses.
TEST(SystemIntegration, SchemeAddresses) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"quorvin:https://example.com/a", "https://example.com/a"},
        {"QUORVIN:http://example.com/", "http://example.com/"},
        {"quorvin://https://example.com/a", "https://example.com/a"},
        {"https://example.com/a", "https://example.com/a"},
        {"quorvin:", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddressFromSchemeUrl(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Two layers of escaping lie on top of each other: the quoting of an Exec argument, and then the
// backslash rule for values in a desktop file. A quote first becomes \" and then \\", and one
// backslash grows to two and then four. A percent sign is doubled because it starts a field code
// such as %u. A path with a line break gives an empty result.
TEST(SystemIntegration, ExecArguments) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/opt/quorvin/quorvin", "\"/opt/quorvin/quorvin\""},
        {"/home/u/my apps/quorvin", "\"/home/u/my apps/quorvin\""},
        {"/a/\"q\"/b", "\"/a/\\\\\"q\\\\\"/b\""},
        {"/a/$HOME/`x`", "\"/a/\\\\$HOME/\\\\`x\\\\`\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/a/100%/q", "\"/a/100%%/q\""},
        {"/a/\nb", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SystemIntegration, BrowserEntryInstallIsIdempotentAndVerified) {
    TempDir dir;
    const QString apps = dir.file(QStringLiteral("applications"));
    // This program is not created. Install accepts that, unlike SearchPathLink::Add, which fails
    // when its program is missing.
    const QString program = dir.file(QStringLiteral("bin dir/quorvin"));
    QStringList registered;
    // Stands in for registering the link handler with the desktop, and notes the file name it is
    // given.
    ContextMenuEntry entry(program, apps, [&](const QString& name) {
        registered << name;
        return true;
    });
    EXPECT_FALSE(entry.IsInstalled());
    EXPECT_EQ(entry.Install(), ContextMenuEntry::Result::Installed);
    EXPECT_TRUE(entry.IsInstalled());
    EXPECT_TRUE(entry.HandlerRegistered());
    EXPECT_EQ(registered, QStringList{kContextMenuFileName});
    const QByteArray text = qvtest::ReadAll(entry.FilePath());
    // The trailing line breaks in these checks make sure the value ends there and has nothing
    // added to it.
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/quorvin;\n"));
    EXPECT_TRUE(text.contains("X-ByQuorvin=0\n"));
    EXPECT_TRUE(text.contains(("Name=クオルヴィンで開く\n")));
    // The program's path has a blank and needs its quotes. The %u stays outside them, since a
    // field code inside quotes is not reliably expanded.
    EXPECT_TRUE(text.contains(("Exec=\"" + program + "\" /url %u /context\n").toUtf8()));

    // With a matching file in place, Install does not register again, so the list keeps its one
    // name.
    EXPECT_EQ(entry.Install(), ContextMenuEntry::Result::AlreadyInstalled);
    EXPECT_EQ(registered.size(), 1);
    // One file in the folder: no temporary or second copy is left behind.
    EXPECT_EQ(QDir(apps).entryList(QDir::Files).size(), 1);

    // An entry of another copy of the program is ours too: it is rewritten for this one.
    ContextMenuEntry moved(dir.file(QStringLiteral("elsewhere/quorvin")), apps,
                           [](const QString&) { return false; });
    // The file exists under the same name, yet this entry does not count as installed, because it
    // starts a different program path.
    EXPECT_FALSE(moved.IsInstalled());
    EXPECT_EQ(moved.Install(), ContextMenuEntry::Result::Installed);
    // A refused registration does not turn Installed into a failure. A caller who needs to know
    // whether links will open has to ask HandlerRegistered as well.
    EXPECT_FALSE(moved.HandlerRegistered());
    // The first object gives a new answer after the second one rewrote the file, so IsInstalled
    // looks at the disk and not at a remembered result.
    EXPECT_FALSE(entry.IsInstalled());
}

TEST(SystemIntegration, BrowserEntryLeavesForeignFilesAlone) {
    TempDir dir;
    const QString apps = dir.file(QStringLiteral("applications"));
    ContextMenuEntry entry(dir.file(QStringLiteral("quorvin")), apps,
                           [](const QString&) { return true; });
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Someone else\nExec=other\n";
    qvtest::WriteAll(entry.FilePath(), foreign);
    // The expected file name is no proof of ownership: this file has no X-ByQuorvin line, so it
    // must be kept.
    EXPECT_EQ(entry.Install(), ContextMenuEntry::Result::ForeignFile);
    EXPECT_EQ(qvtest::ReadAll(entry.FilePath()), foreign);
    EXPECT_FALSE(entry.IsInstalled());
    // Remove says NotInstalled here, where SearchPathLink::Remove says ForeignFile. From its point
    // of view there is simply nothing of ours to remove.
    EXPECT_EQ(entry.Remove(), ContextMenuEntry::Result::NotInstalled);
    EXPECT_EQ(qvtest::ReadAll(entry.FilePath()), foreign);
    // A marker outside the main group does not make a file ours.
    const QByteArray other = "[Desktop Entry]\nName=x\n[Desktop Action a]\nX-ByQuorvin=0\n";
    qvtest::WriteAll(apps + QStringLiteral("/other.desktop"), other);
    // A plain search of the text for X-ByQuorvin=0 would match this file and delete it, so the
    // check has to know which group a line is in.
    EXPECT_EQ(entry.Remove(), ContextMenuEntry::Result::NotInstalled);
    EXPECT_EQ(qvtest::ReadAll(apps + QStringLiteral("/other.desktop")), other);
}

TEST(SystemIntegration, BrowserEntryRemoveTakesEveryMarkedFile) {
    TempDir dir;
    const QString apps = dir.file(QStringLiteral("applications"));
    ContextMenuEntry entry(dir.file(QStringLiteral("quorvin")), apps,
                           [](const QString&) { return true; });
    ASSERT_EQ(entry.Install(), ContextMenuEntry::Result::Installed);
    // An older entry under another name, and someone else's file.
    qvtest::WriteAll(apps + QStringLiteral("/quorvin-old.desktop"),
                     "[Desktop Entry]\nName=古い\nX-ByQuorvin=0\n");
    qvtest::WriteAll(apps + QStringLiteral("/firefox.desktop"), "[Desktop Entry]\nName=Firefox\n");
    // Both the current entry and the one named quorvin-old go in a single call, because files are
    // chosen by their marker and not by their name.
    EXPECT_EQ(entry.Remove(), ContextMenuEntry::Result::Removed);
    EXPECT_FALSE(entry.IsInstalled());
    EXPECT_EQ(QDir(apps).entryList(QDir::Files), QStringList{QStringLiteral("firefox.desktop")});
    // A second removal finds nothing and says so, instead of reporting Removed again.
    EXPECT_EQ(entry.Remove(), ContextMenuEntry::Result::NotInstalled);
    // Installing again leaves one entry, also when an old one was there.
    qvtest::WriteAll(apps + QStringLiteral("/quorvin-old.desktop"),
                     "[Desktop Entry]\nName=古い\nX-ByQuorvin=0\n");
    // An old entry under another name does not count as AlreadyInstalled. Install writes the new
    // file and clears the old one away, so the menu does not show two.
    ASSERT_EQ(entry.Install(), ContextMenuEntry::Result::Installed);
    // entryList sorts by name, and the comparison depends on that order.
    EXPECT_EQ(QDir(apps).entryList(QDir::Files),
              (QStringList{QStringLiteral("firefox.desktop"), kContextMenuFileName}));
}

TEST(SystemIntegration, BrowserEntryInstallFailureIsNotSuccess) {
    TempDir dir;
    // The applications "folder" is a file: nothing can be written.
    const QString apps = dir.file(QStringLiteral("applications"));
    qvtest::WriteAll(apps, "a file");
    bool registered = false;
    ContextMenuEntry entry(dir.file(QStringLiteral("quorvin")), apps, [&](const QString&) {
        registered = true;
        return true;
    });
    EXPECT_EQ(entry.Install(), ContextMenuEntry::Result::Failed);
    EXPECT_FALSE(entry.IsInstalled());
    // Registration has to wait until the file is written; otherwise the desktop would be told to
    // use an entry that does not exist.
    EXPECT_FALSE(registered);
}

TEST(SystemIntegration, DefaultBrowserEntryFolderIsTheUsersDataFolder) {
    // Without a folder argument the place comes from XDG_DATA_HOME. The test asks for the path and
    // does not call Install, so the real registration does not run.
    ContextMenuEntry entry(QStringLiteral("/opt/q/quorvin"));
    EXPECT_EQ(entry.FilePath(), qEnvironmentVariable("XDG_DATA_HOME") +
                                    QStringLiteral("/applications/") + kContextMenuFileName);
}

TEST(SystemIntegration, EntryTexts) {
    // The words of this desktop: a desktop entry that opens the browser's quorvin: links.
    EXPECT_EQ(ContextMenuAddedMessage(),
              QStringLiteral("デスクトップに「クオルヴィンで開く」(ブラウザの quorvin: リンクを "
                             "Quorvin で開くデスクトップエントリ)を追加しました。"));
    EXPECT_EQ(ContextMenuRemovedMessage(),
              QStringLiteral("デスクトップから「クオルヴィンで開く」(ブラウザの quorvin: リンクを "
                             "Quorvin で開くデスクトップエントリ)を削除しました。"));
    // The argument is the present state, not the wanted one: true gives the text that offers
    // removal, false the one that offers adding.
    EXPECT_EQ(ContextMenuCheckTip(true),
              QStringLiteral("既に、設定済です。ここをクリックすると、デスクトップから「クオルヴィンで"
                             "開く」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)"
                             "を削除します。"));
    EXPECT_EQ(ContextMenuCheckTip(false),
              QStringLiteral("現在、未設定です。ここをクリックすると、デスクトップに「クオルヴィンで"
                             "開く」(ブラウザの quorvin: リンクを Quorvin で開くデスクトップエントリ)"
                             "を追加します。"));
    // Keeps this rule standing by itself, so it still holds when the words above are edited
    // together with their expectations.
    for (const QString& text : {ContextMenuAddedMessage(), ContextMenuRemovedMessage(),
                                ContextMenuCheckTip(true), ContextMenuCheckTip(false)})
        EXPECT_FALSE(text.contains(QStringLiteral("インターネットエクスプローラー")));
}

TEST(SystemIntegration, SearchPathLinkRules) {
    TempDir dir;
    const QString program = MakeExecutable(dir.file(QStringLiteral("prog/quorvin")), "#!/bin/sh\n");
    const QString bin = dir.file(QStringLiteral("bin"));
    SearchPathLink link(program, bin);
    EXPECT_EQ(link.LinkPath(), bin + QStringLiteral("/quorvin"));
    // The bin folder does not exist yet. That counts as no link, and Remove answers NotPresent
    // rather than Failed.
    EXPECT_FALSE(link.Contains());
    EXPECT_EQ(link.Remove(), SearchPathLink::Result::NotPresent);
    // Add has to create the missing folder before it can make the link.
    EXPECT_EQ(link.Add(), SearchPathLink::Result::Added);
    EXPECT_TRUE(link.Contains());
    // Compared with the canonical path, because the temporary folder may itself be reached through
    // a link.
    EXPECT_EQ(QFileInfo(link.LinkPath()).symLinkTarget(), QFileInfo(program).canonicalFilePath());
    EXPECT_EQ(link.Add(), SearchPathLink::Result::AlreadyPresent);
    // Hidden and System are asked for so that dot files and broken links, which a normal listing
    // leaves out, would show up as leftovers.
    EXPECT_EQ(
        QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        QStringList{QStringLiteral("quorvin")});
    EXPECT_EQ(link.Remove(), SearchPathLink::Result::Removed);
    // exists() follows links and would also be false for a link whose target is gone, so the link
    // itself is tested.
    EXPECT_FALSE(QFileInfo(link.LinkPath()).isSymLink());
    // Removing must take the link away and leave the program it points to.
    EXPECT_TRUE(QFileInfo::exists(program));
}

TEST(SystemIntegration, SearchPathLinkNeverReplacesForeignFiles) {
    TempDir dir;
    const QString program = MakeExecutable(dir.file(QStringLiteral("prog/quorvin")), "#!/bin/sh\n");
    const QString bin = dir.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    SearchPathLink link(program, bin);
    // A program of the user's own with the same name.
    qvtest::WriteAll(link.LinkPath(), "#!/bin/sh\necho mine\n");
    // An ordinary file under the link's name blocks both adding and removing, and its content must
    // survive both calls.
    EXPECT_EQ(link.Add(), SearchPathLink::Result::ForeignFile);
    EXPECT_EQ(link.Remove(), SearchPathLink::Result::ForeignFile);
    EXPECT_EQ(qvtest::ReadAll(link.LinkPath()), QByteArray("#!/bin/sh\necho mine\n"));
    EXPECT_FALSE(link.Contains());
    // A link to something else.
    QFile::remove(link.LinkPath());
    const QString other = MakeExecutable(dir.file(QStringLiteral("other-tool")), "#!/bin/sh\n");
    // A link can be foreign too: this one points to an existing program with a different name.
    ASSERT_TRUE(QFile::link(other, link.LinkPath()));
    EXPECT_EQ(link.Add(), SearchPathLink::Result::ForeignFile);
    EXPECT_EQ(link.Remove(), SearchPathLink::Result::ForeignFile);
    // The old target proves that the link was neither replaced nor removed and made again.
    EXPECT_EQ(QFileInfo(link.LinkPath()).symLinkTarget(), other);
}

TEST(SystemIntegration, SearchPathLinkTakesOverOurOldLink) {
    TempDir dir;
    const QString program = MakeExecutable(dir.file(QStringLiteral("new/quorvin")), "#!/bin/sh\n");
    const QString bin = dir.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    SearchPathLink link(program, bin);
    // A link to a copy of the program that has since been removed.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("old/quorvin")), link.LinkPath()));
    // This link differs from the foreign one in the test before in two ways: its target is named
    // quorvin, and that target no longer exists. Add replaces it and reports Added, not
    // AlreadyPresent.
    EXPECT_EQ(link.Add(), SearchPathLink::Result::Added);
    EXPECT_TRUE(link.Contains());
}

TEST(SystemIntegration, SearchPathLinkFailsWithoutTheProgram) {
    TempDir dir;
    SearchPathLink link(dir.file(QStringLiteral("missing/quorvin")),
                        dir.file(QStringLiteral("bin")));
    // The program is checked before the link is made, so no dangling link is left in the bin
    // folder.
    EXPECT_EQ(link.Add(), SearchPathLink::Result::Failed);
    EXPECT_FALSE(QFileInfo(link.LinkPath()).isSymLink());
    // The bin "folder" is a file: the link cannot be made, and that is not reported as done.
    const QString program = MakeExecutable(dir.file(QStringLiteral("p/quorvin")), "#!/bin/sh\n");
    qvtest::WriteAll(dir.file(QStringLiteral("binfile")), "x");
    SearchPathLink blocked(program, dir.file(QStringLiteral("binfile")));
    EXPECT_EQ(blocked.Add(), SearchPathLink::Result::Failed);
}

TEST(SystemIntegration, SearchPathLinkDefaultsToTheUsersBinFolder) {
    SearchPathLink link(QStringLiteral("/opt/q/quorvin"));
    EXPECT_EQ(link.LinkPath(),
              qEnvironmentVariable("HOME") + QStringLiteral("/.local/bin/quorvin"));
    const QString bin = qEnvironmentVariable("HOME") + QStringLiteral("/.local/bin");
    // A slash at the end of a search-path item must not hide the match. The path is passed in, so
    // the PATH of the test machine does not matter.
    EXPECT_TRUE(link.FolderOnSearchPath(QStringLiteral("/usr/bin:") + bin + QStringLiteral("/")));
    EXPECT_FALSE(link.FolderOnSearchPath(QStringLiteral("/usr/bin:/bin")));
}

TEST(SystemIntegration, PreferredFonts) {
    // The preferred names are picked out of the installed ones. DejaVu Sans comes first in the
    // list and is passed over, so the order of the list does not decide.
    PreferredFonts f =
        ChoosePreferredFonts({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP"),
                              QStringLiteral("Noto Sans Mono CJK JP")});
    EXPECT_EQ(f.interfaceFont, QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(f.fixedFont, QStringLiteral("Noto Sans Mono CJK JP"));
    f = ChoosePreferredFonts({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP")});
    EXPECT_EQ(f.interfaceFont, QStringLiteral("Noto Sans CJK JP"));
    // The proportional font is not used as a substitute. An empty name means there is no preferred
    // font, and the caller has to expect it.
    EXPECT_TRUE(f.fixedFont.isEmpty());
    f = ChoosePreferredFonts({});
    EXPECT_TRUE(f.interfaceFont.isEmpty());
    EXPECT_TRUE(f.fixedFont.isEmpty());
}

TEST(SystemIntegration, FitWindowRect) {
    const QRect one(0, 0, 1920, 1040);
    // The screens stand side by side, so the second runs from x 1920 to 3200. QRect::right() is x
    // + width - 1, so edge sums are easier to follow with x + width, as in the rows below.
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* what;
        QRect window;
        QList<QRect> screens;
        QRect expected;
        // True when the result fills the screen's area in both directions. The window of 2500 by
        // 500 is cut to 1920 by 500, fills just the width, and stays false.
        bool maximise;
    };
    // A window is first cut to the area's size and then pushed inside. Off the right edge: 1500 +
    // 800 is past 1920, so x becomes 1920 - 800 = 1120. Off the bottom: 1040 - 600 = 440. On the
    // second screen: 500 + 700 is past 1024, so y becomes 324. Off both screens: the second is
    // nearer, and x becomes 3200 - 400 = 2800.
    const std::vector<Case> cases = {
        {"inside stays", QRect(100, 100, 800, 600), {one}, QRect(100, 100, 800, 600), false},
        {"off the right edge moves left",
         QRect(1500, 100, 800, 600),
         {one},
         QRect(1120, 100, 800, 600),
         false},
        {"off the bottom moves up",
         QRect(100, 900, 800, 600),
         {one},
         QRect(100, 440, 800, 600),
         false},
        {"too large is cut and maximised", QRect(-50, -50, 3000, 2000), {one}, one, true},
        {"exactly the area is maximised", one, {one}, one, true},
        {"left of the screen moves right",
         QRect(-300, 10, 800, 600),
         {one},
         QRect(0, 10, 800, 600),
         false},
        {"wider than the area keeps the left edge",
         QRect(200, 0, 2500, 500),
         {one},
         QRect(0, 0, 1920, 500),
         false},
        {"second screen holds it", QRect(2000, 500, 800, 700), two, QRect(2000, 324, 800, 700),
         false},
        {"off every screen goes to the nearest", QRect(4000, 100, 400, 300), two,
         QRect(2800, 100, 400, 300), false},
        {"cut to the second screen's size", QRect(2100, 0, 1600, 1200), two,
         QRect(1920, 0, 1280, 1024), true},
        {"no screens: unchanged", QRect(5, 5, 10, 10), {}, QRect(5, 5, 10, 10), false},
    };
    for (const Case& c : cases) {
        // With an empty screen list there is nothing to fit to, so the rectangle comes back as it
        // was and is not maximised.
        const FittedWindow f = FitWindowRect(c.window, c.screens);
        EXPECT_EQ(f.rect, c.expected) << c.what;
        EXPECT_EQ(f.maximise, c.maximise) << c.what;
    }
}

TEST(SystemIntegration, SystemName) {
    SystemDescription sys;
    DescribeOperatingSystem(sys);
    // The name depends on the machine, so the test can ask no more than that there is one.
    EXPECT_FALSE(sys.osName.isEmpty());
    EXPECT_TRUE(sys.processorWidth == QLatin1String("x64") ||
                sys.processorWidth == QLatin1String("x86"));
}

TEST(SystemIntegration, ShutdownAttemptAndResultAreLogged) {
    TempDir dir;
    Settings s;
    QStringList log;
    // Collects the lines by reference. The log is cleared between the cases so that the line
    // counts belong to one call.
    auto sink = [&](const QString& line) { log << line; };

    s.shutdownCommand = QString();
    EXPECT_FALSE(RunShutdownCommand(s, sink));
    // An empty command gives one line with the x mark and no "starting" line, since nothing was
    // attempted.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("x Shutdown:")));

    log.clear();
    s.shutdownCommand = QStringLiteral("systemctl poweroff"); // refused in a test process
    // The test depends on that refusal, because the command is a real power-off. Do not move this
    // case into a process where the refusal does not apply.
    EXPECT_FALSE(RunShutdownCommand(s, sink));
    // The attempt is logged before the start and the result after it, so the first line exists
    // even when the start fails.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("o Shutdown: starting systemctl poweroff"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("x Shutdown:")));

    log.clear();
    const QString marker = dir.file(QStringLiteral("ran"));
    const QString script =
        MakeExecutable(dir.file(QStringLiteral("off")), "#!/bin/sh\ntouch \"$1\"\n");
    // Program and argument are quoted separately, so blanks in the temporary path do not split
    // them. The script receives the marker's path as $1.
    s.shutdownCommand =
        QLatin1Char('"') + script + QStringLiteral("\" \"") + marker + QLatin1Char('"');
    // True means started, not finished, which is why the marker file is waited for below.
    EXPECT_TRUE(RunShutdownCommand(s, sink));
    ASSERT_EQ(log.size(), 2);
    // The line shows the command after it was split, so the quotes are gone.
    EXPECT_EQ(log[1], QStringLiteral("o Shutdown: started ") + script + QLatin1Char(' ') + marker);
    EXPECT_TRUE(WaitForFile(marker));
}

namespace {
// scripts/install-desktop-entry with the test's own XDG_DATA_HOME and HOME.
int RunInstallScript(const QStringList& arguments, QString* output = nullptr) {
    // The script is found from the fixtures folder, two levels up, so the working folder of the
    // test does not matter.
    const QString script = QDir::cleanPath(QStringLiteral(QUORVIN_FIXTURES) +
                                           QStringLiteral("/../../scripts/install-desktop-entry"));
    QProcess p;
    // Error output joins the normal output, so a failed ASSERT can print what the script
    // complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Bash gets the script as an argument, so the script needs no execute bit. The child inherits
    // the environment and with it the test's data folder.
    p.start(QStringLiteral("/bin/bash"), QStringList{script} + arguments);
    // Also false when bash could not be started. The -1 stays apart from the script's own codes 0,
    // 1 and 2, and the output text is then left untouched.
    if (!p.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAll());
    // exitCode() has no meaning after a crash, so that case gives -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

TEST(SystemIntegration, MenuEntryScriptInstallsIntoThePrivateDataFolder) {
    TempDir dir;
    // The blank and the dollar sign need quoting. The $ has to appear as \\$ in the Exec line, as
    // in the ExecArguments table.
    const QString program =
        MakeExecutable(dir.file(QStringLiteral("my $apps/quorvin")), "#!/bin/sh\n");
    // Unlike TempDir, this folder is shared with the other tests of the process, so the entry has
    // to be gone again at the end.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString entry = data + QStringLiteral("/applications/quorvin.desktop");
    const QString icon = data + QStringLiteral("/icons/hicolor/64x64/apps/quorvin.png");
    QString out;
    ASSERT_EQ(RunInstallScript({program}, &out), 0) << out.toStdString();
    const QString text = QString::fromUtf8(qvtest::ReadAll(entry));
    // The script quotes the program's path exactly as the program itself does.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") +
                              DesktopExecArgument(QFileInfo(program).canonicalFilePath()) +
                              QStringLiteral(" %F\n")))
        << text.toStdString();
    // The line break in front ties the key to the start of a line.
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=quorvin\n")));
    EXPECT_TRUE(QFileInfo(icon).isFile());
    // Again: the same result.
    ASSERT_EQ(RunInstallScript({program}, &out), 0) << out.toStdString();
    // The whole text is compared, so a second run may neither add lines nor change their order.
    EXPECT_EQ(QString::fromUtf8(qvtest::ReadAll(entry)), text);
    ASSERT_EQ(RunInstallScript({QStringLiteral("--remove")}, &out), 0) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entry));
    // The icon is removed together with the entry.
    EXPECT_FALSE(QFileInfo::exists(icon));
    // Not a program: nothing is written.
    EXPECT_EQ(RunInstallScript({dir.file(QStringLiteral("none"))}), 1);
    EXPECT_FALSE(QFileInfo::exists(entry));
}

TEST(SystemIntegration, MenuEntryScriptLeavesForeignEntriesAlone) {
    TempDir dir;
    const QString program = MakeExecutable(dir.file(QStringLiteral("quorvin")), "#!/bin/sh\n");
    const QString entry =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/quorvin.desktop");
    const QByteArray foreign = "[Desktop Entry]\nName=Not ours\nExec=something\n";
    qvtest::WriteAll(entry, foreign);
    // Code 2 stands for an entry that is not ours, while 1 above was for a missing program.
    // Removing refuses in the same way.
    EXPECT_EQ(RunInstallScript({program}), 2);
    EXPECT_EQ(RunInstallScript({QStringLiteral("--remove")}), 2);
    EXPECT_EQ(qvtest::ReadAll(entry), foreign);
    // The script refuses to remove this file, so the test does it. If it stayed, the install test
    // would get 2 instead of 0 when run afterwards.
    QFile::remove(entry);
}
