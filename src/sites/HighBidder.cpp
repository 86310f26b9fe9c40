/*
 * Finds out from an item page's visible text who holds the high bid and whether that is a given
 * account. Both sites share one reader and differ only in the heading and the sentence passed to
 * it. The facts it returns are then weighed against a login ID in a separate step, which needs no
 * page.
 */
#include "sites/HighBidder.h"

#include "util/SiteIds.h"
#include "web/VisibleText.h"

namespace qv {

namespace {

HighBidderFacts Read(const QString& html, const QString& heading, const QString& you) {
    HighBidderFacts f;
    const QString text = VisibleTextOf(html);
    const QString value = ValueAfterHeading(text, heading, &f.rowShown);
    // The value is the first cell after the heading; "-" means nobody bid yet.
    const QString id = value.section(QLatin1Char('\t'), 0, 0).trimmed();
    // Either dash leaves highBidder empty, just as a missing row does; rowShown tells the two
    // apart.
    if (id != QLatin1String("-") && id != QStringLiteral("－")) f.highBidder = id;
    f.youAreHighBidder = text.contains(you);
    f.auctionId = ValueAfterHeading(text, QStringLiteral("オークションID"))
                      .section(QLatin1Char('\t'), 0, 0)
                      .trimmed();
    return f;
}

} // namespace

QString YahooHighBidderHeading() {
    return QStringLiteral("最高額入札者");
}
QString YahooYouAreHighBidder() {
    return QStringLiteral("あなたが現在の最高額入札者です");
}
QString RakutenHighBidderHeading() {
    return QStringLiteral("最高入札者");
}
QString RakutenYouAreHighBidder() {
    return QStringLiteral("現在、あなたが最高入札者です");
}

HighBidderFacts ReadYahooHighBidder(const QString& html) {
    return Read(html, YahooHighBidderHeading(), YahooYouAreHighBidder());
}

HighBidderFacts ReadRakutenHighBidder(const QString& html) {
    return Read(html, RakutenHighBidderHeading(), RakutenYouAreHighBidder());
}

HighBidderFacts ReadHighBidder(const QString& site, const QString& html) {
    if (site == kYahoo) return ReadYahooHighBidder(html);
    if (site == kRakuten) return ReadRakutenHighBidder(html);
    return {};
}

bool ShowsAccountAsHighBidder(const HighBidderFacts& facts, const QString& loginId,
                              bool loggedInAsLoginId) {
    // Without this, an empty ID could pass on the "you" sentence alone.
    if (loginId.isEmpty()) return false;
    // A named ID decides by itself, compared exactly: if the row names "abc", "xyz" gets false
    // even when the page says "you".
    if (!facts.highBidder.isEmpty()) return facts.highBidder == loginId;
    return facts.youAreHighBidder && loggedInAsLoginId;
}

} // namespace qv
