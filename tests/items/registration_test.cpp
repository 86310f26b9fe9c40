// Registration of tasks from an item (task dialog and imports), the item look-up by address or
// key, and the refresh of tasks with its splash and status-line progress, against the
// simulator through the program's own context.
#include "ItemSim.h"
#include "app/Lifecycle.h"
#include "app/Registration.h"

#include <QCoreApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// Follows an item from look-up to task and on to refresh. ResolveItem fills slot 0, the test
// copies that to the slot which the registering call reads (1 for the dialog, 3 for imports), and
// the registration returns the new task's index in the list. RefreshTask later reads the tasks
// again from the simulator and reports through the splash or the status line. The slots, the task
// list and the settings are shared through the context, so each look-up overwrites the result of
// the one before it.
class Registration : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計", "price": 1000, "startPrice": 800, "bids": 3,
                           "seller": "watchA", "location": "京都府", "endsInSeconds": 7200},
            "x400000002": {"title": "時計バンド", "price": 500, "bids": 0, "startPrice": 500,
                           "endsInSeconds": 3600},
            "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                           "bids": 2, "quantity": 4, "endsInSeconds": 5400}}})");
    }
};

} // namespace

TEST_F(Registration, ResolveItemByAddressByKeyOrNothing) {
    // A Yahoo! address, a Rakuten address and a stored key each fill slot 0.
    struct Case {
        QString address, key, expectedKey, expectedSite;
        bool found;
    };
    // The fifth case gives an unknown address along with a valid key and still expects nothing:
    // the key is not used as a fallback when an address is present.
    const Case cases[] = {
        {u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}, u"x400000001"_s,
         u"YAHOO"_s, true},
        {u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s, {}, u"a:12345678:87654321"_s,
         u"RAKUTEN"_s, true},
        {{}, u"x400000002"_s, u"x400000002"_s, u"YAHOO"_s, true},
        {{}, u"a:12345678:87654321"_s, u"a:12345678:87654321"_s, u"RAKUTEN"_s, true},
        {u"http://example.com/nothing"_s, u"x400000001"_s, {}, {}, false},
        {{}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        host.previewedSlots.clear();
        ctx.items[0].Title = u"stale"_s;
        EXPECT_EQ(ResolveItem(ctx, c.address, c.key), c.found) << c.address.toStdString();
        EXPECT_EQ(ctx.items[0].AuctionId, c.expectedKey) << c.address.toStdString();
        EXPECT_EQ(ctx.items[0].Site, c.expectedSite) << c.address.toStdString();
        if (!c.found) {
            // A failed look-up has to wipe the stale title as well, so the slot is compared with a
            // fresh item as a whole.
            EXPECT_EQ(ctx.items[0], ItemInfo());
        }
        // The preview is redrawn once per look-up, also after a failure, so the pane does not go
        // on showing the former item.
        EXPECT_EQ(host.previewedSlots, std::vector<int>{0}) << c.address.toStdString();
    }
}

TEST_F(Registration, TaskFromTheDialog) {
    // The item service cannot give this item ("104"): it is read from its page.
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{"x400000001", QJsonObject{{"apiError", "104"}}}}}});
    ASSERT_TRUE(ResolveItem(ctx, u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}));
    ASSERT_TRUE(ctx.items[0].FromPage);
    // The dialog registers from slot 1, while look-ups write to slot 0. Without this copy the task
    // would not get the item just resolved.
    ctx.items[1] = ctx.items[0];
    TaskDialogFields f;
    f.holdPressed = true;
    f.quantity = u"2"_s;
    f.bidPrice = u"abc"_s;
    f.bidTime = u"7"_s;
    // Option 1 ends up as a task with AllQuantity off and the typed quantity of 2. The second
    // dialog below leaves the option at its default and gets AllQuantity on.
    f.quantityOption = 1;
    f.accountIndex = 2;
    f.accountText = u"second@example.jp"_s;
    f.alarm = false;
    f.mail = true;
    f.watchOnly = true;
    // The first task ever registered shows the first-registration hint, once.
    int hints = 0;
    ctx.showFirstRegistrationHint = [&] { ++hints; };
    // The hint depends on this flag, so it has to be off beforehand. Registration sets it, which
    // is why the count stays at 1 after the second task.
    ASSERT_FALSE(ctx.settings.flagMemorandum);
    const int i = RegisterTaskFromDialog(ctx, f);
    EXPECT_EQ(hints, 1);
    EXPECT_TRUE(ctx.settings.flagMemorandum);
    ASSERT_GE(i, 0);
    const BidTask& t = ctx.tasks.at(i);
    EXPECT_FALSE(t.Enabled);
    EXPECT_EQ(t.Site, u"YAHOO"_s);
    EXPECT_EQ(t.AuctionKey, u"x400000001"_s);
    EXPECT_EQ(t.Title, u"腕時計"_s);
    EXPECT_EQ(t.Url[0], ctx.items[1].Url);
    // The mark comes from the item's FromPage. The second task, read from the web service, has
    // empty options.
    EXPECT_EQ(t.Options, u"FromHtml=True"_s);
    EXPECT_EQ(t.Quantity, 2);
    EXPECT_EQ(t.BidPrice, 0); // not a number: "0"
    EXPECT_EQ(t.BidTime, 7);
    EXPECT_FALSE(t.AllQuantity);
    EXPECT_EQ(t.Account, u"second@example.jp"_s);
    EXPECT_FALSE(t.Alarm);
    EXPECT_TRUE(t.Mail);
    EXPECT_TRUE(t.WatchOnly);
    EXPECT_EQ(t.EndTime, ctx.items[1].EndTime);
    EXPECT_EQ(t.CurrentPrice, YenToCurrency(1000));
    EXPECT_EQ(t.Bids, 3);
    EXPECT_EQ(t.Seller, u"watchA"_s);
    EXPECT_EQ(t.SellerLocation, u"京都府"_s);
    EXPECT_EQ(t.State, TaskState::Stopped);
    EXPECT_EQ(host.selectedRow, i);
    EXPECT_GT(host.rebuilds, 0);

    // From the web service (by key), with the default account and not on hold.
    ASSERT_TRUE(ResolveItem(ctx, {}, u"x400000002"_s));
    ctx.items[1] = ctx.items[0];
    TaskDialogFields g;
    // The thousands separator is accepted: "1,500" is stored as 1500 yen, whereas "abc" above
    // became 0.
    g.bidPrice = u"1,500"_s;
    const int j = RegisterTaskFromDialog(ctx, g);
    EXPECT_EQ(hints, 1);
    const BidTask& u = ctx.tasks.at(j);
    EXPECT_TRUE(u.Enabled);
    EXPECT_TRUE(u.Options.isEmpty());
    EXPECT_TRUE(u.Account.isEmpty());
    EXPECT_EQ(u.BidPrice, YenToCurrency(1500));
    EXPECT_TRUE(u.AllQuantity);
    // Sorted by end time: the item ending first comes first.
    EXPECT_EQ(j, 0);
    // The new task ends in 3600 s and the first in 7200 s, so the first moves from index 0 to 1.
    // An index kept from an earlier registration is therefore stale after the next one.
    EXPECT_EQ(ctx.tasks.FindTask(u"YAHOO"_s, u"x400000001"_s), 1);
}

TEST_F(Registration, TaskFromAnImportWithAndWithoutTheSiteDefaults) {
    // The values are given by position, so their order matters: quantity comes first, the price
    // third, the bid time fourth and the account last.
    ctx.settings.taskDefaults[kSiteRowYahoo] = TaskDefaults{3, false, YenToCurrency(900), 20,
                                                            false, true, true, u"yid"_s};
    ctx.settings.taskDefaults[kSiteRowRakuten] = TaskDefaults{2, true, YenToCurrency(5000), 30,
                                                              true, false, false, u"rid"_s};
    ASSERT_TRUE(ResolveItem(ctx, {}, u"a:12345678:87654321"_s));
    ctx.items[3] = ctx.items[0];
    // The task is held as a copy, so later registrations and the Clear below cannot alter what is
    // being checked.
    const BidTask r = ctx.tasks.at(RegisterTaskFromItem(ctx, 3, true));
    EXPECT_FALSE(r.Enabled);
    EXPECT_EQ(r.Quantity, 2);                   // min(4 offered, default 2)
    EXPECT_EQ(r.BidPrice, YenToCurrency(5000)); // default above the lowest bid 2100
    EXPECT_EQ(r.BidTime, 30);
    EXPECT_EQ(r.Account, u"rid"_s);
    EXPECT_TRUE(r.Alarm);

    ASSERT_TRUE(ResolveItem(ctx, {}, u"x400000001"_s));
    ctx.items[3] = ctx.items[0];
    const BidTask y = ctx.tasks.at(RegisterTaskFromItem(ctx, 3, true));
    EXPECT_EQ(y.Quantity, 1);                   // min(1 offered, default 3)
    EXPECT_EQ(y.BidPrice, YenToCurrency(1100)); // lowest bid 1000 + 100 above the default 900
    EXPECT_EQ(y.BidTime, 20);
    EXPECT_EQ(y.Account, u"yid"_s);
    EXPECT_FALSE(y.AllQuantity);
    EXPECT_TRUE(y.Mail);

    // Slot 3 still holds x400000001, which is already registered. Clearing the list lets the same
    // item be registered afresh without the defaults.
    ctx.tasks.Clear();
    const BidTask plain = ctx.tasks.at(RegisterTaskFromItem(ctx, 3, false));
    EXPECT_FALSE(plain.Enabled);
    EXPECT_EQ(plain.Quantity, 1);
    EXPECT_EQ(plain.BidPrice, YenToCurrency(1100));
    // The Yahoo! defaults are still set with a bid time of 20 and the account yid, so 15 here and
    // the empty account below show that they were not applied.
    EXPECT_EQ(plain.BidTime, 15);
    EXPECT_FALSE(plain.AllQuantity);
    EXPECT_TRUE(plain.Alarm);
    EXPECT_FALSE(plain.Mail);
    EXPECT_TRUE(plain.Account.isEmpty());
    EXPECT_TRUE(plain.Options.isEmpty());
}

TEST_F(Registration, RefreshEveryTaskWithSplashAndStatusProgress) {
    for (const QString& key : {u"x400000001"_s, u"x400000002"_s, u"a:12345678:87654321"_s}) {
        ASSERT_TRUE(ResolveItem(ctx, {}, key));
        ctx.items[3] = ctx.items[0];
        RegisterTaskFromItem(ctx, 3, false);
    }
    ASSERT_EQ(ctx.tasks.Count(), 3);
    for (BidTask& t : ctx.tasks.Tasks()) {
        t.CurrentPrice = 0;
        t.State = TaskState::Ended;
        t.Account = u"deleted-account"_s; // no such account any more
    }
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{"x400000002", QJsonObject{{"price", 650}, {"bids", 2}}}}}});

    RefreshTask(ctx, -1, true);
    // Numbered from the last index down; the window was disabled meanwhile.
    const QStringList lines = host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << host.splashText.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].startsWith(u"["_s + QString::number(2 - i) + u"] タスク情報更新 「"_s))
            << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(u"…」"_s));
    }
    EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
    for (const BidTask& t : ctx.tasks.Tasks()) {
        EXPECT_EQ(t.State, TaskState::Stopped) << t.AuctionKey.toStdString();
        EXPECT_GT(t.CurrentPrice, 0) << t.AuctionKey.toStdString();
        EXPECT_TRUE(t.Account.isEmpty()) << t.AuctionKey.toStdString();
    }
    EXPECT_EQ(ctx.tasks.at(ctx.tasks.FindTask(u"YAHOO"_s, u"x400000002"_s)).CurrentPrice,
              YenToCurrency(650));

    // Without the splash: one status line per task and the closing line.
    host.statusHistory.clear();
    RefreshTask(ctx, -1, false);
    ASSERT_EQ(host.statusHistory.size(), 4);
    EXPECT_TRUE(host.statusHistory[0].startsWith(u"タスク情報更新 「"_s));
    EXPECT_EQ(host.statusHistory[3], u"全入札タスクの情報を更新しました。"_s);

    // One task: no closing line. The window is not disabled for it, only kept busy meanwhile
    // (its commands refused). A cancelled refresh stops after the task in hand.
    host.statusHistory.clear();
    host.windowEnabledHistory.clear();
    host.windowBusyHistory.clear();
    RefreshTask(ctx, 1, false);
    EXPECT_EQ(host.statusHistory.size(), 1);
    EXPECT_TRUE(host.windowEnabledHistory.empty());
    EXPECT_EQ(host.windowBusyHistory, (std::vector<bool>{true, false}));
    ctx.refreshCancelled = true;
    ClearSplashPane(ctx);
    RefreshTask(ctx, -1, true);
    EXPECT_EQ(host.splashText.split(u"\r\n"_s, Qt::SkipEmptyParts).size(), 1);
}

