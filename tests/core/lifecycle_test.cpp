// The core side of the main window's load and close: caption, splash pane, loading a list into
// the running program (with and without merge, and a file that fails), the console log of the
// close and the logins left behind for the browser.
#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "ports/HeadlessHost.h"
#include "app/Lifecycle.h"
#include "ports/RelayHost.h"
#include "store/Settings.h"
#include "sites/AuctionUrl.h"
#include "sites/BidEngine.h"
#include "app/TaskListCommands.h"
#include "util/Codec.h"
#include "util/Version.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Each fixture starts its clock at this fixed instant, so end times, console stamps and log names
// come out the same on every run. The weekday matters too, since it appears in the console log's
// file name.
const QDateTime kNow(QDate(2026, 12, 14), QTime(21, 5, 9)); // a Monday

// The end time is an offset from kNow, so minutesLeft alone decides where a task lands once a list
// is sorted. The key is repeated in the title.
BidTask Task(const QString& key, int minutesLeft) {
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = key;
    t.Title = u"商品 "_s + key;
    t.EndTime = kNow.addSecs(minutesLeft * 60);
    return t;
}

// Members are built in declaration order and destroyed in reverse. The context is constructed from
// the clock and the host, so it has to stay declared after both, and the temporary folder outlives
// them all.
struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    // The data folder is set before the task list and backup folders are asked for and created.
    // WriteList puts its files into the first of them.
    Fixture() {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(ctx.startup.TaskListFolder());
        QDir().mkpath(ctx.startup.BackupFolder());
    }
    // Returns the path so that a test can load the same file. The check is an EXPECT because an
    // ASSERT returns without a value and would not compile in a function that returns one.
    QString WriteList(const QString& name, const std::vector<BidTask>& tasks) {
        const QString path = ctx.startup.TaskListFolder() + u"/"_s + name;
        EXPECT_TRUE(WriteTaskListFile(path, tasks));
        return path;
    }
    // Keys come in list order, so comparing the result checks the sorting as well as the contents.
    QStringList Keys() const {
        QStringList keys;
        for (const BidTask& t : ctx.tasks.Tasks()) keys << t.AuctionKey;
        return keys;
    }
};

} // namespace

// The tail is the part that varies after the version. A list without a file shows a fixed text for
// a new list, a path is cut down to its file name, and debug mode puts its word before the
// bracket: /x/a.qvtask with debug gives " Debug [ a.qvtask ]".
TEST(Caption, RunModeVersionDebugAndListName) {
    struct Case {
        RunMode mode;
        bool debug;
        QString file;
        QString tail;
    } cases[] = {
        {RunMode::Single, false, {}, u" [ 新規タスクリスト ]"_s},
        {RunMode::Multi, false, u"/data/タスクリスト/週末.qvtask"_s, u" [ 週末.qvtask ]"_s},
        {RunMode::Portable, true, u"/x/a.qvtask"_s, u" Debug [ a.qvtask ]"_s},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ctx.startup.runMode = c.mode;
        f.ctx.startup.debugMode = c.debug;
        f.ctx.tasks.SetCurrentFile(c.file);
        EXPECT_EQ(MainWindowCaption(f.ctx),
                  u"QUORVIN "_s + RunModeWord(c.mode) + u" "_s + ProgramVersionText() + c.tail);
    }
}

TEST(SplashPane, LinesAccumulateAndStepsFollowTheSettings) {
    Fixture f;
    ClearSplashPane(f.ctx);
    AppendSplashLine(f.ctx, SplashWelcomeText());
    AppendSplashLine(f.ctx, kSplashRefreshText);
    EXPECT_EQ(SplashWelcomeText(), u"ようこそ！ クオルヴィン Version"_s + ProgramVersionText() + u" へ！"_s);
    f.ctx.settings.launchRefresh = 0;
    f.ctx.settings.launchMyShortcut = 1;
    int syncs = 0;
    // The synchroniser returns the number of searches it read, and 0 counts as a failure. With
    // launchRefresh off, the refresh text is followed by the line saying that the step was left
    // out.
    RunSplashSettingsSteps(f.ctx, [&] { ++syncs; return 0; });
    EXPECT_EQ(syncs, 1);
    // The pane is one string with CR LF between its lines. Dropping empty pieces makes the
    // comparison independent of a break at either end.
    EXPECT_EQ(f.host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts),
              (QStringList{SplashWelcomeText(), kSplashRefreshText, u"省略しました。"_s,
                           u"ヤフオク!の\"保存した検索条件\"を同期します。"_s,
                           u"同期に失敗しました。"_s}));

    // Refresh on, synchronisation reading two searches; without a synchroniser it fails.
    f.ctx.settings.launchRefresh = 1;
    // Steps append to whatever the pane holds, so it is cleared before each run to keep the last
    // line attributable to that run.
    ClearSplashPane(f.ctx);
    RunSplashSettingsSteps(f.ctx, [] { return 2; });
    EXPECT_EQ(f.host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts).last(), u"同期しました。"_s);
    ClearSplashPane(f.ctx);
    // An empty function stands for a missing synchroniser. It must be checked before the call,
    // since calling an empty std::function throws.
    RunSplashSettingsSteps(f.ctx, {});
    EXPECT_EQ(f.host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts).last(),
              u"同期に失敗しました。"_s);
    f.ctx.settings.launchMyShortcut = 0;
    ClearSplashPane(f.ctx);
    // With refresh on there is no line about leaving it out, and with launchMyShortcut off there
    // are no synchronisation lines, so nothing at all is written.
    RunSplashSettingsSteps(f.ctx, {});
    EXPECT_TRUE(f.host.splashText.isEmpty());
}

TEST(SplashPane, KeepsItsLastThousandCharactersFromALineStart) {
    Fixture f;
    // Forty lines of 40 characters joined by CR LF would make 40 * 42 - 2 = 1678 characters, well
    // above the limit, so the oldest lines have to go.
    for (int i = 0; i < 40; ++i) AppendSplashLine(f.ctx, QString(40, QChar(u'0' + i % 10)));
    EXPECT_LT(f.ctx.splashPane.size(), 1000);
    // The last line has no CR LF after it, so n whole lines take n * 42 - 2 characters, which
    // leaves 40 modulo 42. At most 23 lines fit below 1000: 23 * 42 - 2 = 964. A cut in the middle
    // of a line would give another remainder.
    EXPECT_EQ(f.ctx.splashPane.size() % 42, 40); // whole lines: 40 characters + CR LF each
    EXPECT_EQ(f.host.splashText, f.ctx.splashPane);
}

TEST(LoadWithProgress, ReplacesTheListAndReportsEachStep) {
    Fixture f;
    // The file holds the later task first, so the expected order a, b can't come from reading it
    // straight through.
    const QString path = f.WriteList(u"new.qvtask"_s, {Task(u"b"_s, 90), Task(u"a"_s, 30)});
    // An unsaved task and a foreign file name are put in place first. The load without merge has
    // to drop the task, take over the new name and end up unmodified.
    f.ctx.tasks.AppendTask(Task(u"old"_s, 10));
    f.ctx.tasks.SetCurrentFile(u"/elsewhere/old.qvtask"_s);
    int passes = 0;
    f.ctx.remainingTimePass = [&] { ++passes; };
    int refreshes = 0;
    f.ctx.refreshAllTasks = [&] { ++refreshes; };
    f.ctx.refreshCancelled = true; // cancelled at start-up: does not hold for this load

    ASSERT_TRUE(LoadTaskListWithProgress(f.ctx, path, false));
    EXPECT_EQ(f.Keys(), (QStringList{u"a"_s, u"b"_s})); // sorted by end time
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), path);
    EXPECT_FALSE(f.ctx.tasks.IsModified());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(f.ctx.refreshCancelled);
    // The remaining times are recalculated once for the whole load, not once per task.
    EXPECT_EQ(passes, 1);
    // The refresh hook is a stub here, so the pane shows just the lines of the load itself, in the
    // order of its steps: reading, refreshing, remaining time.
    EXPECT_EQ(f.host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts),
              (QStringList{u"\"new.qvtask\" を読み込みます。"_s, kSplashRefreshText,
                           u"残り時間の更新をしています。"_s}));
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(LoadWithProgress, MergeKeepsTheListsOwnFileAndCountsAsModified) {
    Fixture f;
    const QString mine = f.WriteList(u"mine.qvtask"_s, {Task(u"m1"_s, 50), Task(u"shared"_s, 20)});
    const QString other = f.WriteList(u"other.qvtask"_s, {Task(u"shared"_s, 20), Task(u"o1"_s, 5)});
    // Loading the first list normally sets the baseline for the merge: mine.qvtask is the current
    // file and nothing is modified.
    ASSERT_TRUE(LoadTaskListFile(f.ctx, mine, false, false, true));
    ASSERT_FALSE(f.ctx.tasks.IsModified());

    ASSERT_TRUE(LoadTaskListWithProgress(f.ctx, other, true));
    // The loaded tasks, then those of the list that the file does not hold; sorted by end.
    EXPECT_EQ(f.Keys(), (QStringList{u"o1"_s, u"shared"_s, u"m1"_s}));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), mine);
    EXPECT_TRUE(f.ctx.tasks.IsModified());

    // The close's save goes to the list's own file; the merged file stays as it was.
    ASSERT_TRUE(SaveSettings(f.ctx));
    // The merged list holds o1, shared and m1. The task found in both files is counted once, so
    // the saved file has 3 entries and not 4.
    EXPECT_EQ(ReadTaskListFile(mine).tasks.size(), 3u);
    EXPECT_EQ(ReadTaskListFile(other).tasks.size(), 2u);
}

TEST(LoadWithProgress, AFileThatFailsLeavesTheListAsItWas) {
    // Text that is no task list and a file of zero bytes have to fail in the same way. Each gets a
    // fresh fixture, so the single message counted below belongs to that load.
    for (const QByteArray& bytes : {QByteArray("not a task list at all"), QByteArray()}) {
        Fixture f;
        const QString mine = f.WriteList(u"mine.qvtask"_s, {Task(u"m1"_s, 50)});
        ASSERT_TRUE(LoadTaskListFile(f.ctx, mine, false, false, true));
        // This task exists in memory alone. If a failed load fell back to rereading the old file,
        // it would be lost and the modified mark with it.
        f.ctx.tasks.AppendTask(Task(u"unsaved"_s, 70)); // modified, not saved yet
        const QString broken = f.ctx.startup.TaskListFolder() + u"/broken.qvtask"_s;
        qvtest::WriteAll(broken, bytes);

        EXPECT_FALSE(LoadTaskListWithProgress(f.ctx, broken, true));
        EXPECT_EQ(f.Keys(), (QStringList{u"m1"_s, u"unsaved"_s}));
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), mine);
        EXPECT_TRUE(f.ctx.tasks.IsModified());
        // The size is asserted before the message is indexed. One failure is reported in three
        // places: a message, the last splash line, and the status text, which quotes the full
        // path.
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text, kLoadFailedText);
        EXPECT_TRUE(f.host.splashText.endsWith(kLoadFailedText));
        EXPECT_EQ(f.host.statusText, u"\""_s + broken + u"\" の読込に失敗しました。"_s);
    }
}

TEST(LoadWithProgress, AMergeOfAFileThatIsGoneFailsAndKeepsTheListsName) {
    // The clipboard file removed between the check and the paste: no default list takes the
    // list's place and its name.
    Fixture f;
    const QString mine = f.WriteList(u"mine.qvtask"_s, {Task(u"m1"_s, 50)});
    ASSERT_TRUE(LoadTaskListFile(f.ctx, mine, false, false, true));
    const QString gone = f.ctx.startup.TaskListFolder() + u"/gone.qvtask"_s;
    EXPECT_FALSE(LoadTaskListWithProgress(f.ctx, gone, true));
    EXPECT_EQ(f.Keys(), QStringList{u"m1"_s});
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), mine);
    // The attempt itself must not count as a change, or closing would treat an untouched list as
    // one that needs saving.
    EXPECT_FALSE(f.ctx.tasks.IsModified());
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, kLoadFailedText);
}

TEST(LoadWithProgress, ATooOldFileDoesNotEmptyTheList) {
    Fixture f;
    f.ctx.tasks.AppendTask(Task(u"keep"_s, 50));
    // The load runs without merge, where success would replace the list. The old task must still
    // be there when the file is refused.
    EXPECT_FALSE(LoadTaskListWithProgress(f.ctx, qvtest::FixturePath(u"list_too_old.qvtask"_s), false));
    EXPECT_EQ(f.Keys(), QStringList{u"keep"_s});
}

TEST(ConsoleLog, NamedByTheJapaneseTimeStampAndHoldsTheConsole) {
    Fixture f;
    EXPECT_EQ(ConsoleLogPath(f.ctx.startup, kNow),
              f.dir.path() + u"/Log/QV_2026年 12月 14日(月) 21時 05分 09秒.log"_s);
    f.ctx.console.WriteConsoleLine(u"入札しました。"_s);
    const QString path = WriteConsoleLog(f.ctx);
    ASSERT_EQ(path, ConsoleLogPath(f.ctx.startup, kNow));
    const QString text = FromShiftJis(qvtest::ReadAll(path));
    // The file is Shift_JIS and holds the console text with one CR LF added at the end.
    EXPECT_EQ(text, f.ctx.console.Text() + u"\r\n"_s);
    EXPECT_TRUE(text.contains(u"[21:05:09] 入札しました。"_s));
}

namespace {

// Stands in for a site's engine: it answers logins with a set result and notes each attempt.
// Bidding is not used here and just reports failure.
class RecordingEngine final : public BidEngine {
public:
    RecordingEngine(QString site, bool succeed)
        : BidEngine(EngineDeps{}), m_site(std::move(site)), m_succeed(succeed) {}
    QString SiteId() const override { return m_site; }
    int Bid(int, QString&, int&, bool) override { return kBidFailed; }
    bool Login(LoginMode mode, const QString& id, const QString& password,
               QString* reason) override {
        // Noted before the result is decided, so refused attempts are counted too.
        logins << id + u"/"_s + password;
        // The reason pointer may be null, in which case the refusal is reported by the return
        // value alone.
        if (!m_succeed && reason) *reason = u"refused"_s;
        // A login in any mode but Normal fails even for an accepting engine, so the "o" line
        // expected below also shows that the restore used the normal mode.
        return m_succeed && mode == LoginMode::Normal;
    }
    QStringList logins;

private:
    QString m_site;
    bool m_succeed;
};

} // namespace

TEST(RestoreLogins, OnlyMarkedSitesWithAnAccountAndNoPasswordInTheLog) {
    Fixture f;
    f.ctx.startup.debugLogName = u"Log/debug.txt"_s;
    QDir().mkpath(f.dir.path() + u"/Log"_s);
    RecordingEngine yahoo(u"YAHOO"_s, true), rakuten(u"RAKUTEN"_s, false);
    // Returns plain pointers to the two local engines. The caller does not own them and must not
    // keep them beyond the test.
    auto engineFor = [&](const QString& site) -> BidEngine* {
        return site == u"YAHOO"_s ? static_cast<BidEngine*>(&yahoo) : &rakuten;
    };
    f.ctx.settings.yahooEmail = u"taro"_s;
    // Both passwords contain a space and end in a distinct part. The log is searched for that end,
    // so a password cut off at the space would be noticed too.
    f.ctx.settings.yahooPassword = u"Secret pw1"_s;
    f.ctx.settings.rakutenEmail = u"hanako"_s;
    f.ctx.settings.rakutenPassword = u"Other pw2"_s;

    RestoreSiteLogins(f.ctx, engineFor); // neither marked
    EXPECT_TRUE(yahoo.logins.isEmpty());
    EXPECT_TRUE(rakuten.logins.isEmpty());

    f.ctx.settings.yahooRestore = 1;
    f.ctx.settings.rakutenRestore = 1;
    RestoreSiteLogins(f.ctx, engineFor);
    EXPECT_EQ(yahoo.logins, QStringList{u"taro/Secret pw1"_s});
    EXPECT_EQ(rakuten.logins, QStringList{u"hanako/Other pw2"_s});
    const QString log = FromShiftJis(qvtest::ReadAll(f.ctx.console.DebugLogPath()));
    // An "o" line marks a login that worked, an "x" line one that failed, with the engine's reason
    // after the account name.
    EXPECT_TRUE(log.contains(u"o Restore login YAHOO taro"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"x Restore login RAKUTEN hanako - refused"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"pw1"_s));
    EXPECT_FALSE(log.contains(u"pw2"_s));

    // No account: no login.
    f.ctx.settings.yahooEmail.clear();
    RestoreSiteLogins(f.ctx, engineFor);
    // The count is still 1 from the run before: the mark alone does not lead to a login when the
    // account name is empty.
    EXPECT_EQ(yahoo.logins.size(), 1);
}

TEST(HandOver, AuctionAddressesLeadToTheItemOthersNowhere) {
    Fixture f;
    const QString yahoo = f.ctx.siteHosts.Url(u"YAHOO ITEM PAGE HOST"_s, u"/jp/auction/x123456789"_s);
    EXPECT_EQ(HandOverAddress(f.ctx, u"https://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s),
              yahoo);
    // Surrounding blanks are ignored and a numbered page host leads to the same item address as
    // the plain one.
    EXPECT_EQ(HandOverAddress(f.ctx, u"  https://page7.auctions.yahoo.co.jp/jp/auction/x123456789 "_s),
              yahoo);
    const QString rakuten = u"http://auction.rakuten.co.jp/item/10000123/a/10000456/"_s;
    const QString wrapped = HandOverAddress(f.ctx, rakuten);
    EXPECT_EQ(wrapped, WrapRakutenAffiliate(rakuten, f.ctx.siteHosts));
    // The comparison above would also hold if both sides were empty, so the result is checked on
    // its own.
    EXPECT_FALSE(wrapped.isEmpty());
    for (const QString& other : {u"https://example.com/"_s, u"ただの文字"_s, QString()})
        EXPECT_TRUE(HandOverAddress(f.ctx, other).isEmpty()) << other.toStdString();
}

TEST(RelayHost, PassesCallsToTheCurrentTarget) {
    HeadlessHost first, second;
    // The relay works on hosts that it is given by reference, so both are declared before it and
    // outlive it.
    RelayHost relay(first);
    relay.SetSplashText(u"a"_s);
    relay.SetTarget(second);
    relay.SetSplashText(u"b"_s);
    relay.RebuildTaskGrid();
    EXPECT_EQ(first.splashText, u"a"_s);
    EXPECT_EQ(second.splashText, u"b"_s);
    EXPECT_EQ(first.rebuilds, 0);
    EXPECT_EQ(second.rebuilds, 1);
    // Compares addresses, so the relay must hand back the host itself and not a copy.
    EXPECT_EQ(&relay.Target(), &second);
}
