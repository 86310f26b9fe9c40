#pragma once
// The emulated auction sites: pages and services of Yahoo! Auctions and Rakuten Auction,
// driven by the scenario. Pages are served in the sites' own encodings (settable per site and
// per item) so that the program's decode path is exercised.
//
// Scenario items (by auction key; a key with ":" is a Rakuten item "K:S:N"):
//   title, seller, location, category, price, startPrice, bids, quantity, buyNowPrice,
//   reserved, autoExtension, start / startedSecondsAgo, end / endsInSeconds,
//   outcome    what the next bid produces: "success" (default), "outbid", "priceTooLow",
//              "belowReserve", "rejected", "ended", "serverError", "noBidButton",
//              "wrongPassword", "notLoggedIn", "starClub", "paidMember", "notRegistered",
//              "alreadyWon", "noPermission", "keitai", "inputError", "timeout",
//              "endsAtCommit"
//   delayMs    delay of every page of the item; bidDelayMs: of the bid answers only
//   status     HTTP status of the item page (an error page); apiError: error code of the
//              item services ("104", "NotFound", "ServerError")
//   missingMarkers [names of page markers to leave out], brokenMarkup (leave out all)
//   charset    "sjis", "eucjp" or "utf8" for this item's pages
//   hostLabel  first label of the Yahoo! item-page host ("page7")
//   pageDates  how the Yahoo! item page shows dates: "short" (MM/dd HH:mm, default), "year",
//              "kanji" (M月 d日 H時 m分); description, questions [texts] for the sub-pages
// Site-wide: accounts {"YAHOO": {id: password}, "RAKUTEN": {...}}, yahooLogin / rakutenLogin
// ("captcha", "fail"), watchLists {"YAHOO": [keys], "RAKUTEN": [keys]}, savedSearches
// [{name, items: [keys]}], sellers {id: [keys]}, pageSize, clockOffsetMs, yahooCharset,
// rakutenCharset, nowBroken (remaining-time answers not a number), stalls {page: ms | "hang"}
// (a login or logout page answering late or never, see StallPageName).
#include <QJsonObject>

#include "SimHosts.h"
#include "SimHttp.h"
#include "SimScenario.h"

namespace qv::sim {

class SimSites {
public:
    SimSites(SimScenario& scenario, const SimHosts& hosts) : m_scenario(scenario), m_hosts(hosts) {}
    // Encoding in which forms posted to this site's pages are decoded.
    PageCharset FormCharset(SimSite site, const SimRequest& request) const;
    SimResponse Handle(SimSite site, const SimRequest& request);
    // Moves the high bid of an item (the control "/_sim/highbidder"): `bidder` bids `price`
    // (0: the item's lowest acceptable bid), which is recorded like any bid received, raises
    // the price and makes `bidder` the high bidder; an empty bidder clears the high bidder
    // without a bid. False when the item is unknown.
    bool SetHighBidder(const QString& key, const QString& bidder, qint64 price);

private:
    SimResponse HandlePage(SimSite site, const SimRequest& request);
    // The name under which the scenario's "stalls" may hold up this login or logout page
    // ("yahooLogout", "yahooLogin", "yahooLoginAnswer", "rakutenLogout", "rakutenLogin",
    // "rakutenIdLogin", "rakutenLoginAnswer"); empty for every other page.
    static QString StallPageName(SimSite site, const SimRequest& request);
    // Yahoo! Auctions.
    SimResponse YahooItemPage(const SimRequest& req, const QString& key);
    SimResponse YahooRemainingTime(const SimRequest& req);
    // Bid history ("/jp/show/bid_hist") or questions ("/jp/show/qanda") of an item.
    SimResponse YahooSubPage(const SimRequest& req, const QString& key, bool bidHistory);
    SimResponse YahooLogin(const SimRequest& req);
    SimResponse YahooBidPreview(const SimRequest& req);
    SimResponse YahooPlaceBid(const SimRequest& req);
    SimResponse YahooWatchList(const SimRequest& req);
    SimResponse YahooEntryNavi(const SimRequest& req);
    SimResponse YahooSavedSearchList(const SimRequest& req);
    // A saved search ("ss") or a search for the words "p", read in the encoding "ei" names
    // (UTF-8 when absent).
    SimResponse YahooSearch(const SimRequest& req);
    SimResponse YahooSeller(const SimRequest& req, const QString& sellerId);
    SimResponse YahooApi(const SimRequest& req);
    // Rakuten Auction.
    SimResponse RakutenItemPage(const SimRequest& req, const QString& key);
    // The bid list of an item (item address + "bid").
    SimResponse RakutenBidList(const SimRequest& req, const QString& key);
    SimResponse RakutenLoginPage(const SimRequest& req);
    SimResponse RakutenIdLogin(const SimRequest& req);
    SimResponse RakutenConfirm(const SimRequest& req, const FieldList& fields);
    SimResponse RakutenCommit(const SimRequest& req);
    SimResponse RakutenWatchList(const SimRequest& req);
    SimResponse RakutenApi(const SimRequest& req);
    // The search for the words "sitem", read in the encoding the "_dm" marker ("＆") shows.
    SimResponse RakutenSearch(const SimRequest& req);
    // Keys of the scenario's items of one site (Rakuten keys hold ":") whose title holds
    // every word (ignoring case); none for no words.
    QStringList ItemsMatching(bool rakuten, const QString& words) const;

    // Sessions: a login sets a cookie whose token names the account.
    QString SessionAccount(const SimRequest& req, const QString& site) const;
    QByteArray StartSession(const SimRequest& req, const QString& site, const QString& id);
    void EndSession(const SimRequest& req, const QString& site);
    bool CheckPassword(const QString& site, const QString& id, const QString& password) const;

    PageCharset YahooCharset(const QJsonObject& item) const;
    PageCharset RakutenCharset(const QJsonObject& item) const;
    QString YahooItemUrl(const QString& key, const QJsonObject& item) const;
    QString RakutenItemUrl(const QString& key) const;
    QString RakutenAffiliateUrl(const QString& key) const;
    // Records a bid on the item and applies its effect (price, bids, extension).
    void RecordBid(const QString& key, const QString& account, qint64 price, int quantity,
                   const QString& outcome);
    bool IsEnded(const QJsonObject& item) const;
    int PageSize() const;
    // A page of the auction links `keys`, 1-based page number, and whether more follow.
    QStringList PageOf(const QStringList& keys, int page, int size, bool* more) const;

    SimScenario& m_scenario;
    const SimHosts& m_hosts;
};

// The sites' bid increment by current price (whole yen).
qint64 SimBidIncrement(qint64 price);
// Lowest acceptable bid: the start price without bids, else price + increment.
qint64 SimMinimumBid(const QJsonObject& item);
// "1,234" style thousands separators.
QString YenText(qint64 yen);

} // namespace qv::sim
