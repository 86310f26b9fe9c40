/*
 * Builds item facts and task updates for Rakuten from two sources: the item-code search reached
 * through env.searchRakuten, and the text of the item page. The full read clears the slot, fills
 * it from the first search hit, then lets the page replace price and quantity where it read a
 * positive number. The quick refresh uses the search alone and changes only the task. Both switch
 * the busy lamp off again on each way out, so a new early return must do the same.
 */
#include "sites/RakutenItem.h"

#include "report/Console.h"
#include "util/Clock.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"
#include "web/Markers.h"
#include "web/PageFetcher.h"

#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Removes "(...)" and "（...）" parts; an opening bracket without its closing one runs to the end.
QString RemoveParenthesised(const QString& text) {
    // Nested brackets are counted, both widths alike: "1(2(3)4)5" gives "15". A closing bracket
    // met at depth 0 is kept as ordinary text.
    QString out;
    int depth = 0;
    for (const QChar c : text) {
        if (c == u'(' || c == u'（') {
            ++depth;
        } else if ((c == u')' || c == u'）') && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

RakutenSearchResult Search(ItemReaderDeps& env, const QString& key) {
    if (!env.searchRakuten || key.isEmpty()) return {};
    return env.searchRakuten(key);
}

// The item is gone from the service (as opposed to a search that failed).
bool SaysNotFound(const RakutenSearchResult& r) {
    return r.status.Status == u"NotFound"_s || (r.status.Status == u"Success"_s && r.items.empty());
}

} // namespace

QString RakutenSellerType(int shopStatus) {
    switch (shopStatus) {
    case 1: return u"個人"_s;
    case 2: return u"楽天市場店舗"_s;
    case 3: return u"楽オク事業者"_s;
    default: return {};
    }
}

RakutenPageFacts CheckRakutenPageText(const QString& text) {
    RakutenPageFacts f;
    const qsizetype priceLabel = text.indexOf(u"現在価格"_s);
    if (priceLabel >= 0) {
        int pos = int(priceLabel) + 1;
        // Prices are shown with thousands separators ("1,500円").
        const QString value =
            RemoveChars(ScanBetween(pos, text, uR"(itemprop="price">)"_s, u"</span>"_s), u"円,"_s)
                .trimmed();
        // "1,500円" has become "1500" by this point. Text that fails either step gives -1, which
        // ReadRakutenItem ignores because it takes only prices above 0.
        const auto amount = IsNumericText(value) ? CurrencyFromText(value) : std::nullopt;
        f.price = amount ? *amount : -1;
    }
    const qsizetype quantityLabel = text.indexOf(u"出品個数"_s);
    if (quantityLabel >= 0) {
        int pos = int(quantityLabel) + 1;
        QString value = ScanBetween(pos, text, u"："_s, u")"_s);
        value = RemoveChars(value, u"\r\n \u3000"_s);
        // The value was cut at the first ")", so "3(残り2)" can arrive with its bracket still open;
        // dropping everything from the bracket on leaves "3". Without this toInt would refuse the
        // whole text.
        value = RemoveParenthesised(value);
        bool ok = false;
        const int n = value.toInt(&ok);
        f.quantity = ok ? n : -1;
    }
    f.autoExtension = text.contains(u"自動延長あり"_s);
    return f;
}

RakutenPageFacts CheckRakutenPage(ItemReaderDeps& env, const QString& address) {
    if (address.isEmpty()) return {};
    return CheckRakutenPageText(
        BytesToText(env.fetcher.Download(address, QString(), false, 30)));
}

void ReadRakutenItem(ItemReaderDeps& env, ItemInfo& slot, const QString& itemKey) {
    if (env.console) env.console->SetBusyLamp(true);
    // Cleared before the search, so that a search without a hit leaves an empty slot and not the
    // facts of the item read before.
    slot = ItemInfo();
    const RakutenSearchResult found = Search(env, itemKey);
    if (found.items.empty()) {
        // A plain "NotFound" stays silent; other statuses go to the console, also a "Success" that
        // brought no items.
        if (env.console && found.status.Status != u"NotFound"_s)
            env.console->WriteConsoleLine(found.status.Status + u':' + found.status.Message);
        if (env.console) env.console->SetBusyLamp(false);
        return;
    }
    const RakutenApiItem& it = found.items.front();
    slot.Site = QString(kRakuten);
    slot.AuctionId = itemKey;
    slot.Title = it.ItemName;
    slot.Url = it.ItemUrl;
    slot.AffiliateUrl = it.AffiliateUrl;
    slot.SellerId = it.ShopName;
    slot.SellerType = RakutenSellerType(it.ShopStatusFlag);
    slot.Images[0].Url = it.MediumImageUrl;
    slot.StartPrice = it.MinPrice;
    slot.CurrentPrice = it.ItemPrice;
    // The increment is limited to the largest qint32 before the cast, which would otherwise cut
    // off the upper bits.
    slot.BidUnit = qint32(std::min<qint64>(CurrencyToYenRounded(BidIncrement(it.ItemPrice)),
                                           std::numeric_limits<qint32>::max()));
    slot.Quantity = 1;
    slot.Bids = it.BidCount;
    slot.StartTime = it.StartTime;
    slot.EndTime = it.EndTime;
    slot.BuyItNowPrice = it.BlowPrice;

    // The search has to come first, since it supplies the page's address. An empty address gives
    // the default facts: price 0, quantity 1.
    const RakutenPageFacts page = CheckRakutenPage(env, slot.AffiliateUrl);
    slot.AutoExtension = page.autoExtension;
    // Both 0 (no label) and -1 (unreadable) fail this test, so the price from the search stays.
    if (page.price > 0) slot.CurrentPrice = page.price;
    if (page.quantity > 0) slot.Quantity = page.quantity;
    if (env.console) env.console->SetBusyLamp(false);
}

bool RefreshRakutenTask(ItemReaderDeps& env, BidTask& task) {
    if (env.console) env.console->SetBusyLamp(true);
    const RakutenSearchResult found = Search(env, task.AuctionKey);
    if (found.items.empty()) {
        // Only an answer that the item no longer exists ends the task; a failed search (server
        // errors, no connection) says nothing about the auction. A recorded bid outcome stays.
        if (SaysNotFound(found) && task.State <= TaskState::Processing)
            task.State = TaskState::Ended;
        if (env.console) env.console->SetBusyLamp(false);
        return false;
    }
    const RakutenApiItem& it = found.items.front();
    task.Site = QString(kRakuten);
    task.EndTime = it.EndTime;
    task.Url[0] = it.ItemUrl;
    task.Url[1] = it.AffiliateUrl;
    task.CurrentPrice = it.ItemPrice;
    // Limited to what the task's 16-bit field can hold: 40000 bids are stored as 32767, a negative
    // count as 0.
    task.Bids = qint16(std::clamp<qint32>(it.BidCount, 0, std::numeric_limits<qint16>::max()));
    // A task marked ended whose auction now ends in the future is reopened as Stopped. Other
    // states are left as they are. EndTime must already be the new one here.
    if (task.State == TaskState::Ended && task.EndTime > env.clock.Now())
        task.State = TaskState::Stopped;
    if (env.console) env.console->SetBusyLamp(false);
    return true;
}

} // namespace qv
