// Registering auctions from a list of addresses and the whole CSV import, against the simulator
// through the program's own context: the console lines, progress, LIMIT, a window closed on the
// way, the per-site defaults, the adjust modes after real registration, and an export then
// import of registered tasks.
#include "ItemSim.h"
#include "io/TaskCsv.h"
#include "io/TaskImport.h"
#include "app/Registration.h"
#include "util/Codec.h"

#include <QCoreApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kY1 = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s;
const QString kY2 = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000002"_s;
const QString kYEnded = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000008"_s;
const QString kYUnknown = u"http://page.auctions.yahoo.co.jp/jp/auction/x499999999"_s;
const QString kR1 = u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s;

class CsvImportSim : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計", "price": 1000, "startPrice": 800, "bids": 3,
                           "endsInSeconds": 7200},
            "x400000002": {"title": "時計バンド", "price": 500, "bids": 0, "startPrice": 500,
                           "endsInSeconds": 3600},
            "x400000008": {"title": "終わった品", "price": 700, "bids": 1,
                           "endsInSeconds": -600},
            "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                           "bids": 2, "quantity": 4, "endsInSeconds": 5400}}})");
        window.options.limit = 100;
    }
    // A task of the list made the way an import makes it.
    void Register(const QString& key) {
        ASSERT_TRUE(ResolveItem(ctx, {}, key));
        ctx.items[kImportItemSlot] = ctx.items[kCurrentItemSlot];
        RegisterTaskFromItem(ctx, kImportItemSlot, false);
    }
    QString WriteCsv(const QString& name, const QStringList& rows) {
        const QString path = dir.file(name);
        qvtest::WriteAll(path, ToShiftJis(TaskCsvHeader(false).join(u',') + u"\r\n"_s +
                                          rows.join(u"\r\n"_s) + u"\r\n"_s));
        return path;
    }
    static QString Row(const QString& url, const QString& price, const QString& extra = {}) {
        // Enabled, price, 20 s, all of 2, no alarm, mail, not watch only.
        return u"0,○,,,,,"_s + price + u",20,[2],×,○,×,"_s + url + extra;
    }
    QStringList Keys() const {
        QStringList keys;
        for (const BidTask& t : ctx.tasks.Tasks()) keys << t.AuctionKey;
        return keys;
    }

    qvtest::TempDir dir;
    HeadlessImportWindow window;
};

} // namespace

TEST_F(CsvImportSim, RegisterAuctionUrlsConsoleProgressAndOrder) {
    Register(u"x400000002"_s); // already a task
    server.ClearRequestLog();
    const QStringList urls{kY1,
                           u"http://example.com/not-an-auction"_s,
                           kY1 + u"?again"_s, // the same auction again
                           kYEnded,
                           kYUnknown,
                           kR1,
                           kY2};
    window.runningImportCount = 0;
    const int n = RegisterAuctionUrls(ctx, window, urls);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(window.runningImportCount, 2);
    EXPECT_EQ(window.console, QStringList({u" 0 [成功]腕時計"_s,
                                           u"   [失敗]"_s + kYEnded,
                                           u"   [失敗]"_s + kYUnknown,
                                           u" 1 [成功]湯呑"_s,
                                           u"-- [SKIP]時計バンド"_s}));
    const std::vector<std::pair<int, int>> progress{{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7},
                                                    {5, 7}, {6, 7}, {7, 7}, {7, 7}};
    EXPECT_EQ(window.progress, progress);
    EXPECT_EQ(window.busyHistory, std::vector<bool>{false});
    // Sorted by end time; new tasks start on hold with the lowest bid.
    EXPECT_EQ(Keys(), QStringList({u"x400000002"_s, u"a:12345678:87654321"_s, u"x400000001"_s}));
    const BidTask& y = ctx.tasks.at(2);
    EXPECT_FALSE(y.Enabled);
    EXPECT_EQ(y.Title, u"腕時計"_s);
    EXPECT_EQ(y.BidPrice, YenToCurrency(1100));
    EXPECT_EQ(y.BidTime, 15);
    EXPECT_EQ(y.Url[0], kY1);
    EXPECT_EQ(host.selectedRow, 1); // the last task made
    // The existing task was not looked up again: one web-service call per other Yahoo!
    // auction.
    EXPECT_EQ(RequestsTo(u"/AuctionWebService/V2/auctionItem"_s), 3);

    // Everything known already: nothing made, nothing read.
    window.console.clear();
    server.ClearRequestLog();
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY1, kR1}), 0);
    EXPECT_EQ(window.console, QStringList({u"-- [SKIP]腕時計"_s, u"-- [SKIP]湯呑"_s}));
    EXPECT_TRUE(server.RequestLog().isEmpty());
}

TEST_F(CsvImportSim, TheListChangingWhileAuctionsAreLookedUp) {
    // The main window stays usable during an import: here the user deletes a task after the
    // first look-up.
    Register(u"x400000002"_s);
    Register(u"a:12345678:87654321"_s);
    window.onProgress = [this](int value, int) {
        if (value == 1) ctx.tasks.DeleteTask(ctx.tasks.FindTask(u"YAHOO"_s, u"x400000002"_s), false);
    };
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY1, kY2, kR1}), 2);
    EXPECT_EQ(window.console, QStringList({u" 0 [成功]腕時計"_s, u" 1 [成功]時計バンド"_s,
                                           u"-- [SKIP]湯呑"_s}));
    EXPECT_EQ(Keys(), QStringList({u"x400000002"_s, u"a:12345678:87654321"_s, u"x400000001"_s}));
}

TEST_F(CsvImportSim, LimitBoundsOneImportAction) {
    window.options.limit = 2;
    window.runningImportCount = 1; // one task made earlier in the same action
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY1, kY2, kR1}), 1);
    EXPECT_EQ(window.runningImportCount, 2);
    EXPECT_EQ(Keys(), QStringList{u"x400000001"_s});
    EXPECT_EQ(window.progress.back(), std::make_pair(3, 3));
    // A further call of the same action registers nothing and reads nothing.
    server.ClearRequestLog();
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY2}), 0);
    EXPECT_TRUE(server.RequestLog().isEmpty());
    // A limit below 1 counts as 1, not as "no limit".
    window.options.limit = 0;
    window.runningImportCount = 0;
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY2, kR1}), 1);
    EXPECT_EQ(ctx.tasks.Count(), 2);
}

TEST_F(CsvImportSim, AWindowClosedOnTheWayStopsTheLoopAndTheCountIsReal) {
    window.onProgress = [this](int value, int) {
        if (value == 2) window.closed = true;
    };
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kY1, kY2, kR1}), 2);
    EXPECT_EQ(ctx.tasks.Count(), 2);
    EXPECT_EQ(window.progress.back(), std::make_pair(2, 3));
    EXPECT_TRUE(window.busyHistory.empty()); // the window is gone: left alone

    // Closed before the first step: nothing at all.
    window.progress.clear();
    server.ClearRequestLog();
    EXPECT_EQ(RegisterAuctionUrls(ctx, window, {kR1}), 0);
    EXPECT_TRUE(window.progress.empty());
    EXPECT_TRUE(server.RequestLog().isEmpty());

    // The whole import reports the tasks it really made when the window closes meanwhile.
    ctx.tasks.Clear();
    window.closed = false;
    window.console.clear();
    const QString path = WriteCsv(u"closed.csv"_s, {Row(kY1, u"5000"_s), Row(kY2, u"5000"_s),
                                                   Row(kR1, u"5000"_s)});
    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(r.registered, 2);
    EXPECT_EQ(window.console.last(), u"2 件のタスクをインポートしました。"_s);
    for (const BidTask& t : ctx.tasks.Tasks()) EXPECT_EQ(t.BidPrice, YenToCurrency(5000));
}

TEST_F(CsvImportSim, ImportWithAdjustModeOneAndAnExistingTask) {
    Register(u"x400000002"_s);
    ctx.tasks.at(0).BidPrice = YenToCurrency(777);
    const QString path = WriteCsv(u"mode1.csv"_s,
                                  {Row(kY1, u"900"_s),         // below 1100: raised
                                   Row(kY2, u"650"_s),         // existing: applied
                                   Row(kR1, u"3000"_s),        // above 2100: its own
                                   Row(kYEnded, u"1000"_s),    // ended
                                   Row(kY1, u"0"_s),           // an error row: never applied
                                   Row(u"http://example.com/x"_s, u"1000"_s)});
    window.options.adjustBidPrice = 1;
    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(r.registered, 2);
    EXPECT_TRUE(r.hadErrors);
    EXPECT_EQ(window.console,
              QStringList({path + u" からのインポートを開始します。"_s, u" 0 [成功]腕時計"_s,
                           u"-- [SKIP]時計バンド"_s, u" 1 [成功]湯呑"_s,
                           u"   [失敗]"_s + kYEnded,
                           u"[ADJUST]腕時計 の入札額を 1100 円に調整。"_s,
                           u"2 件のタスクをインポートしました。"_s}));
    EXPECT_EQ(qvtest::ReadAll(CsvErrorLogPath(ctx)),
              ToShiftJis(u"00004:"_s + csvmsg::kBidPrice + u"\r\n00005:"_s + csvmsg::kUrl +
                         u"\r\n"_s));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"CSVファイルインポート時にエラーが発生しました。"_s);
    EXPECT_EQ(host.openedFiles, QStringList{CsvErrorLogPath(ctx)});

    ASSERT_EQ(Keys(), QStringList({u"x400000002"_s, u"a:12345678:87654321"_s, u"x400000001"_s}));
    EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(650));
    EXPECT_EQ(ctx.tasks.at(1).BidPrice, YenToCurrency(3000));
    EXPECT_EQ(ctx.tasks.at(2).BidPrice, YenToCurrency(1100));
    for (const BidTask& t : ctx.tasks.Tasks()) {
        EXPECT_TRUE(t.Enabled);
        EXPECT_EQ(t.BidTime, 20);
        EXPECT_EQ(t.Quantity, 2);
        EXPECT_TRUE(t.AllQuantity);
        EXPECT_FALSE(t.Alarm);
        EXPECT_TRUE(t.Mail);
    }
}

TEST_F(CsvImportSim, ImportWithAdjustModeTwoRemovesTheNewTasksBelowTheLowestBid) {
    Register(u"x400000002"_s);
    const QString path = WriteCsv(u"mode2.csv"_s, {Row(kY1, u"900"_s), Row(kY2, u"100"_s),
                                                  Row(kR1, u"3000"_s)});
    window.options.adjustBidPrice = 2;
    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.registered, 1);
    EXPECT_FALSE(r.hadErrors);
    EXPECT_EQ(window.console.mid(4),
              QStringList({u"[REMOVE]腕時計 は、入札額を超えているため削除。"_s,
                           u"1 件のタスクをインポートしました。"_s}));
    EXPECT_EQ(Keys(), QStringList({u"x400000002"_s, u"a:12345678:87654321"_s}));
    // The task the list had keeps its own bid; the row below its lowest bid was not taken.
    EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(500));
    EXPECT_FALSE(ctx.tasks.at(0).Enabled);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CsvImportSim, UseDefaultAppliesNoColumnOfTheRows) {
    ctx.settings.taskDefaults[kSiteRowYahoo] = TaskDefaults{3, false, YenToCurrency(900), 25,
                                                            false, true, true, u"yid"_s};
    const QString path = WriteCsv(u"defaults.csv"_s, {Row(kY1, u"50"_s)});
    window.options.useDefault = 1;
    window.options.adjustBidPrice = 2;
    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(r.registered, 1);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    const BidTask& t = ctx.tasks.at(0);
    EXPECT_FALSE(t.Enabled);
    EXPECT_EQ(t.BidPrice, YenToCurrency(1100)); // the default raised to the lowest bid
    EXPECT_EQ(t.BidTime, 25);
    EXPECT_EQ(t.Quantity, 1);
    EXPECT_FALSE(t.AllQuantity);
    EXPECT_TRUE(t.Mail);
    EXPECT_TRUE(t.WatchOnly);
    EXPECT_EQ(t.Account, u"yid"_s);
    EXPECT_EQ(window.console.last(), u"1 件のタスクをインポートしました。"_s);
}

TEST_F(CsvImportSim, ExportThenImportIntoAnEmptyListGivesBackTheSameTasks) {
    // Registered from the simulator, given settings, exported; the list emptied; imported.
    window.options.adjustBidPrice = 0;
    ASSERT_EQ(RegisterAuctionUrls(ctx, window, {kY1, kY2, kR1}), 3);
    int i = 0;
    for (BidTask& t : ctx.tasks.Tasks()) {
        t.Enabled = i != 1;
        t.BidPrice = YenToCurrency(4000 + 1000 * i);
        t.BidTime = 10 + i;
        t.Quantity = 1 + i;
        t.AllQuantity = i == 2;
        t.Alarm = i == 0;
        t.Mail = i == 1;
        t.WatchOnly = i == 2;
        ++i;
    }
    const std::vector<BidTask> original = ctx.tasks.Tasks();
    const QString path = dir.file(u"round.csv"_s);
    ASSERT_TRUE(TaskList_Export(original, path, false));
    ctx.tasks.Clear();
    window.runningImportCount = 0;
    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(r.registered, 3);
    EXPECT_FALSE(r.hadErrors);
    EXPECT_EQ(ctx.tasks.Tasks(), original);
}

