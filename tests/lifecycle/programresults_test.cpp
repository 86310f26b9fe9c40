// The results through the program with its windows: the timer button's tour against the
// simulator (in-process, the real browser engine and bid engines) bids on two Yahoo! and two
// Rakuten auctions; after each account's bid on the second auction of a site another bidder
// goes above it (the simulator's control). The tour stays until every result is read; the grid
// (pictures, tips, the final price), the console, the saved list and its JSON say the same.
// Picture: build/screenshots/main-window-results.png.
#include "SimServer.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "report/Console.h"
#include "io/TaskJson.h"
#include "program/Program.h"
#include "program/ProgramWindow.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "tour/ResultMail.h"
#include "tour/Tour.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/UiMessageBox.h"
#include "util/Codec.h"
#include "util/Scrambler.h"
#include "web/SiteHosts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Runs one full tour of the real program against a simulator in the same process and compares what
// the two report. The fixture prepares a fresh data folder, a listening simulator and host
// settings for plain HTTP; the test adds the settings and a four-task list on disk, where the
// program picks them up. Program::Run blocks until the window closes, so a timer callback drives
// the window from inside it: press the button, watch the bids, place the rival bids, copy what is
// shown, close. The checks follow once Run has returned, using those copies, the saved list and
// the simulator's prices.
class ProgramResults : public ::testing::Test {
protected:
    // The old folder is removed first, so that no settings, list or log of an earlier run is
    // loaded. A failed ASSERT here ends the setup, and gtest then skips the test body.
    void SetUp() override {
        data = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvin"_s;
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data + u"/タスクリスト"_s));
        // Port 0 lets the system pick a free port; the settings file takes the number from
        // server.Port(), so it can only be written after this.
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
        // The scheme is set in three places that must agree: the simulator's own table, the file
        // in the data folder, and the table from which the test builds the task addresses.
        server.Hosts().Table().SetScheme(u"DEFAULT"_s, u"http"_s);
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        hosts.SetScheme(u"DEFAULT"_s, u"http"_s);
        UiMessageBox::ClearAnswered();
    }
    QString List() const { return data + u"/タスクリスト/結果.qvtask"_s; }
    // Only a bid with the outcome "success" counts, so a refused attempt does not set off the
    // rival's bid too early.
    bool HasBidOf(const QString& key, const QString& account) {
        for (const QJsonValue& v : server.Scenario().Item(key).value("bidsReceived"_L1).toArray()) {
            const QJsonObject b = v.toObject();
            if (b.value("account"_L1).toString() == account &&
                b.value("outcome"_L1).toString() == u"success"_s)
                return true;
        }
        return false;
    }
    // Hands the control request straight to the simulator without a network round trip. The price
    // must be above our own bid for the rival to lead.
    void Outbid(const QString& key, const QString& bidder, qint64 price) {
        sim::SimRequest r;
        r.method = u"POST"_s;
        r.path = "/_sim/highbidder";
        r.body = QJsonDocument(QJsonObject{{"item", key}, {"bidder", bidder}, {"price", double(price)}})
                     .toJson(QJsonDocument::Compact);
        EXPECT_EQ(server.Handle(r).status, 200);
    }

    QString data;
    SystemClock clock;
    // Built from clock, so it has to stay declared after it: members are constructed in the order
    // of declaration.
    sim::SimServer server{clock};
    SiteHosts hosts;
    Program program;
};

} // namespace

TEST_F(ProgramResults, TheTimerButtonsTourReadsWonAndOutbidResultsOnBothSites) {
    // The end times are ten seconds apart, so the auctions finish one after another within a
    // single tour. Keys and seconds are repeated in the auctions table below and must be changed
    // together.
    server.Scenario().Merge(QJsonDocument::fromJson(R"({
        "accounts": {"YAHOO": {"bidder1": "Zx9pass!"}, "RAKUTEN": {"me@example.jp": "Rk7pass!"}},
        "items": {
          "x720000001": {"title": "万年筆", "price": 1000, "bids": 2, "endsInSeconds": 35},
          "x720000002": {"title": "インク瓶", "price": 800, "bids": 1, "endsInSeconds": 45},
          "a:72000000:10000003": {"title": "楽天の時計", "price": 2000, "bids": 1, "endsInSeconds": 55},
          "b:72000000:10000004": {"title": "楽天の鞄", "price": 3000, "bids": 1, "endsInSeconds": 65}}})")
                                .object());
    const ScramblerConfig& cfg = DefaultScramblerConfig();
    // Written as Shift_JIS because the list's path contains Japanese text. The proxy setting leads
    // requests for the sites' hosts to the simulator, and each password is scrambled with its own
    // site's key.
    qvtest::WriteAll(
        data + u"/SYSTEM.INI"_s,
        ToShiftJis(u"[OPTION]\r\nPROXY=127.0.0.1:"_s + QString::number(server.Port()) +
                   u"\r\nLAUNCH REFRESH=0\r\nTOUR STYLE=0\r\nYAHOO EMAIL=bidder1\r\nYAHOO PASSWORD="_s +
                   ScrambleText(u"Zx9pass!"_s, cfg.yahooPasswordKey, cfg) +
                   u"\r\nRAKUTEN EMAIL=me@example.jp\r\nRAKUTEN PASSWORD="_s +
                   ScrambleText(u"Rk7pass!"_s, cfg.rakutenPasswordKey, cfg) +
                   u"\r\n[SYSTEM]\r\nLAST FILE="_s + List() + u"\r\n"_s));
    struct Auction {
        const char* key;
        const char16_t* title;
        int endsIn, bid;
    };
    const Auction auctions[] = {{"x720000001", u"万年筆", 35, 1500},
                                {"x720000002", u"インク瓶", 45, 1200},
                                {"a:72000000:10000003", u"楽天の時計", 55, 2600},
                                {"b:72000000:10000004", u"楽天の鞄", 65, 3600}};
    std::vector<BidTask> tasks;
    for (const Auction& a : auctions) {
        BidTask t;
        t.AuctionKey = QString::fromLatin1(a.key);
        t.Title = QString::fromUtf16(a.title);
        if (t.AuctionKey.contains(u':')) {
            // A Rakuten key is split and its first two parts change places: "a:72000000:10000003"
            // gives /item/72000000/a/10000003/.
            const QStringList p = t.AuctionKey.split(u':');
            t.Site = u"RAKUTEN"_s;
            t.Url[0] = hosts.Url(QString::fromLatin1(role::kRakutenAuctionHost),
                                 u"/item/"_s + p[1] + u'/' + p[0] + u'/' + p[2] + u'/');
        } else {
            t.Site = u"YAHOO"_s;
            t.Url[0] = hosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                                 u"/jp/auction/"_s + t.AuctionKey);
        }
        t.Url[1] = t.Url[0];
        t.BidPrice = YenToCurrency(a.bid);
        t.BidTime = 6;
        t.Alarm = false;
        // Counted from this moment, so the program must be up and the button pressed well within
        // the 35 seconds of the first auction.
        t.EndTime = QDateTime::currentDateTime().addSecs(a.endsIn);
        tasks.push_back(t);
    }
    ASSERT_TRUE(WriteTaskListFile(List(), tasks));

    bool started = false, stoppedBySelf = false, yahooOutbid = false, rakutenOutbid = false;
    QString console;
    std::vector<std::pair<QString, QString>> stateTips; // per row: key, tip
    std::vector<QString> priceTexts;
    std::vector<int> rowKeys;
    program.displayAvailable = true;
    program.onWindowShown = [&] {
        // Lets onWindowShown return before the long wait starts. The captured locals stay valid,
        // since Run is still on the test's stack.
        QTimer::singleShot(0, qApp, [&] {
            QTest::qWait(50);
            FormMain& form = program.Window()->Form();
            form.Action(u"タイマー"_s)->trigger();
            started = program.GetTour() && program.GetTour()->IsRunning();
            QElapsedTimer t;
            t.start();
            // The limit of 200 seconds is far beyond the last end time of 65, so a tour that hangs
            // ends as a failed check instead of blocking the run.
            while (program.GetTour()->IsRunning() && t.elapsed() < 200000) {
                // Waiting here keeps events running; the tour and the simulator share this process
                // and could not go on under a plain sleep.
                QTest::qWait(200);
                // The flag keeps the rival to one bid, as HasBidOf stays true in later rounds.
                // Here 1300 beats our 1200; on Rakuten 3800 beats 3600.
                if (!yahooOutbid && HasBidOf(u"x720000002"_s, u"bidder1"_s)) {
                    Outbid(u"x720000002"_s, u"rival_y"_s, 1300);
                    yahooOutbid = true;
                }
                if (!rakutenOutbid && HasBidOf(u"b:72000000:10000004"_s, u"me@example.jp"_s)) {
                    Outbid(u"b:72000000:10000004"_s, u"rival_r"_s, 3800);
                    rakutenOutbid = true;
                }
            }
            stoppedBySelf = !program.GetTour()->IsRunning();
            // Console, tips and prices are copied before the close, while the window still shows
            // them.
            console = program.Context().console.Text();
            GridTask& grid = form.Grid();
            const TaskList& list = program.Context().tasks;
            for (int r = 0; r < list.Count(); ++r) {
                stateTips.emplace_back(list.at(r).AuctionKey,
                                       grid.model()->data(grid.model()->index(r, GridColumn::State),
                                                          Qt::ToolTipRole).toString());
                priceTexts.push_back(grid.model()->data(grid.model()->index(r, GridColumn::CurrentPrice),
                                                        Qt::DisplayRole).toString());
            }
            form.resize(1000, 560);
            QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
            QCoreApplication::processEvents();
            form.grab().save(QStringLiteral(QUORVIN_SCREENSHOT_DIR "/main-window-results.png"));
            UiMessageBox::SetNextAnswer(MsgAnswer::No); // a question at close, if any
            form.close();
        });
    };
    ASSERT_EQ(program.Run({}, QCoreApplication::applicationFilePath()), 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(stoppedBySelf) << console.toStdString();
    EXPECT_TRUE(yahooOutbid);
    EXPECT_TRUE(rakutenOutbid);

    // The close saved the list.
    const TaskFileData saved = ReadTaskListFile(List());
    ASSERT_EQ(saved.status, TaskFileStatus::Ok);
    ASSERT_EQ(saved.tasks.size(), 4u);
    const QJsonArray json = TasksToJson(saved.tasks);
    for (const Auction& a : auctions) {
        const QString key = QString::fromLatin1(a.key);
        // The last digit decides the expected result: keys ending in 1 or 3 had no rival and are
        // won, those ending in 2 or 4 were outbid.
        const bool won = key.endsWith(u'1') || key.endsWith(u'3');
        // Read back from the simulator, so the test does not depend on how a winning bid of 1500
        // turns into a final price.
        const qint64 simPrice = qint64(server.Scenario().Item(key).value("price"_L1).toDouble());
        const auto it = std::find_if(saved.tasks.begin(), saved.tasks.end(),
                                     [&](const BidTask& t) { return t.AuctionKey == key; });
        ASSERT_NE(it, saved.tasks.end()) << a.key;
        const int row = int(it - saved.tasks.begin());
        EXPECT_EQ(it->State, won ? TaskState::ResultWon : TaskState::ResultLost) << a.key << console.toStdString();
        EXPECT_EQ(FinalPriceOf(*it), simPrice) << a.key;
        const QString yen = GroupedYen(YenToCurrency(simPrice));
        const QString line = won ? u"「"_s + it->Title + u"」を "_s + yen + u" 円で落札しました。"_s
                                 : u"「"_s + it->Title + u"」は "_s + yen + u" 円で他の入札者が落札しました。"_s;
        EXPECT_TRUE(console.contains(line)) << line.toStdString() << "\n" << console.toStdString();
        // The grid showed the same (the list kept its order through the save).
        ASSERT_LT(size_t(row), stateTips.size());
        // Ties the saved row to the copied one; if saving reordered the list, the tip and price
        // below would belong to another task.
        EXPECT_EQ(stateTips[size_t(row)].first, key);
        EXPECT_EQ(stateTips[size_t(row)].second,
                  won ? u"このタスクのオークションを落札しました。"_s
                      : u"このタスクのオークションは落札できませんでした。"_s);
        EXPECT_EQ(priceTexts[size_t(row)], yen) << a.key;
        const QJsonObject o = json[row].toObject();
        EXPECT_EQ(o.value("result"_L1).toString(), won ? u"won"_s : u"lost"_s);
        EXPECT_EQ(o.value("finalPrice"_L1).toInteger(), simPrice);
    }
}

// A main of its own, because the environment and the attribute must be set before QApplication
// exists.
int main(int argc, char** argv) {
    // Only a default: a platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium, on which Qt WebEngine is built, refuses to start as root with its sandbox on.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
