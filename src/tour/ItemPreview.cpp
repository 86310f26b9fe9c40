/*
 * Turns an auction item into the texts of its preview and answers small questions about its
 * pictures. ComposePreviewTexts fills the separate short fields, while ItemAttributeLines builds a
 * labelled list in a fixed order. RatingAddressOfLine reads an address back out of one of those
 * lines, so both rely on the same label. The remaining functions choose a notice, name picture
 * files and work out which pictures can be stepped to or viewed. Nothing here keeps state between
 * calls.
 */
#include "tour/ItemPreview.h"

#include "ports/WindowHost.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"
#include "tour/ResultMail.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain counts go through Currency as well, so quantities and bid numbers get the same digit
// grouping as prices.
QString Grouped(qint64 number) { return GroupedYen(YenToCurrency(number)); }
// "#,##0" right-aligned in 9 characters (longer numbers are not cut).
QString Column(const QString& text) { return text.rightJustified(9, u' '); }
QString Quoted(const QString& title) { return u"\""_s + title + u"\""_s; }
QString YesNo(bool yes) { return yes ? u"有り"_s : u"無し"_s; }

} // namespace

PreviewTexts ComposePreviewTexts(const ItemInfo& item, const QDateTime& now) {
    PreviewTexts t;
    t.title = item.Title;
    t.startPrice = GroupedYen(item.StartPrice) + u" 円->"_s;
    // A current price of zero is shown as unknown ("？円"), whereas a start price of zero is printed
    // as a number. For the buy-now price, zero means there is none.
    t.currentPrice =
        item.CurrentPrice > 0 ? GroupedYen(item.CurrentPrice) + u"円"_s : u"？円"_s;
    t.buyNowPrice = item.BuyItNowPrice != 0 ? GroupedYen(item.BuyItNowPrice) + u"円"_s : u"---"_s;
    t.bidUnit = Grouped(item.BidUnit) + u"円単位"_s;
    t.quantity = Grouped(item.Quantity) + u"個"_s;
    // An item without an end time shows none (not the "no date" value's calendar day).
    if (!IsNoDate(item.EndTime)) {
        // Without an end time both endTime and remaining stay empty strings. The date is shown in
        // the computer's local time zone.
        t.endTime = item.EndTime.toLocalTime().toString(u"MM/dd HH:mm"_s);
        t.remaining = RemainingTimeText(item.EndTime, now);
    }
    t.extension = item.AutoExtension ? u"自動延長あり"_s : u"自動延長なし"_s;
    t.addToolTip = Quoted(item.Title) + u" を追加します。"_s;
    t.foundMessage = Quoted(item.Title) + u" を発見しました。"_s;
    return t;
}

QStringList ItemAttributeLines(const ItemInfo& item) {
    QStringList lines;
    if (item.Site == kYahoo) lines << u"[サイト　]ヤフオク!"_s;
    else if (item.Site == kRakuten) lines << u"[サイト　]楽天オークション"_s;
    const auto unlessEmpty = [&lines](const QString& label, const QString& value) {
        if (!value.isEmpty()) lines << label + value;
    };
    unlessEmpty(u"[商品ＩＤ]"_s, item.AuctionId);
    // The category ID is only a fallback for a missing path; when both are empty, the line is left
    // out.
    unlessEmpty(u"[カテゴリ]"_s, item.CategoryPath.isEmpty() ? item.CategoryId : item.CategoryPath);
    unlessEmpty(u"[商 品 名]"_s, item.Title);
    unlessEmpty(u"[出 品 者]"_s, item.SellerId);
    // The address follows the label directly. RatingAddressOfLine cuts at the label's length, so
    // text put between the two would end up in the address it returns.
    unlessEmpty(QString::fromUtf16(kRatingLabel), item.SellerRatingUrl);
    if (!item.SellerLocation.isEmpty()) lines << u"[出品地域] "_s + item.SellerLocation;
    // "12,345" has six characters, so three spaces go in front of it and the digits of the price
    // lines end in the same column.
    lines << u"[開始価格]"_s + Column(GroupedYen(item.StartPrice)) + u" 円"_s;
    lines << u"[現在価格]"_s + Column(GroupedYen(item.CurrentPrice)) + u" 円"_s;
    // A bid unit of zero is left out, while quantity and bid count are printed even when zero.
    if (item.BidUnit != 0) lines << u"[入札単位]"_s + Column(Grouped(item.BidUnit)) + u" 円"_s;
    lines << u"[商品数量]"_s + Column(Grouped(item.Quantity)) + u" 個"_s;
    lines << u"[入 札 数]"_s + Column(Grouped(item.Bids)) + u" 件"_s;
    // A known date yields two lines, the day under its label and the time under a ditto mark; an
    // item without that date gets neither.
    const auto dateAndTime = [&lines](const QString& label, const QDateTime& when) {
        if (IsNoDate(when)) return;
        const QDateTime local = when.toLocalTime();
        lines << label + local.toString(u"yyyy/MM/dd"_s);
        lines << u"[ 〃 時間]    "_s + local.toString(u"HH:mm:ss"_s);
    };
    dateAndTime(u"[開 始 日]  "_s, item.StartTime);
    dateAndTime(u"[終 了 日]  "_s, item.EndTime);
    // Six spaces and three dashes fill the same nine characters as Column, so the dashes line up
    // with the prices above.
    lines << (item.BuyItNowPrice != 0
                  ? u"[即決価格]"_s + Column(GroupedYen(item.BuyItNowPrice)) + u" 円"_s
                  : u"[即決価格]      --- 円"_s);
    lines << u"[最落価格] "_s + YesNo(item.HasReservePrice);
    lines << u"[自動延長] "_s + YesNo(item.AutoExtension);
    return lines;
}

// Returns an empty string for other lines, and also for a line that holds the label alone.
QString RatingAddressOfLine(const QString& line) {
    const QString label = QString::fromUtf16(kRatingLabel);
    return line.startsWith(label) ? line.mid(label.size()).trimmed() : QString();
}

NoItemNotice NoticeForAddress(const QString& webAddress, const SiteHosts& hosts) {
    return IsRakutenSuperAuctionAddress(webAddress, hosts) ? NoItemNotice::UnsupportedAuction
                                                           : NoItemNotice::NoItem;
}

QString NoticeText(NoItemNotice notice) {
    return notice == NoItemNotice::UnsupportedAuction ? u"対象外のオークションです。"_s
                                                      : u"商品が選ばれていません。"_s;
}

// For pid 1234 and slot 1 the name is "Photo_1234_1.JPG". Different pids thus use different files
// in the same data folder.
QString ItemPictureFile(const QString& dataFolder, int slot, qint64 pid) {
    return dataFolder + u"/Photo_"_s + QString::number(pid) + u'_' + QString::number(slot) +
           u".JPG"_s;
}

// There is no slot in this name, so the large pictures of one pid share a single file, distinct
// from the slot files.
QString LargePictureFile(const QString& dataFolder, qint64 pid) {
    return dataFolder + u"/Photo_"_s + QString::number(pid) + u".JPG"_s;
}

// Lists the slots to try, nearest first in the step's direction, leaving out those without an
// address. From slot 0, forward gives 1, 2, 0 and backward gives 2, 1, 0; if slot 1 is empty,
// forward gives 2, 0. The current slot comes last, because the final round returns to it.
QList<int> ImageStepOrder(const std::array<ItemImage, 3>& images, int current, int step) {
    QList<int> order;
    const int n = int(images.size());
    // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
    // again. A current of -1 becomes 2, and a forward step then begins at slot 0.
    const int from = ((current % n) + n) % n;
    // Only the sign of step matters: 5 moves like 1, and zero counts as forward.
    const int by = step < 0 ? -1 : 1;
    for (int i = 1; i <= n; ++i) {
        const int k = (((from + by * i) % n) + n) % n;
        if (!images[size_t(k)].Url.isEmpty()) order << k;
    }
    return order;
}

bool CanStepImages(const ItemInfo& item) { return !item.Images[1].Url.isEmpty(); }

bool CanViewImages(const ItemInfo& item) {
    return !item.Images[0].Url.isEmpty() || !item.Images[1].Url.isEmpty();
}

ViewerOptions ComposeViewerOptions(const std::array<ItemImage, 3>& images, int current) {
    ViewerOptions o;
    int withLarge = 0;
    // The count has to be complete before the second loop, because a slot is shown only if at
    // least two have an address. With addresses in slots 0 and 2, those two are visible; with one
    // in slot 0 alone, none is.
    for (size_t i = 0; i < images.size(); ++i) withLarge += images[i].Url.isEmpty() ? 0 : 1;
    for (size_t i = 0; i < images.size(); ++i)
        o.visible[i] = withLarge > 1 && !images[i].Url.isEmpty();
    // The range is tested before the array is indexed, so a current of -1 simply gives false.
    o.currentHasLarge =
        current >= 0 && current < int(images.size()) && !images[size_t(current)].Url.isEmpty();
    return o;
}
} // namespace qv
