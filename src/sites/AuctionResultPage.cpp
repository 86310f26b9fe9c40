#include "sites/AuctionResultPage.h"

#include "sites/BidEngine.h"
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
    if (site == u"RAKUTEN"_s) return html.contains(u"itemprop=\"price\""_s);
    return html.contains(u"auction:Price"_s) || html.contains(u"auction:BidOrBuyPrice"_s);
}

// TEMPORARY until the high-bidder reader lands.
void ReadHighBidderInto(const QString&, const QString&, const QString&, AuctionResultPage&) {}

} // namespace

std::optional<qint64> ItemPagePrice(const QString& site, const QString& html) {
    if (site == u"RAKUTEN"_s) {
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
                                        const QString& accountId) {
    AuctionResultPage r;
    if (html.isEmpty() || !IsItemPage(site, html)) return r;
    r.finalPrice = ItemPagePrice(site, html);
    if (!ShowsAuctionEnded(html)) {
        r.status = AuctionResultPage::Status::Running;
        return r;
    }
    r.status = AuctionResultPage::Status::Ended;
    ReadHighBidderInto(site, html, accountId, r);
    return r;
}

} // namespace qv
