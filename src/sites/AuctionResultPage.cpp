#include "sites/AuctionResultPage.h"

#include "sites/BidEngine.h"
#include "sites/HighBidder.h"
#include "util/SiteIds.h"
#include "web/Markers.h"

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<qint64> YenFromCell(QString text) {
    text.remove(u"円"_s);
    return PriceFromText(text);
}

// The item page itself (not an error or login page): its price row is there.
bool IsItemPage(const QString& site, const QString& html) {
    if (site == kRakuten) return html.contains(u"itemprop=\"price\""_s);
    return html.contains(u"auction:Price"_s) || html.contains(u"auction:BidOrBuyPrice"_s);
}

} // namespace

std::optional<qint64> ItemPagePrice(const QString& site, const QString& html) {
    if (site == kRakuten) {
        int p = 1;
        if (!html.contains(u"現在価格"_s)) return std::nullopt;
        p = int(html.indexOf(u"現在価格"_s)) + 1;
        const QString v = ScanBetween(p, html, u"itemprop=\"price\">"_s, u"</span>"_s);
        if (p <= 0) return std::nullopt;
        return YenFromCell(v);
    }
    QString v = ScanBetweenAny(1, html, {u"auction:Price\">"_s}, u"<"_s);
    if (v.trimmed().isEmpty()) v = ScanBetweenAny(1, html, {u"auction:BidOrBuyPrice\">"_s}, u"<"_s);
    return YenFromCell(v);
}

AuctionResultPage ReadAuctionResultPage(const QString& site, const QString& html,
                                        const QString& auctionKey, const QString& accountId,
                                        bool loggedInAsAccount) {
    AuctionResultPage r;
    if (html.isEmpty() || !IsItemPage(site, html)) return r;
    const HighBidderFacts facts = ReadHighBidder(site, html);
    // Another auction's page (a wrong answer of a cache or a proxy) tells nothing of this one.
    if (!facts.auctionId.isEmpty() && !auctionKey.isEmpty() && facts.auctionId != auctionKey)
        return r;
    r.finalPrice = ItemPagePrice(site, html);
    if (!ShowsAuctionEnded(html)) {
        r.status = AuctionResultPage::Status::Running;
        return r;
    }
    r.status = AuctionResultPage::Status::Ended;
    r.highBidder = facts.highBidder;
    // Without the row and without the words to the logged-in account, the page does not tell.
    if (facts.rowShown || (facts.youAreHighBidder && loggedInAsAccount))
        r.accountWon = !accountId.isEmpty() &&
                       ShowsAccountAsHighBidder(facts, accountId, loggedInAsAccount);
    return r;
}

} // namespace qv
