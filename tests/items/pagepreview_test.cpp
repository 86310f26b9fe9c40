// What happens when the web pane has completed a page: the previewed slot is emptied, an
// auction page is read into it while the window is disabled and the progress notice shows,
// and the preview is redrawn unless the tour runs. Against the simulator through the
// program's own context.
#include "ItemSim.h"
#include "tour/ItemPreview.h"
#include "app/PagePreview.h"

#include <QCoreApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives PreviewWebPage through the program's context and checks three things: what ends up in the
// current item slot, what the host was told, and what the outcome reports. SetUp loads one Yahoo!
// and one Rakuten auction into the simulator. Each test then goes through Preview, which resets
// the recorded traces and dirties the slot and lamp before the call, so the expectations describe
// that call alone.
class PagePreview : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        Scenario(R"({"items": {
            "x500000001": {"title": "万年筆", "price": 3000, "startPrice": 1000, "bids": 4,
                           "seller": "penA", "location": "福岡県", "endsInSeconds": 7200,
                           "images": 3},
            "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                           "bids": 2, "endsInSeconds": 5400}}})");
    }
    PagePreviewOutcome Preview(const QString& address, bool touring = false) {
        // The tests call this in loops, so the records of an earlier address must go first;
        // otherwise the exact-list comparisons would see its entries too.
        progress.clear();
        host.windowEnabledHistory.clear();
        host.previewedSlots.clear();
        // A leftover title makes an untouched slot differ from an emptied one.
        ctx.items[kCurrentItemSlot].Title = u"stale"_s;
        // The lamp is on as the page was loading.
        ctx.console.SetBusyLamp(true);
        // Each notice change is appended in order, so one complete read leaves true, then false.
        return PreviewWebPage(ctx, address, touring, [this](bool shown) { progress << shown; });
    }
    QList<bool> progress;
};

} // namespace

TEST_F(PagePreview, AuctionPagesAreReadIntoTheSlotWhileTheWindowWaits) {
    struct Case {
        QString address, key, site, title;
    };
    const Case cases[] = {
        {u"http://page.auctions.yahoo.co.jp/jp/auction/x500000001"_s, u"x500000001"_s,
         u"YAHOO"_s, u"万年筆"_s},
        {u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s, u"a:12345678:87654321"_s,
         u"RAKUTEN"_s, u"湯呑"_s},
    };
    for (const Case& c : cases) {
        const PagePreviewOutcome o = Preview(c.address);
        EXPECT_TRUE(o.recognised) << c.address.toStdString();
        EXPECT_TRUE(o.shown) << c.address.toStdString();
        const ItemInfo& item = ctx.items[kCurrentItemSlot];
        EXPECT_EQ(item.AuctionId, c.key);
        EXPECT_EQ(item.Site, c.site);
        EXPECT_EQ(item.Title, c.title);
        EXPECT_FALSE(item.Images[0].Url.isEmpty());
        EXPECT_EQ(progress, (QList<bool>{true, false}));
        // Disabled first, enabled last: a trailing false would mean the window stayed locked after
        // the read.
        EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
        EXPECT_EQ(host.previewedSlots, std::vector<int>{kCurrentItemSlot});
        // Preview switched the lamp on, so finding it off shows that the call itself put it out.
        EXPECT_EQ(host.busyPicture, kLampBusyOff) << c.address.toStdString();
    }
    EXPECT_FALSE(ctx.items[kCurrentItemSlot].Images[0].Url.isEmpty());
}

TEST_F(PagePreview, OtherPagesEmptyTheSlotWithoutWaiting) {
    // The last address has the Rakuten auction host but no item path, so the host alone does not
    // make a page an auction.
    for (const QString& address :
         {u"http://www.yahoo.co.jp/"_s, u"about:blank"_s, QString(),
          u"http://auction.rakuten.co.jp/"_s}) {
        const PagePreviewOutcome o = Preview(address);
        EXPECT_FALSE(o.recognised) << address.toStdString();
        // Shown does not depend on recognised: the emptied slot is still redrawn, which removes
        // the previous item from the preview.
        EXPECT_TRUE(o.shown);
        EXPECT_EQ(ctx.items[kCurrentItemSlot], ItemInfo()) << address.toStdString();
        EXPECT_TRUE(progress.isEmpty());
        EXPECT_TRUE(host.windowEnabledHistory.empty());
        EXPECT_EQ(host.previewedSlots, std::vector<int>{kCurrentItemSlot});
        EXPECT_EQ(host.busyPicture, kLampBusyOff);
    }
}

TEST_F(PagePreview, AnItemThatCannotBeReadLeavesTheSlotEmpty) {
    // Neither the web service nor the page knows this auction.
    const PagePreviewOutcome o =
        Preview(u"http://page.auctions.yahoo.co.jp/jp/auction/x599999999"_s);
    // Recognition comes from the address alone, so it holds even when the read yields no item.
    EXPECT_TRUE(o.recognised);
    // IsEmpty rather than equality with ItemInfo(), because the Yahoo! reader can leave Site
    // filled in on an item it could not read.
    EXPECT_TRUE(ctx.items[kCurrentItemSlot].IsEmpty());
    // A failed read must enable the window again as well.
    EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.previewedSlots, std::vector<int>{kCurrentItemSlot});
}

TEST_F(PagePreview, DuringTheTourTheItemIsReadButNotShown) {
    const PagePreviewOutcome o =
        Preview(u"http://page.auctions.yahoo.co.jp/jp/auction/x500000001"_s, true);
    EXPECT_TRUE(o.recognised);
    EXPECT_FALSE(o.shown);
    EXPECT_EQ(ctx.items[kCurrentItemSlot].AuctionId, u"x500000001"_s);
    // The tour suppresses only the redraw; the slot is filled and the window is disabled and
    // enabled as usual.
    EXPECT_TRUE(host.previewedSlots.empty());
    EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
}

