// The result read from an ended item page: ended or still running, the final price of the
// price row, and whether the account holds the highest bid; pages of another auction and
// pages that are no item page tell nothing.
#include "sites/AuctionResultPage.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

QString YahooPage(const QString& key, const QString& price, const QString& highBidder, bool ended,
                  const QString& extra = {}) {
    QString h = u"<table>\n<tr><th>現在の価格</th><td class=\"decBg01\"><span property=\"auction:Price\">"_s +
                price + u"</span></td></tr>\n<tr><th>オークションID</th><td><span property=\"auction:AuctionID\">"_s +
                key + u"</span></td></tr>\n"_s;
    if (!highBidder.isNull()) h += u"<tr><th>最高額入札者</th><td>"_s + highBidder + u"</td></tr>\n"_s;
    h += u"</table>\n"_s;
    if (ended) h += u"<p class=\"closed\">このオークションは終了しています</p>\n"_s;
    return h + extra;
}

QString RakutenPage(const QString& price, const QString& highBidder, bool ended, const QString& extra = {}) {
    QString h = u"<h1>楽天の時計</h1>\n<div class=\"price\"><span class=\"label\">現在価格</span>"
                u"<span itemprop=\"price\">"_s + price + u"</span></div>\n"_s;
    if (!highBidder.isNull())
        h += u"<table class=\"bidder\"><tr><th>最高入札者</th><td>"_s + highBidder + u"</td></tr></table>\n"_s;
    if (ended) h += u"<p>このオークションは終了しました。</p>\n"_s;
    return h + extra;
}

} // namespace

TEST(AuctionResultPage, EndedRunningAndWhoWonOnBothSites) {
    using S = AuctionResultPage::Status;
    const QString yahooYou = u"<p class=\"highBidder\">あなたが現在の最高額入札者です</p>"_s;
    struct Case {
        const char* what;
        QString site, html;
        bool loggedIn;
        S status;
        std::optional<bool> won;
        std::optional<qint64> price;
        QString highBidder;
    };
    const Case cases[] = {
        {"yahoo won by the row", u"YAHOO"_s, YahooPage(u"x1"_s, u"12,345円"_s, u"bidder1"_s, true), true,
         S::Ended, true, 12345, u"bidder1"_s},
        {"yahoo won, row and words", u"YAHOO"_s,
         YahooPage(u"x1"_s, u"12,345円"_s, u"bidder1"_s, true, yahooYou), true, S::Ended, true, 12345,
         u"bidder1"_s},
        {"yahoo lost to another", u"YAHOO"_s, YahooPage(u"x1"_s, u"15,000円"_s, u"rival"_s, true), true,
         S::Ended, false, 15000, u"rival"_s},
        {"yahoo nobody holds the bid", u"YAHOO"_s, YahooPage(u"x1"_s, u"500円"_s, u"-"_s, true), true,
         S::Ended, false, 500, QString()},
        {"yahoo ended without the row", u"YAHOO"_s, YahooPage(u"x1"_s, u"500円"_s, QString(), true), true,
         S::Ended, std::nullopt, 500, QString()},
        {"yahoo words only, but not logged in", u"YAHOO"_s,
         YahooPage(u"x1"_s, u"500円"_s, QString(), true, yahooYou), false, S::Ended, std::nullopt, 500,
         QString()},
        {"yahoo words only, logged in", u"YAHOO"_s,
         YahooPage(u"x1"_s, u"500円"_s, QString(), true, yahooYou), true, S::Ended, true, 500, QString()},
        {"yahoo still running", u"YAHOO"_s, YahooPage(u"x1"_s, u"1,100円"_s, u"bidder1"_s, false), true,
         S::Running, std::nullopt, 1100, QString()},
        {"yahoo another auction's page", u"YAHOO"_s, YahooPage(u"y2"_s, u"1,100円"_s, u"bidder1"_s, true),
         true, S::Unreadable, std::nullopt, std::nullopt, QString()},
        {"yahoo no item page", u"YAHOO"_s, u"<p>このオークションは終了しています</p>"_s, true, S::Unreadable,
         std::nullopt, std::nullopt, QString()},
        {"empty page", u"YAHOO"_s, QString(), true, S::Unreadable, std::nullopt, std::nullopt, QString()},
        {"rakuten won", u"RAKUTEN"_s, RakutenPage(u"2,100円"_s, u"me@example.jp"_s, true), true, S::Ended,
         true, 2100, u"me@example.jp"_s},
        {"rakuten lost", u"RAKUTEN"_s, RakutenPage(u"3,800円"_s, u"rival"_s, true), true, S::Ended, false,
         3800, u"rival"_s},
        {"rakuten running", u"RAKUTEN"_s, RakutenPage(u"2,100円"_s, u"me@example.jp"_s, false), true,
         S::Running, std::nullopt, 2100, QString()},
        {"rakuten price unreadable", u"RAKUTEN"_s, RakutenPage(u"お問い合わせ"_s, u"rival"_s, true), true,
         S::Ended, false, std::nullopt, u"rival"_s},
    };
    for (const Case& c : cases) {
        const QString account = c.site == u"RAKUTEN"_s ? u"me@example.jp"_s : u"bidder1"_s;
        const AuctionResultPage r = ReadAuctionResultPage(c.site, c.html, u"x1"_s, account, c.loggedIn);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.accountWon, c.won) << c.what;
        EXPECT_EQ(r.finalPrice, c.price) << c.what;
        if (c.status == S::Ended) {
            EXPECT_EQ(r.highBidder, c.highBidder) << c.what;
        }
    }
    // Without the account's ID an ended page with a row is never a win.
    const AuctionResultPage noId =
        ReadAuctionResultPage(u"YAHOO"_s, YahooPage(u"x1"_s, u"100円"_s, u"bidder1"_s, true), u"x1"_s, QString(), false);
    EXPECT_EQ(noId.accountWon, false);
}
