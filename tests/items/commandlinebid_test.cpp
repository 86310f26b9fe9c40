// Command-line bid mode: the checks in their order with their exit codes and debug-log lines,
// the five-minute rule, the pre-display and the wait to the bid moment, the values the command
// line may give, and the accounts of the run. The item is read from the simulator through the
// program's own context; the bid engines are scripted fakes that record every call.
#include "ItemSim.h"
#include "app/CommandLineBid.h"
#include "app/EngineDepsFactory.h"
#include "app/ProgramState.h"
#include "store/Settings.h"
#include "sites/BidEngine.h"
#include "app/Registration.h"
#include "util/Codec.h"
#include "util/CommandLine.h"
#include "util/PriceRules.h"

#include <QCoreApplication>
#include <QDir>
#include <limits>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// One call of an engine as the engine saw it.
struct EngineCall {
    // The text the caller passed in, copied before the engine overwrites it. It tells the two
    // kinds of call apart: the pre-display marker for opening the page, an empty string for the
    // bid itself.
    QString message;
    bool test = false;
    // Read from the test's manual clock, so the tests can compare call times for exact equality
    // instead of allowing a tolerance.
    QDateTime at;
    // A copy, not a reference, so assertions made after the run see the task as it was at the
    // moment of the call. It stays default-constructed when the index names no task.
    BidTask task;
    LoginAccount account; // the login the engine would use for the task
    std::array<size_t, 2> accountListSizes{};
};

// A bid engine with scripted results that records its calls.
class FakeEngine final : public BidEngine {
public:
    // The clock is held by reference and has to outlive the engine. It must also be the clock that
    // the test's wait function moves, otherwise the recorded times would not follow the simulated
    // wait.
    FakeEngine(EngineDeps env, QString site, Clock& clock)
        : BidEngine(std::move(env)), m_site(std::move(site)), m_clock(clock) {}
    QString SiteId() const override { return m_site; }
    // Records the call before anything else, so pre-displays count as calls too. A pre-display
    // then returns without touching message or stateCode; a real bid writes its optional log line
    // and hands back the scripted reply, state and result. The values in the fields below apply to
    // each later bid until a test changes them.
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) override {
        // The initialisers are positional and follow the field order of EngineCall: message, test,
        // at, then the task, the account and the sizes. Reordering the struct means changing this
        // line as well.
        EngineCall call{message, test, m_clock.Now(), {}, {}, {}};
        if (const BidTask* t = Task(taskIndex)) {
            call.task = *t;
            call.account = AccountFor(*t);
        }
        // Pushed before the pre-display return below: a run with a pre-display therefore leaves
        // two entries, with the bid at the back, and a run without one leaves a single entry.
        calls.push_back(call);
        if (message == PreDisplayMessage()) return kBidFailed; // only opens the page
        if (!lineToLog.isEmpty()) Log(lineToLog);
        // The parameter is an output from here on. The run writes this text to its log ahead of
        // the line for the code, which is why the default empty reply shows up as an empty log
        // line in the tests.
        message = reply;
        stateCode = state;
        return result;
    }
    bool Login(LoginMode, const QString&, const QString&, QString*) override { return true; }
    // Counts each request, so a test can tell an item page that was read and did not show the bid
    // from a page that was not read at all.
    bool ConfirmOnItemPage(int) override {
        ++confirmations;
        return itemPageShowsTheBid;
    }
    // Notes only the time of the call. Being a separate list from calls, it leaves the counts of
    // pre-displays and bids unchanged.
    bool LoginAhead(int) override {
        loginsAhead.push_back(m_clock.Now());
        return true;
    }
    std::vector<QDateTime> loginsAhead; // when the account was logged in ahead

    bool itemPageShowsTheBid = false; // what ConfirmOnItemPage finds
    int confirmations = 0;
    // Success by default, so tests about timing, options or accounts need no scripting; the
    // failure tests set result, state and reply together.
    int result = kBidPlaced;
    int state = 0;
    QString reply;
    QString lineToLog; // a line the engine writes to the debug log during the bid
    std::vector<EngineCall> calls;

private:
    QString m_site;
    Clock& m_clock;
};

const QString kYahooUrl = u"http://page.auctions.yahoo.co.jp/jp/auction/"_s;

// Runs the whole command-line bid against the simulator with two scripted engines and a wait that
// moves the manual clock. Clock, log file, recorded calls and waits carry over between runs within
// one test, so a test that runs in a loop has to reset what it compares.
class CommandLineBidRun : public qvtest::ItemSim {
protected:
    // The base set-up must come first: it starts the server listening, and WireContextToSimulator
    // builds the proxy setting from the port that this assigns.
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        // The data folder and the log live in separate temporary folders. That lets a test assert
        // that a run left no file at all in the data folder although it did write a log.
        ctx.startup.dataFolder = data.path();
        ctx.startup.commandLineLogPath = logDir.file(u"bid.log"_s);
        ctx.settings.yahooEmail = u"yahoo-default"_s;
        ctx.settings.yahooPassword = u"yahoo-secret"_s;
        ctx.settings.rakutenEmail = u"rakuten-default@example.jp"_s;
        ctx.settings.rakutenPassword = u"rakuten-secret"_s;
        // The end times are chosen around the five-minute rule: 240 s lies inside it, 600 s
        // outside, and the negative values are auctions already over. Both sites have a running
        // and an ended item, so each check can be reached for either.
        Scenario(R"({"items": {
            "x500000001": {"title": "万年筆", "price": 1000, "startPrice": 800, "bids": 3,
                           "endsInSeconds": 240},
            "x500000002": {"title": "インク", "price": 500, "startPrice": 500, "bids": 0,
                           "endsInSeconds": 600},
            "x500000003": {"title": "便箋", "price": 300, "bids": 1, "endsInSeconds": -60},
            "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                           "bids": 2, "endsInSeconds": 240},
            "a:12345678:87654322": {"title": "急須", "price": 2000, "bids": 2,
                           "endsInSeconds": -30}}})");
        deps.engineFor = [this](const QString& site) -> BidEngine* {
            if (site == u"YAHOO"_s) return &yahoo;
            if (site == u"RAKUTEN"_s) return &rakuten;
            return nullptr;
        };
        // Stands in for sleeping: it records the step and moves the manual clock by the same
        // amount. A wait of several minutes takes no real time, while the engines still stamp
        // their calls with the simulated moment.
        deps.waitMs = [this](int ms) {
            waits.push_back(ms);
            clock.AdvanceMs(ms);
        };
    }

    // Returns the program's own code, not the exit status of the process; the mapping between the
    // two is tested separately in CommandLineBidCodes.
    int Run(const QStringList& words) {
        ctx.startup.commandLine = words;
        return RunCommandLineBid(ctx, deps);
    }
    // The debug-log lines without their time stamps.
    QStringList LogLines() const {
        const QString text = FromShiftJis(qvtest::ReadAll(ctx.startup.commandLineLogPath));
        // The log ends with a line break, so splitting leaves one empty element at the end, which
        // is dropped. An empty message is kept, because its line still carries a time stamp here:
        // "[time]" followed by "[time]成功！" gives an empty string and then "成功！".
        QStringList lines = text.split(u"\r\n"_s);
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        // Cuts at the first closing bracket only, so brackets inside the logged text survive.
        for (QString& l : lines)
            if (l.startsWith(u'[')) l = l.mid(l.indexOf(u']') + 1);
        return lines;
    }
    // For tests that run several times without deleting the log, where the earlier runs' lines are
    // still in the file. Gives an empty string when there are no lines.
    QString LastLogLine() const {
        const QStringList lines = LogLines();
        return lines.isEmpty() ? QString() : lines.last();
    }
    qint64 TotalWaitMs() const {
        qint64 sum = 0;
        for (int w : waits)
            sum += w;
        return sum;
    }
    // Includes pre-displays, so zero means that neither engine was even asked to open a page.
    int EngineCalls() const { return int(yahoo.calls.size() + rakuten.calls.size()); }
    // The end time as the program reads it (the remaining-time rule adds a second to the
    // site's answer), read without moving the clock.
    QDateTime ReadEnd(const QString& key) {
        // Resolving fills the current item slot of the context, so this call replaces whatever
        // item was there. The caller gets the value the run will calculate with, which may be a
        // second more than the scenario's number.
        EXPECT_TRUE(ResolveItem(ctx, {}, key));
        return ctx.items[kCurrentItemSlot].EndTime;
    }

    qvtest::TempDir data;
    qvtest::TempDir logDir;
    // Both engines are constructed before SetUp fills in the accounts, and some tests change the
    // accounts later still. The login assertions therefore depend on the engine looking up the
    // settings when it is called, not when it is built.
    FakeEngine yahoo{MakeEngineDeps(ctx, {}), u"YAHOO"_s, clock};
    FakeEngine rakuten{MakeEngineDeps(ctx, {}), u"RAKUTEN"_s, clock};
    CommandLineBidDeps deps;
    std::vector<int> waits;
};

} // namespace

TEST(CommandLineBidCodes, ExitStatusAndLogLineOfEveryCode) {
    struct Row {
        int code;
        int status;
        const char* line;
    };
    // The codes cannot be used as exit statuses directly: with only the low 8 bits kept, -512 (two
    // times 256) would become 0 and look like success. The rows 256 and -512 + 256 are there for
    // the same reason: an unknown code must give 99 even where its low 8 bits are zero.
    const Row rows[] = {
        {0, 0, "成功！"},
        {-100, 10, "失敗"},
        {-101, 11, "失敗：ログイン失敗"},
        {-102, 12, "失敗：現在価格未満"},
        {-103, 13, "失敗：落札不可"},
        {-104, 14, "失敗：オークション終了済み"},
        {-500, 20, "エラー：入札時間の設定がおかしい"},
        {-511, 21, "エラー：入札額の設定がおかしい"},
        {-512, 22, "エラー：入札個数の設定がおかしい"},
        {-513, 23,
         "エラー：オークションの特定が出来ない("
         "オークションURLか、IDが間違っている可能性があります)"},
        {-1000, 30,
         "引数エラー：アカウント未設定(Quorvinの環境設定か、\"/"
         "Account\"オプションで設定する必要があります)"},
        {-1001, 31,
         "引数エラー：パスワード未設定(Quorvinの環境設定か、\"/"
         "Pw\"オプションで設定する必要があります)"},
        {-1002, 32,
         "引数エラー：オークションID、或いはURLが不明(\"/Url\"か、\"/"
         "Id\"オプションでオークションを特定"
         "できるようにする必要があります)"},
        {-2000, 40,
         "起動が早すぎる(コマンドラインでの起動は入札予定時刻の５分以内である必要があります)"},
        // Codes outside the table.
        {1, 99, "不明なエラー"},
        {-1, 99, "不明なエラー"},
        {-105, 99, "不明なエラー"},
        {-2001, 99, "不明なエラー"},
        {256, 99, "不明なエラー"},
        {-512 + 256, 99, "不明なエラー"},
        {std::numeric_limits<int>::min(), 99, "不明なエラー"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CommandLineBidExitStatus(r.code), r.status) << r.code;
        EXPECT_EQ(CommandLineBidLogLine(r.code), QString::fromUtf8(r.line)) << r.code;
        // Every status fits the 8 bits the system keeps, and only success is 0.
        EXPECT_GE(r.status, 0);
        EXPECT_LE(r.status, 255);
        EXPECT_EQ(r.status == 0, r.code == 0) << r.code;
    }
    // A run that did not start needs a status of its own, distinct from success and from the one
    // for unknown codes, so that a calling script can tell the three apart.
    EXPECT_NE(kCmdBidExitNotStarted, 0);
    EXPECT_NE(kCmdBidExitNotStarted, kCmdBidExitUnknownCode);
}

TEST(CommandLineBidCodes, ValueIsCutAtTheNextEqualsSignThenUnquoted) {
    const QStringList words{u"/bid"_s,        u"/PW=se=cret"_s, u"/account=\"a b\""_s,
                            u"/id=\"x=1\""_s, u"/time="_s,      u"/price==5"_s};
    // The option name matches regardless of case, and the value is what stands between the first
    // and the second equals sign: "/PW=se=cret" gives "se", and "/price==5" gives nothing.
    // QString() compares equal to any empty string, so the empty results below do not distinguish
    // an option without a value from one that is absent.
    EXPECT_EQ(AssignmentValue(words, u"/pw"_s), u"se"_s);
    EXPECT_EQ(AssignmentValue(words, u"/account"_s), u"a b"_s);
    EXPECT_EQ(AssignmentValue(words, u"/id"_s), u"\"x"_s); // no longer both begins and ends
    EXPECT_EQ(AssignmentValue(words, u"/time"_s), QString());
    EXPECT_EQ(AssignmentValue(words, u"/price"_s), QString());
    EXPECT_EQ(AssignmentValue(words, u"/quant"_s), QString());
}

TEST(CommandLineBidStart, LoadRefreshesNoTaskOfTheDiscardedList) {
    // A saved list with LAUNCH REFRESH on (the default).
    qvtest::TempDir dir;
    ManualClock clock;
    HeadlessHost host;
    {
        // This context lives in its own block so that it is gone before the loop reads the saved
        // files into fresh contexts.
        AppContext first(clock, host);
        first.startup.dataFolder = dir.path();
        BidTask t;
        t.Site = u"YAHOO"_s;
        t.AuctionKey = u"x123456789"_s;
        first.tasks.AppendTask(t);
        // Guards the meaning of the test: if the setting were off, zero refreshes in bid mode
        // would prove nothing.
        ASSERT_EQ(first.settings.launchRefresh, 1);
        ASSERT_TRUE(SaveSettings(first));
    }
    // The normal start is the control case: it must refresh once, which shows that the hook works.
    // The list itself is loaded in both modes; only the refresh is left out in bid mode.
    for (const bool bidMode : {false, true}) {
        AppContext ctx(clock, host);
        ctx.startup.dataFolder = dir.path();
        // Has to be set before LoadSettings, since the refresh being tested happens during
        // loading.
        ctx.startup.commandLineBidMode = bidMode;
        int refreshes = 0;
        ctx.refreshAllTasks = [&] { ++refreshes; };
        LoadSettings(ctx);
        EXPECT_EQ(ctx.tasks.Count(), 1) << bidMode;
        EXPECT_EQ(refreshes, bidMode ? 0 : 1) << bidMode;
    }
}

TEST_F(CommandLineBidRun, ChecksRunInOrderAndTheFirstFaultWins) {
    struct Case {
        const char* what;
        QStringList words;
        bool yahooAccount;
        bool yahooPassword;
        int code;
    };
    const QString near = u"/url="_s + kYahooUrl + u"x500000001"_s; // ends in 4 minutes
    // Most rows carry a second fault that belongs to a later check, so the code returned shows
    // which check came first. With bad time, price and quantity together the time is reported;
    // with "/time=1" on the ten-minute auction the start is about 599 s too soon, yet the bad
    // quantity is still reported instead.
    const Case cases[] = {
        {"no auction before anything else",
         {u"/bid"_s, u"/time=x"_s, u"/price=x"_s},
         false,
         false,
         kCmdBidNoAuction},
        {"an address that names no auction",
         {u"/bid"_s, u"/url=http://example.com/x"_s, u"/time=x"_s},
         false,
         false,
         kCmdBidItemUnknown},
        {"an auction that does not exist",
         {u"/bid"_s, u"/id=x599999999"_s, u"/time=x"_s},
         false,
         false,
         kCmdBidItemUnknown},
        {"a key of no site", {u"/bid"_s, u"/id=abc"_s}, true, true, kCmdBidItemUnknown},
        {"ended before the account",
         {u"/bid"_s, u"/id=x500000003"_s, u"/time=x"_s},
         false,
         false,
         kCmdBidAuctionEnded},
        {"ended Rakuten auction (its end time)",
         {u"/bid"_s, u"/id=a:12345678:87654322"_s},
         true,
         true,
         kCmdBidAuctionEnded},
        {"account before password and values",
         {u"/bid"_s, near, u"/time=x"_s},
         false,
         false,
         kCmdBidNoAccount},
        {"password before values",
         {u"/bid"_s, near, u"/account=me"_s, u"/time=x"_s},
         false,
         false,
         kCmdBidNoPassword},
        {"time before price",
         {u"/bid"_s, near, u"/time=x"_s, u"/price=x"_s, u"/quant=x"_s},
         true,
         true,
         kCmdBidBadTime},
        {"price before quantity",
         {u"/bid"_s, near, u"/price=x"_s, u"/quant=x"_s},
         true,
         true,
         kCmdBidBadPrice},
        {"quantity before the five-minute rule",
         {u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000002"_s, u"/time=1"_s, u"/quant=x"_s},
         true,
         true,
         kCmdBidBadQuantity},
        {"the five-minute rule last",
         {u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000002"_s, u"/time=1"_s},
         true,
         true,
         kCmdBidTooEarly},
    };
    for (const Case& c : cases) {
        // Set anew for each row because the settings persist from run to run. A null string stands
        // for an account that was not configured.
        ctx.settings.yahooEmail = c.yahooAccount ? u"yahoo-default"_s : QString();
        ctx.settings.yahooPassword = c.yahooPassword ? u"yahoo-secret"_s : QString();
        QFile::remove(ctx.startup.commandLineLogPath);
        EXPECT_EQ(Run(c.words), c.code) << c.what;
        EXPECT_EQ(EngineCalls(), 0) << c.what;
        // Exactly one line: a run stopped by a check has no engine message to log before the line
        // of its code. The file is deleted before each run so that the whole content can be
        // compared.
        EXPECT_EQ(LogLines(), QStringList{CommandLineBidLogLine(c.code)}) << c.what;
        EXPECT_TRUE(ctx.startup.commandLineBidMode);
        // Holds even for runs that stop at the first check, and the count does not grow from one
        // run to the next.
        EXPECT_EQ(ctx.tasks.Count(), 1) << c.what;
    }
    EXPECT_TRUE(waits.empty());
}

TEST_F(CommandLineBidRun, WithoutTimeTheBidIsPlacedAtOnce) {
    const QDateTime start = clock.Now();
    // The task list loaded at start-up does not matter.
    ctx.tasks.AppendTask(BidTask{});
    // Two tasks are put in beforehand so that the count of 1 further down shows the list was
    // replaced, not added to.
    ctx.tasks.AppendTask(BidTask{});
    // This auction ends ten minutes from now and is accepted all the same: the five-minute rule
    // measures the time to the bid moment, and without "/time" that moment has already come.
    ASSERT_EQ(Run({u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000002"_s}), kCmdBidSuccess);
    ASSERT_EQ(yahoo.calls.size(), 1u);
    EXPECT_TRUE(rakuten.calls.empty());
    const EngineCall& call = yahoo.calls[0];
    EXPECT_EQ(call.message, QString());
    EXPECT_FALSE(call.test);
    EXPECT_EQ(call.at, start);
    EXPECT_TRUE(waits.empty());
    const BidTask& t = call.task;
    EXPECT_EQ(t.Site, u"YAHOO"_s);
    EXPECT_EQ(t.AuctionKey, u"x500000002"_s);
    EXPECT_EQ(t.Title, u"インク"_s);
    EXPECT_EQ(t.Url[0], kYahooUrl + u"x500000002"_s);
    EXPECT_EQ(t.Url[1], t.Url[0]);
    EXPECT_EQ(t.EndTime, ctx.items[kCurrentItemSlot].EndTime);
    EXPECT_GE(start.secsTo(t.EndTime), 600);
    // The largest value stands for "no time given". Counted back from the end it puts the bid
    // moment about 68 years in the past, so the bid is due at once without a special case for
    // waiting.
    EXPECT_EQ(t.BidTime, std::numeric_limits<qint32>::max());
    EXPECT_EQ(t.BidPrice, YenToCurrency(500)); // no bids yet: the start price
    EXPECT_EQ(t.Quantity, 1);
    EXPECT_FALSE(t.AllQuantity);
    EXPECT_TRUE(t.Account.isEmpty());
    EXPECT_EQ(ctx.tasks.Count(), 1);
    // The engine's (empty) message, then the code's line.
    EXPECT_EQ(LogLines(), (QStringList{QString(), u"成功！"_s}));
}

TEST_F(CommandLineBidRun, TooEarlyStartOpensNoPage) {
    // Bid moment 30 seconds before an end 10 minutes away: 570 seconds.
    EXPECT_EQ(Run({u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000002"_s, u"/time=30"_s}),
              kCmdBidTooEarly);
    EXPECT_EQ(EngineCalls(), 0);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(LastLogLine(), CommandLineBidLogLine(kCmdBidTooEarly));
    // 300 seconds exactly is too early as well; 299 is not.
    const qint64 left = clock.Now().secsTo(ReadEnd(u"x500000002"_s));
    // If the end is read as 601 s away, "/time=301" puts the bid moment exactly 300 s from now and
    // is refused, while "/time=302" in the next run makes it 299 s and is accepted.
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s, u"/time="_s + QString::number(left - 300)}),
              kCmdBidTooEarly);
    EXPECT_EQ(EngineCalls(), 0);
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s, u"/time="_s + QString::number(left - 299)}),
              kCmdBidSuccess);
    // The recorded waits were not cleared between the runs, so this total also shows that the
    // refused starts did not wait.
    EXPECT_EQ(TotalWaitMs(), 299000);
}

TEST_F(CommandLineBidRun, PreDisplayThenWaitUntilTheBidMomentThenBid) {
    const QDateTime start = clock.Now();
    const QDateTime end = ReadEnd(u"x500000001"_s);
    const qint64 left = start.secsTo(end);
    // Makes sure the scenario suits the test: with less than 300 s to the end itself, the bid
    // moment 10 s before it is inside the five-minute limit.
    ASSERT_GE(left, 240);
    ASSERT_LT(left, 300);
    ASSERT_EQ(Run({u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000001"_s, u"/time=10"_s,
                   u"/price=1,500"_s, u"/quant=2"_s, u"/all"_s}),
              kCmdBidSuccess);
    ASSERT_EQ(yahoo.calls.size(), 2u);
    EXPECT_EQ(yahoo.calls[0].message, PreDisplayMessage());
    EXPECT_FALSE(yahoo.calls[0].test);
    // Equal to the start, so the page is opened before any waiting begins.
    EXPECT_EQ(yahoo.calls[0].at, start);
    EXPECT_EQ(yahoo.calls[1].message, QString());
    EXPECT_EQ(yahoo.calls[1].at, end.addSecs(-10));
    // The account was logged in 30 s before the moment, within the wait.
    EXPECT_EQ(yahoo.loginsAhead, std::vector<QDateTime>{end.addSecs(-40)});
    // The wait went in steps of at most 100 ms, to 10 seconds before the end.
    EXPECT_EQ(TotalWaitMs(), (left - 10) * 1000);
    // With an end 241 s away the wait is 231 s, or 2310 steps. That count together with the total
    // and the upper limit below means every step was exactly 100 ms, with no shorter one left
    // over.
    EXPECT_EQ(waits.size(), size_t((left - 10) * 10));
    EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), [](int w) { return w > 0 && w <= 100; }));
    const BidTask& t = yahoo.calls[1].task;
    EXPECT_EQ(t.BidTime, 10);
    EXPECT_EQ(t.BidPrice, YenToCurrency(1500));
    EXPECT_EQ(t.Quantity, 2);
    EXPECT_TRUE(t.AllQuantity);
    EXPECT_EQ(t.Bids, 3);
}

TEST_F(CommandLineBidRun, TheLoginAheadComesAtOnceWhenLessThanThirtySecondsRemain) {
    const QDateTime end = ReadEnd(u"x500000001"_s);
    const qint64 left = clock.Now().secsTo(end);
    // 20 s from the start to the moment: logged in at once, before the first wait step.
    const QString time = u"/time="_s + QString::number(left - 20);
    const QDateTime start = clock.Now();
    ASSERT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s, time}), kCmdBidSuccess);
    EXPECT_EQ(yahoo.loginsAhead, std::vector<QDateTime>{start});
    // A span of 20 s is long enough for a pre-display, so the bid is the last recorded call and
    // not the first.
    EXPECT_EQ(yahoo.calls.back().at, start.addSecs(20));
    // Without "/time" the bid is due at once: no login ahead, the bid logs in itself.
    yahoo.loginsAhead.clear();
    ASSERT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s}), kCmdBidSuccess);
    EXPECT_TRUE(yahoo.loginsAhead.empty());
}

TEST_F(CommandLineBidRun, PreDisplayFromFifteenSecondsOn) {
    struct Case {
        int span;
        bool preDisplay;
    };
    // 14 and 15 enclose the threshold from both sides; 0 and 299 are the shortest and longest
    // spans the five-minute rule lets through.
    for (const Case c : {Case{14, false}, Case{15, true}, Case{0, false}, Case{299, true}}) {
        yahoo.calls.clear();
        waits.clear();
        // The end has to lie beyond the longest span: for 299 s the option is the remaining time
        // minus 299, which with a 240 s auction would be negative and refused as a bad time.
        // Setting it again for each case also makes up for the clock having moved during the
        // previous one.
        Scenario(R"({"items": {"x500000001": {"endsInSeconds": 400}}})");
        const QDateTime start = clock.Now();
        const qint64 left = start.secsTo(ReadEnd(u"x500000001"_s));
        ASSERT_EQ(
            Run({u"/bid"_s, u"/id=x500000001"_s, u"/time="_s + QString::number(left - c.span)}),
            kCmdBidSuccess)
            << c.span;
        ASSERT_EQ(yahoo.calls.size(), c.preDisplay ? 2u : 1u) << c.span;
        EXPECT_EQ(yahoo.calls.front().message == PreDisplayMessage(), c.preDisplay) << c.span;
        EXPECT_EQ(TotalWaitMs(), c.span * 1000) << c.span;
        EXPECT_EQ(yahoo.calls.back().at, start.addSecs(c.span)) << c.span;
    }
}

TEST_F(CommandLineBidRun, ValuesOfTimePriceAndQuantity) {
    struct Case {
        const char* option;
        const char* value;
        int code;      // expected code
        qint64 result; // the task's field when accepted (price in yen)
    };
    const qint64 max32 = std::numeric_limits<qint32>::max();
    // Some of the large numbers are picked for what they would become if they wrapped:
    // 18446744073709551617 is 2^64 + 1 and 4294967297 is 2^32 + 1, so both would turn into an
    // acceptable 1. 2147483648 is one past the largest value accepted. The accepted times 235 and
    // 238 keep the wait to a few seconds.
    const Case cases[] = {
        {"/time", "", kCmdBidBadTime, 0},
        {"/time", "abc", kCmdBidBadTime, 0},
        {"/time", "-5", kCmdBidBadTime, 0}, // a bid moment after the end
        {"/time", "--5", kCmdBidBadTime, 0},
        {"/time", "1e2", kCmdBidBadTime, 0},
        {"/time", "10.5", kCmdBidBadTime, 0},
        {"/time", "１０", kCmdBidBadTime, 0}, // full-width digits
        {"/time", "2147483648", kCmdBidBadTime, 0},
        {"/time", "99999999999999999999999", kCmdBidBadTime, 0},
        {"/time", "2147483647", kCmdBidSuccess, max32},
        {"/time", "+235", kCmdBidSuccess, 235},
        {"/time", "\"238\"", kCmdBidSuccess, 238},
        {"/time", "0", kCmdBidSuccess, 0}, // at the end itself
        {"/price", "", kCmdBidBadPrice, 0},
        {"/price", "abc", kCmdBidBadPrice, 0},
        {"/price", "0", kCmdBidBadPrice, 0},
        {"/price", "-1500", kCmdBidBadPrice, 0},
        {"/price", "--5", kCmdBidBadPrice, 0},
        {"/price", "1e9", kCmdBidBadPrice, 0},
        {"/price", "１０００", kCmdBidBadPrice, 0},
        {"/price", "1500.5", kCmdBidBadPrice, 0},
        {"/price", "2147483648", kCmdBidBadPrice, 0},
        {"/price", "18446744073709551617", kCmdBidBadPrice, 0},
        {"/price", "99999999999999999999999999", kCmdBidBadPrice, 0},
        {"/price", "1500", kCmdBidSuccess, 1500},
        {"/price", "1,500", kCmdBidSuccess, 1500},
        {"/price", "1500.00", kCmdBidSuccess, 1500},
        {"/price", "2147483647", kCmdBidSuccess, max32},
        {"/quant", "", kCmdBidBadQuantity, 0},
        {"/quant", "0", kCmdBidBadQuantity, 0},
        {"/quant", "-2", kCmdBidBadQuantity, 0},
        {"/quant", "two", kCmdBidBadQuantity, 0},
        {"/quant", "4294967297", kCmdBidBadQuantity, 0},
        {"/quant", "3", kCmdBidSuccess, 3},
    };
    for (const Case& c : cases) {
        yahoo.calls.clear();
        // The accepted times move the clock, and "/time=0" waits right up to the end of the
        // auction. Without a new end time the following cases would fail because the auction was
        // over.
        Scenario(R"({"items": {"x500000001": {"endsInSeconds": 240}}})");
        const QString option = QString::fromUtf8(c.option);
        const QString what = option + u'=' + QString::fromUtf8(c.value);
        const int code = Run({u"/bid"_s, u"/id=x500000001"_s, what});
        EXPECT_EQ(code, c.code) << what.toStdString();
        // Only the last line is compared, because the log keeps growing over all the cases.
        EXPECT_EQ(LastLogLine(), CommandLineBidLogLine(c.code)) << what.toStdString();
        if (c.code != kCmdBidSuccess) {
            EXPECT_TRUE(yahoo.calls.empty()) << what.toStdString();
            continue;
        }
        ASSERT_FALSE(yahoo.calls.empty()) << what.toStdString();
        // The bid is the last call; with "/time=0" a pre-display comes before it.
        const BidTask& t = yahoo.calls.back().task;
        if (option == u"/time"_s) {
            EXPECT_EQ(t.BidTime, c.result) << what.toStdString();
        } else if (option == u"/price"_s) {
            EXPECT_EQ(t.BidPrice, YenToCurrency(c.result)) << what.toStdString();
        } else {
            EXPECT_EQ(t.Quantity, c.result) << what.toStdString();
        }
    }
}

TEST_F(CommandLineBidRun, CommandLineAccountReplacesTheDefaultForThisRunOnly) {
    // Further accounts and a task account of the loaded list play no part.
    ctx.accounts.ForRow(kSiteRowYahoo).push_back({u"member2"_s, u"pw2"_s, {}, {}});
    ctx.accounts.ForRow(kSiteRowRakuten).push_back({u"r2@example.jp"_s, u"pw3"_s, {}, {}});
    // The password is sent towards the log on two routes: in the reply, which the run logs, and in
    // the line below, which the engine logs itself during the bid. Masking only one of them would
    // fail the test.
    yahoo.reply = u"ページに Pa55word と出ていました"_s; // a page that echoes the password
    yahoo.lineToLog = u"o Typed Pa55word"_s;
    ASSERT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s, u"/account=cli-user"_s, u"/pw=Pa55word=rest"_s}),
              kCmdBidSuccess);
    ASSERT_EQ(yahoo.calls.size(), 1u);
    // The password arrives cut at the "=".
    EXPECT_EQ(yahoo.calls[0].account.LoginId, u"cli-user"_s);
    EXPECT_EQ(yahoo.calls[0].account.Password, u"Pa55word"_s);
    // The run empties the lists of further accounts for both sites, which leaves the engine no
    // other login to pick than the one from the command line.
    EXPECT_TRUE(ctx.accounts.ForRow(kSiteRowYahoo).empty());
    EXPECT_TRUE(ctx.accounts.ForRow(kSiteRowRakuten).empty());
    // The other site's default account is untouched.
    EXPECT_EQ(ctx.settings.rakutenEmail, u"rakuten-default@example.jp"_s);
    EXPECT_EQ(ctx.settings.rakutenPassword, u"rakuten-secret"_s);

    // The password never reaches the debug log, whoever writes it.
    const QByteArray log = qvtest::ReadAll(ctx.startup.commandLineLogPath);
    // Searches the raw bytes: the password is plain ASCII letters and digits, which have the same
    // bytes in Shift_JIS, so no decoding is needed to find it.
    EXPECT_FALSE(log.contains("Pa55word")) << log.constData();
    EXPECT_TRUE(FromShiftJis(log).contains(u"o Typed ********"_s)) << log.constData();
    EXPECT_EQ(LogLines().mid(1), (QStringList{u"ページに ******** と出ていました"_s, u"成功！"_s}));
    // Nothing was saved: the data folder holds no settings or account file.
    EXPECT_TRUE(QDir(data.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CommandLineBidRun, EachSiteNeedsItsOwnDefaultAccount) {
    // A Rakuten login ID does not serve a Yahoo! item.
    ctx.settings.yahooEmail.clear();
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s}), kCmdBidNoAccount);
    EXPECT_EQ(LastLogLine(), CommandLineBidLogLine(kCmdBidNoAccount));
    ctx.settings.yahooEmail = u"yahoo-default"_s;
    ctx.settings.yahooPassword.clear();
    // An empty "/pw=" does not count as a password, so the missing default is still reported.
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s, u"/pw="_s}), kCmdBidNoPassword);
    // The Rakuten item bids with the Rakuten defaults through the Rakuten engine.
    ASSERT_EQ(Run({u"/bid"_s, u"/id=a:12345678:87654321"_s}), kCmdBidSuccess);
    ASSERT_EQ(rakuten.calls.size(), 1u);
    EXPECT_EQ(rakuten.calls[0].account.LoginId, u"rakuten-default@example.jp"_s);
    EXPECT_EQ(rakuten.calls[0].account.Password, u"rakuten-secret"_s);
    EXPECT_EQ(rakuten.calls[0].task.BidPrice, YenToCurrency(2100)); // 2000 + 100, 2 bids
    EXPECT_TRUE(yahoo.calls.empty());
}

TEST_F(CommandLineBidRun, TestRunThatShowsNoFailureSucceeds) {
    // Written in capitals on purpose of the match: the option is recognised regardless of case and
    // arrives as the engine's test flag.
    ASSERT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s, u"/TEST"_s}), kCmdBidSuccess);
    ASSERT_EQ(yahoo.calls.size(), 1u);
    EXPECT_TRUE(yahoo.calls[0].test);
    EXPECT_EQ(LastLogLine(), u"成功！"_s);
}

TEST_F(CommandLineBidRun, EngineFailuresByStateCode) {
    struct Case {
        int result, state, code;
    };
    // States 7, 8 and 9 have codes of their own and the others fall back to the general failure.
    // An uncertain result with state 7 still reports the login, since the scripted item page does
    // not show the bid here.
    const Case cases[] = {
        {kBidFailed, 7, kCmdBidLoginFailed},    {kBidFailed, 8, kCmdBidBelowCurrent},
        {kBidFailed, 9, kCmdBidCannotWin},      {kBidFailed, 6, kCmdBidFailed},
        {kBidUncertain, 6, kCmdBidFailed},      {kBidFailed, kStateAuctionEnded, kCmdBidFailed},
        {kBidUncertain, 7, kCmdBidLoginFailed},
    };
    for (const Case& c : cases) {
        QFile::remove(ctx.startup.commandLineLogPath);
        yahoo.result = c.result;
        yahoo.state = c.state;
        // The text differs by state, so the log comparison proves that the reason came from this
        // run's bid.
        yahoo.reply = u"理由 %1"_s.arg(c.state);
        EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s}), c.code) << c.state;
        // The engine's reason comes before the code's line.
        EXPECT_EQ(LogLines(), (QStringList{yahoo.reply, CommandLineBidLogLine(c.code)}));
    }
    // Without an engine for the site nothing is bid.
    deps.engineFor = [](const QString&) -> BidEngine* { return nullptr; };
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s}), kCmdBidFailed);
}

TEST_F(CommandLineBidRun, AnUncertainBidIsReadOnTheItemPageBeforeItIsReported) {
    struct Case {
        const char* what;
        int result, state;
        bool pageShowsIt;
        bool test;
        int code;
        int confirmations;
    };
    // The item page is consulted only for an uncertain result of a real bid. In the rows that must
    // not read it, the page is set to show the bid, so an unwanted read would turn the expected
    // failure into a success and be noticed.
    const Case cases[] = {
        {"uncertain, shown as the high bidder", kBidUncertain, 6, true, false, kCmdBidSuccess, 1},
        {"uncertain, not shown", kBidUncertain, 6, false, false, kCmdBidFailed, 1},
        {"uncertain login page, shown", kBidUncertain, 7, true, false, kCmdBidSuccess, 1},
        {"a test run is never read", kBidUncertain, 6, true, true, kCmdBidFailed, 0},
        {"definite failure: not read", kBidFailed, 6, true, false, kCmdBidFailed, 0},
        {"another auction: not read", kBidOtherAuction, 6, true, false, kCmdBidFailed, 0},
    };
    for (const Case& c : cases) {
        QFile::remove(ctx.startup.commandLineLogPath);
        yahoo.result = c.result;
        yahoo.state = c.state;
        yahoo.reply = u"理由"_s;
        yahoo.itemPageShowsTheBid = c.pageShowsIt;
        yahoo.confirmations = 0;
        QStringList words{u"/bid"_s, u"/id=x500000002"_s};
        if (c.test) words << u"/test"_s;
        EXPECT_EQ(Run(words), c.code) << c.what;
        EXPECT_EQ(yahoo.confirmations, c.confirmations) << c.what;
        // A bid the item page shows reports no reason.
        EXPECT_EQ(LogLines(), (QStringList{c.code == kCmdBidSuccess ? QString() : yahoo.reply,
                                           CommandLineBidLogLine(c.code)}))
            << c.what;
    }
}

TEST_F(CommandLineBidRun, AnItemWithoutEndTimeIsNeverBidOnAtOnce) {
    // Neither the item service, the page nor the remaining-time service gives an end time.
    Scenario(R"({"nowBroken": true, "items": {"x500000002": {"apiError": "104",
                 "missingMarkers": ["auction:EndTime\">"]}}})");
    // The item resolves and has an address, so the refusal below comes from the missing end time
    // and not from a failed lookup. The run is started without "/time", the case in which a bid
    // would otherwise go out immediately.
    ASSERT_TRUE(ResolveItem(ctx, kYahooUrl + u"x500000002"_s, {}));
    ASSERT_FALSE(ctx.items[0].Url.isEmpty());
    ASSERT_TRUE(IsNoDate(ctx.items[0].EndTime));
    EXPECT_EQ(Run({u"/bid"_s, u"/url="_s + kYahooUrl + u"x500000002"_s}), kCmdBidItemUnknown);
    EXPECT_EQ(EngineCalls(), 0);
}

TEST_F(CommandLineBidRun, WaitThatEndsAfterTheAuctionDoesNotBid) {
    // The machine slept through the end: the clock jumps 10 minutes within one step.
    deps.waitMs = [this](int ms) {
        waits.push_back(ms);
        // The step is recorded first, so the jump falls on the fifth step. 600 s is far more than
        // the wait of about 231 s, so the moment and the end are both past when the wait returns;
        // the end must be checked again before bidding.
        clock.AdvanceMs(ms + (waits.size() == 5 ? 600000 : 0));
    };
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s, u"/time=10"_s}), kCmdBidAuctionEnded);
    ASSERT_EQ(yahoo.calls.size(), 1u); // only the pre-display
    EXPECT_EQ(yahoo.calls[0].message, PreDisplayMessage());
    EXPECT_EQ(LastLogLine(), CommandLineBidLogLine(kCmdBidAuctionEnded));
}

TEST_F(CommandLineBidRun, ClockSetBackDuringTheWaitDoesNotStretchIt) {
    // The wall clock goes back an hour at the first step; the tick counter runs on.
    const qint64 left = clock.Now().secsTo(ReadEnd(u"x500000001"_s));
    // Ticks are compared as well as the summed steps, since the wall clock is no measure of
    // elapsed time in this test.
    const qint64 startTick = clock.TickMs();
    deps.waitMs = [this](int ms) {
        waits.push_back(ms);
        clock.AdvanceMs(ms);
        // Done once, after the step has been counted. A wait measured by the wall clock would last
        // 3600 s longer, about 3831 s instead of 231 s for an end 241 s away.
        if (waits.size() == 1) clock.Set(clock.Now().addSecs(-3600));
    };
    ASSERT_EQ(Run({u"/bid"_s, u"/id=x500000001"_s, u"/time=10"_s}), kCmdBidSuccess);
    ASSERT_EQ(yahoo.calls.size(), 2u);
    EXPECT_EQ(TotalWaitMs(), (left - 10) * 1000);
    EXPECT_EQ(clock.TickMs() - startTick, (left - 10) * 1000);
}

TEST_F(CommandLineBidRun, UnwritableLogAsksNothing) {
    // The folder does not exist, so the log file cannot be created. Both a successful and a
    // refused run must still return their usual codes, without a message to the user, because a
    // run started from a script may have nobody there to answer it.
    ctx.startup.commandLineLogPath = logDir.file(u"no such folder/bid.log"_s);
    EXPECT_EQ(Run({u"/bid"_s, u"/id=x500000002"_s}), kCmdBidSuccess);
    EXPECT_EQ(Run({u"/bid"_s}), kCmdBidNoAuction);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(ctx.startup.commandLineLogPath));
}

