// Reading item facts from page text: Yahoo! item pages, dates without a year, the
// remaining-time answer, the automatic-extension cell and the Rakuten item page.
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"
#include "util/TimeZone.h"
#include "web/SiteHosts.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// A time on the sites' clock (Japan time), as a local date-time of this machine.
QDateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return FromJapanTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A Yahoo! item page as the site lays it out (markers in the site's order).
QString YahooPage(const QString& price, const QString& buyNow, const QString& start,
                  const QString& end, const QString& quantity = u"1"_s) {
    // Adjacent literals join before the suffix applies, so .arg fills the %1 on the second line.
    // The title carries an entity that has to come back as a plain ampersand.
    QString h = u"<h1 property=\"auction:Title\">カメラ &amp; レンズ</h1>\n"
                "<span property=\"auction:Price\">%1</span>\n"_s.arg(price);
    // The test is for null, not for empty: a caller that passes {} leaves the buy-it-now field out
    // of the page altogether, while the price field is written even when its text is empty.
    if (!buyNow.isNull())
        h += u"<span property=\"auction:BidOrBuyPrice\">%1</span>\n"_s.arg(buyNow);
    // One .arg call with three texts fills %1 to %3 in a single pass, so a percent sign inside an
    // inserted text would not be replaced again. The quantity stands twice, in the attribute and
    // in the text.
    h += u"<span property=\"auction:Bids\">1,204</span>\n"
         "<span property=\"auction:Quantity\" content=\"%1\">%1</span>\n"
         "<span property=\"auction:StartPrice\">1,000円</span>\n"
         "<span property=\"auction:StartTime\">%2</span>\n"
         "<span property=\"auction:EndTime\">%3</span>\n"
         "<span property=\"auction:AuctionID\">x123456789</span>\n"
         "<tr><th>自動延長</th><td>：</td><td>あり</td></tr>\n"
         "出品者 <span property=\"auction:SellerID\">seller01</span>\n"
         "評価 <span property=\"auction:SellerRating\">100</span> "
         "<a href=\"http://rating.example/jp/show/rating?userID=seller01\">評価</a>\n"
         "地域 <span property=\"auction:Location\">東京都</span>\n"
         "<img property=\"auction:ImagePath\" src=\"http://img.example/1.jpg\" alt=\"1\">\n"
         "<img property=\"auction:ImagePath\" src=\"http://img.example/2.jpg\" alt=\"2\">\n"_s
             .arg(quantity, start, end);
    return h;
}

} // namespace

TEST(PageDate, FormatsAndTheNearestYear) {
    const QDateTime now = At(2026, 12, 14);
    struct Case {
        QString text;
        QDateTime expected; // invalid: no date
    };
    // Without a year the nearest one wins. Seen from 14 December 2026, 01/04 is 344 days back in
    // 2026 but 21 days ahead in 2027; 09/01 is 104 days back in 2026 and 261 ahead in 2027, so it
    // stays in 2026. A written year is kept however far off it is. The rows with {} cover a month
    // 13, an hour 25, a missing time and text left over after the time.
    const Case cases[] = {
        {u"12/28 21:30"_s, At(2026, 12, 28, 21, 30)},
        {u"01/04 09:05"_s, At(2027, 1, 4, 9, 5)}, // January read in December: next year
        {u"09/01 10:00"_s, At(2026, 9, 1, 10, 0)},
        {u"2025/01/04 09:05:07"_s, At(2025, 1, 4, 9, 5, 7)},
        {u"2026.12.28（月）21:30"_s, At(2026, 12, 28, 21, 30)},
        {u"12月 28日 21時 30分"_s, At(2026, 12, 28, 21, 30)},
        {u"１２/２８ ２１:３０"_s, At(2026, 12, 28, 21, 30)},
        {u""_s, {}},
        {u"終了"_s, {}},
        {u"13/01 10:00"_s, {}},
        {u"12/28"_s, {}},
        {u"12/28 25:00"_s, {}},
        {u"12/28 21:30 x"_s, {}},
    };
    for (const Case& c : cases) {
        const QDateTime got = ParsePageDate(c.text, now);
        EXPECT_EQ(got.isValid(), c.expected.isValid()) << c.text.toStdString();
        // The value is compared just for rows that expect a date; for the others being invalid is
        // the whole result.
        if (c.expected.isValid()) {
            EXPECT_EQ(got, c.expected) << c.text.toStdString();
        }
    }
    // Read in January, a December date is last December.
    EXPECT_EQ(ParsePageDate(u"12/28 21:30"_s, At(2027, 1, 2)), At(2026, 12, 28, 21, 30));
}

TEST(YahooPriceAndTimes, DatesAcrossANewYear) {
    struct Case {
        const char* name;
        QDateTime now;
        QString start, end;
        QDateTime expectedStart, expectedEnd;
    };
    // Start and end are placed separately against the time of reading. On 30 December 2026, 01/04
    // is 5 days ahead in 2027 and 360 days back in 2026; on 2 January 2027, 12/28 is 5 days back
    // and 360 days ahead. Both readings therefore give the same pair of dates.
    const Case cases[] = {
        {"read in December", At(2026, 12, 30), u"12/28 10:00"_s, u"01/04 22:00"_s,
         At(2026, 12, 28, 10, 0), At(2027, 1, 4, 22, 0)},
        {"read in January", At(2027, 1, 2), u"12/28 10:00"_s, u"01/04 22:00"_s,
         At(2026, 12, 28, 10, 0), At(2027, 1, 4, 22, 0)},
        // An auction that ended in December, read in January, has ended: it does not end
        // next December.
        {"ended before the new year", At(2027, 1, 2), u"12/20 10:00"_s, u"12/27 22:00"_s,
         At(2026, 12, 20, 10, 0), At(2026, 12, 27, 22, 0)},
        {"one year", At(2026, 8, 1), u"07/28 10:00"_s, u"08/04 22:00"_s, At(2026, 7, 28, 10, 0),
         At(2026, 8, 4, 22, 0)},
    };
    for (const Case& c : cases) {
        // A new record for each row, so a value left by the row before cannot satisfy the checks.
        FetchedItem item;
        ASSERT_TRUE(ReadYahooPriceAndTimesText(YahooPage(u"2,500円"_s, {}, c.start, c.end), item,
                                               c.now))
            << c.name;
        EXPECT_EQ(item.StartTime, c.expectedStart) << c.name;
        EXPECT_EQ(item.EndTime, c.expectedEnd) << c.name;
        EXPECT_EQ(item.CurrentPrice, YenToCurrency(2500)) << c.name;
        // The page writes 1,204: the separator must not end the number.
        EXPECT_EQ(item.Bids, 1204) << c.name;
    }
}

TEST(YahooPriceAndTimes, WhichPriceIsTheCurrentOne) {
    const QDateTime now = At(2026, 12, 14);
    const QString s = u"12/10 10:00"_s, e = u"12/20 10:00"_s;
    // Both successful reads below use this record, so the second has to replace 9000 yen with 3000
    // rather than keep what it finds.
    FetchedItem item;
    // A buy-it-now-only listing shows no current price: the buy-it-now price stands for it.
    ASSERT_TRUE(ReadYahooPriceAndTimesText(YahooPage(u""_s, u"9,000円"_s, s, e), item, now));
    EXPECT_EQ(item.CurrentPrice, YenToCurrency(9000));
    // With both, the current price.
    ASSERT_TRUE(ReadYahooPriceAndTimesText(YahooPage(u"3,000円"_s, u"9,000円"_s, s, e), item, now));
    EXPECT_EQ(item.CurrentPrice, YenToCurrency(3000));
    // A page without the current-price field never takes the buy-it-now price as the current one.
    QString noPrice = YahooPage(u"3,000円"_s, u"9,000円"_s, s, e);
    // The text must match what YahooPage writes character for character. If the markup there
    // changes, nothing is removed, the read succeeds and the next expectation fails.
    noPrice.remove(u"<span property=\"auction:Price\">3,000円</span>"_s);
    FetchedItem untouched;
    EXPECT_FALSE(ReadYahooPriceAndTimesText(noPrice, untouched, now));
    // A refused read leaves the price at 0, although the page still holds a readable buy-it-now
    // price.
    EXPECT_EQ(untouched.CurrentPrice, 0);
    // Unreadable parts.
    EXPECT_FALSE(ReadYahooPriceAndTimesText(YahooPage(u"価格未定"_s, {}, s, e), item, now));
    // The price is readable here, so the end text alone has to cause the refusal.
    EXPECT_FALSE(ReadYahooPriceAndTimesText(YahooPage(u"1円"_s, {}, s, u"終了"_s), item, now));
    EXPECT_FALSE(ReadYahooPriceAndTimesText(QString(), item, now));
}

TEST(YahooItemPageText, ReadsEveryFieldOrNothing) {
    const QDateTime now = At(2026, 12, 14);
    const QString url = u"http://page7.auctions.example/jp/auction/x123456789"_s;
    const FetchedItem item =
        ReadYahooItemPageText(url, YahooPage(u"2,500円"_s, {}, u"12/10 10:00"_s, u"12/20 21:00"_s), now);
    EXPECT_EQ(item.Title, u"カメラ & レンズ"_s);
    EXPECT_EQ(item.AuctionId, u"x123456789"_s);
    // The page text holds no address of its own, so this one has to come from the argument.
    EXPECT_EQ(item.Url, url);
    EXPECT_EQ(item.Bids, 1204);
    EXPECT_EQ(item.Quantity, 1);
    EXPECT_EQ(item.StartPrice, YenToCurrency(1000));
    EXPECT_EQ(item.CurrentPrice, YenToCurrency(2500));
    // No marker in the page gives an increment; at a current price of 2,500 yen 100 is expected.
    // It is a plain number of yen, not passed through YenToCurrency as the prices are.
    EXPECT_EQ(item.BidUnit, 100);
    EXPECT_EQ(item.SellerId, u"seller01"_s);
    // The rating field takes the link's address, not the figure 100 that stands before it.
    EXPECT_EQ(item.SellerRating, u"http://rating.example/jp/show/rating?userID=seller01"_s);
    EXPECT_EQ(item.SellerLocation, u"東京都"_s);
    EXPECT_EQ(item.Images[0].Url, u"http://img.example/1.jpg"_s);
    EXPECT_EQ(item.Images[1].Url, u"http://img.example/2.jpg"_s);
    EXPECT_TRUE(item.Images[2].Url.isEmpty());
    EXPECT_EQ(item.StartTime, At(2026, 12, 10, 10, 0));
    EXPECT_EQ(item.EndTime, At(2026, 12, 20, 21, 0));
    EXPECT_TRUE(item.ResultCode.isEmpty());

    // A missing marker (here the seller's, or a quantity other than 1) gives an empty record.
    QString noSeller = YahooPage(u"2,500円"_s, {}, u"12/10 10:00"_s, u"12/20 21:00"_s);
    // The seller's name stays in the page and just its marker is renamed. The rating marker does
    // not contain the replaced text, so it is untouched.
    noSeller.replace(u"auction:SellerID"_s, u"auction:Seller"_s);
    // Comparing with a default record also catches a reader that fills in some fields before it
    // gives up.
    EXPECT_EQ(ReadYahooItemPageText(url, noSeller, now), FetchedItem());
    EXPECT_EQ(ReadYahooItemPageText(
                  url, YahooPage(u"2,500円"_s, {}, u"12/10 10:00"_s, u"12/20 21:00"_s, u"3"_s), now),
              FetchedItem());
    EXPECT_EQ(ReadYahooItemPageText(url, QString(), now), FetchedItem());
}

TEST(RemainingTime, AnswerPlusHalfTheRoundTripInMilliseconds) {
    // The site's whole seconds, counted from when it answered: half the round trip after the
    // question was sent. No whole second is added, so the end is never put after the site's.
    struct Case {
        QString answer;
        qint64 elapsedMs;
        qint64 expectedMs;
    };
    const Case cases[] = {
        {u"120"_s, 400, 120200}, {u"120"_s, 601, 120300}, {u"120"_s, 0, 120000},
        {u" 3600\r\n"_s, 1499, 3600749}, {u"1,200"_s, 100, 1200050},
        {u"2.5"_s, 100, 2550},   {u"120"_s, -30, 120000}, // a clock that went back: no round trip
        {u"0"_s, 800, 0},        {u"-5"_s, 100, 0},
        {u""_s, 100, -1},        {u"<html>error</html>"_s, 100, -1},
        {u"12x"_s, 100, -1},     {u"99999999999"_s, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingMsFromAnswer(c.answer, c.elapsedMs), c.expectedMs)
            << c.answer.toStdString() << " after " << c.elapsedMs;
}

TEST(RemainingTime, ServiceAddressUsesTheItemsHostLabel) {
    SiteHosts hosts;
    hosts.Set(role::kYahooItemPageHost, u"page.auctions.sim.test:8080"_s);
    hosts.SetScheme(role::kYahooItemPageHost, u"http"_s);
    const QDateTime now = At(2026, 12, 14, 12, 0, 0);
    // The Japan clock's 2026-12-14 12:00:00 read as UTC, whatever zone this machine keeps.
    const QString nowtime = u"&nowtime=1797249600000"_s;
    EXPECT_EQ(RemainingTimeServiceUrl(hosts, u"http://page7.auctions.sim.test/jp/auction/x1"_s,
                                      u"x1"_s, now),
              u"http://page7.auctions.sim.test:8080/jp/now?aID=x1"_s + nowtime);
    // Anything but a plain host label is not put into the address.
    for (const QString& url : {u"http://x/jp/auction?k=a.b"_s, u""_s,
                               u"http://a b.auctions.sim.test/"_s})
        EXPECT_EQ(RemainingTimeServiceUrl(hosts, url, u"x1"_s, now),
                  u"http://page.auctions.sim.test:8080/jp/now?aID=x1"_s + nowtime)
            << url.toStdString();
}

TEST(AutoExtension, TheSecondCellAfterTheLabel) {
    struct Case {
        QString page;
        bool expected;
    };
    // The first cell after the label holds the colon and the second the answer. With a single cell
    // there is no second one, so the answer standing in it does not count. Attributes on the cells
    // and blanks around the answer make no difference.
    const Case cases[] = {
        {u"<tr><th>自動延長</th><td>：</td><td>あり</td></tr>"_s, true},
        {u"<tr><th>自動延長</th><td class=\"a\">：</td><td class=\"b\"> あり </td></tr>"_s, true},
        {u"<tr><th>自動延長</th><td>：</td><td>なし</td></tr>"_s, false},
        {u"<tr><th>自動延長</th><td>あり</td></tr>"_s, false},
        {u"<tr><th>早期終了</th><td>：</td><td>あり</td></tr>"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoExtensionFromPage(c.page), c.expected) << c.page.toStdString();
}

TEST(RakutenPage, PriceQuantityAndExtension) {
    struct Case {
        const char* name;
        QString page;
        Currency price;
        qint32 quantity;
        bool autoExtension;
    };
    // The label comes before the price element; .arg returns a new string, so the rows can fill
    // the same template with different prices.
    const QString price = u"<span>現在価格</span><span itemprop=\"price\">%1</span>"_s;
    // The quantity ends where a remark in half-width or full-width brackets begins, and a line
    // break before it is skipped. Present but unreadable gives -1, while a missing label gives
    // price 0 and quantity 1: the 999 yen in the last row are not taken without the label.
    const Case cases[] = {
        {"separators", price.arg(u"1,500円"_s) + u"(出品個数：3)自動延長あり"_s, YenToCurrency(1500),
         3, true},
        {"remark after the number",
         price.arg(u"800円"_s) + u"(出品個数：\r\n 2 (残り1))自動延長なし"_s, YenToCurrency(800), 2,
         false},
        {"full-width remark", price.arg(u"800円"_s) + u"(出品個数：5（残り1）)"_s,
         YenToCurrency(800), 5, false},
        {"unreadable", price.arg(u"未定"_s) + u"(出品個数：多数)"_s, -1, -1, false},
        {"no labels", u"<span itemprop=\"price\">999円</span>"_s, 0, 1, false},
    };
    for (const Case& c : cases) {
        const RakutenPageFacts f = CheckRakutenPageText(c.page);
        EXPECT_EQ(f.price, c.price) << c.name;
        EXPECT_EQ(f.quantity, c.quantity) << c.name;
        EXPECT_EQ(f.autoExtension, c.autoExtension) << c.name;
    }
    EXPECT_EQ(RakutenSellerType(1), u"個人"_s);
    EXPECT_EQ(RakutenSellerType(2), u"楽天市場店舗"_s);
    EXPECT_EQ(RakutenSellerType(3), u"楽オク事業者"_s);
    // A code outside 1 to 3 gives an empty text.
    EXPECT_EQ(RakutenSellerType(0), QString());
}
