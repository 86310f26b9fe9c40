// The Rakuten login and bid engine on the real browser session against the site simulator.
#include "EngineFixture.h"
#include "util/Codec.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

const QString kId = QStringLiteral("me@example.jp");
const QString kPassword = QStringLiteral("r\"a'k\\u 楽天</script>");
// Item keys: K:S:N.
QString Key(int n) {
    return QStringLiteral("a:1000%1:2000%1").arg(n, 4, 10, QLatin1Char('0'));
}

class RakutenBidTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = new EngineWorld; }
    static void TearDownTestSuite() {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w().started) << w().error.toStdString();
        w().Reset();
        w().ctx.tasks.Clear();
        w().ctx.settings.rakutenEmail = kId;
        w().ctx.settings.rakutenPassword = kPassword;
        w().ctx.settings.rakutenTimeout = 20000;
        w().MakeEngines(20000);
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"RAKUTEN", QVariantMap{{kId, kPassword}}}}}}));
    }
    static EngineWorld& w() { return *s_world; }
    RakutenEngine& engine() { return *w().rakuten; }

    void Item(const QString& key, const QVariantMap& extra = {}) {
        QVariantMap item{{"title", "時計"}, {"price", 2000}, {"startPrice", 1000},
                         {"bids", 1},     {"endsInSeconds", 3600}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            item.insert(it.key(), it.value());
        w().Scenario(QJsonObject::fromVariantMap({{"items", QVariantMap{{key, item}}}}));
    }
    QList<QJsonObject> Commits() { return w().sim.RequestsFor("/rms/bid/commit"); }

    static EngineWorld* s_world;
};
EngineWorld* RakutenBidTest::s_world = nullptr;

QStringList Newsletters(int count) {
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << QStringLiteral("o Cancellation rakuten news v%1").arg(i);
    return l;
}

} // namespace

TEST_F(RakutenBidTest, PlacesABidWithTheIdLoginOnTheWay) {
    const QString key = Key(1);
    Item(key, {{"quantity", 5}, {"newsletters", 3}});
    const int t = w().AddTask("RAKUTEN", key, 2500, 2);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    QStringList expected{"//========\tBID START TO RAKUTEN(" + key + ")", "o Logout",
                         "o Set bid price",  "o Set quantity = 2",
                         "o Push bid button", "o Set user id",
                         "o Set password"};
    expected << Newsletters(3) << "o Push bid button"
             << "//----  o Bid success";
    EXPECT_EQ(w().log, expected);

    // Through the affiliate address, fresh.
    const auto redirects = w().sim.RequestsFor(
        "/hgc/" + w().hosts.Value(role::kMakerRakutenItemAffiliateId) + "/");
    ASSERT_EQ(redirects.size(), 1);
    EXPECT_EQ(SimPeer::Header(redirects[0], "cache-control"), "no-cache");
    // The ID login carried the password as typed.
    const auto logins = w().sim.RequestsFor("/rms/nid/login");
    ASSERT_FALSE(logins.isEmpty());
    EXPECT_EQ(SimPeer::Form(logins.last(), "p"), kPassword);
    EXPECT_EQ(SimPeer::Form(logins.last(), "u"), kId);
    // The final submission: price, quantity, no newsletter left ticked.
    const auto commits = Commits();
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(SimPeer::Form(commits[0], "bid_price"), "2500");
    EXPECT_EQ(SimPeer::Form(commits[0], "bid_units"), "2");
    const QJsonArray received = w().ItemState(key)["bidsReceived"].toArray();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0]["account"].toString(), kId);
    EXPECT_TRUE(received[0]["newsletters"].toArray().isEmpty());

    const QString file = w().DebugLogText();
    EXPECT_TRUE(file.contains("BID START TO RAKUTEN"));
    EXPECT_FALSE(file.contains(kPassword));
    EXPECT_FALSE(file.contains(kId));
    // The maker's affiliate identifier travels in the item's address, never into the log.
    EXPECT_FALSE(file.contains(w().hosts.Value(role::kMakerRakutenItemAffiliateId)));
}

TEST_F(RakutenBidTest, RefusalsAfterTheBidButton) {
    struct Case {
        const char* outcome;
        qint64 bid;
        QString password;
        int result, state;
        const char* log;
        const char* message;
    };
    const Case cases[] = {
        {"success", 2500, "wrong", -1, 7, "x Login failure",
         "ユーザIDか、パスワードに誤りがあります。環境設定の 楽天オークション ログイン設定を見直して"
         "下さい。"},
        {"alreadyWon", 2500, kPassword, -1, 6, "x Overlap successful bid",
         "このオークションは落札済みです。同一オークションで、複数回の落札はできません。"},
        {"noPermission", 2500, kPassword, -1, 6, "x Bid failure(no permission)",
         "このアカウントで楽天オークションを利用するために必要な情報が登録されていません。"},
        {"keitai", 2500, kPassword, -1, 6, "x Bid failure(need keitai certification)",
         "このアカウントで楽天オークションを利用するためには、ケータイ認証が必要です。"},
        {"priceTooLow", 2500, kPassword, -1, 8, "x Bid failure(bid price <= now price)",
         "現在の価格が入札額を上回ってしまった為、入札に失敗しました。"},
        {"inputError", 2500, kPassword, -2, 6, "x Bid failure(input error)",
         "何らかの入力エラーにより、入札に失敗しました。"},
        {"ended", 2500, kPassword, -1, 10, "x Auction already ended",
         "オークションが終了していた為、入札できませんでした。"},
    };
    int n = 100;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.rakutenPassword = c.password;
        const QString key = Key(n++);
        Item(key, {{"outcome", c.outcome}});
        const int t = w().AddTask("RAKUTEN", key, c.bid);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.outcome;
        EXPECT_EQ(r.state, c.state) << c.outcome;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.outcome;
        EXPECT_EQ(w().log.value(w().log.size() - 1), c.log) << c.outcome;
        EXPECT_TRUE(Commits().isEmpty()) << c.outcome;
    }
}

TEST_F(RakutenBidTest, AnswersAfterTheFinalButton) {
    struct Case {
        const char* outcome;
        QVariantMap extra;
        int result, state;
        const char* log;
        const char* message;
    };
    const Case cases[] = {
        {"success", {}, 0, 0, "//----  o Bid success", ""},
        {"success", {{"buyNowPrice", 2400}}, 0, 0, "//----  o Bid success", ""}, // 落札できました
        {"outbid", {}, -1, 9, "x Bid failure(more autobid)",
         "自動入札で貴方の入札価格を上回る入札が行われた為、入札に失敗しました。"},
        // An error page without a result is no evidence either way.
        {"rejected", {}, -2, 6, "x Bid failure(not confirmed)",
         "入札が受け付けられたかどうか確認できませんでした。オークションのページで確認して下さい。"},
        {"serverError", {}, -2, 6, "x Bid failure(server error 500)",
         "入札後にサーバーエラー(500)が返されました。入札が受け付けられたかどうか確認できません。"},
        {"endsAtCommit", {}, -1, 10, "x Bid failure(auction ended)",
         "オークションが終了していた為、入札できませんでした。"},
    };
    int n = 200;
    for (const Case& c : cases) {
        SetUp();
        const QString key = Key(n++);
        QVariantMap item = c.extra;
        item.insert("outcome", c.outcome);
        Item(key, item);
        const int t = w().AddTask("RAKUTEN", key, 2500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.outcome << r.message.toStdString();
        if (c.result != 0) {
            EXPECT_EQ(r.state, c.state) << c.outcome;
        }
        EXPECT_EQ(w().log.value(w().log.size() - 1), c.log) << c.outcome;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.outcome;
        EXPECT_EQ(Commits().size(), 1) << c.outcome;
    }
}

TEST_F(RakutenBidTest, AStalledAnswerIsNotAPlacedBid) {
    const QString key = Key(300);
    Item(key, {{"outcome", "timeout"}});
    w().ctx.settings.rakutenTimeout = 3000;
    const int t = w().AddTask("RAKUTEN", key, 2500);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.state, 6);
    EXPECT_EQ(w().log.last(), "x Bid failure(no answer page)");
    EXPECT_FALSE(w().sessions->BiddingBrowser->IsBusy());
}

TEST_F(RakutenBidTest, TimeOutsAtTheItemPageAndAtTheAnswer) {
    struct Case {
        const char* what;
        QVariantMap item;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {"item page", {{"delayMs", 8000}}, -1, "x not found bid button"},
        // The bid button's answer never comes: there is no final button to press.
        {"confirmation page", {{"confirmDelayMs", 8000}}, -2, "x No Bid button"},
        {"answer", {{"bidDelayMs", 6000}}, -2, "x Bid failure(no answer page)"},
    };
    int n = 310;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.rakutenTimeout = 1500;
        const QString key = Key(n++);
        Item(key, c.item);
        const int t = w().AddTask("RAKUTEN", key, 2500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.state, 6) << c.what;
        EXPECT_EQ(w().log.last(), c.log) << c.what;
        EXPECT_EQ(Commits().size(), QString(c.what) == "answer" ? 1 : 0) << c.what;
    }
}

TEST_F(RakutenBidTest, TimeOutsAtTheLogoutAndLoginPages) {
    const QString other = QStringLiteral("other@example.jp");
    const char* logoutFailed = "ログアウトページの読み込みがタイムアウトした為、入札を取りやめまし"
                               "た(別のアカウントでログインしたまま入札する恐れがあります)。";
    struct Case {
        const char* what;
        QVariantMap stalls;   // pages that answer late (ms) or never ("hang")
        bool bid;             // a bid (else the standalone login, normal mode)
        bool otherLoggedIn;   // another account is logged in before
        int result, state;    // a login: 0 logged in, -1 not
        const char* message;
        QStringList logTail;  // the last lines of the debug log
        int loginPosts;       // login forms the site received
    };
    const Case cases[] = {
        // The logout does not come back in time: whoever is still logged in, no bid. (Going
        // on would bid from the other account, which the site still knows.)
        {"logout page late", {{"rakutenLogout", 8000}}, true, false, -2, 6, logoutFailed,
         {"o Logout", "x Logout failure(timeout)"}, 0},
        {"logout never answers", {{"rakutenLogout", "hang"}}, true, true, -2, 6, logoutFailed,
         {"o Logout", "x Logout failure(timeout)"}, 0},
        // A logout that answers ends the other account's session: the site asks for the ID
        // login and the bid comes from the task's account.
        {"logout answers", {}, true, true, 0, 6, "",
         QStringList{"o Logout", "o Set bid price", "o Set quantity = 1", "o Push bid button",
                     "o Set user id", "o Set password"} +
             Newsletters(3) + QStringList{"o Push bid button", "//----  o Bid success"},
         1},
        // The ID login page begins and never ends: no login form, no bid.
        {"ID login page never ends", {{"rakutenIdLogin", "hang"}}, true, false, -1, 6,
         "ログインボタンがありません。", {"o Push bid button", "x Login failure"}, 0},
        // Late instead: the browser still shows the item page, which has no final button.
        {"ID login page late", {{"rakutenIdLogin", 8000}}, true, false, -2, 6,
         "入札ボタンが表示されませんでした。", {"o Push bid button", "x No Bid button"}, 0},
        // The standalone login: its page never comes, or the answer to its form never does.
        {"login page never ends", {{"rakutenLogin", "hang"}}, false, false, -1, 6, "",
         {"//========\tRAKUTEN LOGIN", "//----  x Login failure"}, 0},
        {"login answer never comes", {{"rakutenLoginAnswer", "hang"}}, false, false, -1, 6, "",
         {"o Set Rakuten ID", "o Set Password", "//----  x Login failure"}, 1},
    };
    int n = 320;
    for (const Case& c : cases) {
        SetUp();
        if (c.otherLoggedIn) {
            // Logged in as another account by the login-now command.
            w().Scenario(QJsonObject::fromVariantMap(
                {{"accounts",
                  QVariantMap{{"RAKUTEN", QVariantMap{{kId, kPassword}, {other, "otherpw"}}}}}}));
            ASSERT_TRUE(engine().RakutenLogin(LoginMode::Normal, other, "otherpw")) << c.what;
        }
        w().Scenario(QJsonObject::fromVariantMap({{"stalls", c.stalls}}));
        w().ctx.settings.rakutenTimeout = 1500;
        w().MakeEngines(1500);
        w().log.clear();
        w().sim.ClearRequests();
        const QString key = Key(n++);
        Item(key);
        EngineRun r;
        if (c.bid) {
            r = RunEngine(engine(), w().AddTask("RAKUTEN", key, 2500), false);
        } else {
            r.result = engine().RakutenLogin(LoginMode::Normal, QString(), QString()) ? 0 : -1;
            r.state = 6;
        }
        EXPECT_EQ(r.result, c.result) << c.what << r.message.toStdString();
        EXPECT_EQ(r.state, c.state) << c.what;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.what;
        // The engine's lines (the session adds "x Html Acquisition failure" when a page that
        // stalled half-way cannot be read).
        QStringList lines = w().log;
        lines.removeAll("x Html Acquisition failure");
        EXPECT_EQ(lines.mid(std::max<qsizetype>(0, lines.size() - c.logTail.size())), c.logTail)
            << c.what << ": " << lines.join(" | ").toStdString();
        int posts = 0;
        for (const QJsonObject& l : w().sim.RequestsFor("/rms/nid/login"))
            posts += l["method"].toString() == "POST";
        EXPECT_EQ(posts, c.loginPosts) << c.what;
        EXPECT_EQ(Commits().size(), c.bid && c.result == 0 ? 1 : 0) << c.what;
        // A bid only ever from the task's account.
        for (const QJsonValue& v : w().ItemState(key)["bidsReceived"].toArray())
            EXPECT_EQ(v["account"].toString(), kId) << c.what;
    }
}

TEST_F(RakutenBidTest, NewsletterBoxesZeroTo143AreCleared) {
    const QString key = Key(400);
    Item(key, {{"newsletters", 145}});
    const int t = w().AddTask("RAKUTEN", key, 2500);
    const EngineRun r = RunEngine(engine(), t, false);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    EXPECT_EQ(w().log.filter("o Cancellation rakuten news v"), Newsletters(144));
    const QJsonArray received = w().ItemState(key)["bidsReceived"].toArray();
    ASSERT_EQ(received.size(), 1);
    // Only the box numbered 144 was still ticked.
    EXPECT_EQ(received[0]["newsletters"].toArray(), QJsonArray{"news_check_144"});
}

TEST_F(RakutenBidTest, BuyItNowImageAloneAndBesideABidForm) {
    {
        const QString key = Key(500);
        Item(key, {{"buyNowOnly", true}, {"buyNowPrice", 3000}});
        const int t = w().AddTask("RAKUTEN", key, 3000);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, 0) << r.message.toStdString();
        EXPECT_FALSE(w().log.contains("o Set bid price"));
        ASSERT_EQ(Commits().size(), 1);
        EXPECT_EQ(SimPeer::Form(Commits()[0], "bid_price"), "3000");
    }
    {
        // With a buy-it-now image beside the bid form, the bid button is the one pressed.
        SetUp();
        const QString key = Key(501);
        Item(key, {{"buyNowPrice", 9000},
                   {"replaceMarkup", QVariantMap{{"btn_sokuraku_small.png", "btn_sokuraku.gif"}}}});
        const int t = w().AddTask("RAKUTEN", key, 2500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, 0) << r.message.toStdString();
        ASSERT_EQ(Commits().size(), 1);
        EXPECT_EQ(SimPeer::Form(Commits()[0], "bid_price"), "2500");
        EXPECT_EQ(w().ItemState(key)["winner"].toString(), "");
    }
}

TEST_F(RakutenBidTest, NoBidButtonAndNoFinalButton) {
    struct Case {
        const char* what;
        QVariantMap item;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {"no bid button", {{"missingMarkers", QVariantList{"btn_nyusatsu"}}}, -1,
         "x not found bid button"},
        {"no final button", {{"outcome", "noBidButton"}}, -2, "x No Bid button"},
    };
    int n = 600;
    for (const Case& c : cases) {
        SetUp();
        w().ctx.settings.rakutenTimeout = 2000;
        const QString key = Key(n++);
        Item(key, c.item);
        const int t = w().AddTask("RAKUTEN", key, 2500);
        const EngineRun r = RunEngine(engine(), t, false);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.state, 6) << c.what;
        EXPECT_EQ(w().log.last(), c.log) << c.what;
        EXPECT_TRUE(Commits().isEmpty()) << c.what;
    }
}

TEST_F(RakutenBidTest, BidTestNeverPressesTheFinalButton) {
    const QString key = Key(700);
    Item(key);
    const int t = w().AddTask("RAKUTEN", key, 2500);
    const EngineRun r = RunEngine(engine(), t, true);
    EXPECT_EQ(r.result, 0) << r.message.toStdString();
    EXPECT_EQ(w().log.value(1), "o Change Test Mode");
    EXPECT_EQ(w().log.last(), "//----  o Bid success");
    EXPECT_TRUE(Commits().isEmpty());
    EXPECT_TRUE(w().ItemState(key)["bidsReceived"].toArray().isEmpty());
}

TEST_F(RakutenBidTest, PreDisplayLogsOutAndOpensTheItemOnly) {
    const QString key = Key(800);
    Item(key);
    const int t = w().AddTask("RAKUTEN", key, 2500);
    const EngineRun r = RunEngine(engine(), t, false, QStringLiteral("事前表示"));
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.state, 6);
    EXPECT_EQ(w().log, (QStringList{"//========\tBID START TO RAKUTEN(" + key + ")", "o Logout",
                                    "o PreProcess"}));
    BrowserSession& b = *w().sessions->BiddingBrowser;
    b.WaitForPage(20000);
    EXPECT_EQ(b.CurrentUrl(), w().RakutenItemUrl(key));
    EXPECT_TRUE(w().sim.RequestsFor("/rms/bid/confirm").isEmpty());

    // A logout that never comes back does not stop a pre-display (it bids nothing).
    SetUp();
    Item(key);
    w().Scenario(QJsonObject::fromVariantMap({{"stalls", QVariantMap{{"rakutenLogout", "hang"}}}}));
    w().ctx.settings.rakutenTimeout = 1500;
    const EngineRun stalled =
        RunEngine(engine(), w().AddTask("RAKUTEN", key, 2500), false, QStringLiteral("事前表示"));
    EXPECT_EQ(stalled.result, -1);
    EXPECT_EQ(w().log.last(), "o PreProcess");
    b.WaitForPage(20000);
    EXPECT_EQ(b.CurrentUrl(), w().RakutenItemUrl(key));
}

TEST_F(RakutenBidTest, StandaloneLogin) {
    EXPECT_TRUE(engine().RakutenLogin(LoginMode::Normal, QString(), QString()));
    EXPECT_EQ(w().log, (QStringList{"//========\tRAKUTEN LOGIN", "o Set Rakuten ID", "o Set Password",
                                    "//----  o Login success"}));
    w().log.clear();
    EXPECT_FALSE(engine().RakutenLogin(LoginMode::Test, kId, "wrong"));
    EXPECT_EQ(w().log.first(), "//========\tRAKUTEN LOGIN TEST");
    EXPECT_EQ(w().log.last(), "x wrong user id or password");
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
