// The results of auctions the program bid on, read through the real tour from the simulator's
// item pages on a clock the test moves: a won Yahoo! auction, a Yahoo! auction on which another
// bidder goes above the account after its bid, the same two on Rakuten, and an item page that
// never shows the end (not known after 30 minutes, without waiting them out). The grid, the
// console, the saved list and "quorvin-tasks show --json" must say the same (the window's grid
// over such a list: tests/ui/resultswindow_test.cpp).
//
// The bids are placed by an engine that makes the account the simulator's high bidder through
// its control (the real engines against the simulator executable are the process test's,
// tests/program/tour_process_test.cpp); the result read, the refresh and the tour are the
// program's.
#include "ItemSim.h"
#include "SimHighBidderEngine.h"
#include "io/TaskJson.h"
#include "sites/BidEngine.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "app/Registration.h"
#include "app/TourDepsFactory.h"
#include "tour/Tour.h"
#include "tour/ResultMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

class Results : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        ctx.settings.tourStyle = 0;
        ctx.settings.yahooEmail = u"bidder1"_s;
        ctx.settings.rakutenEmail = u"me@example.jp"_s;
        TourDeps d = MakeTourDeps(
            ctx, window, tray, sound, nullptr,
            [this](const QString& site) -> BidEngine* {
                return site == u"YAHOO"_s ? &yahoo : site == u"RAKUTEN"_s ? &rakuten : nullptr;
            },
            nullptr, nullptr, nullptr, [] { return 0; });
        // No browser: the reader loads the pages through the context's fetcher.
        d.readResult = MakeResultReader(ctx, d.engineFor, nullptr);
        tour = std::make_unique<Tour>(d);
    }
    int Register(const char* key, qint64 bidYen) {
        const bool resolved = ResolveItem(ctx, {}, QString::fromLatin1(key));
        EXPECT_TRUE(resolved) << key;
        if (!resolved) return -1;
        const int i = RegisterTaskFromItem(ctx, kCurrentItemSlot, false);
        EXPECT_GE(i, 0) << key;
        BidTask& t = ctx.tasks.at(i);
        t.Enabled = true;
        t.BidTime = 5;
        t.BidPrice = YenToCurrency(bidYen);
        t.Alarm = false;
        return i;
    }
    void Step() {
        clock.AdvanceMs(1000);
        tour->TourStep();
    }
    // Moves the high bid of `key` to another bidder through the simulator's control.
    void Outbid(const QString& key, const QString& bidder, qint64 price) {
        sim::SimRequest r;
        r.method = u"POST"_s;
        r.path = "/_sim/highbidder";
        r.body = QJsonDocument(QJsonObject{{"item", key}, {"bidder", bidder}, {"price", double(price)}})
                     .toJson(QJsonDocument::Compact);
        ASSERT_EQ(server.Handle(r).status, 200);
    }
    const BidTask& Task(const char* site, const char* key) {
        return ctx.tasks.at(ctx.tasks.FindTask(QString::fromLatin1(site), QString::fromLatin1(key)));
    }
    QStringList ConsoleLines() const {
        QStringList out;
        for (const QString& l : ctx.console.Text().split(u"\r\n"_s))
            if (l.startsWith(u'[') && l.size() > 11) out << l.mid(11);
        return out;
    }
    QJsonArray ShowJson(const QString& list) {
        QProcess p;
        p.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), {u"show"_s, list, u"--json"_s});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }

    qvtest::TempDir dir;
    HeadlessTourWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    qvtest::SimHighBidderEngine yahoo{u"YAHOO"_s, server, ctx.tasks, u"bidder1"_s};
    qvtest::SimHighBidderEngine rakuten{u"RAKUTEN"_s, server, ctx.tasks, u"me@example.jp"_s};
    std::unique_ptr<Tour> tour;
};

} // namespace

TEST_F(Results, WonLostAndNeverEndedAgreeInGridConsoleListAndJson) {
    Scenario(R"({"items": {
        "x600000001": {"title": "万年筆", "price": 10000, "startPrice": 5000, "bids": 3, "endsInSeconds": 60},
        "x600000002": {"title": "インク瓶", "price": 8000, "startPrice": 1000, "bids": 2, "endsInSeconds": 70},
        "x600000003": {"title": "便箋", "price": 500, "startPrice": 500, "bids": 0, "endsInSeconds": 80,
                       "missingMarkers": ["このオークションは終了しています"]},
        "a:11111111:22222222": {"title": "楽天の時計", "price": 3000, "startPrice": 1000, "bids": 1,
                                "endsInSeconds": 90},
        "b:33333333:44444444": {"title": "楽天の鞄", "price": 4000, "startPrice": 1000, "bids": 1,
                                "endsInSeconds": 100}}})");
    const QDateTime started = clock.Now();
    for (const auto& [key, yen] : {std::pair{"x600000001", 20000}, std::pair{"x600000002", 12000},
                                   std::pair{"x600000003", 900}, std::pair{"a:11111111:22222222", 6000},
                                   std::pair{"b:33333333:44444444", 7000}})
        ASSERT_GE(Register(key, yen), 0) << key;
    ASSERT_EQ(ctx.tasks.Count(), 5);

    ASSERT_TRUE(tour->StartTour(false));
    bool outbidYahoo = false, outbidRakuten = false;
    for (int s = 0; s < 45 * 60 && tour->IsRunning(); ++s) {
        Step();
        // After the account's bid another bidder goes above it.
        if (!outbidYahoo && Task("YAHOO", "x600000002").State == TaskState::BidPlaced) {
            Outbid(u"x600000002"_s, u"rival_y"_s, 13000);
            outbidYahoo = true;
        }
        if (!outbidRakuten && Task("RAKUTEN", "b:33333333:44444444").State == TaskState::BidPlaced) {
            Outbid(u"b:33333333:44444444"_s, u"rival_r"_s, 7500);
            outbidRakuten = true;
        }
    }
    ASSERT_FALSE(tour->IsRunning()) << ctx.console.Text().toStdString();
    EXPECT_EQ(yahoo.bidKeys.size(), 3);
    EXPECT_EQ(rakuten.bidKeys.size(), 2);

    struct Expect {
        const char* site;
        const char* key;
        qint16 state;
        const char* word;
        std::optional<qint64> price;
        const char16_t* line;
    };
    const Expect expected[] = {
        {"YAHOO", "x600000001", 11, "won", std::nullopt, u"「万年筆」を "},
        {"YAHOO", "x600000002", 12, "lost", 13000, u"「インク瓶」は 13,000 円で他の入札者が落札しました。"},
        {"YAHOO", "x600000003", 13, "unknown", std::nullopt, u"「便箋」の落札結果を確認できませんでした。"},
        {"RAKUTEN", "a:11111111:22222222", 11, "won", std::nullopt, u"「楽天の時計」を "},
        {"RAKUTEN", "b:33333333:44444444", 12, "lost", 7500, u"「楽天の鞄」は 7,500 円で他の入札者が落札しました。"},
    };
    // The simulator's word on each auction: its price and high bidder.
    const QStringList lines = ConsoleLines();
    const QString list = dir.file(u"results.qvtask"_s);
    ASSERT_TRUE(WriteTaskListFile(list, ctx.tasks.Tasks()));
    const TaskFileData saved = ReadTaskListFile(list);
    ASSERT_EQ(saved.status, TaskFileStatus::Ok);
    const QJsonArray json = ShowJson(list);
    ASSERT_EQ(json.size(), ctx.tasks.Count());
    for (const Expect& e : expected) {
        const int i = ctx.tasks.FindTask(QString::fromLatin1(e.site), QString::fromLatin1(e.key));
        ASSERT_GE(i, 0) << e.key;
        const BidTask& t = ctx.tasks.at(i);
        const QJsonObject item = Item(QString::fromLatin1(e.key));
        const qint64 simPrice = qint64(item.value("price"_L1).toDouble());
        const std::optional<qint64> price =
            e.state == 13 ? std::nullopt : std::optional<qint64>(e.price.value_or(simPrice));
        // The task.
        EXPECT_EQ(t.State, e.state) << e.key;
        EXPECT_EQ(FinalPriceOf(t), price) << e.key;
        if (price) {
            EXPECT_EQ(price, simPrice) << e.key << " (the site's final price)";
        }
        // The console.
        const QString start = QString::fromUtf16(e.line);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(start); });
        ASSERT_NE(line, lines.end()) << e.key << "\n" << ctx.console.Text().toStdString();
        if (e.state == 11) {
            EXPECT_EQ(*line, start + GroupedYen(YenToCurrency(*price)) + u" 円で落札しました。"_s);
        }
        // The grid's state picture and price column (the window itself: tests/ui).
        EXPECT_NE(std::find(window.statePictures.begin(), window.statePictures.end(),
                            std::make_pair(i, int(e.state))),
                  window.statePictures.end())
            << e.key;
        if (price) {
            EXPECT_EQ(t.CurrentPrice, YenToCurrency(*price)) << e.key;
        }
        // The saved list and the JSON of it.
        EXPECT_EQ(saved.tasks[size_t(i)], t) << e.key;
        const QJsonObject o = json[i].toObject();
        EXPECT_EQ(o.value("key"_L1).toString(), QString::fromLatin1(e.key));
        EXPECT_EQ(o.value("site"_L1).toString(), QString::fromLatin1(e.site));
        EXPECT_EQ(o.value("state"_L1).toInt(), e.state) << e.key;
        EXPECT_EQ(o.value("result"_L1).toString(), QString::fromLatin1(e.word)) << e.key;
        if (price)
            EXPECT_EQ(o.value("finalPrice"_L1).toInteger(), *price) << e.key;
        else
            EXPECT_TRUE(o.value("finalPrice"_L1).isNull()) << e.key;
    }
    // The page that never showed the end was read for 30 minutes from its first read, not
    // longer. Its end (80 s after the start) fell while the Rakuten bids (85 s and 95 s) were
    // near, so the first read waited for the last of them.
    EXPECT_GE(clock.Now(), started.addSecs(95 + 30 * 60));
    EXPECT_LE(clock.Now(), started.addSecs(95 + 30 * 60 + 5))
        << clock.Now().toString(Qt::ISODate).toStdString();
}

