// The item preview's texts: the attribute list's lines, the frame's labels, the notice for an
// address, the picture files, stepping through an item's pictures and the viewer's options.
#include "tour/ItemPreview.h"
#include "web/SiteHosts.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// Compares the texts, file names and choices worked out for the item preview with literal expected
// values. Two sample records, one for each site, feed both the attribute lines and the frame
// labels: the Yahoo! one has most fields set, the Rakuten one leaves several unset to show how
// absent values appear. kNow is the fixed time from which the labels count the remaining time, so
// the records' end times and the expected labels must change together with it. The picture tests
// build their own sets of addresses.
const QDateTime kNow(QDate(2026, 12, 14), QTime(18, 5, 9));

// Has both a category id and its path; the attribute list is expected to show the path. The
// reserve-price flag is left at its default.
ItemInfo YahooCamera() {
    ItemInfo i;
    i.Site = u"YAHOO"_s;
    i.AuctionId = u"x123456789"_s;
    i.CategoryId = u"2084261685"_s;
    i.CategoryPath = u"オークション > カメラ"_s;
    i.Title = u"ニコン F3"_s;
    i.SellerId = u"seller01"_s;
    i.SellerRatingUrl = u"https://rating.example/jp/show/rating?userID=seller01"_s;
    i.SellerLocation = u"東京都"_s;
    i.StartPrice = YenToCurrency(1000);
    i.CurrentPrice = YenToCurrency(12500);
    i.BidUnit = 250;
    i.Quantity = 1;
    i.Bids = 7;
    i.StartTime = QDateTime(QDate(2026, 12, 11), QTime(21, 0, 0));
    // Exactly three hours after kNow, which gives the label 03:00:00.
    i.EndTime = QDateTime(QDate(2026, 12, 14), QTime(21, 5, 9));
    i.BuyItNowPrice = YenToCurrency(30000);
    i.AutoExtension = true;
    return i;
}

ItemInfo RakutenTeacups() {
    ItemInfo i;
    i.Site = u"RAKUTEN"_s;
    i.AuctionId = u"a:12345678:87654321"_s;
    i.CategoryId = u"101"_s;
    // The quotes inside the title must come through unescaped, also where the status text puts
    // quotes of its own around the title.
    i.Title = u"湯呑 \"五客\""_s;
    i.SellerId = u"ショップ"_s;
    i.SellerLocation = u"大阪府"_s;
    i.StartPrice = YenToCurrency(1);
    // With separators this is 13 characters, more than the nine columns that the attribute lines
    // reserve for a number.
    i.CurrentPrice = YenToCurrency(1234567890);
    i.Quantity = 12000;
    i.Bids = 0;
    // 18 days, 14:54:51 after kNow. The expected label is 18 days, so the part of a day is cut
    // off, not rounded up.
    i.EndTime = QDateTime(QDate(2027, 1, 2), QTime(9, 0, 0));
    i.HasReservePrice = true;
    return i;
}

} // namespace

// Numbers are right-aligned with their separators: 1,000 has five characters and gets four blanks
// before it. Dates and times are padded to 12 characters, so their right edge meets that of a
// number with its blank and double-width unit.
TEST(ItemAttributeLines, OneLinePerKnownAttributeWithNumbersInNineColumns) {
    struct Case {
        const char* name;
        ItemInfo item;
        QStringList lines;
    };
    // The whole lists are compared, so the order of the lines and the absence of a line count as
    // much as the wording.
    const Case cases[] = {
        {"every attribute", YahooCamera(),
         {u"[サイト　]ヤフオク!"_s, u"[商品ＩＤ]x123456789"_s,
          u"[カテゴリ]オークション > カメラ"_s, u"[商 品 名]ニコン F3"_s,
          u"[出 品 者]seller01"_s,
          u"[評　　価]https://rating.example/jp/show/rating?userID=seller01"_s,
          u"[出品地域] 東京都"_s, u"[開始価格]    1,000 円"_s, u"[現在価格]   12,500 円"_s,
          u"[入札単位]      250 円"_s, u"[商品数量]        1 個"_s, u"[入 札 数]        7 件"_s,
          u"[開 始 日]  2026/12/11"_s, u"[ 〃 時間]    21:00:00"_s, u"[終 了 日]  2026/12/14"_s,
          u"[ 〃 時間]    21:05:09"_s, u"[即決価格]   30,000 円"_s, u"[最落価格] 無し"_s,
          u"[自動延長] 有り"_s}},
        // A category id without its path; a number wider than nine columns is not cut; no
        // start time, no increment, no buy-it-now price, no rating.
        {"rakuten, wide numbers", RakutenTeacups(),
         {u"[サイト　]楽天オークション"_s, u"[商品ＩＤ]a:12345678:87654321"_s,
          u"[カテゴリ]101"_s, u"[商 品 名]湯呑 \"五客\""_s, u"[出 品 者]ショップ"_s,
          u"[出品地域] 大阪府"_s, u"[開始価格]        1 円"_s, u"[現在価格]1,234,567,890 円"_s,
          u"[商品数量]   12,000 個"_s, u"[入 札 数]        0 件"_s, u"[終 了 日]  2027/01/02"_s,
          u"[ 〃 時間]    09:00:00"_s, u"[即決価格]      --- 円"_s, u"[最落価格] 有り"_s,
          u"[自動延長] 無し"_s}},
        // Only the lines that are always there.
        {"empty record", ItemInfo(),
         {u"[開始価格]        0 円"_s, u"[現在価格]        0 円"_s, u"[商品数量]        0 個"_s,
          u"[入 札 数]        0 件"_s, u"[即決価格]      --- 円"_s, u"[最落価格] 無し"_s,
          u"[自動延長] 無し"_s}},
    };
    for (const Case& c : cases) EXPECT_EQ(ItemAttributeLines(c.item), c.lines) << c.name;
}

TEST(ItemAttributeLines, OnlyTheRatingLineCarriesAnAddress) {
    const QStringList lines = ItemAttributeLines(YahooCamera());
    QStringList addresses;
    for (const QString& line : lines)
        if (!RatingAddressOfLine(line).isEmpty()) addresses << RatingAddressOfLine(line);
    // One entry is expected although the seller, region and price lines were asked as well.
    EXPECT_EQ(addresses, QStringList{u"https://rating.example/jp/show/rating?userID=seller01"_s});
    // The rating label with nothing behind it gives no address.
    EXPECT_EQ(RatingAddressOfLine(u"[評　　価]"_s), QString());
    // The label decides, not the look of the text: an address behind the seller's label is not
    // taken.
    EXPECT_EQ(RatingAddressOfLine(u"[出 品 者]http://example.com/"_s), QString());
}

TEST(PreviewTexts, FrameLabelsStatusAndToolTip) {
    struct Case {
        const char* name;
        ItemInfo item;
        // Filled by position in the tables below. The entries are strings, so a member added or
        // moved in PreviewTexts would shift the expected values without a complaint from the
        // compiler.
        PreviewTexts texts;
    };
    ItemInfo unsold = RakutenTeacups();
    // A price of 0 is shown as unknown, with a question mark in place of the number, while the
    // start price keeps its own label.
    unsold.CurrentPrice = 0;
    unsold.EndTime = ZeroDate();
    unsold.AutoExtension = true;
    // The end label drops year and seconds: 21:05:09 on 14 December becomes 12/14 21:05. The
    // remaining time is counted from kNow, in hours, minutes and seconds for the first record and
    // in days for the second. A missing increment still gives a label, with 0.
    const Case cases[] = {
        {"yahoo", YahooCamera(),
         {u"ニコン F3"_s, u"1,000 円->"_s, u"12,500円"_s, u"30,000円"_s, u"250円単位"_s,
          u"1個"_s, u"12/14 21:05"_s, u"03:00:00"_s, u"自動延長あり"_s,
          u"\"ニコン F3\" を追加します。"_s, u"\"ニコン F3\" を発見しました。"_s}},
        {"rakuten", RakutenTeacups(),
         {u"湯呑 \"五客\""_s, u"1 円->"_s, u"1,234,567,890円"_s, u"---"_s, u"0円単位"_s,
          u"12,000個"_s, u"01/02 09:00"_s, u"18日"_s, u"自動延長なし"_s,
          u"\"湯呑 \"五客\"\" を追加します。"_s, u"\"湯呑 \"五客\"\" を発見しました。"_s}},
        // No price yet, and no end time: no made-up date.
        {"no price, no end", unsold,
         {u"湯呑 \"五客\""_s, u"1 円->"_s, u"？円"_s, u"---"_s, u"0円単位"_s, u"12,000個"_s,
          QString(), QString(), u"自動延長あり"_s, u"\"湯呑 \"五客\"\" を追加します。"_s,
          u"\"湯呑 \"五客\"\" を発見しました。"_s}},
    };
    for (const Case& c : cases) {
        const PreviewTexts t = ComposePreviewTexts(c.item, kNow);
        EXPECT_EQ(t.startPrice, c.texts.startPrice) << c.name;
        EXPECT_EQ(t.currentPrice, c.texts.currentPrice) << c.name;
        EXPECT_EQ(t.buyNowPrice, c.texts.buyNowPrice) << c.name;
        EXPECT_EQ(t.bidUnit, c.texts.bidUnit) << c.name;
        EXPECT_EQ(t.quantity, c.texts.quantity) << c.name;
        EXPECT_EQ(t.endTime, c.texts.endTime) << c.name;
        EXPECT_EQ(t.remaining, c.texts.remaining) << c.name;
        EXPECT_EQ(t.extension, c.texts.extension) << c.name;
        // The single comparisons above name the label that differs; this one also covers the title
        // and the two sentences built from it.
        EXPECT_EQ(t, c.texts) << c.name;
    }
}

TEST(PreviewNotice, SuperAuctionAddressesAreNotSupported) {
    SiteHosts hosts;
    // The port is part of the configured host, and the comparison takes it into account.
    hosts.Set(QString::fromLatin1(role::kRakutenSaItemHost), u"sa.item.sim.test:8080"_s);
    struct Case {
        QString address;
        NoItemNotice notice;
    };
    // Scheme and letter case do not matter, as the second row shows with https and capitals. An
    // empty address and about:blank get the ordinary notice.
    const Case cases[] = {
        {u"http://sa.item.sim.test:8080/item/10000001/"_s, NoItemNotice::UnsupportedAuction},
        {u"https://SA.item.sim.test:8080/"_s, NoItemNotice::UnsupportedAuction},
        // Another port is another host.
        {u"http://sa.item.sim.test/item/10000001/"_s, NoItemNotice::NoItem},
        {u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s, NoItemNotice::NoItem},
        {u"about:blank"_s, NoItemNotice::NoItem},
        {QString(), NoItemNotice::NoItem},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoticeForAddress(c.address, hosts), c.notice) << c.address.toStdString();
    EXPECT_EQ(NoticeText(NoItemNotice::NoItem), u"商品が選ばれていません。"_s);
    EXPECT_EQ(NoticeText(NoItemNotice::UnsupportedAuction), u"対象外のオークションです。"_s);
}

// The number after Photo_ is the process number passed last; the picture's index follows it in the
// item files and is left out of the large file's name.
TEST(PreviewPictures, FilesArePerProcess) {
    EXPECT_EQ(ItemPictureFile(u"/data/Quorvin"_s, 0, 4242), u"/data/Quorvin/Photo_4242_0.JPG"_s);
    EXPECT_EQ(ItemPictureFile(u"/data/Quorvin"_s, 3, 4242), u"/data/Quorvin/Photo_4242_3.JPG"_s);
    EXPECT_EQ(LargePictureFile(u"/data/Quorvin"_s, 4242), u"/data/Quorvin/Photo_4242.JPG"_s);
    // Two instances never share a file.
    EXPECT_NE(ItemPictureFile(u"/d"_s, 0, 100), ItemPictureFile(u"/d"_s, 0, 1000));
    // Process 1 gives Photo_1.JPG for the large file and Photo_1_1.JPG for picture 1, so equal
    // numbers still lead to different names.
    EXPECT_NE(LargePictureFile(u"/d"_s, 1), ItemPictureFile(u"/d"_s, 1, 1));
}

TEST(PreviewPictures, SteppingSkipsPicturesWithoutAnAddress) {
    const auto images = [](bool a, bool b, bool c) {
        std::array<ItemImage, 3> i;
        if (a) i[0].Url = u"http://img/1"_s;
        if (b) i[1].Url = u"http://img/2"_s;
        if (c) i[2].Url = u"http://img/3"_s;
        return i;
    };
    struct Case {
        const char* name;
        std::array<ItemImage, 3> images;
        int current, step;
        // The pictures to try, in order. The current one comes last when it has an address, so a
        // step can come back to it if the others cannot be used.
        QList<int> order;
    };
    // Traced backwards from 0: the index wraps to 2, then 1, and ends at 0. With a gap at 1,
    // forwards from 0 gives 2 and then 0. With no addresses the list is empty.
    const Case cases[] = {
        {"three, forwards", images(true, true, true), 0, 1, {1, 2, 0}},
        {"three, backwards from 0", images(true, true, true), 0, -1, {2, 1, 0}},
        {"three, forwards from the last", images(true, true, true), 2, 1, {0, 1, 2}},
        {"gap skipped forwards", images(true, false, true), 0, 1, {2, 0}},
        {"gap skipped backwards", images(true, false, true), 2, -1, {0, 2}},
        {"two, forwards from the second", images(true, true, false), 1, 1, {0, 1}},
        {"one only", images(true, false, false), 0, 1, {0}},
        {"none", images(false, false, false), 0, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageStepOrder(c.images, c.current, c.step), c.order) << c.name;
}

TEST(PreviewPictures, ButtonsAndViewerOptions) {
    struct Case {
        const char* name;
        bool first, second, third;
        int current;
        bool canStep, canView;
        std::array<bool, 3> visible;
        bool currentHasLarge;
    };
    // In these rows stepping follows the second picture's address and viewing needs the first or
    // the second. The options become visible when at least two pictures have an address, and then
    // just for those pictures.
    const Case cases[] = {
        {"three", true, true, true, 1, true, true, {true, true, true}, true},
        // One picture: no stepping, the viewer opens without options.
        {"first only", true, false, false, 0, false, true, {false, false, false}, true},
        {"second only", false, true, false, 0, true, true, {false, false, false}, false},
        {"first and third", true, false, true, 0, false, true, {true, false, true}, true},
        {"third only", false, false, true, 0, false, false, {false, false, false}, false},
        {"none", false, false, false, 0, false, false, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        ItemInfo item;
        if (c.first) item.Images[0].Url = u"http://img/1"_s;
        if (c.second) item.Images[1].Url = u"http://img/2"_s;
        if (c.third) item.Images[2].Url = u"http://img/3"_s;
        EXPECT_EQ(CanStepImages(item), c.canStep) << c.name;
        EXPECT_EQ(CanViewImages(item), c.canView) << c.name;
        // Asks about the slot in current, not about the first picture found: in the row with just
        // the second picture current is 0, that slot is empty, and currentHasLarge is false.
        const ViewerOptions o = ComposeViewerOptions(item.Images, c.current);
        EXPECT_EQ(o.visible, c.visible) << c.name;
        EXPECT_EQ(o.currentHasLarge, c.currentHasLarge) << c.name;
    }
}
