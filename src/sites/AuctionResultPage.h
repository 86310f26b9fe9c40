#pragma once
// What an item page says about the end of an auction the program bid on: whether the page
// shows the auction ended, the final price of its price row, and who holds the highest bid
// (the account that read the page or another bidder).
#include <QString>
#include <optional>

namespace qv {

struct AuctionResultPage {
    enum class Status {
        Unreadable, // no page, an error page, or not the item page
        Running,    // the item page still shows the auction running
        Ended,      // the item page shows the auction ended
    };
    Status status = Status::Unreadable;
    // Ended pages: true when the account that read the page holds the highest bid, false when
    // someone else (or nobody) does; unset when the page does not tell.
    std::optional<bool> accountWon;
    // Ended pages: the high bidder's ID as shown (empty when nobody bid or it is not shown).
    QString highBidder;
    // The price row's amount in yen, when it could be read.
    std::optional<qint64> finalPrice;
};

// The item page of auction `auctionKey` on a site ("YAHOO", "RAKUTEN"), read for the account
// `accountId` (its login ID); `loggedInAsAccount`: that account was logged in when the page was
// loaded, so that the page's words to the logged-in member speak of it. The high bidder comes
// from sites/HighBidder.h; a page naming another auction is unreadable.
AuctionResultPage ReadAuctionResultPage(const QString& site, const QString& html,
                                        const QString& auctionKey, const QString& accountId,
                                        bool loggedInAsAccount);
// The price row of an item page: Yahoo! "auction:Price" (the buy-it-now price row when the
// price is empty), Rakuten the "現在価格" row's itemprop="price". Yen; nullopt when unreadable.
std::optional<qint64> ItemPagePrice(const QString& site, const QString& html);

} // namespace qv
