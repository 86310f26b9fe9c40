#pragma once
// Who holds the high bid, as an item page tells it: the high bidder's ID the page names and
// whether it tells the logged-in account that it is the high bidder. Read from the page's
// visible text (comments, scripts and hidden elements never count), the same way while the
// auction runs and after its end (the high bidder then is the winner).
//
//   Yahoo!:  the detail table's row "最高額入札者" (its value the ID, "-" while nobody bid);
//            "あなたが現在の最高額入札者です" to the logged-in high bidder.
//   Rakuten: the item page's row "最高入札者" (the ID, "-" while nobody bid);
//            "現在、あなたが最高入札者です" to the logged-in high bidder.
#include <QString>

namespace qv {

struct HighBidderFacts {
    bool rowShown = false;     // the page has the high-bidder row at all
    QString highBidder;        // the ID the row names; empty while nobody bid ("-")
    bool youAreHighBidder = false; // the page tells the logged-in account it holds the high bid
    QString auctionId;         // the auction the page names (Yahoo! "オークションID" row)
};

HighBidderFacts ReadYahooHighBidder(const QString& html);
HighBidderFacts ReadRakutenHighBidder(const QString& html);
// The same, for a site by its SiteId ("YAHOO", "RAKUTEN"); empty facts for any other.
HighBidderFacts ReadHighBidder(const QString& site, const QString& html);

// True when the page shows `loginId` as the high bidder: the row names it, or the page says
// "you" to the logged-in account and `loggedInAsLoginId` (the caller's check of who is logged
// in) holds.
bool ShowsAccountAsHighBidder(const HighBidderFacts& facts, const QString& loginId,
                              bool loggedInAsLoginId);

// The page texts, for the simulator and the tests.
QString YahooHighBidderHeading(); // "最高額入札者"
QString YahooYouAreHighBidder();  // "あなたが現在の最高額入札者です"
QString RakutenHighBidderHeading(); // "最高入札者"
QString RakutenYouAreHighBidder();  // "現在、あなたが最高入札者です"

} // namespace qv
