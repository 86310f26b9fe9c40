// Every fault of the bid path, with the real browser engine against the simulator's fault
// injection: what the engine reports (result, state, log line, message) and what the site
// recorded. No row ends in a placed bid unless the site recorded the bid as placed at the
// task's price on the task's auction. Then the tour (RETRY on) and the command line, which
// read the item page before an uncertain result is retried or reported.
#include "EngineFixture.h"
#include "app/CommandLineBid.h"
#include "app/TourDepsFactory.h"
#include "tour/Tour.h"
#include "util/Fiber.h"

#include <QApplication>
#include <QSet>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;
using namespace Qt::StringLiterals;

namespace {

// SetUp gives these ids and this password both to the program's settings and to the simulator's
// account table, and a login succeeds because the two sides agree. Change them here rather than in
// one of those places.
const QString kYahooId = QStringLiteral("bidder1");
const QString kRakutenId = QStringLiteral("user@example.jp");
const QString kPassword = QStringLiteral("pw-1");
// The price lies above the 1000 yen that Item gives an auction. The forged confirmation pages and
// the command lines spell it out as the literal 2500, and PlacedAtTaskPrice compares with it, so a
// change here has to be made in those texts too.
constexpr qint64 kPrice = 2500;

// RunRow compares these texts whole with the last debug-log line and with the returned message, so
// a change of wording in the engines, even of a space, has to be repeated here. The command-line
// test looks for the same log lines anywhere in the run's log.
const char kNotConfirmedLog[] = "x Bid failure(not confirmed)";
const char kNotConfirmed[] =
    "入札が受け付けられたかどうか確認できませんでした。オークションのページで確認して下さい。";
const char kOtherAuctionLog[] = "x Bid failure(other auction)";
const char kOtherAuction[] = "別のオークションのページが表示された為、入札を取りやめました。";
const char kNoAnswerLog[] = "x Bid failure(no answer page)";
const char kNoAnswer[] =
    "入札後の結果ページを読み込めませんでした。入札が受け付けられたかどうか確認できません。";

// The status goes into the message in place of %1: ServerError(503) holds サーバーエラー(503). The
// server-error rows pass the same number that they tell the simulator to answer with.
QString ServerError(int status) {
    return QStringLiteral("入札後にサーバーエラー(%1)が返されました。入札が受け付けられたかどうか"
                          "確認できません。")
        .arg(status);
}

// One fault: the request path it spoils and how.
QVariantMap Fault(const QString& path, const QString& kind, const QVariantMap& more = {}) {
    // Fields in `more` are inserted last, so one named "path" or "fault" would replace the first
    // two. Fault(kYahooConfirm, "stall", {{"nth", 1}}) gives a map of path, fault and nth, which
    // is one entry of the list that Faults posts to the simulator.
    QVariantMap f{{"path", path}, {"fault", kind}};
    for (auto it = more.begin(); it != more.end(); ++it) f.insert(it.key(), it.value());
    return f;
}

// The tables of the Yahoo and the Rakuten test fill this struct by position. A field added or
// moved here must be added or moved in each row of both; two neighbouring fields of the same type,
// such as result and state, would otherwise be swapped without a compile error.
struct Row {
    const char* what;
    QVariantMap item;        // item fields beyond the defaults ("outcome")
    QVariantList faults;     // built by the row's maker from the item's key
    // RunRow writes this into the page timeouts of both sites. The rows with a stalled answer use
    // 3000, as they have to sit the timeout out; the 4 MiB rows use 20000 to leave time for the
    // large page.
    int timeoutMs;
    // The result is compared for each row, the state only when the result is not kBidPlaced, so
    // the state of a successful row is just a filler.
    int result, state;
    QString log, message;
    int submissions;         // final submissions the simulator received; -1: at least one (a
                             // reset before any byte may be repeated by the browser's transport)
    QString recorded;        // the outcome the site recorded for the task's auction ("" none)
};

// One EngineWorld, with its simulator process and browser sessions, serves the whole suite. Cases
// are kept apart by SetUp, which gtest runs before each test and which the tests call again for
// each row of a table; leaving out that call would let faults, logins and recorded requests leak
// from one row into the next.
class BidFaultsTest : public ::testing::Test {
protected:
    // The look-ups are wired to the simulator's proxy setting, so that is done only once the
    // simulator has started. A failed start is not reported here: SetUp asserts on `started` and
    // shows the error text.
    static void SetUpTestSuite() {
        s_world = new EngineWorld;
        if (s_world->started) s_world->LookUpThroughSimulator();
    }
    // The world goes here, inside RUN_ALL_TESTS, while the QApplication of main still lives. Its
    // destructor drops the engines before the browser sessions they hold pointers to.
    static void TearDownTestSuite() {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w().started) << w().error.toStdString();
        // The reset comes first because it clears the simulator's scenario, the recorded requests
        // and the log. Accounts, items or faults posted before it would be lost, so a test posts
        // its own after SetUp.
        w().Reset();
        w().ctx.tasks.Clear();
        w().ctx.startup.commandLineBidMode = false;
        w().ctx.settings.yahooEmail = kYahooId;
        w().ctx.settings.yahooPassword = kPassword;
        w().ctx.settings.rakutenEmail = kRakutenId;
        w().ctx.settings.rakutenPassword = kPassword;
        w().ctx.settings.yahooTimeout = 15000;
        w().ctx.settings.rakutenTimeout = 15000;
        // Retries are off by default, so that an uncertain result stays as the engine reported it.
        // The test that needs them switches them on after calling SetUp; before it, the value
        // would be overwritten here.
        w().ctx.settings.retry = 0;
        // Building the engines anew keeps anything an engine object remembers from reaching the
        // next case. The old objects are destroyed by this, so a reference or pointer to w().yahoo
        // or w().rakuten taken before SetUp must not be used after it.
        w().MakeEngines(20000);
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kYahooId, kPassword}}},
                                      {"RAKUTEN", QVariantMap{{kRakutenId, kPassword}}}}}}));
    }
    // Being static, this can be reached from the static helpers and from lambdas without a
    // capture, such as the bid-page functions given to an engine. It may be called only between
    // SetUpTestSuite and TearDownTestSuite, as the pointer is null otherwise.
    static EngineWorld& w() { return *s_world; }

    // Entries of `extra` replace the defaults of the same name: {{"endsInSeconds", 9}} turns the
    // hour into 9 seconds, while title, prices and bid count stay. Callers post several items one
    // after the other and rely on a later patch leaving the earlier items in place.
    void Item(const QString& key, const QVariantMap& extra = {}) {
        QVariantMap item{{"title", "カメラ"}, {"price", 1000}, {"startPrice", 500},
                         {"bids", 2},       {"endsInSeconds", 3600}};
        for (auto it = extra.begin(); it != extra.end(); ++it) item.insert(it.key(), it.value());
        w().Scenario(QJsonObject::fromVariantMap({{"items", QVariantMap{{key, item}}}}));
    }
    // The whole list of a case is posted in one patch. An empty list is fine and is what the cases
    // without a fault send.
    void Faults(const QVariantList& faults) {
        w().Scenario(QJsonObject{{"faults", QJsonArray::fromVariantList(faults)}});
    }
    // An auction the simulator does not know and one without bids both give an empty array,
    // because a missing JSON field converts to an empty value. A mistyped key therefore looks like
    // "no bid received" and not like an error.
    QJsonArray Bids(const QString& key) { return w().ItemState(key)["bidsReceived"].toArray(); }
    // The outcome the site recorded for the last bid on the auction, "" for none.
    QString Recorded(const QString& key) {
        // The emptiness test has to come first, since last() may not be called on an empty array.
        const QJsonArray bids = Bids(key);
        return bids.isEmpty() ? QString() : bids.last().toObject()["outcome"].toString();
    }
    // The final submissions the simulator received (the steps of a redirect loop not counted).
    int Submissions(const QString& path) {
        // The count covers the time since the last Reset or ClearRequests. In the redirect-loop
        // rows the first request counts and the later steps, marked with _simloop= in the query,
        // do not, which is why those rows expect 1.
        int n = 0;
        for (const QJsonObject& r : w().sim.RequestsFor(path))
            if (!r["query"].toString().contains("_simloop=")) ++n;
        return n;
    }
    // True when the site holds the account's bid at the task's price as placed.
    bool PlacedAtTaskPrice(const QString& key, const QString& account) {
        // Outcome, account and price must all match within one and the same bid. The price is
        // compared with kPrice and not with the task, so this does not fit a task whose price was
        // changed. JSON numbers arrive as double, hence the conversion before comparing.
        for (const QJsonValue& v : Bids(key)) {
            const QJsonObject b = v.toObject();
            if (b["outcome"].toString() == "success" && b["account"].toString() == account &&
                qint64(b["price"].toDouble()) == kPrice)
                return true;
        }
        return false;
    }

    // Runs work on a fiber named by the auction key, as the tour runs a bid (the engine then
    // drives the task's own page), to its end.
    static void OnTaskFiber(const QString& key, const std::function<void()>& work) {
        // The callers' lambdas write to their local variables through references, which is sound
        // because the work has run to its end when this returns.
        RunOnFiber(key, work);
    }
    // The engine with a page of its own per bid, as the tour's bids have.
    static std::unique_ptr<BidEngine> EngineWithBidPages(const QString& site) {
        // The new engine starts from a copy of the world engine's dependencies, so it logs into
        // w().log and works with the same settings and tasks; just the two bid-page functions are
        // replaced. The cast gives both branches of the conditional one common type. Any site
        // other than "YAHOO" is treated as Rakuten.
        EngineDeps env = (site == "YAHOO" ? static_cast<BidEngine&>(*w().yahoo) : *w().rakuten).Env();
        // The page is looked up by account and task, so a preparation and the later bid for the
        // same task meet on one page. It stays with the sessions, not with the engine, until
        // releaseBidPage is called with the task's key.
        env.bidPage = [](const QString& account, const QString& task) -> ScriptedBrowser* {
            return w().sessions->BidPage(account, task);
        };
        env.releaseBidPage = [](const QString& task) { w().sessions->ReleaseBidPage(task); };
        if (site == "YAHOO") return std::make_unique<YahooEngine>(env);
        return std::make_unique<RakutenEngine>(env);
    }

    // Runs one row on the engine of the site and checks everything it names. With `prepared`
    // the bid is prepared first on its own page (a row whose fault spoils a page of the
    // preparation leaves nothing prepared), and then bid on that page: the outcome must be the
    // same.
    void RunRow(const Row& row, const QString& site, const QString& key, const QString& finalPath,
                const QString& other = {}, bool prepared = false) {
        // Called by hand because a test runs many rows; gtest itself calls it just once per test.
        // Item, faults and timeouts are set after it, as it would wipe or overwrite them.
        SetUp();
        Item(key, row.item);
        if (!other.isEmpty()) Item(other);
        Faults(row.faults);
        w().ctx.settings.yahooTimeout = row.timeoutMs;
        w().ctx.settings.rakutenTimeout = row.timeoutMs;
        const int t = w().AddTask(site, key, kPrice);
        // The row either gets an engine with bid pages, owned here, or uses the world's engine.
        // `engine` refers to whichever applies, so `own` has to stay alive to the end of the
        // function.
        std::unique_ptr<BidEngine> own = prepared ? EngineWithBidPages(site) : nullptr;
        BidEngine& engine = own ? *own
                          : site == "YAHOO" ? static_cast<BidEngine&>(*w().yahoo)
                                            : *w().rakuten;
        EngineRun r;
        if (prepared) {
            bool ready = false;
            // The fiber carries the auction key as its name, and the bid below runs on a fiber of
            // the same name. That is what ties the bid to the page prepared here.
            OnTaskFiber(key, [&] { ready = engine.PrepareBid(t); });
            // Prepared up to the final form, and nothing submitted.
            const bool spoilsPreparation = std::any_of(
                row.faults.begin(), row.faults.end(),
                [&](const QVariant& f) { return f.toMap().value("path").toString() != finalPath; });
            // A fault on a path other than the final one spoils the preparation: one on
            // /jp/show/bidpreview means ready must be false, one on /jp/config/placebid leaves it
            // true. A row without faults gives false from any_of, so it must be ready too. The
            // spoiling faults have no "nth", so the bid's own steps meet them again and end in the
            // same result.
            EXPECT_EQ(ready, !spoilsPreparation) << row.what;
            EXPECT_EQ(Submissions(finalPath), 0) << row.what;
            // The line must be absent after the preparation and, as checked after the bid, present
            // exactly when the preparation succeeded. Together the two checks show that it is the
            // bid that picks up the prepared form.
            EXPECT_EQ(w().log.contains("o Prepared final form"), false) << row.what;
            OnTaskFiber(key, [&] { r = RunEngine(engine, t, false); });
            EXPECT_EQ(w().log.contains("o Prepared final form"), ready) << row.what;
        } else {
            r = RunEngine(engine, t, false);
        }
        const QString account = site == "YAHOO" ? kYahooId : kRakutenId;
        EXPECT_EQ(r.result, row.result) << row.what << " " << r.message.toStdString();
        if (row.result != kBidPlaced) {
            EXPECT_EQ(r.state, row.state) << row.what;
        }
        // value() with an index of -1 gives an empty string when nothing was logged, so an empty
        // log fails the comparison instead of stopping the process. Since the last line is
        // compared, an engine that logs something after its result line breaks the rows.
        EXPECT_EQ(w().log.value(w().log.size() - 1).toStdString(), row.log.toStdString()) << row.what;
        EXPECT_EQ(r.message.toStdString(), row.message.toStdString()) << row.what;
        if (row.submissions < 0) {
            EXPECT_GE(Submissions(finalPath), 1) << row.what;
        } else {
            // An exact count also catches a bid that was sent twice. Rows with -2 expect one
            // submission here, although the engine could not tell what became of it.
            EXPECT_EQ(Submissions(finalPath), row.submissions) << row.what;
        }
        EXPECT_EQ(Recorded(key).toStdString(), row.recorded.toStdString()) << row.what;
        // A forged or swapped page points the engine at the other auction. The other auction
        // exists in the simulator, so an empty list there means that no bid went to it and not
        // that it was unknown.
        if (!other.isEmpty()) {
            EXPECT_TRUE(Bids(other).isEmpty()) << row.what << ": nothing reached the other auction";
        }
        // Every fault of the row did spoil a request.
        for (const QVariant& f : row.faults) {
            // Without this a row could pass because its fault never came into play, for instance
            // after a path was renamed. The search goes by the kind of fault over all requests
            // recorded since the reset, those of the preparation included.
            const QString kind = f.toMap().value("fault").toString();
            bool hit = false;
            for (const QJsonValue& v : w().sim.Requests())
                hit = hit || v.toObject()["fault"].toString() == kind;
            EXPECT_TRUE(hit) << row.what << ": the fault " << kind.toStdString() << " never hit";
        }
        // Driven by the result the engine really gave, not by the one the row expects: a success
        // reported by mistake is also checked against what the site recorded.
        if (r.result == kBidPlaced) {
            EXPECT_TRUE(PlacedAtTaskPrice(key, account)) << row.what;
        }
        EXPECT_FALSE(w().sessions->BiddingBrowser->IsBusy()) << row.what;
        // A bid page belongs to the task's key in the shared sessions and would outlive `own`, so
        // it is given back here. Rows on the world's engine have no such page.
        if (own) own->ReleaseBidPage(key);
    }

    // The tour over the world's tasks, bidding with one engine (8 bids at once), its refreshes
    // reading nothing.
    struct TourRig {
        // The rig keeps a reference to the engine, and the tour inside asks for it later. Create
        // the engine before the rig, so that it is destroyed after it.
        explicit TourRig(BidEngine& engine) : tour(Deps(engine)) {}
        TourDeps Deps(BidEngine& engine) {
            // Eight is above the four bids of the largest test here, so the limit never makes one
            // of them wait for another. It is set before the dependencies are made and stays in
            // the settings until something else writes it.
            w().ctx.settings.parallelBids = 8;
            // The same engine is returned for whatever site is asked for, so the tasks of one rig
            // must all belong to that engine's site.
            TourDeps d = MakeTourDeps(
                w().ctx, window, tray, sound, nullptr, [&engine](const QString&) { return &engine; },
                nullptr, w().sessions->BiddingBrowser.get(), nullptr, [] { return 0; });
            // A refresh reports success and changes nothing. The end times the tests give their
            // tasks therefore stay, and no refresh adds requests to those the tests count.
            d.refreshTask = [](int) { return true; };
            return d;
        }
        // These three must stay declared above `tour`. Members are initialised in order of
        // declaration, and the initialiser of `tour` calls Deps, which hands them out by
        // reference.
        HeadlessTourWindow window;
        HeadlessTray tray;
        HeadlessSound sound;
        Tour tour;
    };

    static EngineWorld* s_world;
};
EngineWorld* BidFaultsTest::s_world = nullptr;

// RunRow takes the submit or commit path as the final one. A fault on any other path, such as the
// two confirmation paths, counts as spoiling the preparation.
const QString kYahooSubmit = QStringLiteral("/jp/config/placebid");
const QString kYahooConfirm = QStringLiteral("/jp/show/bidpreview");
const QString kRakutenCommit = QStringLiteral("/rms/bid/commit");
const QString kRakutenConfirm = QStringLiteral("/rms/bid/confirm");

// The parts change places: "a:12345678:99999999" becomes /item/12345678/a/99999999/. The key needs
// three parts, as the indexes are not checked, and the result has to match the path of
// EngineWorld::RakutenItemUrl or a fault on it would never hit.
QString RakutenPath(const QString& key) {
    const QStringList p = key.split(QLatin1Char(':'));
    return QStringLiteral("/item/") + p[1] + '/' + p[0] + '/' + p[2] + '/';
}

} // namespace

TEST_F(BidFaultsTest, YahooAnswersThatAreNoEvidence) {
    const QString other = QStringLiteral("z900000001");
    // The rows are built from the key because faults and forged pages have to name the auction of
    // the row, and each row runs on a different one.
    const auto rows = [&](const QString& key) {
        const QString accepted = QStringLiteral("<html><body><h1>入札を受け付けました。</h1>"
                                                "<p>オークションID：%1</p></body></html>");
        // The numbers follow one scheme. -2 goes with rows where a submission was sent and its
        // fate is unknown, whatever the site recorded; -100 with rows stopped before the
        // submission, so 0 submissions and nothing recorded; 0 with the padded answer, which is
        // whole, only large. State 6 accompanies both failures.
        return std::vector<Row>{
            {"reset before any byte of the submission", {},
             {Fault(kYahooSubmit, "resetBeforeAnyByte")}, 15000, -2, 6, kNotConfirmedLog,
             kNotConfirmed, -1, ""},
            {"the submission in a redirect loop", {}, {Fault(kYahooSubmit, "redirectLoop")}, 15000,
             -2, 6, kNotConfirmedLog, kNotConfirmed, 1, ""},
            {"reset after half the accepted answer", {}, {Fault(kYahooSubmit, "resetAfterHalf")},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"reset after half a too-low answer", {{"outcome", "priceTooLow"}},
             {Fault(kYahooSubmit, "resetAfterHalf")}, 15000, -2, 6, kNotConfirmedLog,
             kNotConfirmed, 1, "priceTooLow"},
            {"a too-low answer cut cleanly at half", {{"outcome", "priceTooLow"}},
             {Fault(kYahooSubmit, "cutAtHalf")}, 15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1,
             "priceTooLow"},
            {"the accepted answer cut cleanly at half", {}, {Fault(kYahooSubmit, "cutAtHalf")},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"a maintenance page instead of the answer", {},
             {Fault(kYahooSubmit, "otherPage",
                    {{"body", "<html><body><p>ただいまメンテナンス中です。</p></body></html>"}})},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"another auction's accepted page over an error answer", {{"outcome", "rejected"}},
             {Fault(kYahooSubmit, "otherPage", {{"body", accepted.arg(other)}})}, 15000, -2, 6,
             kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"acceptance injected into a refusal: the refusal table first", {{"outcome", "rejected"}},
             {Fault(kYahooSubmit, "inject",
                    {{"text", "<h1>入札を受け付けました。</h1><p>オークションID：" + key + "</p>"}})},
             15000, -2, 6, "x Bid failure(timeout)", "入札に失敗しました。恐らくタイムアウトです。", 1,
             "rejected"},
            {"the answer stalls", {}, {Fault(kYahooSubmit, "stall")}, 3000, -2, 6, kNoAnswerLog,
             kNoAnswer, 1, "success"},
            {"HTTP 500 after the site took the bid", {}, {Fault(kYahooSubmit, "status", {{"status", 500}})},
             15000, -2, 6, "x Bid failure(server error 500)", ServerError(500), 1, "success"},
            {"HTTP 503 after the site took the bid", {}, {Fault(kYahooSubmit, "status", {{"status", 503}})},
             15000, -2, 6, "x Bid failure(server error 503)", ServerError(503), 1, "success"},
            {"an empty 200", {}, {Fault(kYahooSubmit, "empty")}, 15000, -2, 6, kNoAnswerLog, kNoAnswer,
             1, "success"},
            {"the accepted answer padded to 4 MiB", {}, {Fault(kYahooSubmit, "pad", {{"mb", 4}})},
             20000, 0, 0, "//----  o Bid success", "", 1, "success"},
            {"the item page of another auction", {},
             {Fault("/jp/auction/" + key, "otherPage", {{"page", "/jp/auction/" + other}})}, 15000,
             -100, 6, kOtherAuctionLog, kOtherAuction, 0, ""},
            {"the confirmation page of another auction", {},
             {Fault(kYahooConfirm, "otherPage",
                    {{"body", "<html><body><h1>入札内容の確認</h1><form method=\"post\" action=\"" +
                                  w().hosts.Url(role::kYahooItemPageHost, kYahooSubmit) +
                                  "\"><input type=\"hidden\" name=\"aID\" value=\"" + other +
                                  "\"><input type=\"hidden\" name=\"Bid\" value=\"2500\">"
                                  "<input type=\"submit\" value=\"入札する\"></form></body></html>"}})},
             15000, -100, 6, kOtherAuctionLog, kOtherAuction, 0, ""},
        };
    };
    // Each row on an auction of its own (the rows name it in their faults); then each row again
    // with the bid prepared ahead.
    const size_t count = rows(QString()).size();
    for (const bool prepared : {false, true}) {
        for (size_t i = 0; i < count; ++i) {
            // The first digit tells the two passes apart and the rest is the row number: the third
            // row is f10000003 at first and f20000003 when prepared ahead. Equal keys would make
            // the output of the two passes hard to tell from each other.
            const QString key =
                QStringLiteral("f%1%2").arg(prepared ? 2 : 1).arg(i + 1, 7, 10, QLatin1Char('0'));
            SCOPED_TRACE(prepared ? "prepared ahead" : "every step at the moment");
            RunRow(rows(key)[i], "YAHOO", key, kYahooSubmit, other, prepared);
        }
    }
}

TEST_F(BidFaultsTest, APreparedBidSubmitsOnlyAtItsMomentAndOnlyAsItsTaskStandsThen) {
    // Prepared ahead, then changed (or not) before the moment: the bid uses the page prepared
    // only when it still stands for the task as it is; otherwise every step runs again, and the
    // site gets the task's price as it is at the moment.
    struct Case {
        // `change` is applied between the preparation and the bid, to the task and to the page
        // that was prepared. `used` says whether the prepared form may still be submitted, and
        // `priceYen` is the price the site must then receive.
        const char* what;
        std::function<void(BidTask&, ScriptedBrowser&)> change;
        bool used;
        qint64 priceYen;
    };
    const Case cases[] = {
        {"unchanged", [](BidTask&, ScriptedBrowser&) {}, true, kPrice},
        {"the price raised", [](BidTask& t, ScriptedBrowser&) { t.BidPrice = YenToCurrency(3000); },
         false, 3000},
        {"the quantity changed", [](BidTask& t, ScriptedBrowser&) { t.Quantity = 2; }, false, kPrice},
        {"the page moved on",
         [](BidTask& t, ScriptedBrowser& b) {
             // The prepared page goes back to the item page, so the final form is no longer on it
             // although the task is the same. The wait makes sure the new page is there before the
             // bid starts.
             b.NavigatePlain(t.Url[0]);
             b.WaitForPage(15000);
         },
         false, kPrice},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        const QString key = QStringLiteral("p%1").arg(++n, 8, 10, QLatin1Char('0'));
        // Three pieces are offered, so that the case which raises the quantity to 2 asks for
        // something the auction can give.
        Item(key, {{"quantity", 3}});
        const int t = w().AddTask("YAHOO", key, kPrice);
        std::unique_ptr<BidEngine> engine = EngineWithBidPages("YAHOO");
        bool ready = false;
        ScriptedBrowser* page = nullptr;
        // The page is asked for on the same fiber as the preparation, so that it is the task's bid
        // page, the one the "moved on" case has to disturb.
        OnTaskFiber(key, [&] {
            ready = engine->PrepareBid(t);
            page = engine->SessionForTask(t);
        });
        ASSERT_TRUE(ready) << c.what << "\n" << w().log.join('\n').toStdString();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Submissions(kYahooSubmit), 0) << c.what;
        EXPECT_EQ(w().sim.RequestsFor(kYahooConfirm).size(), 1) << c.what;
        c.change(w().ctx.tasks.at(t), *page);
        // The preparation has already loaded one confirmation page. Clearing here makes the counts
        // below speak of the bid alone: 0 confirmation pages when the prepared form is used, 1
        // when the steps run again.
        w().sim.ClearRequests();
        EngineRun r;
        OnTaskFiber(key, [&] { r = RunEngine(*engine, t, false); });
        EXPECT_EQ(r.result, kBidPlaced) << c.what << " " << r.message.toStdString();
        EXPECT_EQ(w().log.contains("o Prepared final form"), c.used) << c.what;
        // At the moment: the submission alone, or every step again (its confirmation page too).
        EXPECT_EQ(w().sim.RequestsFor(kYahooConfirm).size(), c.used ? 0 : 1) << c.what;
        const auto sent = w().sim.RequestsFor(kYahooSubmit);
        // Fatal on purpose, as sent[0] is read next. It also shows that dropping a prepared page
        // does not lead to a second submission.
        ASSERT_EQ(sent.size(), 1) << c.what;
        EXPECT_EQ(SimPeer::Form(sent[0], "Bid"), QString::number(c.priceYen)) << c.what;
        // The quantity is read from the task as it is now, so the case that changed it expects 2
        // and the others 1. A prepared form sent in spite of the change would still carry the old
        // value.
        EXPECT_EQ(SimPeer::Form(sent[0], "Quantity"),
                  QString::number(w().ctx.tasks.at(t).Quantity)) << c.what;
        engine->ReleaseBidPage(key);
    }
}

TEST_F(BidFaultsTest, APreparationThatStallsIsEndedAtTheMomentAndTheBidTakesEveryStep) {
    // The tour prepares the bid 4 s ahead; the confirmation page of the preparation never
    // comes. At its moment the bid ends the preparation and goes through every step itself.
    const QString key = QStringLiteral("s00000001");
    Item(key);
    // With "nth" 1 the stall hits the first confirmation page, the one of the preparation. The
    // second request, made by the bid, is answered normally; without the limit the bid would stall
    // as well.
    Faults({Fault(kYahooConfirm, "stall", {{"nth", 1}})});
    const int t = w().AddTask("YAHOO", key, kPrice);
    BidTask& task = w().ctx.tasks.at(t);
    // The end is 9 s away and the bid is due 5 s before it, which leaves about 4 s for the
    // preparation to start and hang. A shorter time could make the bid due before there is a
    // preparation to end.
    task.EndTime = QDateTime::currentDateTime().addMSecs(9000);
    task.BidTime = 5;
    task.Alarm = false;
    std::unique_ptr<BidEngine> engine = EngineWithBidPages("YAHOO");
    w().ctx.settings.tuningPlayTime = 45;
    TourRig rig(*engine);
    Tour& tour = rig.tour;
    ASSERT_TRUE(tour.StartTour(false));
    // The checks that follow read the task's state at once, so they rely on this step running the
    // due bid to its end before it returns.
    tour.TourStep();
    EXPECT_EQ(w().ctx.tasks.at(t).State, TaskState::BidPlaced) << w().log.join('\n').toStdString();
    EXPECT_TRUE(PlacedAtTaskPrice(key, kYahooId));
    // One submission in all: the abandoned preparation sent none, and the bid did not repeat its
    // own.
    EXPECT_EQ(Submissions(kYahooSubmit), 1);
    // The stalled confirmation page, then the bid's own.
    EXPECT_EQ(w().sim.RequestsFor(kYahooConfirm).size(), 2);
    EXPECT_FALSE(w().log.contains("o Prepared final form"));
    EXPECT_TRUE(w().log.contains("x Bid not prepared: every step at the moment"));
    const QString console = w().ctx.console.Text();
    EXPECT_TRUE(console.contains(u"↑成功！"_s)) << console.toStdString();
    tour.StopTour();
}

TEST_F(BidFaultsTest, RakutenAnswersThatAreNoEvidence) {
    const QString other = QStringLiteral("a:12345678:99999999");
    // As in the Yahoo test, the faults name the item of the row. RakutenPath splits the key, so
    // this must be given a key of three parts even when only the number of rows is wanted.
    const auto rows = [&](const QString& key) {
        const QString error = QStringLiteral("<html><body><p>エラーが発生しました。</p>%1</body></html>");
        // Three rows put the acceptance sentence where a visitor does not see it: in a comment, in
        // a script string and in an element with display:none. The site recorded "rejected", so
        // taking the sentence for an answer would report a bid that was never placed. The row for
        // an error answer without a result has no fault; the refusal itself is the case.
        return std::vector<Row>{
            {"reset before any byte of the final button", {},
             {Fault(kRakutenCommit, "resetBeforeAnyByte")}, 15000, -2, 6, kNotConfirmedLog,
             kNotConfirmed, -1, ""},
            {"the final button in a redirect loop", {}, {Fault(kRakutenCommit, "redirectLoop")},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, ""},
            {"acceptance only in a comment of an error answer", {{"outcome", "rejected"}},
             {Fault(kRakutenCommit, "inject", {{"text", "<!-- 入札を受付けました -->"}})}, 15000,
             -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"acceptance only in a script string of an error answer", {{"outcome", "rejected"}},
             {Fault(kRakutenCommit, "inject",
                    {{"text", "<script>var shown = \"入札を受付けました\";</script>"}})},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"acceptance only in a hidden element of an error answer", {{"outcome", "rejected"}},
             {Fault(kRakutenCommit, "inject",
                    {{"text", "<div style=\"display:none\">入札を受付けました</div>"}})},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"another item's accepted page over an error answer", {{"outcome", "rejected"}},
             {Fault(kRakutenCommit, "otherPage",
                    {{"body", "<html><body><h1>入札を受付けました</h1><a href=\"" + RakutenPath(other) +
                                  "\">商品ページに戻る</a></body></html>"}})},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"an error answer without a result", {{"outcome", "rejected"}}, {}, 15000, -2, 6,
             kNotConfirmedLog, kNotConfirmed, 1, "rejected"},
            {"the accepted answer cut cleanly at half", {}, {Fault(kRakutenCommit, "cutAtHalf")},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"reset after half the accepted answer", {}, {Fault(kRakutenCommit, "resetAfterHalf")},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"a maintenance page instead of the answer", {},
             {Fault(kRakutenCommit, "otherPage", {{"body", error.arg("<p>メンテナンス中</p>")}})},
             15000, -2, 6, kNotConfirmedLog, kNotConfirmed, 1, "success"},
            {"the answer stalls", {}, {Fault(kRakutenCommit, "stall")}, 3000, -2, 6, kNoAnswerLog,
             kNoAnswer, 1, "success"},
            {"HTTP 500 after the site took the bid", {},
             {Fault(kRakutenCommit, "status", {{"status", 500}})}, 15000, -2, 6,
             "x Bid failure(server error 500)", ServerError(500), 1, "success"},
            {"HTTP 503 after the site took the bid", {},
             {Fault(kRakutenCommit, "status", {{"status", 503}})}, 15000, -2, 6,
             "x Bid failure(server error 503)", ServerError(503), 1, "success"},
            {"an empty 200", {}, {Fault(kRakutenCommit, "empty")}, 15000, -2, 6, kNoAnswerLog,
             kNoAnswer, 1, "success"},
            {"the accepted answer padded to 4 MiB", {}, {Fault(kRakutenCommit, "pad", {{"mb", 4}})},
             20000, 0, 0, "//----  o Bid success", "", 1, "success"},
            {"the item page of another item", {},
             {Fault(RakutenPath(key), "otherPage", {{"page", RakutenPath(other)}})}, 15000, -100, 6,
             kOtherAuctionLog, kOtherAuction, 0, ""},
            {"the confirmation page of another item", {},
             {Fault(kRakutenConfirm, "otherPage",
                    {{"body", "<html><body><h1>入札内容の確認</h1><form method=\"post\" action=\"" +
                                  w().hosts.Url(role::kRakutenAuctionHost, kRakutenCommit) +
                                  "\"><input type=\"hidden\" name=\"key\" value=\"" + other +
                                  "\"><input type=\"hidden\" name=\"bid_price\" value=\"2500\">"
                                  "<input type=\"submit\" name=\"submit\" value=\"入札する\">"
                                  "</form></body></html>"}})},
             15000, -100, 6, kOtherAuctionLog, kOtherAuction, 0, ""},
        };
    };
    // The rows are built once just to count them. An empty key, as the Yahoo test uses, would not
    // do here, because RakutenPath reads the second and third part.
    const size_t count = rows(QStringLiteral("a:1:1")).size();
    for (const bool prepared : {false, true}) {
        for (size_t i = 0; i < count; ++i) {
            // The third part is 4 or 5 and the row number in seven digits: the first row is
            // a:12345678:40000001, and a:12345678:50000001 when prepared ahead.
            const QString key = QStringLiteral("a:12345678:%1%2")
                                    .arg(prepared ? 5 : 4)
                                    .arg(i + 1, 7, 10, QLatin1Char('0'));
            SCOPED_TRACE(prepared ? "prepared ahead" : "every step at the moment");
            RunRow(rows(key)[i], "RAKUTEN", key, kRakutenCommit, other, prepared);
        }
    }
}

namespace {

// The tour's outcome of one due task, handled by the tour itself.
struct TourOutcome {
    int state = -1;
    int retryCount = -1;
    QString console;
};

} // namespace

TEST_F(BidFaultsTest, ALoginAheadThatFailsIsTriedAgainAtTheMomentAndReportedAsEver) {
    const QString loginFailed = QStringLiteral(
        "Yahoo!JAPANへのログインに失敗しました。以下の原因を究明するか、予めログインしておいて下さい。");
    struct Case {
        // `ahead` is what LoginAhead must return; the fields after it describe the bid that
        // follows. `state` is compared only when the bid is not placed.
        const char* what;
        QVariantList faults;
        bool refuseLogins; // the site refuses every login
        bool ahead;        // what the login ahead says
        int result, state;
        bool bidLogsIn;    // the bid itself sent a login
    };
    // In the second case the fault is limited to POST and to the first one, so the login form
    // still loads and only the login ahead fails; the bid's own POST is the second and goes
    // through. In the third case the site refuses each login, so the bid fails as well.
    const Case cases[] = {
        {"logged in ahead", {}, false, true, kBidPlaced, 0, false},
        {"the login ahead gets a server error",
         {Fault("/config/login", "status", {{"status", 503}, {"method", "POST"}, {"nth", 1}})},
         false, false, kBidPlaced, 0, true},
        {"the site refuses the account", {}, true, false, kBidFailed, TaskState::FailedLogin, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetUp();
        const QString key = QStringLiteral("t3000000%1").arg(++n);
        Item(key);
        Faults(c.faults);
        if (c.refuseLogins) w().Scenario(QJsonObject{{"yahooLogin", "fail"}});
        const int t = w().AddTask("YAHOO", key, kPrice);
        EXPECT_EQ(w().yahoo->LoginAhead(t), c.ahead) << c.what;
        // What the bid at its moment does.
        w().sim.ClearRequests();
        // Requests and log are both emptied between the login ahead and the bid. Otherwise the
        // login sent ahead would be counted as one made by the bid.
        w().log.clear();
        const EngineRun r = RunEngine(*w().yahoo, t, false);
        EXPECT_EQ(r.result, c.result) << c.what << " " << r.message.toStdString();
        // Any request to the login path counts, a mere load of the form included. The line "o
        // Already Login" must appear in exactly the opposite case, so the log and the traffic
        // check each other.
        const bool loggedInAtTheMoment = !w().sim.RequestsFor("/config/login").isEmpty();
        EXPECT_EQ(loggedInAtTheMoment, c.bidLogsIn) << c.what;
        EXPECT_EQ(w().log.contains("o Already Login"), !c.bidLogsIn) << c.what;
        if (c.result == kBidPlaced) {
            EXPECT_TRUE(PlacedAtTaskPrice(key, kYahooId)) << c.what;
        } else {
            EXPECT_EQ(r.state, c.state) << c.what;
            // Only the beginning is compared, because the message goes on with the causes it
            // announces.
            EXPECT_TRUE(r.message.startsWith(loginFailed)) << c.what << " " << r.message.toStdString();
            EXPECT_TRUE(Bids(key).isEmpty()) << c.what;
        }
    }
}

TEST_F(BidFaultsTest, TwoAccountsBiddingInTheSameSecondNeverShareACookie) {
    // The default account and a second one, each logged in ahead in its own session; then four
    // bids in turns between the accounts, all due at once and run by the tour at the same
    // time, each on a page of its own in its account's session. The site keeps every final
    // answer waiting, so that the bids are in flight together.
    struct Case {
        // `accountRow` is the row of the site in the program's account list, `keyField` the form
        // field by which a submission names its auction, and `sessionSite` the site name under
        // which the simulator lists its sessions. The last keeps other cookies out of the count.
        const char* what;
        QString site;
        int accountRow;
        QString first, second;
        QStringList keys;
        QString submitPath, keyField;
        QString sessionSite;
        bool ahead; // both accounts logged in ahead; otherwise the bids log them in
        int loginPosts; // logins the site received during the bids (-1: any number)
    };
    const QStringList yahooKeys{"t40000001", "t40000002", "t40000003", "t40000004"};
    const QStringList rakutenKeys{"a:12345678:40000001", "a:12345678:40000002",
                                  "a:12345678:40000003", "a:12345678:40000004"};
    const Case cases[] = {
        {"yahoo", "YAHOO", 0, kYahooId, "bidder2", yahooKeys, kYahooSubmit, "aID", "YAHOO", true, 0},
        {"rakuten", "RAKUTEN", 1, kRakutenId, "user2@example.jp", rakutenKeys, kRakutenCommit, "key",
         "RAKUTEN", true, 0},
        // Two bids of each account at once, none logged in: a login logs the session out first,
        // so the bids of one account log it in one after the other, and the second finds it
        // logged in.
        {"yahoo, logged in by the bids", "YAHOO", 0, kYahooId, "bidder2", yahooKeys, kYahooSubmit,
         "aID", "YAHOO", false, 2},
        // Rakuten asks each bid for the login at its bid button, with no logout anywhere.
        {"rakuten, logged in by the bids", "RAKUTEN", 1, kRakutenId, "user2@example.jp",
         rakutenKeys, kRakutenCommit, "key", "RAKUTEN", false, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kYahooId, kPassword}, {"bidder2", "pw-2"}}},
                                      {"RAKUTEN", QVariantMap{{kRakutenId, kPassword},
                                                              {"user2@example.jp", "pw-2"}}}}}}));
        // The second account must be known on both sides with the same password: here in the
        // program, and in the scenario posted just before. The default account comes from the
        // settings instead.
        w().ctx.accounts.ForRow(c.accountRow) = {AccountEntry{c.second, QStringLiteral("pw-2"), QString()}};
        // Each line of a bid names it, so the order of two bids' steps can be read.
        QStringList lines;
        // The dependencies are taken after SetUp, which has replaced the world's engines. Their
        // log function is then exchanged, so the engine's lines go to `lines` with the bid's label
        // in front and not to w().log.
        EngineDeps env = (c.site == "YAHOO" ? static_cast<BidEngine&>(*w().yahoo) : *w().rakuten).Env();
        env.accountBrowser = [](const QString& key) -> ScriptedBrowser* {
            return w().sessions->AccountSession(key);
        };
        env.bidPage = [](const QString& account, const QString& task) -> ScriptedBrowser* {
            return w().sessions->BidPage(account, task);
        };
        env.releaseBidPage = [](const QString& task) { w().sessions->ReleaseBidPage(task); };
        env.debugLog = [&lines](const QString& line) {
            lines << QLatin1Char('[') + BidEngine::CurrentBidLabel() + QStringLiteral("] ") + line;
        };
        std::unique_ptr<BidEngine> engine;
        if (c.site == "YAHOO")
            engine = std::make_unique<YahooEngine>(env);
        else
            engine = std::make_unique<RakutenEngine>(env);
        // An empty account stands for the default one. Tasks 0 and 2 thus bid as c.first and tasks
        // 1 and 3 as c.second, and the checks below turn an index back into an account by the same
        // rule.
        const QStringList accounts{QString(), c.second, QString(), c.second};
        std::vector<int> tasks;
        for (int i = 0; i < c.keys.size(); ++i) {
            // The site holds each answer back for 1.5 s. Without that the first answer could
            // arrive before the last bid is sent, and the check that all were in flight together
            // would depend on luck.
            Item(c.keys[i], {{"bidDelayMs", 1500}});
            tasks.push_back(w().AddTask(c.site, c.keys[i], kPrice, 1, true, accounts[i]));
            BidTask& t = w().ctx.tasks.at(tasks.back());
            t.EndTime = QDateTime::currentDateTime().addSecs(120);
            // The end is 120 s away and the bid is set for 121 s before it, so its moment passed a
            // second ago and all four are due in the same step.
            t.BidTime = 121; // due now
            t.Alarm = false;
        }
        // Tasks 0 and 1 cover both accounts, so two logins are enough for the four bids; tasks 2
        // and 3 reuse the sessions.
        if (c.ahead) {
            EXPECT_TRUE(engine->LoginAhead(tasks[0])) << c.what;
            EXPECT_TRUE(engine->LoginAhead(tasks[1])) << c.what;
        }
        // Drops the requests and lines of the logins ahead, so that the counts and positions below
        // belong to the bids.
        w().sim.ClearRequests();
        lines.clear();

        TourRig rig(*engine);
        Tour& tour = rig.tour;
        ASSERT_TRUE(tour.StartTour(false)) << c.what;
        tour.TourStep();
        for (const int t : tasks)
            EXPECT_EQ(w().ctx.tasks.at(t).State, TaskState::BidPlaced) << c.what << " " << t;
        int loginPosts = 0;
        for (const QString& path : {QStringLiteral("/config/login"), QStringLiteral("/rms/nid/login"),
                                    QStringLiteral("/myrakuten/login.html")})
            for (const QJsonObject& r : w().sim.RequestsFor(path))
                if (r["method"].toString() == "POST") ++loginPosts;
        // For Yahoo logged in by the bids the number is 2, one for each account, although four
        // bids needed a login. A higher count would mean that a bid logged in again over a session
        // another bid was using.
        if (c.loginPosts >= 0) {
            EXPECT_EQ(loginPosts, c.loginPosts) << c.what;
        }
        if (c.ahead) {
            // Logged in ahead: no login page at all during the bids.
            EXPECT_TRUE(w().sim.RequestsFor("/config/login").isEmpty()) << c.what;
            EXPECT_TRUE(w().sim.RequestsFor("/rms/nid/login").isEmpty()) << c.what;
            EXPECT_TRUE(w().sim.RequestsFor("/myrakuten/login.html").isEmpty()) << c.what;
        }
        // In flight together: every bid's submission went out before the first bid's answer.
        const qsizetype firstSuccess = lines.indexOf(
            QLatin1Char('[') + c.keys[0] + QStringLiteral("] //----  o Bid success"));
        ASSERT_GE(firstSuccess, 0) << c.what << "\n" << lines.join('\n').toStdString();
        for (const QString& key : c.keys) {
            // The last step before the answer: the final form sent.
            qsizetype sent = -1;
            // The loop does not stop at a match, so the last one is kept. That is the final form
            // and not an earlier button press logged with the same words.
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(QLatin1Char('[') + key + QLatin1Char(']')) &&
                    (lines[i].endsWith("o Submit Bid") || lines[i].endsWith("o Push bid button")))
                    sent = i;
            EXPECT_GE(sent, 0) << c.what << " " << key.toStdString();
            EXPECT_LT(sent, firstSuccess) << c.what << " " << key.toStdString();
        }
        // The site took each bid from its task's account.
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_TRUE(PlacedAtTaskPrice(c.keys[i], accounts[i].isEmpty() ? c.first : c.second))
                << c.what << " " << c.keys[i].toStdString();
        // Every submission carried exactly one session, and it was its own account's.
        const QJsonObject sessions =
            QJsonDocument::fromJson(w().sim.Get("/_sim/state")).object()["sessions"].toObject();
        const auto submissions = w().sim.RequestsFor(c.submitPath);
        ASSERT_EQ(submissions.size(), c.keys.size()) << c.what;
        // Index 0 collects the session tokens seen with the default account, index 1 those of the
        // second one. They are sets because two bids of an account may carry the same token.
        QSet<QString> tokensOf[2];
        for (const QJsonObject& req : submissions) {
            // Submissions arrive in any order, so the auction named in the form leads to the
            // task's index and from there to the account that should have sent it.
            const QString key = SimPeer::Form(req, c.keyField);
            const int i = int(c.keys.indexOf(key));
            ASSERT_GE(i, 0) << key.toStdString();
            QStringList ids;
            for (const QString& part : SimPeer::Header(req, "cookie").split(';')) {
                // Everything after the first "=" is taken, so a token that itself contains "="
                // stays whole: "a=b=c" gives "b=c". A cookie that is no session finds no entry in
                // `sessions`, has an empty site and is passed over.
                const QString token = part.trimmed().section('=', 1);
                const QJsonObject s = sessions[token].toObject();
                if (s["site"].toString() == c.sessionSite) {
                    ids << s["id"].toString();
                    tokensOf[accounts[i].isEmpty() ? 0 : 1].insert(token);
                }
            }
            // The list must hold exactly one id. A missing session, a foreign one, or a second one
            // beside the right one all fail here.
            EXPECT_EQ(ids, QStringList{accounts[i].isEmpty() ? c.first : c.second})
                << c.what << " " << key.toStdString();
        }
        // This goes further than the ids: no token may have been used by both accounts over all
        // the submissions.
        for (const QString& t : tokensOf[0]) EXPECT_FALSE(tokensOf[1].contains(t)) << c.what;
        tour.StopTour();
        // The bids' pages are gone with their bids.
        EXPECT_EQ(w().sessions->BidPageCount(), 0) << c.what;
    }
}

TEST_F(BidFaultsTest, TheTourReadsTheItemPageBeforeARetry) {
    // `retries` is the RetryCount expected on the task, and `placed` is what the site holds. They
    // show the danger of a blind retry: where the site already has the bid, a retry would submit
    // it a second time.
    struct Case {
        const char* what;
        QString site;
        QString key;
        QVariantList faults;
        int state;          // the task's state afterwards
        int retries;        // retries scheduled
        const char* console; // the console line of the outcome (start)
        const char* log;     // the last debug-log line
        int submissions;
        bool placed;         // the site holds the bid at the task's price
    };
    // A lost answer with the bid visible on the item page ends as placed without a retry. A
    // submission that never arrived is not found there and leads to a first retry. A page of
    // another auction is a definite failure, so no retry is scheduled even though retries are on.
    const Case cases[] = {
        {"yahoo: the answer of an accepted bid is lost", "YAHOO", "t10000001",
         {Fault(kYahooSubmit, "status", {{"status", 503}})}, TaskState::BidPlaced, 0, "↑成功！",
         "o Bid confirmed on the item page", 1, true},
        {"yahoo: the submission never reached the site", "YAHOO", "t10000002",
         {Fault(kYahooSubmit, "resetBeforeAnyByte")}, TaskState::Watching, 1,
         "↑失敗：入札が受け付けられたかどうか確認できませんでした。オークションのページで確認して下さい。→ "
         "一定時間後にリトライ(1回目)します。",
         "x Bid not confirmed on the item page", -1, false},
        {"yahoo: another auction's item page", "YAHOO", "t10000003",
         {Fault("/jp/auction/t10000003", "otherPage", {{"page", "/jp/auction/z900000001"}})},
         TaskState::Failed, 0, "↑失敗：別のオークションのページが表示された為、入札を取りやめました。",
         kOtherAuctionLog, 0, false},
        {"rakuten: the answer of an accepted bid is lost", "RAKUTEN", "a:12345678:50000001",
         {Fault(kRakutenCommit, "status", {{"status", 503}})}, TaskState::BidPlaced, 0, "↑成功！",
         "o Bid confirmed on the item page", 1, true},
        {"rakuten: the final button never reached the site", "RAKUTEN", "a:12345678:50000002",
         {Fault(kRakutenCommit, "resetBeforeAnyByte")}, TaskState::Watching, 1,
         "↑失敗：入札が受け付けられたかどうか確認できませんでした。オークションのページで確認して下さい。→ "
         "一定時間後にリトライ(1回目)します。",
         "x Bid not confirmed on the item page", -1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // These follow SetUp, which sets retry back to 0.
        w().ctx.settings.retry = 1;
        w().ctx.settings.retryInterval = 30;
        w().ctx.settings.retryTimes = 3;
        Item(c.key);
        Item("z900000001");
        Faults(c.faults);
        const int t = w().AddTask(c.site, c.key, kPrice);
        BidTask& task = w().ctx.tasks.at(t);
        task.State = TaskState::Watching;
        // The auction stays open for an hour, which leaves room for a retry to be scheduled.
        // HandleDueTask is called directly below, so the task need not be due by the clock.
        task.EndTime = QDateTime::currentDateTime().addSecs(3600);
        task.BidTime = 10;
        task.Alarm = false;

        HeadlessTourWindow window;
        HeadlessTray tray;
        HeadlessSound sound;
        TourDeps deps = MakeTourDeps(
            w().ctx, window, tray, sound, nullptr,
            [&](const QString& site) -> BidEngine* {
                return site == "YAHOO" ? static_cast<BidEngine*>(w().yahoo.get()) : w().rakuten.get();
            },
            nullptr, w().sessions->BiddingBrowser.get(), nullptr, [] { return 0; });
        Tour tour(deps);
        // The console still holds the output of earlier cases. Remembering its length lets the
        // check below read what this case added; otherwise a success line of an earlier case could
        // satisfy it.
        const qsizetype consoleBefore = w().ctx.console.Text().size();
        tour.HandleDueTask(t);
        const QString console = w().ctx.console.Text().mid(consoleBefore);

        const BidTask& after = w().ctx.tasks.at(t);
        EXPECT_EQ(after.State, c.state) << c.what;
        EXPECT_EQ(after.RetryCount, c.retries) << c.what;
        EXPECT_TRUE(console.contains(QString::fromUtf8(c.console))) << c.what << "\n"
                                                                    << console.toStdString();
        EXPECT_TRUE(w().log.contains(QString::fromUtf8(c.log))) << c.what;
        const QString path = c.site == "YAHOO" ? kYahooSubmit : kRakutenCommit;
        if (c.submissions < 0) {
            EXPECT_GE(Submissions(path), 1) << c.what;
        } else {
            // In the cases with a lost answer this is the important count: the item page was read
            // and the bid was not sent again.
            EXPECT_EQ(Submissions(path), c.submissions) << c.what << ": submitted once";
        }
        const QString account = c.site == "YAHOO" ? kYahooId : kRakutenId;
        EXPECT_EQ(PlacedAtTaskPrice(c.key, account), c.placed) << c.what;
        EXPECT_TRUE(Bids("z900000001").isEmpty()) << c.what;
    }
}

TEST_F(BidFaultsTest, TheCommandLineReadsTheItemPageBeforeReportingAnUncertainBid) {
    // `code` is what the command line returns, and `log` may stand anywhere in the run's log,
    // since the reading of the item page can add lines after the bid's own.
    struct Case {
        const char* what;
        QString key;
        QVariantList faults;
        int code;
        const char* log;     // a debug-log line of the run
        int submissions;
        bool placed;
    };
    const Case cases[] = {
        {"yahoo: the answer of an accepted bid is lost", "c10000001",
         {Fault(kYahooSubmit, "status", {{"status", 503}})}, kCmdBidSuccess,
         "o Bid confirmed on the item page", 1, true},
        {"yahoo: the submission never reached the site", "c10000002",
         {Fault(kYahooSubmit, "resetBeforeAnyByte")}, kCmdBidFailed, kNotConfirmedLog, -1, false},
        {"yahoo: another auction's item page", "c10000003",
         {Fault("/jp/auction/c10000003", "otherPage", {{"page", "/jp/auction/z900000001"}})},
         kCmdBidFailed, kOtherAuctionLog, 0, false},
        {"rakuten: the answer of an accepted bid is lost", "a:12345678:60000001",
         {Fault(kRakutenCommit, "status", {{"status", 503}})}, kCmdBidSuccess,
         "o Bid confirmed on the item page", 1, true},
        {"rakuten: another item's item page", "a:12345678:60000002",
         {Fault(RakutenPath("a:12345678:60000002"), "otherPage",
                {{"page", RakutenPath("a:12345678:99999999")}})},
         kCmdBidFailed, kOtherAuctionLog, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Rakuten keys are written with colons and Yahoo ones without, so the key itself tells the
        // site.
        const bool yahoo = !c.key.contains(':');
        Item(c.key);
        // The second item has to exist because the swapped-page faults serve its page in place of
        // the right one.
        Item(yahoo ? "z900000001" : "a:12345678:99999999");
        Faults(c.faults);
        w().ctx.startup.commandLineBidMode = true;
        // No task is added here; the arguments are what names the auction, by id for Yahoo and by
        // address for Rakuten. The price must equal kPrice, as PlacedAtTaskPrice compares with
        // that.
        w().ctx.startup.commandLine = {"/bid",
                                       yahoo ? "/id=" + c.key : "/url=" + w().RakutenItemUrl(c.key),
                                       "/price=2500"};
        CommandLineBidDeps deps;
        deps.engineFor = [&](const QString& site) -> BidEngine* {
            return site == "YAHOO" ? static_cast<BidEngine*>(w().yahoo.get()) : w().rakuten.get();
        };
        const int code = RunCommandLineBid(w().ctx, deps);
        // Switched off before the checks, so the mode does not stay on for what runs next.
        w().ctx.startup.commandLineBidMode = false;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_TRUE(w().log.contains(QString::fromUtf8(c.log))) << c.what << "\n"
                                                                << w().log.join('\n').toStdString();
        const QString path = yahoo ? kYahooSubmit : kRakutenCommit;
        if (c.submissions < 0) {
            EXPECT_GE(Submissions(path), 1) << c.what;
        } else {
            EXPECT_EQ(Submissions(path), c.submissions) << c.what;
        }
        EXPECT_EQ(PlacedAtTaskPrice(c.key, yahoo ? kYahooId : kRakutenId), c.placed) << c.what;
        // Guards the table itself: a case may not expect a success code together with a bid the
        // site does not hold.
        if (code == kCmdBidSuccess) {
            EXPECT_TRUE(c.placed) << c.what;
        }
    }
}

TEST_F(BidFaultsTest, TheCommandLinePreparesItsBidAndEndsAPreparationStillRunningAtTheMoment) {
    // A bid 5 s before an end 9 s away: prepared at once (less than 30 s remain), on its own
    // page while the wait goes on. A preparation whose confirmation page never comes is ended
    // at the moment, and the bid goes through every step.
    struct Case {
        // `confirmations` counts loads of the confirmation page over the whole run: 1 when the bid
        // submits the prepared form, 2 when the stalled page is followed by the bid's own.
        const char* what;
        QString key;
        QVariantList faults;
        const char* log;
        int confirmations;
    };
    const Case cases[] = {
        {"prepared", "c20000001", {}, "o Bid prepared: the final form waits for the moment", 1},
        // (Ended: its next wait unwinds it, and the bid loads the pages anew.)
        {"the preparation stalls", "c20000002", {Fault(kYahooConfirm, "stall", {{"nth", 1}})},
         "x Bid not prepared: every step at the moment", 2},
    };
    for (const Case& c : cases) {
        SetUp();
        // The end on the site and /time=5 work together: 9 s minus 5 s puts the moment about 4 s
        // ahead, inside the 30 s in which the preparation starts at once. Start-up and page loads
        // use up part of those seconds.
        Item(c.key, {{"endsInSeconds", 9}});
        Faults(c.faults);
        std::unique_ptr<BidEngine> engine = EngineWithBidPages("YAHOO");
        w().ctx.startup.commandLineBidMode = true;
        w().ctx.startup.commandLine = {"/bid", "/id=" + c.key, "/price=2500", "/time=5"};
        CommandLineBidDeps deps;
        // The engine has bid pages of its own, which lets the preparation run beside the wait. It
        // is held by this loop and must outlive the call below.
        deps.engineFor = [&](const QString&) { return engine.get(); };
        const int code = RunCommandLineBid(w().ctx, deps);
        w().ctx.startup.commandLineBidMode = false;
        EXPECT_EQ(code, kCmdBidSuccess) << c.what << "\n" << w().log.join('\n').toStdString();
        // The preparation's last line comes before the bid's first: it ended before the bid.
        const qsizetype line = w().log.indexOf(QString::fromUtf8(c.log));
        const qsizetype bidStart = w().log.indexOf("//========\tBID START TO YAHOO(" + c.key + ")");
        // Needed beside the comparison that follows: a line that was not found has position -1,
        // which would count as being before the bid's start.
        EXPECT_GE(line, 0) << c.what << "\n" << w().log.join('\n').toStdString();
        EXPECT_GT(bidStart, line) << c.what << "\n" << w().log.join('\n').toStdString();
        EXPECT_EQ(w().sim.RequestsFor(kYahooConfirm).size(), c.confirmations) << c.what;
        EXPECT_EQ(Submissions(kYahooSubmit), 1) << c.what;
        EXPECT_TRUE(PlacedAtTaskPrice(c.key, kYahooId)) << c.what;
    }
}

int main(int argc, char** argv) {
    // A platform chosen by the caller is respected; otherwise no display is needed. It has to be
    // set before the QApplication is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Chromium inside Qt WebEngine does not start as root with its sandbox on, as in many
    // containers. The variable must be there before the first browser session is created.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The suite's teardown runs inside this call, so browser sessions and engines are gone before
    // `app` is destroyed.
    return RUN_ALL_TESTS();
}
