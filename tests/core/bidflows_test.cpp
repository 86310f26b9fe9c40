// Login now, bid test and bid now without a window: dialogs, console lines, task states and
// the benchmark record around an engine that answers as told.
#include "app/BidFlowFactory.h"

#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/EngineDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "util/Codec.h"
#include "web/SiteHosts.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for a site engine: each overridden call is logged as one string in calls and answered
// from the public fields, so a test sets the fields first and then compares the log. The tests
// compare the whole list, so an extra, missing or reordered call fails them.
class ScriptedEngine final : public BidEngine {
public:
    using BidEngine::BidEngine;
    QString SiteId() const override { return site; }
    // Message and state are written whatever the result is, and the task index is only logged,
    // never checked against the list.
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) override {
        calls << QStringLiteral("bid %1 %2").arg(taskIndex).arg(test ? "test" : "real");
        message = answerMessage;
        stateCode = answerState;
        // The time passes inside the call, so a flow that reads the clock before and after it sees
        // the bid take that long. The pointer is used only for a nonzero advance, so an engine
        // without a clock must leave advanceMs at 0.
        if (advanceMs) clock->AdvanceMs(advanceMs);
        return answerResult;
    }
    bool Login(LoginMode mode, const QString& id, const QString& password, QString* reason) override {
        calls << QStringLiteral("login %1 %2 %3")
                     .arg(mode == LoginMode::Normal ? "normal" : "test", id, password);
        // The reason is written only on failure, and only if the caller passed a string to receive
        // it; after a successful login that string is unchanged.
        if (!loginOk && reason) *reason = loginReason;
        return loginOk;
    }
    // Answers the second look at the item page. The log entry lets the tests prove when that look
    // is taken and, just as important, when it is not.
    bool ConfirmOnItemPage(int taskIndex) override {
        calls << QStringLiteral("confirm %1").arg(taskIndex);
        return itemPageShowsTheBid;
    }
    QString site = QStringLiteral("YAHOO");
    bool itemPageShowsTheBid = false;
    QString loginReason;
    // Result 0 together with state 6 is the pair that the flows take as a placed bid, so a world
    // with untouched fields describes a success.
    int answerResult = 0;
    int answerState = 6;
    QString answerMessage;
    bool loginOk = true;
    qint64 advanceMs = 0;
    // Not owned. FlowWorld points it at its own clock, which outlives the engine because it is
    // declared earlier.
    ManualClock* clock = nullptr;
    QStringList calls;
};

// Logs window calls in one list, so the tests can check their order across the different methods,
// for example that the window is disabled before it is enabled again.
class FlowWindow final : public BidFlowWindow {
public:
    void SetMainWindowEnabled(bool enabled) override { events << (enabled ? "enable" : "disable"); }
    void SetBidTestRunning(bool running) override { events << (running ? "test on" : "test off"); }
    void OpenInExternalBrowser(const QString& address) override { events << "open " + address; }
    void RefreshTaskInfo(int taskIndex) override { events << QStringLiteral("refresh %1").arg(taskIndex); }
    QStringList events;
};

// Records what the flows ask of the main browser.
class RecordingBrowser final : public NoPageBrowser {
public:
    void ShowPage(const QString& a) override { calls << "show " + a; }
    void NavigateWithReferer(const QString& a) override { calls << "referer " + a; }
    void NavigateFresh(const QString& a) override { calls << "fresh " + a; }
    void NavigatePlain(const QString& a) override { calls << "plain " + a; }
    void StopLoading() override { calls << "stop"; }
    void ReloadPage() override { calls << "reload"; }
    QStringList calls;
};

// A complete set-up with one watched task at index 0. The member order matters: ctx is built from
// clock and host, and the engine is destroyed before the browser and context it was made from. The
// engine lookup captures this, so a world must stay where it was constructed.
struct FlowWorld {
    qvtest::TempDir dir;
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    FlowWindow window;
    RecordingBrowser mainBrowser;
    std::unique_ptr<ScriptedEngine> engine;
    BidFlowDeps deps;

    FlowWorld() {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + "/Bench");
        ctx.settings.yahooEmail = "bidder1";
        // The quote makes the password easy to search for and tests that it arrives unaltered:
        // LoginNow must pass it on as it is, and the benchmark file must not contain it.
        ctx.settings.yahooPassword = "pw\"1";
        BidTask t;
        t.Site = "YAHOO";
        t.Title = "カメラ";
        t.AuctionKey = "x1";
        t.Url[0] = "http://page.auctions.yahoo.co.jp/jp/auction/x1";
        t.State = TaskState::Watching;
        ctx.tasks.AppendTask(t);
        ctx.siteTable = BuildSiteTable(ctx.siteHosts, 3, 7, 0);
        engine = std::make_unique<ScriptedEngine>(MakeEngineDeps(ctx, {&mainBrowser, nullptr, nullptr}));
        engine->clock = &clock;
        // The flows get a plain pointer while the world keeps ownership of the engine. Any site
        // other than YAHOO yields null. The browser passed here is the one the engine also got, so
        // calls from both end up in the same log.
        deps = MakeBidFlowDeps(ctx, window, &mainBrowser, [this](const QString& site) -> BidEngine* {
            return site == "YAHOO" ? engine.get() : nullptr;
        });
    }
    // Returns the text of the first file in the Bench folder, or an empty string if there is none,
    // which is how the tests recognise that no benchmark was written. Each world has its own
    // temporary folder, so cases cannot see each other's files.
    QString BenchFile() const {
        const QStringList files = QDir(dir.path() + "/Bench").entryList(QDir::Files);
        return files.isEmpty() ? QString()
                               : FromShiftJis(qvtest::ReadAll(dir.path() + "/Bench/" + files[0]));
    }
    QStringList Texts() const {
        QStringList l;
        for (const auto& m : host.messages) l << m.text;
        return l;
    }
};

} // namespace

TEST(BidFlows, BidNowRecordsTheStateAndTheBenchmark) {
    struct Case {
        const char* what;
        int result, state;
        // Also true for the outbid, ended and other-auction cases, although their call lists hold
        // no confirm. This proves that a definite failure stands even where the item page would
        // have said otherwise.
        bool pageShowsIt; // the item page shows the account as the high bidder
        // What BidNow returns. It differs from the engine's result only in the last case, where -2
        // becomes 0 because the item page shows the bid.
        int finalResult;
        qint16 taskState;
        const char* console;
        bool benchmark;
        QStringList calls;
    };
    const QStringList bid{"bid 0 real"};
    const QStringList bidAndRead{"bid 0 real", "confirm 0"};
    // Result and state decide together: -1 with state 9 gives FailedOutbid, while -1 with
    // kStateAuctionEnded gives plain Failed. State 6 alone means nothing, since -100 with state 6
    // still fails.
    const Case cases[] = {
        {"placed", 0, 6, true, 0, TaskState::BidPlaced, "○成功：カメラ", true, bid},
        {"outbid", -1, 9, true, -1, TaskState::FailedOutbid, "×失敗：カメラ(理由)", false, bid},
        {"ended", -1, kStateAuctionEnded, true, -1, TaskState::Failed, "×失敗：カメラ(理由)", false,
         bid},
        {"other auction", -100, 6, true, -100, TaskState::Failed, "×失敗：カメラ(理由)", false, bid},
        {"uncertain", -2, 6, false, -2, TaskState::Failed, "×失敗：カメラ(理由)", false, bidAndRead},
        {"uncertain, the item page shows it", -2, 6, true, 0, TaskState::BidPlaced, "○成功：カメラ",
         true, bidAndRead},
    };
    for (const Case& c : cases) {
        // A new world for each case, because task state, console text, events and benchmark file
        // would otherwise carry over.
        FlowWorld w;
        w.engine->answerResult = c.result;
        w.engine->answerState = c.state;
        w.engine->answerMessage = c.result ? "理由" : "";
        w.engine->advanceMs = 2375;
        w.engine->itemPageShowsTheBid = c.pageShowsIt;
        EXPECT_EQ(BidNow(w.deps, 0, false), c.finalResult) << c.what;
        EXPECT_EQ(w.engine->calls, c.calls) << c.what;
        EXPECT_EQ(w.ctx.tasks.at(0).State, c.taskState) << c.what;
        // Only the end of the console text is compared, so lines written earlier in the flow do
        // not matter. On failure the engine's message follows the title in parentheses.
        EXPECT_TRUE(w.ctx.console.Text().endsWith(QString::fromUtf8(c.console))) << c.what;
        // The exact list also covers the failures: the window must be enabled again whatever the
        // outcome, and after the task's row was refreshed.
        EXPECT_EQ(w.window.events, (QStringList{"disable", "refresh 0", "enable"})) << c.what;
        EXPECT_FALSE(w.host.renderedRows.empty()) << c.what;
        EXPECT_TRUE(w.host.displayRefreshRunning) << c.what;
        const QString bench = w.BenchFile();
        EXPECT_EQ(bench.contains(",YAHOO,BID_NOW,"), c.benchmark) << c.what;
        if (c.benchmark) {
            // The 2375 ms that the engine added to the clock appear as seconds with three
            // decimals, followed by the task's address.
            EXPECT_TRUE(bench.contains(",2.375,http://page.auctions.yahoo.co.jp/jp/auction/x1"))
                << bench.toStdString();
            EXPECT_FALSE(bench.contains("pw\"1"));
        }
        // The last argument of BidNow was false, so even a failure must be told through the
        // console alone.
        EXPECT_TRUE(w.host.messages.empty()) << c.what;
    }
}

TEST(BidFlows, BidNowWithDialogsOffersTheManualOnFailure) {
    FlowWorld w;
    // The item page flag keeps its default of false, so the uncertain -2 is not turned into a
    // success and the failure box appears.
    w.engine->answerResult = -2;
    w.engine->answerMessage = "理由";
    w.host.answers = {MsgAnswer::Yes};
    BidNow(w.deps, 0, true);
    ASSERT_EQ(w.host.messages.size(), 1u);
    EXPECT_EQ(w.host.messages[0].text,
              "入札に失敗しました。\r\n理由\r\n\r\n入札失敗時の対処方法を表示しますか？");
    EXPECT_EQ(w.host.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(w.window.events.contains(
        "open http://www.lumenvale.jp/Manual/V3/Page_3_qa.htm#BidFailure"));

    // The default answers make a success, which shows one plain box without the question about the
    // manual.
    FlowWorld ok;
    BidNow(ok.deps, 0, true);
    EXPECT_EQ(ok.Texts(), QStringList{"入札に成功しました。"});
}

TEST(BidFlows, BidTestAsksFirstAndRunsTheEngineWithTheTestFlag) {
    {
        FlowWorld w;
        w.host.answers = {MsgAnswer::Cancel};
        // Cancelling returns 1, a value no engine answer in this test uses, and must leave the
        // engine untouched.
        EXPECT_EQ(BidTest(w.deps, 0), 1);
        EXPECT_TRUE(w.engine->calls.isEmpty());
    }
    const QString ask =
        "テスト中は結果が表示するまで操作を行わないで下さい。入札テストを行いますか？";
    const QString keepQuestion = "入札テストしたページを表示したままにしますか？\r\n表示したままにす"
                                 "る場合は、誤って入札しないように注意して下さい。";
    // Only 0 is a passed test: a definite failure (-1), an engine that could not tell (-2:
    // time-out, no answer page, the login page after the submission, no bid button) and any
    // other code fail alike.
    struct Case {
        int result;
        bool keepPage;
        bool passed;
    };
    const Case cases[] = {
        {0, true, true},
        {-1, false, false},
        {-2, false, false},
        {-2, true, false},
        {-100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        FlowWorld w;
        w.engine->answerResult = c.result;
        w.engine->answerMessage = c.passed ? QString() : QStringLiteral("理由");
        w.engine->advanceMs = 1500;
        const MsgAnswer keep = c.keepPage ? MsgAnswer::Yes : MsgAnswer::No;
        // Asked first, then the outcome (the failure box asks about the manual: No), then
        // whether to keep the page.
        w.host.answers = {MsgAnswer::Ok, c.passed ? MsgAnswer::Ok : MsgAnswer::No, keep};
        // Unlike BidNow, a test returns -2 as it is. The call list below holds no confirm, so the
        // item page is not asked.
        EXPECT_EQ(BidTest(w.deps, 0), c.result);
        EXPECT_EQ(w.engine->calls, QStringList{"bid 0 test"});
        const QString outcome =
            c.passed ? QStringLiteral("入札テストに成功しました。")
                     : QStringLiteral(
                           "入札テストに失敗しました。\r\n理由\r\n\r\n入札失敗時の対処方法を表示しますか？");
        EXPECT_EQ(w.Texts(), (QStringList{ask, outcome, keepQuestion}));
        ASSERT_EQ(w.host.messages.size(), 3u);
        EXPECT_EQ(w.host.messages[1].icon, c.passed ? MsgIcon::Information : MsgIcon::Critical);
        const QString console = w.ctx.console.Text();
        if (c.passed) {
            EXPECT_TRUE(console.endsWith("○テスト成功：カメラ")) << console.toStdString();
            EXPECT_TRUE(w.BenchFile().contains(",YAHOO,TEST,"));
        } else {
            EXPECT_TRUE(console.endsWith("×テスト失敗：カメラ(理由)")) << console.toStdString();
            EXPECT_FALSE(console.contains("テスト成功"));
            EXPECT_TRUE(w.BenchFile().isEmpty()) << "a failed test completes no benchmark";
        }
        // The calls nest: test mode is switched on before the window is disabled and off after it
        // is enabled. There is no refresh, in contrast to BidNow.
        EXPECT_EQ(w.window.events, (QStringList{"test on", "disable", "enable", "test off"}));
        if (c.keepPage) {
            EXPECT_TRUE(w.mainBrowser.calls.isEmpty());
        } else {
            // Not kept: the maker's version page replaces the filled form.
            EXPECT_EQ(w.mainBrowser.calls,
                      QStringList{"fresh http://www.lumenvale.jp/Version/V3/TopPage_0370.htm"});
        }
        // The task's state is not touched by a test.
        EXPECT_EQ(w.ctx.tasks.at(0).State, TaskState::Watching);
    }
}

TEST(BidFlows, LoginNowUsesTheTaskAccountAndWarnsOnFailure) {
    FlowWorld w;
    EXPECT_TRUE(LoginNow(w.deps, 0));
    // The task sets no account of its own, so the user name and password from the settings are
    // expected, in normal mode.
    EXPECT_EQ(w.engine->calls, QStringList{"login normal bidder1 pw\"1"});
    EXPECT_EQ(w.mainBrowser.calls, QStringList{"reload"});
    EXPECT_TRUE(w.host.messages.empty());
    w.engine->loginOk = false;
    EXPECT_FALSE(LoginNow(w.deps, 0));
    EXPECT_EQ(w.Texts(), QStringList{"ログインに失敗しました。ユーザIDか、パスワードに誤りがありま"
                                     "す。環境設定の ヤフオク! ログイン設定を見直して下さい。"});
    // Two pairs for two logins: the failed one enables the window again as well.
    EXPECT_EQ(w.window.events, (QStringList{"disable", "enable", "disable", "enable"}));
    // An index without a task does nothing.
    EXPECT_FALSE(LoginNow(w.deps, 5));
    // The list holds only index 0, so 5 lies past its end and -1 before its start; the two flows
    // answer with false and -1.
    EXPECT_EQ(BidNow(w.deps, -1, false), -1);
}

// LoginTest gets the engine directly instead of the flow dependencies and hands its outcome back
// as a report, so no world state besides the engine is checked.
TEST(BidFlows, LoginTestRunsInTestModeWithTheTypedValuesAndComposesItsMessage) {
    struct Case {
        const char* site;
        bool ok;
        const char* reason;
        const char* text;
        MsgIcon icon;
    };
    const Case cases[] = {
        {"YAHOO", true, "", "Yahoo!へのログインに成功しました。", MsgIcon::Information},
        {"YAHOO", false, "ログイン失敗理由：理由", "Yahoo!へのログインに失敗しました。\r\nログイン失敗理由：理由",
         MsgIcon::Warning},
        {"RAKUTEN", true, "", "my Rakuten へのログインに成功しました。", MsgIcon::Information},
        // Rakuten's text names the likely cause, whatever the engine found.
        {"RAKUTEN", false, "",
         "my Rakuten へのログインに失敗しました。\r\nユーザID(メールアドレス)や、パスワードが間違っている"
         "可能性があるので見直してみてください。",
         MsgIcon::Warning},
    };
    for (const Case& c : cases) {
        FlowWorld w;
        // The engine's own site name selects the wording, so it is replaced here although the
        // world's task stays a YAHOO one.
        w.engine->site = QString::fromUtf8(c.site);
        w.engine->loginOk = c.ok;
        w.engine->loginReason = QString::fromUtf8(c.reason);
        const LoginTestReport r = LoginTest(*w.engine, "typed-id", "typed pw");
        SCOPED_TRACE(std::string(c.site) + (c.ok ? " ok" : " failed"));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.icon, c.icon);
        // Test mode, with the values as typed (not the saved default account).
        EXPECT_EQ(w.engine->calls, QStringList{"login test typed-id typed pw"});
    }
}
