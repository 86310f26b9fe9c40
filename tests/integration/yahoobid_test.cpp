// The Yahoo! login and bid engine on the real browser session against the site simulator.
#include "EngineFixture.h"
#include "util/Codec.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

const QString kId = QStringLiteral("bidder1");
// The value is pa"ss'\word, a space, three Japanese characters and a closing script tag. Both
// quote marks and the backslash would break a script string literal if the value were pasted in
// unescaped, and the tag would end an inline script element. A plain password would let faulty
// quoting pass unnoticed.
const QString kPassword = QStringLiteral("pa\"ss'\\word 日本語</script>");

// Shares one EngineWorld between the tests of the suite, so browsers, simulator and log outlive a
// single test. The tests rely on SetUp to bring that shared state back to a known start, and
// anything it does not restore must be put back by the test that changed it.
class YahooBidTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = new EngineWorld; }
    static void TearDownTestSuite() {
        delete s_world;
        s_world = nullptr;
    }
    // Runs before each test and is also called by hand at the top of the table loops, so that a
    // row does not inherit the session, log or time-outs of the row before. A test that wants
    // other settings has to change them after this call, because they are overwritten here.
    void SetUp() override {
        ASSERT_TRUE(w().started) << w().error.toStdString();
        w().Reset();
        w().ctx.tasks.Clear();
        w().ctx.settings.yahooEmail = kId;
        w().ctx.settings.yahooPassword = kPassword;
        w().ctx.settings.yahooTimeout = 20000;
        // The engine is built with a time-out of its own, besides the yahooTimeout setting. Tests
        // that stall login or logout pages rebuild the engine with a shorter one, while tests that
        // stall bid pages change only the setting. Since engine() looks up the pointer at each
        // call, a rebuilt engine is picked up without further work.
        w().MakeEngines(20000);
        // Later Scenario calls pass only items or stalls and depend on these accounts staying in
        // place. The second account exists so that a test can begin with somebody else logged in.
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kId, kPassword},
                                                            {"other1", "otherpw"}}}}}}));
    }
    static EngineWorld& w() { return *s_world; }
    YahooEngine& engine() { return *w().yahoo; }

    // One item; `extra` overrides the defaults.
    void Item(const QString& key, const QVariantMap& extra = {}) {
        // The defaults describe an ordinary running auction: a bid of 1500 on the price of 1000 is
        // accepted when no outcome is set. An entry in extra with the same key replaces the
        // default, so passing bids as 0 removes the two default bids, while a new key such as
        // outcome is added.
        QVariantMap item{{"title", "カメラ"}, {"price", 1000}, {"startPrice", 500},
                         {"bids", 2},       {"endsInSeconds", 3600}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            item.insert(it.key(), it.value());
        w().Scenario(QJsonObject::fromVariantMap({{"items", QVariantMap{{key, item}}}}));
    }
    // Logs the bidding browser in as `id` through the simulator's login page.
    void LogInAs(const QString& id, const QString& password) {
        BrowserSession& b = *w().sessions->BiddingBrowser;
        b.NavigatePlain(w().hosts.Url(role::kYahooLoginHost, "/config/login"));
        b.WaitForPage(20000);
        b.SetValue(b.FindById("username"), id);
        b.SetValue(b.FindById("passwd"), password);
        // The mark has to be taken before the form is sent. WaitForNewPage compares against it to
        // tell the answer from the login page that is already loaded; a mark taken afterwards
        // could already include a fast answer, and the wait would then run out.
        const quint64 mark = b.NavigationMark();
        b.SubmitForm(b.FormAt(0));
        ASSERT_TRUE(b.WaitForNewPage(mark, 20000));
        // The answer has arrived by now, so a wait of 0 just reads it. The name in the strong
        // element shows which account the site considers logged in.
        ASSERT_TRUE(b.WaitForPage(0).contains("<strong>" + id + "</strong>"));
    }
    // Counts what reached the simulator, not what the engine claims. The table loops expect
    // exactly one request per row without clearing anything themselves, so they depend on the
    // reset in SetUp emptying the request list.
    QList<QJsonObject> PlaceBids() { return w().sim.RequestsFor("/jp/config/placebid"); }

    static EngineWorld* s_world;
};
EngineWorld* YahooBidTest::s_world = nullptr;

// The log lines of a successful login, in order. The logout line is part of them even when nobody
// was logged in, because the engine logs out before it fills in the login form.
const QStringList kLoginLines = {"//========\tYAHOO LOGIN", "o Logout", "o Set Yahoo!Japan ID",
                                 "o Set Password",          "o Set Persistent",
                                 "//----  o Login success"};

} // namespace

TEST_F(YahooBidTest, PlacesABidAfterLoggingInWithTheTaskFields) {
    // An item with a quantity above one makes the engine fill in the quantity and partial fields.
    // With a default item those two log lines do not appear, as the expected log of the stalled
    // logout test shows.
    Item("y100000001", {{"quantity", 3}});
    // The last two arguments are the quantity wanted and the all-or-part choice. Here true is
    // logged as partial = True and reaches the site as the form value 0; the next test passes
    // false and expects 1.
    const int t = w().AddTask("YAHOO", "y100000001", 1500, 2, true);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    EXPECT_EQ(r.message, "");
    QStringList expected{"//========\tBID START TO YAHOO(y100000001)"};
    expected << kLoginLines;
    expected << "o Set bid price"
             << "o Set quantity = 2"
             << "o Set partial = True"
             << "o Push confirmation button"
             << "o Cancellation newsletter"
             << "o Submit Bid"
             << "//----  o Bid success";
    // The whole log is compared, so an added, missing or reordered line fails the test.
    EXPECT_EQ(w().log, expected);

    // What the site received: the task's price, quantity and all-or-part choice, no newsletter.
    const auto bids = PlaceBids();
    ASSERT_EQ(bids.size(), 1);
    EXPECT_EQ(SimPeer::Form(bids[0], "Bid"), "1500");
    EXPECT_EQ(SimPeer::Form(bids[0], "Quantity"), "2");
    EXPECT_EQ(SimPeer::Form(bids[0], "partial"), "0");
    // A browser leaves an unticked checkbox out of the submitted form, so the missing key is the
    // proof that the newsletter was declined.
    EXPECT_FALSE(bids[0]["form"].toObject().contains("mnewsoptin"));
    // The login carried the password as typed (quotes, backslash, Japanese, a script end tag).
    const auto logins = w().sim.RequestsFor("/config/login");
    // The request list also holds the plain loads of the login page, which carry no form. Without
    // this flag the loop would pass even if no login form had been posted at all.
    bool sawPassword = false;
    for (const QJsonObject& l : logins)
        if (l["method"].toString() == "POST") {
            EXPECT_EQ(SimPeer::Form(l, "passwd"), kPassword);
            EXPECT_EQ(SimPeer::Form(l, "login"), kId);
            sawPassword = true;
        }
    EXPECT_TRUE(sawPassword);
    const QJsonArray received = w().ItemState("y100000001")["bidsReceived"].toArray();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0]["account"].toString(), kId);
    EXPECT_EQ(received[0]["outcome"].toString(), "success");

    // The debug log file: no password, no account id.
    const QString file = w().DebugLogText();
    EXPECT_TRUE(file.contains("BID START TO YAHOO(y100000001)"));
    EXPECT_FALSE(file.contains(kPassword));
    // Looks for the first five characters alone. A search for the whole password would miss one
    // that was cut short or escaped further on.
    EXPECT_FALSE(file.contains("pa\"ss"));
    EXPECT_FALSE(file.contains(kId));
}

TEST_F(YahooBidTest, PartOfTheQuantityTicksTheSecondChoice) {
    Item("y100000002", {{"quantity", 3}});
    const int t = w().AddTask("YAHOO", "y100000002", 1500, 3, false);
    EXPECT_EQ(RunEngine(engine(), t, false).result, 0);
    EXPECT_TRUE(w().log.contains("o Set partial = False"));
    const auto bids = PlaceBids();
    ASSERT_EQ(bids.size(), 1);
    EXPECT_EQ(SimPeer::Form(bids[0], "Quantity"), "3");
    EXPECT_EQ(SimPeer::Form(bids[0], "partial"), "1");
}

TEST_F(YahooBidTest, AlreadyLoggedInWithTheTaskAccountOrAnother) {
    struct Case {
        const char* who;
        QString id, password;
        // Log lines expected directly after the bid's start line.
        QStringList head;
    };
    const Case cases[] = {
        {"own", kId, kPassword, {"o Already Login"}},
        {"other", "other1", "otherpw", QStringList{"o Logout"} + kLoginLines},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Ends the session left by the previous row; otherwise the second row would begin with the
        // task's account logged in.
        SetUp();
        const QString key = QStringLiteral("y10000001%1").arg(n++);
        Item(key);
        LogInAs(c.id, c.password);
        // LogInAs has used the same browser and simulator. Clearing the log and the requests here
        // leaves only what the engine does itself.
        w().log.clear();
        w().sim.ClearRequests();
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, 0) << c.who << r.message.toStdString();
        // Index 0 is the bid's start line, so the head begins at index 1. For the other account
        // the head has 7 lines, one logout plus the 6 login lines, and the log must hold at least
        // 8. That account is logged out twice: once when the engine notices it and once inside the
        // login.
        ASSERT_GE(w().log.size(), 1 + c.head.size()) << c.who;
        EXPECT_EQ(w().log.mid(1, c.head.size()), c.head) << c.who;
        const QJsonArray received = w().ItemState(key)["bidsReceived"].toArray();
        ASSERT_EQ(received.size(), 1) << c.who;
        EXPECT_EQ(received[0]["account"].toString(), kId) << c.who;
    }
}

TEST_F(YahooBidTest, AnswerTableRows) {
    struct Case {
        const char* outcome;
        qint64 price;   // item's current price
        qint64 bid;     // task's bid
        int result, state;
        const char* log;
        const char* message;
    };
    // In this table -1 goes with an answer that states why the bid failed, and -2 with one that
    // leaves the cause or the fate of the bid unclear. The two priceTooLow rows get the same
    // answer from the site and differ only in the bid: 5100 on a price of 5000 is reported as
    // below the minimum step, 5300 as overtaken by the current price.
    const Case cases[] = {
        {"priceTooLow", 5000, 5100, -1, 8, "x Bid failure(Do not reach minimum bid unit)",
         "現在の価格が入札額を上回ってしまった為、入札に失敗しました(厳密には最低入札単位を満たし"
         "ていません)。"},
        {"priceTooLow", 5000, 5300, -1, 8, "x Bid failure(bid price <= now price)",
         "現在の価格が入札額を上回ってしまった為、入札に失敗しました。"},
        {"outbid", 1000, 1500, -1, 9, "x Bid failure(more autobid)",
         "自動入札で貴方の入札価格を上回る入札が行われた為、入札に失敗しました。"},
        {"belowReserve", 1000, 1500, -1, 9, "x Bid failure(under minimum successful bid price)",
         "貴方の入札価格が最低落札価格以下だったため、入札に失敗しました。"},
        {"rejected", 1000, 1500, -2, 6, "x Bid failure(timeout)",
         "入札に失敗しました。恐らくタイムアウトです。"},
        // Answers that must never count as a placed bid.
        {"ended", 1000, 1500, -1, 10, "x Bid failure(auction ended)",
         "オークションが終了していた為、入札できませんでした。"},
        {"serverError", 1000, 1500, -2, 6, "x Bid failure(server error 500)",
         "入札後にサーバーエラー(500)が返されました。入札が受け付けられたかどうか確認できません。"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        // The counter is padded to two digits, so the fourth row gets y200000003. A separate key
        // per row keeps the bids received for one item apart from those of another.
        const QString key = QStringLiteral("y2000000%1").arg(n++, 2, 10, QLatin1Char('0'));
        // These rows must get past the lowest-bid check on the item page and reach the final form.
        // They therefore have no bids yet and a start price equal to the current price, so that
        // even 5100 on 5000 is sent and refused by the site's answer.
        Item(key, {{"price", c.price}, {"startPrice", c.price}, {"bids", 0}, {"outcome", c.outcome}});
        const int t = w().AddTask("YAHOO", key, c.bid);
        const EngineRun r = RunEngine(engine(), t, false);
        const QString what = QStringLiteral("%1 %2").arg(c.outcome).arg(c.bid);
        EXPECT_EQ(r.result, c.result) << what.toStdString();
        EXPECT_EQ(r.state, c.state) << what.toStdString();
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << what.toStdString();
        // On an empty log, value() with index -1 returns an empty string and the row fails
        // normally, where last() would require an entry.
        EXPECT_EQ(w().log.value(w().log.size() - 1), c.log) << what.toStdString();
        EXPECT_TRUE(w().log.contains("o Submit Bid")) << what.toStdString();
        // Exactly one request also shows that a failed bid is not sent a second time.
        EXPECT_EQ(PlaceBids().size(), 1) << what.toStdString();
    }
}

TEST_F(YahooBidTest, AStalledAnswerIsNotAPlacedBid) {
    Item("y300000001", {{"outcome", "timeout"}});
    w().ctx.settings.yahooTimeout = 3000;
    const int t = w().AddTask("YAHOO", "y300000001", 1500);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.state, 6);
    EXPECT_EQ(w().log.last(), "x Bid failure(no answer page)");
    // The browser is shared with the following tests, so a load still running here would disturb
    // the next navigation.
    EXPECT_FALSE(w().sessions->BiddingBrowser->IsBusy());
}

TEST_F(YahooBidTest, TimeOutsAtTheItemPageAndAtTheAnswer) {
    struct Case {
        const char* what;
        QVariantMap item;
        int result;
        const char* log;
    };
    // The delays of 6000 and 8000 ms lie well above the 1500 ms time-out set in the loop, so the
    // page concerned is late in each row. The result depends on how far the bid got: -1 when the
    // item page is missing, -2 from the confirmation page onwards.
    const Case cases[] = {
        // The item page never arrives: no form to fill, nothing sent.
        {"item page", {{"delayMs", 6000}}, -1, "x Account don't have the right of the bid."},
        {"confirmation page", {{"confirmDelayMs", 8000}}, -2,
         "x Bid failure(time out auction page to Confirmation page)"},
        {"answer", {{"bidDelayMs", 6000}}, -2, "x Bid failure(no answer page)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.yahooTimeout = 1500;
        const QString key = QStringLiteral("y3100000%1").arg(n++, 2, 10, QLatin1Char('0'));
        Item(key, c.item);
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.state, 6) << c.what;
        EXPECT_EQ(w().log.last(), c.log) << c.what;
        // In the answer row the final form has already gone out when the time-out strikes, so a
        // request may be recorded. The two earlier stages must not have sent one.
        EXPECT_TRUE(PlaceBids().isEmpty() || QString(c.what) == "answer") << c.what;
    }
    // The stalled answer was stopped.
    EXPECT_FALSE(w().sessions->BiddingBrowser->IsBusy());
}

TEST_F(YahooBidTest, TimeOutsAtTheLogoutAndLoginPages) {
    // The bid's message is a fixed introduction, a line break and then the reason that YahooLogin
    // reports. The next test calls YahooLogin directly and sees only that last part.
    const QString loginFailed =
        QString::fromUtf8("Yahoo!JAPANへのログインに失敗しました。以下の原因を究明するか、予めログ"
                          "インしておいて下さい。\r\nタイムアウトの可能性があります。或いは原因は"
                          "不明です。");
    struct Case {
        const char* what;
        QVariantMap stalls;  // pages that answer late (ms) or never ("hang")
        bool otherLoggedIn;  // another account is logged in before the bid
        int result, state;
        QString message;
        QStringList logTail; // the last lines of the debug log
        int loginPosts;      // login forms the site received
    };
    const Case cases[] = {
        // The logout never answers (the site keeps the other account's session): the bid waits
        // out the time-out, logs that account out again in the login, and bids as its own.
        {"logout page never answers", {{"yahooLogout", "hang"}}, true, 0, 6, "",
         {"o Logout", "o Set Yahoo!Japan ID", "o Set Password", "o Set Persistent",
          "//----  o Login success", "o Set bid price", "o Push confirmation button",
          "o Cancellation newsletter", "o Submit Bid", "//----  o Bid success"},
         1},
        // The login page comes too late: no form to fill, nothing submitted in its place.
        {"login page late", {{"yahooLogin", 8000}}, false, -1, 7, loginFailed,
         {"o Logout", "x Can't set Yahoo!Japan ID", "x Can't set Password",
          "x Can't set Persistent", "//----  x Login failure", "x Login faulure"},
         0},
        // The login form was sent and its answer never comes.
        {"login answer never comes", {{"yahooLoginAnswer", "hang"}}, false, -1, 7, loginFailed,
         {"o Set Persistent", "//----  x Login failure", "x Login faulure"}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        const QString key = QStringLiteral("y3200000%1").arg(n++, 2, 10, QLatin1Char('0'));
        Item(key);
        // The other account must log in before the stalls are set, because LogInAs uses the same
        // login pages and would be held up by them.
        if (c.otherLoggedIn) LogInAs("other1", "otherpw");
        w().Scenario(QJsonObject::fromVariantMap({{"stalls", c.stalls}}));
        w().ctx.settings.yahooTimeout = 1500;
        // The login waits use the engine's own time-out, so shortening only the setting above
        // would leave them at 20000 ms.
        w().MakeEngines(1500);
        w().log.clear();
        w().sim.ClearRequests();
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.what << r.message.toStdString();
        EXPECT_EQ(r.state, c.state) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        // The engine's lines (the session adds "x Html Acquisition failure" when a page that
        // stalled half-way cannot be read).
        QStringList lines = w().log;
        lines.removeAll("x Html Acquisition failure");
        // Compares only the end of the log. With 12 lines and an expected tail of 3 the slice
        // begins at 9; the lower bound of 0 covers a log shorter than the tail, which then fails
        // the comparison with its lines printed.
        EXPECT_EQ(lines.mid(std::max<qsizetype>(0, lines.size() - c.logTail.size())), c.logTail)
            << c.what << ": " << lines.join(" | ").toStdString();
        int posts = 0;
        // The comparison adds 1 for a posted form and 0 for a plain load of the login page, which
        // shares the path.
        for (const QJsonObject& l : w().sim.RequestsFor("/config/login"))
            posts += l["method"].toString() == "POST";
        EXPECT_EQ(posts, c.loginPosts) << c.what;
        // A bid only when the login went through, and then from the task's own account.
        const QJsonArray received = w().ItemState(key)["bidsReceived"].toArray();
        // Read from the simulator's item state, so a success reported without a bid received would
        // fail, and so would a bid sent after a failed login.
        EXPECT_EQ(received.size(), c.result == 0 ? 1 : 0) << c.what;
        if (!received.isEmpty()) {
            EXPECT_EQ(received[0]["account"].toString(), kId) << c.what;
        }
    }
}

TEST_F(YahooBidTest, ALoginPageThatNeverCameSubmitsNoOtherForm) {
    // The browser shows an item page (with its bid form) when the logout and the login page
    // both answer too late: the login fails; the item page's form is not submitted in place
    // of the login form that never came.
    Item("y330000001");
    BrowserSession& b = *w().sessions->BiddingBrowser;
    b.NavigatePlain(w().YahooItemUrl("y330000001"));
    // The test proves something only if the page on display really has a form that could be sent
    // by mistake.
    ASSERT_TRUE(b.WaitForPage(20000).contains("Bid"));
    w().Scenario(QJsonObject::fromVariantMap(
        {{"stalls", QVariantMap{{"yahooLogout", 8000}, {"yahooLogin", 8000}}}}));
    // YahooLogin is called directly here, so the engine's time-out is the one that matters. At
    // 1500 ms both the logout and the login page, each held back for 8000 ms, are given up.
    w().MakeEngines(1500);
    w().log.clear();
    w().sim.ClearRequests();
    QString reason;
    EXPECT_FALSE(engine().YahooLogin(LoginMode::Normal, kId, kPassword, &reason));
    EXPECT_EQ(reason, QString::fromUtf8("タイムアウトの可能性があります。或いは原因は不明です。"));
    EXPECT_EQ(w().log, (QStringList{"//========\tYAHOO LOGIN", "o Logout",
                                    "x Can't set Yahoo!Japan ID", "x Can't set Password",
                                    "x Can't set Persistent", "//----  x Login failure"}));
    // The item page's bid form leads to this path, so a request here would mean the wrong form had
    // been submitted.
    EXPECT_TRUE(w().sim.RequestsFor("/jp/show/bidpreview").isEmpty());
    int posts = 0;
    for (const QJsonObject& l : w().sim.RequestsFor("/config/login"))
        posts += l["method"].toString() == "POST";
    EXPECT_EQ(posts, 0);
}

TEST_F(YahooBidTest, ItemPageRestrictionsAndAFormThatNeverComes) {
    struct Case {
        const char* outcome;
        const char* log;
        const char* message;
    };
    // The first three outcomes are recognised from what the item page says and get a message of
    // their own. The last one falls to the general line, the same one logged when the item page
    // never arrives, which is why its message mentions a time-out as a possible cause.
    const Case cases[] = {
        {"starClub", "x Account don't have starclub rank.",
         "このYahoo!JAPAN IDはスタークラブのランクを獲得していない為、このスタークラブ限定セールの"
         "オークションへは参加できません。"},
        {"paidMember", "x A paid sign-in is necessary.",
         "このYahoo!JAPAN IDは有料の会員登録を行っていない為、この特定カテゴリのオークションへは参"
         "加できません。"},
        {"notRegistered", "x This account do not register.",
         "このYahoo!JAPAN IDはオークションの利用登録を行っていない為、オークションに参加できません。"
         "予め利用登録を済ませておいて下さい。"},
        {"notLoggedIn", "x Account don't have the right of the bid.",
         "タイムアウト或いは、このYahoo!JAPAN IDでは、オークションへ参加できない可能性があります。"
         "入札の前に利用登録を行ってください。"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.yahooTimeout = 2000;
        const QString key = QStringLiteral("y4000000%1").arg(n++, 2, 10, QLatin1Char('0'));
        Item(key, {{"outcome", c.outcome}});
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, -1) << c.outcome;
        EXPECT_EQ(r.state, 6) << c.outcome;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.outcome;
        EXPECT_EQ(w().log.last(), c.log) << c.outcome;
        // The confirmation page was never requested, so the engine stopped at the item page.
        EXPECT_TRUE(w().sim.RequestsFor("/jp/show/bidpreview").isEmpty()) << c.outcome;
    }
}

TEST_F(YahooBidTest, LoginFailures) {
    struct Case {
        const char* what;
        QVariantMap scenario;
        QString password;
        const char* loginLog;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong password", {}, "wrong", "x wrong password",
         "ログイン失敗理由：ユーザIDか、パスワードに誤りがあります。もう一度確認してみて下さい。"},
        {"captcha", {{"yahooLogin", "captcha"}}, kPassword, "x go CAPTCHA Screen",
         "ログイン失敗理由：文字認証画面に移行してしまいました。スクリプトの設定や、過去のアクセスを"
         "確認してみて下さい。"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        // Only the engine's setting changes. The simulator still holds kPassword for this account,
        // so the first row is refused with no special scenario, while the captcha row keeps the
        // correct password and fails through the scenario alone.
        w().ctx.settings.yahooPassword = c.password;
        w().Scenario(QJsonObject::fromVariantMap(c.scenario));
        const QString key = QStringLiteral("y5000000%1").arg(n++, 2, 10, QLatin1Char('0'));
        Item(key);
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, -1) << c.what;
        EXPECT_EQ(r.state, 7) << c.what;
        EXPECT_EQ(r.message, QString::fromUtf8("Yahoo!JAPANへのログインに失敗しました。以下の原因を"
                                               "究明するか、予めログインしておいて下さい。\r\n") +
                                 QString::fromUtf8(c.reason))
            << c.what;
        // The specific cause is logged first by the login, and the bid then adds its own closing
        // line.
        EXPECT_EQ(w().log.mid(w().log.size() - 2),
                  (QStringList{c.loginLog, "x Login faulure"}))
            << c.what;
    }
}

TEST_F(YahooBidTest, ConfirmationAsksForThePasswordOrHasNoFinalForm) {
    struct Case {
        const char* outcome;
        int result, state;
        const char* log;
        const char* message;
    };
    // A request for the password at this stage is treated as a login failure, with the same state
    // 7 as in the login tests. A confirmation page without its button looks to the engine like one
    // that never came, so it gets the same result and log line as the late confirmation page.
    const Case cases[] = {
        {"wrongPassword", -1, 7, "x Login failure",
         "ユーザIDか、パスワードに誤りがあります。環境設定の ヤフオク! ログイン設定を見直して下さい"
         "。"},
        {"noBidButton", -2, 6, "x Bid failure(time out auction page to Confirmation page)",
         "入札に失敗しました。恐らく確認ページ移行時のタイムアウトです。"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.yahooTimeout = 2000;
        const QString key = QStringLiteral("y6000000%1").arg(n++, 2, 10, QLatin1Char('0'));
        Item(key, {{"outcome", c.outcome}});
        const int t = w().AddTask("YAHOO", key, 1500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.outcome;
        EXPECT_EQ(r.state, c.state) << c.outcome;
        EXPECT_EQ(w().log.last(), c.log) << c.outcome;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.outcome;
        EXPECT_TRUE(PlaceBids().isEmpty()) << c.outcome;
    }
}

TEST_F(YahooBidTest, LowestBidPreCheckOnEachMarker) {
    // The lowest acceptable bid of 1,200 (price 1,100 with bids: 1,100 + 100), written the three
    // ways a page may carry it.
    const QString quoted = "<p class=\"decEmMsg02\">";
    // The second and third forms are produced by replacing the quoted tag in the served page, so
    // the amount after the marker stays the same and only the markup around it varies.
    const QList<QPair<QString, QString>> markers = {
        {"quoted", quoted},
        {"old unquoted", "<P class=decEmMsg02>"},
        {"validator", "<p class=\"note js-validator-error-priceLimit\">"},
    };
    int n = 0;
    for (const auto& [name, marker] : markers) {
        // The two bids sit on either side of the limit: 1100 equals the current price and is
        // stopped, 1200 equals the lowest acceptable bid and must go through. This fixes the
        // comparison as strictly below.
        for (const qint64 bid : {1100, 1200}) {
            SetUp();
            // The counter runs on across both loops, giving six different keys from y700000000 to
            // y700000005.
            const QString key = QStringLiteral("y7000000%1").arg(n++, 2, 10, QLatin1Char('0'));
            QVariantMap item{{"price", 1100}, {"bids", 3}};
            if (marker != quoted)
                item.insert("replaceMarkup", QVariantMap{{quoted, marker}});
            Item(key, item);
            const int t = w().AddTask("YAHOO", key, bid);
            const EngineRun r = RunEngine(engine(), t, false);
            const std::string what = QStringLiteral("%1 %2").arg(name).arg(bid).toStdString();
            if (bid < 1200) {
                EXPECT_EQ(r.result, -1) << what;
                EXPECT_EQ(r.state, 8) << what;
                EXPECT_EQ(w().log.last(), "x Bid failure(Do not reach minimum bid unit on pre)")
                    << what;
                // The amount quoted is the lowest acceptable bid read from the page, 1200, not the
                // item's price of 1100.
                EXPECT_EQ(r.message, QString::fromUtf8("現在の価格(1200円)が入札額を上回ってしまった"
                                                       "為、入札を取りやめました(厳密には最低入札単"
                                                       "位を満たしていません)。"))
                    << what;
                EXPECT_TRUE(w().sim.RequestsFor("/jp/show/bidpreview").isEmpty()) << what;
            } else {
                EXPECT_EQ(r.result, 0) << what << r.message.toStdString();
                EXPECT_EQ(PlaceBids().size(), 1) << what;
            }
        }
    }
}

TEST_F(YahooBidTest, BuyItNowOnlyPageIsReady) {
    // The task's price equals the buy-now price, while the item keeps its default price of 1000.
    // The 3000 received at the end shows that the task's amount was sent through the usual final
    // form.
    Item("y800000001", {{"buyNowOnly", true}, {"buyNowPrice", 3000}});
    const int t = w().AddTask("YAHOO", "y800000001", 3000);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    ASSERT_EQ(PlaceBids().size(), 1);
    EXPECT_EQ(SimPeer::Form(PlaceBids()[0], "Bid"), "3000");
}

TEST_F(YahooBidTest, BidTestNeverSubmitsTheFinalForm) {
    Item("y900000001");
    const int t = w().AddTask("YAHOO", "y900000001", 1500);
    // The last argument switches to a bid test. Its log also contains the submit and success lines
    // of a real bid, so only the simulator's records can show that nothing was placed.
    const EngineRun r = RunEngine(engine(), t, true);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    EXPECT_EQ(w().log.value(1), "o Change Test Mode");
    EXPECT_TRUE(w().log.contains("o Submit Bid"));
    EXPECT_EQ(w().log.last(), "//----  o Bid success");
    EXPECT_TRUE(PlaceBids().isEmpty());
    EXPECT_TRUE(w().ItemState("y900000001")["bidsReceived"].toArray().isEmpty());
    // The test ran in the main browser, which now shows the confirmation page.
    EXPECT_TRUE(w().sessions->MainBrowser->CurrentUrl().contains("/jp/show/bidpreview"));
}

TEST_F(YahooBidTest, PreDisplayOnlyOpensTheItemPage) {
    Item("y910000001");
    const int t = w().AddTask("YAHOO", "y910000001", 1500);
    // A configured confidential value is masked in the log file, whatever line carries it.
    w().ctx.console.config.makerIdEncoded = "y910000001";
    // The fourth argument asks for the pre-display. It returns -1 and state 6 although nothing
    // went wrong, so the evidence of success is the short log and the page on display.
    const EngineRun r = RunEngine(engine(), t, false, QStringLiteral("事前表示"));
    EXPECT_TRUE(w().DebugLogText().contains("BID START TO YAHOO(**********)"));
    EXPECT_FALSE(w().DebugLogText().contains("y910000001"));
    // The console configuration belongs to the shared world, so it is put back here to keep the
    // mask out of later log files.
    w().ctx.console.config = ConsoleConfig{};
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.state, 6);
    EXPECT_EQ(w().log, (QStringList{"//========\tBID START TO YAHOO(y910000001)", "o PreProcess"}));
    BrowserSession& b = *w().sessions->BiddingBrowser;
    // The engine's return does not show that the page has finished loading, so the test waits
    // before it looks at the address and the requests.
    b.WaitForPage(20000);
    EXPECT_EQ(b.CurrentUrl(), w().YahooItemUrl("y910000001"));
    QStringList paths;
    for (const QJsonValue& v : w().sim.Requests()) {
        const QString path = v["path"].toString();
        // Leave out the page's own images and the browser's icon request.
        if (!path.startsWith("/_test/") && !path.startsWith("/favicon")) paths << path;
    }
    // A single path means that neither a logout nor a login was attempted during the pre-display.
    EXPECT_EQ(paths, QStringList{"/jp/auction/y910000001"});
    // The item page went out fresh, with the maker's address as Referer.
    const auto item = w().sim.RequestsFor("/jp/auction/y910000001");
    EXPECT_EQ(SimPeer::Header(item[0], "cache-control"), "no-cache");

    // The real call a moment later finds the page current and does not load it again.
    w().sim.ClearRequests();
    const EngineRun real = RunEngine(engine(), t, false);
    EXPECT_EQ(real.result, 0) << real.message.toStdString();
    const auto itemLoads = w().sim.RequestsFor("/jp/auction/y910000001");
    // Loaded again only after the login (the pre-displayed page showed nobody logged in).
    EXPECT_EQ(itemLoads.size(), 1);
}

TEST_F(YahooBidTest, StandaloneLoginInTestModeUsesTheTestBrowser) {
    w().sim.ClearRequests();
    QString reason;
    EXPECT_TRUE(engine().YahooLogin(LoginMode::Test, kId, kPassword, &reason));
    EXPECT_EQ(w().log, (QStringList{"//========\tYAHOO LOGIN TEST", "o Logout", "o Set Yahoo!Japan ID",
                                    "o Set Password", "o Set Persistent", "//----  o Login success"}));
    // The result is read from the test browser's own page, which shows that the login took place
    // there and not in the bidding browser.
    EXPECT_TRUE(w().sessions->TestBrowser->WaitForPage(0).contains("<strong>" + kId + "</strong>"));
    w().log.clear();
    // The account is still logged in from the call above. A false result shows that the existing
    // session is not taken as success and that the given password is really tried.
    EXPECT_FALSE(engine().YahooLogin(LoginMode::Test, kId, "nope", &reason));
    EXPECT_EQ(w().log.last(), "x wrong password");
}

int main(int argc, char** argv) {
    // Set only when the variable is empty, so a platform chosen by the caller wins and the tests
    // otherwise need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium, on which Qt WebEngine is built, refuses to start as root with its sandbox on. The
    // variable must be set before the engine starts.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The application object has to exist before RUN_ALL_TESTS, since the suite creates its
    // browsers from there. Qt also takes its own arguments out of argv before the test library
    // reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
