/*
 * Reads Yahoo! auction facts from page text, an API record and a remaining-time answer, and puts
 * them into an ItemInfo slot or a BidTask. The upper part works on text alone: its marker scans
 * share one position that starts at 1 and moves forward, so fields are read in page order, and 0
 * or less means a marker was not found. The lower part fetches text through ItemReaderDeps and
 * hands it to those readers. ReadYahooItem fills a whole slot, while RefreshYahooTask renews the
 * price, bids and end time of a task. Both prefer the remaining-time answer to the end time read
 * earlier, counted from the moment the question was sent.
 */
#include "sites/YahooItem.h"

#include "report/Console.h"
#include "util/Clock.h"
#include "util/Codec.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"
#include "util/TimeZone.h"
#include "web/Markers.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <cmath>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

// A missing date comes in two forms, an invalid value and ZeroDate(); RefreshYahooTask needs both
// caught before it touches the task.
bool IsNoDate(const QDateTime& t) {
    return !t.isValid() || t == ZeroDate();
}

namespace {

// Any character outside this set and the digits makes ParsePageDate refuse the whole text, so
// "2026-12-28T21:30:05" is read but the "+" of a zone offset is not.
bool IsDateSeparator(QChar c) {
    static const QString kSeparators = u" \t\u3000/.-:年月日時分秒T"_s;
    return kSeparators.contains(c);
}

// The digit value of an ASCII or full-width digit, or -1.
int DigitValue(QChar c) {
    // Full-width digits start at U+FF10, so U+FF17 gives 7 just as "7" does.
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) return c.unicode() - 0xFF10;
    return -1;
}

// A price or count as the pages show it: "円" and "," removed, then numeric or nothing.
std::optional<Currency> PageAmount(const QString& text) {
    // "1,200円" becomes "1200". Empty text gives nullopt and not 0, so that a caller can tell a
    // missing price from a price of zero.
    const QString cleaned = RemoveChars(text, u"円,"_s).trimmed();
    if (cleaned.isEmpty() || !IsNumericText(cleaned)) return std::nullopt;
    return CurrencyFromText(cleaned);
}

// toInt refuses empty text and values beyond 32 bits, and both end as nullopt.
// ReadYahooPriceAndTimesText then fails, while ReadYahooItemPageText falls back to a default.
std::optional<qint32> PageCount(const QString& text) {
    const QString cleaned = RemoveChars(text, u","_s).trimmed();
    bool ok = false;
    const qint32 n = cleaned.toInt(&ok);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// The clamp runs in 64 bits before the narrowing cast: a negative amount becomes 0 and a huge one
// 2147483647 instead of wrapping round.
qint32 YenOf(Currency amount) {
    return qint32(std::clamp<qint64>(CurrencyToYenRounded(amount), 0,
                                     std::numeric_limits<qint32>::max()));
}

// The console is optional; without one the lamp calls do nothing.
void BusyLamp(ItemReaderDeps& env, bool on) {
    if (env.console) env.console->SetBusyLamp(on);
}

// The page as the debug log keeps it (only when the debug-log option is on).
void DumpPage(ItemReaderDeps& env, const QString& fileName, const QString& text) {
    // An empty folder means no dump. Each dump replaces the last one of that name, and a file that
    // cannot be opened is passed over so that the reading goes on.
    if (env.debugDumpFolder.isEmpty()) return;
    QDir().mkpath(env.debugDumpFolder);
    QFile f(env.debugDumpFolder + u'/' + fileName);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(ToShiftJis(text));
}

// An empty address gives empty text without a request, which callers handle like a failed
// download.
QString FetchText(ItemReaderDeps& env, const QString& address, int timeoutSeconds) {
    if (address.isEmpty()) return {};
    return BytesToText(env.fetcher.Download(address, QString(), false, timeoutSeconds));
}

} // namespace

QDateTime ParsePageDate(const QString& raw, const QDateTime& now) {
    // The bracketed weekday, in either bracket width, becomes a space and is not just removed:
    // "28（月）21:30" would otherwise run together as "2821:30".
    static const QRegularExpression kWeekday(u"[（(][^）)]*[）)]"_s);
    QString text = raw;
    text.replace(kWeekday, u" "_s);
    text = text.trimmed();
    QList<int> numbers;
    QList<int> widths;
    // A value of -1 means no number is open, so two separators in a row add nothing to the lists.
    // The width counts written digits, leading zeros included.
    int value = -1, width = 0;
    const auto flush = [&] {
        if (value >= 0) {
            numbers << value;
            widths << width;
        }
        value = -1;
        width = 0;
    };
    for (const QChar c : text) {
        const int d = DigitValue(c);
        if (d >= 0) {
            if (width >= 5) return {}; // no field of a date is that long
            value = (value < 0 ? 0 : value * 10) + d;
            ++width;
            continue;
        }
        flush();
        if (!IsDateSeparator(c)) return {};
    }
    // Text such as "21:30" ends in a digit, so the last number is still open here.
    flush();
    // The year is known by its four written digits, not by its value. "12/28 21:30" has 4 fields
    // and no year; "2026/12/28 21:30:05" has six numbers, so 5 fields after the year.
    const bool hasYear = !widths.isEmpty() && widths.first() == 4;
    const int fields = int(numbers.size()) - (hasYear ? 1 : 0);
    // The fields are month, day, hour, minute and perhaps second. A date without a time, such as
    // "2026/12/28", has only 2 and is refused.
    if (fields != 4 && fields != 5) return {};
    const int o = hasYear ? 1 : 0;
    const QTime time(numbers[o + 2], numbers[o + 3], fields == 5 ? numbers[o + 4] : 0);
    if (!time.isValid()) return {};
    // The pages show Japan time, whatever zone this machine keeps.
    if (hasYear) {
        const QDate date(numbers[0], numbers[1], numbers[2]);
        return date.isValid() ? FromJapanTime(date, time) : QDateTime();
    }
    // The pages leave the year out: take the year that puts the date nearest to now.
    QDateTime best;
    // With now at 28 December 2026, "1/3 21:30" is tried in 2025, 2026 and 2027. January 2026 is
    // about 359 days off and January 2027 about 6, so 2027 wins. A 29 February is skipped in years
    // that lack it, and if no year fits the result stays invalid.
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    const int thisYear = ToJapanTime(now).date().year();
    for (int year = thisYear - 1; year <= thisYear + 1; ++year) {
        const QDate date(year, numbers[0], numbers[1]);
        if (!date.isValid()) continue;
        const QDateTime candidate = FromJapanTime(date, time);
        const qint64 distance = std::abs(candidate.secsTo(now));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

// The price and the bids are written to the item before the dates are checked, so after false the
// item may be half filled and must not be used as a result. The start and end times are set only
// when both are valid.
bool ReadYahooPriceAndTimesText(const QString& text, FetchedItem& item, const QDateTime& now) {
    int pos = 1;
    QString price = ScanBetween(pos, text, uR"(auction:Price">)"_s, u"<"_s);
    if (pos <= 0) return false; // no current-price field at all: never take another price
    if (price.isEmpty()) {
        // A buy-it-now-only listing shows no current price: its price is the buy-it-now one.
        price = ScanBetween(pos, text, uR"(auction:BidOrBuyPrice">)"_s, u"<"_s);
        if (pos <= 0) pos = 1;
    }
    const auto amount = PageAmount(price);
    if (!amount) return false;
    item.CurrentPrice = *amount;

    const QString bids = ScanBetween(pos, text, uR"(auction:Bids">)"_s, u"<"_s);
    if (pos <= 0) pos = 1;
    const auto count = PageCount(bids);
    if (!count) return false;
    item.Bids = *count;

    const QString startText = ScanBetween(pos, text, uR"(auction:StartTime">)"_s, u"<"_s);
    if (pos <= 0) pos = 1;
    const QString endText = ScanBetween(pos, text, uR"(auction:EndTime">)"_s, u"<"_s);
    QDateTime start = ParsePageDate(startText.trimmed(), now);
    QDateTime end = ParsePageDate(endText.trimmed(), now);
    if (!start.isValid() || !end.isValid()) return false;
    // Each date chose its year on its own, so the two are brought into line as a pair, once both
    // are known to be valid.
    CorrectDatesAcrossNewYear(start, end, now);
    item.StartTime = start;
    item.EndTime = end;
    return true;
}

// A missing marker gives up the whole record, and its empty AuctionId tells ReadYahooItem to ask
// nothing more. A marker that is there with an unreadable number is milder: bids become 0, and
// quantity and start price keep their defaults.
FetchedItem ReadYahooItemPageText(const QString& address, const QString& text,
                                  const QDateTime& now) {
    FetchedItem item;
    int pos = 1;
    const auto next = [&](const QString& marker, const QString& endMarker) {
        return ScanBetween(pos, text, marker, endMarker);
    };
    const QString title = next(uR"(auction:Title">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString bids = next(uR"(auction:Bids">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString quantity = next(uR"(auction:Quantity" content="1">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString startPrice = next(uR"(auction:StartPrice">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString auctionId = next(uR"(auction:AuctionID">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString sellerId = next(uR"(auction:SellerID">)"_s, u"<"_s);
    if (pos <= 0) return {};
    // The text found here is dropped; the scan only moves the position past the rating marker, so
    // that the next href is the one taken as the rating link.
    next(uR"(auction:SellerRating">)"_s, u"<"_s);
    if (pos <= 0) return {};
    const QString rating = next(uR"(href=")"_s, u"\""_s);
    if (pos <= 0) return {};
    const QString location = next(uR"(auction:Location">)"_s, u"<"_s);
    if (pos <= 0) return {};

    item.Title = DecodeHtmlEntities(title);
    item.Bids = PageCount(bids).value_or(0);
    if (const auto q = PageCount(quantity)) item.Quantity = *q;
    if (const auto p = PageAmount(startPrice)) item.StartPrice = *p;
    item.AuctionId = auctionId.trimmed();
    item.SellerId = DecodeHtmlEntities(sellerId).trimmed();
    item.SellerRating = DecodeHtmlEntities(rating);
    item.SellerLocation = DecodeHtmlEntities(location).trimmed();

    // Images: the "src" of the line of each of the first three image markers.
    static const QString kImage = u"auction:ImagePath"_s;
    // Each marker is widened to its own line, because the src may stand before it. On the first
    // line lastIndexOf gives -1, and adding 1 makes the start 0. With fewer than three markers the
    // remaining images stay as they were.
    qsizetype at = 0;
    for (int n = 0; n < 3; ++n) {
        at = text.indexOf(kImage, at);
        if (at < 0) break;
        const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
        qsizetype lineEnd = text.indexOf(u'\n', at);
        if (lineEnd < 0) lineEnd = text.size();
        const QString line = text.mid(lineStart, lineEnd - lineStart);
        int p = 1;
        item.Images[size_t(n)].Url = DecodeHtmlEntities(ScanBetween(p, line, uR"(src=")"_s, u"\""_s));
        at += kImage.size();
    }
    item.Url = address;

    // A separate record keeps a half-finished read out of the item: price and times are taken over
    // together or not at all.
    FetchedItem times;
    if (ReadYahooPriceAndTimesText(text, times, now)) {
        item.CurrentPrice = times.CurrentPrice;
        item.StartTime = times.StartTime;
        item.EndTime = times.EndTime;
    }
    // The increment is worked out from the current price, so this must come after the price has
    // been copied.
    item.BidUnit = YenOf(BidIncrement(item.CurrentPrice));
    return item;
}

// An answer of "90" after a 400 ms round trip gives 90000 + 200 = 90200. A negative round trip, as
// when the clock is set back meanwhile, counts as 0. Zero or negative seconds mean ended, while
// text that is no number gives -1.
qint64 RemainingMsFromAnswer(const QString& answer, qint64 elapsedMs) {
    const QString t = answer.trimmed();
    if (t.isEmpty() || !IsNumericText(t)) return -1;
    bool ok = false;
    const double seconds = RemoveChars(t, u","_s).toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) return -1;
    if (seconds <= 0) return 0;
    // This bound also keeps the multiplication by 1000 well inside 64 bits.
    if (seconds > double(std::numeric_limits<qint32>::max())) return -1;
    // The site answered about halfway through the round trip: its count runs from then.
    return qint64(std::llround(seconds * 1000.0)) + std::max<qint64>(0, elapsedMs) / 2;
}

// False stands for "no" as well as for a missing label or cell. The first cell is read only to
// step over it, and the second must be exactly "あり" after trimming, so markup inside that cell
// also gives false.
bool AutoExtensionFromPage(const QString& text) {
    const qsizetype label = text.indexOf(u"自動延長"_s);
    if (label < 0) return false;
    // The two table cells after the label: the second one tells.
    QString cells[2];
    qsizetype at = label;
    for (QString& cell : cells) {
        const qsizetype open = text.indexOf(u"<td"_s, at);
        if (open < 0) return false;
        const qsizetype close = text.indexOf(u'>', open);
        const qsizetype end = close < 0 ? -1 : text.indexOf(u"</td>"_s, close);
        if (end < 0) return false;
        cell = text.mid(close + 1, end - close - 1).trimmed();
        // The 5 is the length of "</td>", so the next search starts behind the closed cell.
        at = end + 5;
    }
    return cells[1] == u"あり"_s;
}

QString RemainingTimeServiceUrl(const SiteHosts& hosts, const QString& itemUrl,
                                const QString& auctionId, const QDateTime& now) {
    // The item's own page host (page7...) answers for the item; only a plain host label is
    // taken from the address, so the question never goes to another site.
    QString label;
    const qsizetype scheme = itemUrl.indexOf(u"://"_s);
    if (scheme >= 0) {
        const qsizetype dot = itemUrl.indexOf(u'.', scheme + 3);
        if (dot > scheme + 3) label = itemUrl.mid(scheme + 3, dot - scheme - 3);
    }
    // When the first dot lies beyond the host, the piece cut out contains characters such as "/"
    // or ":" and fails this test. The default host of the role is then used.
    static const QRegularExpression kLabel(u"^[A-Za-z0-9-]{1,63}$"_s);
    if (!kLabel.match(label).hasMatch()) label.clear();
    // The clock's reading in Japan time (the site's zone) as if it were UTC, whole seconds:
    // what a machine set to Japan time sends.
    const QDateTime japan = ToJapanTime(now);
    // At 12:00:05.700 UTC it is 21:00:05 in Japan, and that reading is sent as if it were UTC:
    // nine hours above the true epoch value, with the milliseconds cut off.
    const QDateTime wall(japan.date(), QTime(japan.time().hour(), japan.time().minute(),
                                             japan.time().second()),
                         QTimeZone::utc());
    const QString path = u"/jp/now?aID="_s + QString::fromLatin1(QUrl::toPercentEncoding(auctionId)) +
                         u"&nowtime="_s + QString::number(wall.toMSecsSinceEpoch());
    const QString role = QString::fromLatin1(role::kYahooItemPageHost);
    return label.isEmpty() ? hosts.Url(role, path) : hosts.UrlWithFirstLabel(role, label, path);
}

FetchedItem ReadYahooItemPage(ItemReaderDeps& env, const QString& address) {
    if (address.isEmpty()) return {};
    const QString text = BytesToText(env.fetcher.DownloadDirect(address, QString(),
                                                                std::max(1, env.pageTimeLimitMs)));
    // The dump comes before the check for empty text, so a failed download shows up as an empty
    // dump.
    DumpPage(env, u"ヤフオク_更新データ.TXT"_s, text);
    if (text.isEmpty()) return {};
    return ReadYahooItemPageText(address, text, env.clock.Now());
}

// A given page is used even when it is empty: the call then fails and does not fetch. The address
// matters only when pageText is null.
bool ReadYahooPriceAndTimes(ItemReaderDeps& env, const QString& address, const QString* pageText,
                            FetchedItem& item) {
    const QString text = pageText ? *pageText : FetchText(env, address, 30);
    if (text.isEmpty()) return false;
    return ReadYahooPriceAndTimesText(text, item, env.clock.Now());
}

// askedAt is set before anything can fail, so it holds a moment even when the result is -1.
qint64 QueryRemainingMs(ItemReaderDeps& env, const QString& itemUrl, const QString& auctionId,
                        QDateTime* askedAt) {
    const QDateTime now = env.clock.Now();
    if (askedAt) *askedAt = now;
    if (auctionId.isEmpty()) return -1;
    const QString url = RemainingTimeServiceUrl(env.hosts, itemUrl, auctionId, now);
    // A number of seconds: the service limit, not the page one.
    const QByteArray bytes =
        env.fetcher.DownloadTimed(url, QString(), false, 30, nullptr, kServiceByteLimit);
    // The round trip on the clock the question's time came from, so that the two agree.
    const qint64 elapsed = now.msecsTo(env.clock.Now());
    return RemainingMsFromAnswer(BytesToText(bytes), elapsed);
}

// A failed download reads as false, the same as a page that says no.
bool CheckAutoExtension(ItemReaderDeps& env, const QString& itemUrl) {
    return AutoExtensionFromPage(FetchText(env, itemUrl, 30));
}

void ReadYahooItem(ItemReaderDeps& env, ItemInfo& slot, const QString& auctionId,
                   const QString& address) {
    BusyLamp(env, true);
    // The slot is emptied first, so nothing of an earlier item survives a failed read.
    slot = ItemInfo();
    FetchedItem r;
    const int version = env.yahooApiVersion == 1 ? 1 : 2;
    if (!auctionId.isEmpty() && env.fetchYahooApi) r = env.fetchYahooApi(version, auctionId);
    const bool noApi = !auctionId.isEmpty() && !env.fetchYahooApi;
    // The page is the fallback for code "104", a missing ID or a missing API function. After any
    // other API code the API record stands, even if it is empty.
    if ((r.ResultCode == u"104" || auctionId.isEmpty() || noApi) && !address.isEmpty()) {
        r = ReadYahooItemPage(env, address);
        slot.FromPage = true;
    }
    slot.Site = QString(kYahoo);
    slot.AuctionId = r.AuctionId;
    slot.CategoryId = r.CategoryId;
    slot.CategoryPath = r.CategoryPath;
    slot.Title = r.Title;
    slot.Url = r.Url;
    slot.AffiliateUrl = r.Url;
    slot.SellerId = r.SellerId;
    slot.SellerLocation = r.SellerLocation;
    slot.SellerItemListUrl = r.SellerItemListUrl;
    slot.SellerRatingUrl = r.SellerRating;
    slot.Images = r.Images;
    slot.StartPrice = r.StartPrice;
    slot.CurrentPrice = r.CurrentPrice;
    slot.BidUnit = r.BidUnit;
    slot.Quantity = r.Quantity;
    slot.Bids = r.Bids;
    slot.StartTime = r.StartTime;
    slot.EndTime = r.EndTime;
    slot.TimeLeft = r.TimeLeft;
    slot.BuyItNowPrice = r.BuyItNowPrice;
    slot.HasReservePrice = r.Reserved;
    slot.AutoExtension = r.AutoExtension;
    // Without an auction ID nothing usable was read, so the two further requests are skipped.
    if (!slot.AuctionId.isEmpty()) {
        // Version 1 and the page do not say whether the auction extends itself.
        if (version == 1 || slot.FromPage)
            slot.AutoExtension = CheckAutoExtension(env, slot.AffiliateUrl);
        QDateTime askedAt;
        const qint64 ms = QueryRemainingMs(env, r.Url, slot.AuctionId, &askedAt);
        // A result of 0 also counts and puts the end at the moment of asking; only -1 keeps the
        // end time read before.
        if (ms >= 0) slot.EndTime = askedAt.addMSecs(ms);
    }
    BusyLamp(env, false);
}

bool RefreshYahooTask(ItemReaderDeps& env, BidTask& task) {
    BusyLamp(env, true);
    FetchedItem r;
    if (ReadYahooPriceAndTimes(env, task.Url[0], nullptr, r)) {
        r.Url = task.Url[0];
    } else if (env.fetchYahooApi && !task.AuctionKey.isEmpty()) {
        r = env.fetchYahooApi(env.yahooApiVersion == 1 ? 1 : 2, task.AuctionKey);
    }
    // No field of the task has been written yet, which is what leaves it unchanged on failure. A
    // page read that failed with no API to turn to also ends here, since it never set an end time.
    if (IsNoDate(r.EndTime)) {
        BusyLamp(env, false);
        return false;
    }
    task.Site = QString(kYahoo);
    task.EndTime = r.EndTime;
    QDateTime askedAt;
    const qint64 ms = QueryRemainingMs(env, r.Url, task.AuctionKey, &askedAt);
    // If the page says 21:35 and the site answers 0 at 21:30, the end becomes 21:30. An end
    // already in the past is kept.
    if (ms > 0) task.EndTime = askedAt.addMSecs(ms);
    else if (ms == 0 && task.EndTime > askedAt) task.EndTime = askedAt; // the site says ended
    // A record without an address must not wipe the one the task has.
    if (!r.Url.isEmpty()) task.Url[0] = r.Url;
    task.CurrentPrice = r.CurrentPrice;
    // The task keeps bids in 16 bits, so 40000 is stored as 32767.
    task.Bids = qint16(std::clamp<qint32>(r.Bids, 0, std::numeric_limits<qint16>::max()));
    // An ended task whose new end lies ahead becomes Stopped, so the refresh itself does not set
    // it running. This needs the final EndTime from above.
    if (task.State == TaskState::Ended && task.EndTime > env.clock.Now())
        task.State = TaskState::Stopped;
    BusyLamp(env, false);
    return true;
}

} // namespace qv
