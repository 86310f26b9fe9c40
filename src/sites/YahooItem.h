#pragma once
// Yahoo! item facts: the choice between the web API and the item page, the item-page reader,
// the remaining-time service that fixes the end time against the site's clock, the page check
// for automatic extension and the quick refresh of a task.
#include "sites/ItemInfo.h"
#include "sites/ItemReaderDeps.h"
#include "tasks/BidTask.h"

#include <QDateTime>
#include <QString>

namespace qv {

class SiteHosts;

// --- Reading page text (no network) ---

// A date as the item pages show it ("12/28 21:30", "2026/12/28 21:30:05", "12月28日 21時30分",
// "2026.12.28（月）21:30"). Without a year the year is the one that puts the date nearest to
// `now` (a January date read in December is next January). The pages show Japan time; the
// result is the same instant in local time. Invalid when the text is no date.
QDateTime ParsePageDate(const QString& text, const QDateTime& now);

// The item page read by its markers; an empty record when any marker is missing.
FetchedItem ReadYahooItemPageText(const QString& address, const QString& text,
                                  const QDateTime& now);
// Current price, bids, start and end time from the page text into `item`; false when one of
// them cannot be read.
bool ReadYahooPriceAndTimesText(const QString& text, FetchedItem& item, const QDateTime& now);
// The remaining-time answer turned into milliseconds counted from when the question was sent:
// -1 unusable, 0 ended, otherwise the answer's seconds plus half the round trip (`elapsedMs`),
// the time the question took to reach the site. No second is added: the site counts whole
// seconds down, so the end this gives is never later than the site's.
qint64 RemainingMsFromAnswer(const QString& answer, qint64 elapsedMs);
// "自動延長" followed by two table cells, the second reading "あり".
bool AutoExtensionFromPage(const QString& text);
// The remaining-time service address for an item: the item-page host with the item's first
// host label, path "/jp/now".
QString RemainingTimeServiceUrl(const SiteHosts& hosts, const QString& itemUrl,
                                const QString& auctionId, const QDateTime& now);

// --- Reading from the site ---

FetchedItem ReadYahooItemPage(ItemReaderDeps& env, const QString& address);
// pageText: the page when the caller has it, else null (the page is fetched).
bool ReadYahooPriceAndTimes(ItemReaderDeps& env, const QString& address, const QString* pageText,
                            FetchedItem& item);
// -1 when the answer is unusable, 0 when the auction has ended, else the milliseconds to wait.
// They count from `askedAt` (when given): the moment the question was sent.
qint64 QueryRemainingMs(ItemReaderDeps& env, const QString& itemUrl, const QString& auctionId,
                        QDateTime* askedAt = nullptr);
bool CheckAutoExtension(ItemReaderDeps& env, const QString& itemUrl);

// Fills `slot` for a Yahoo! auction from the web API, or from the item page when the API
// says "104" or no auction ID is given. Either argument may be empty.
void ReadYahooItem(ItemReaderDeps& env, ItemInfo& slot, const QString& auctionId,
                   const QString& address);
// The quick refresh of a task; false (task unchanged) when no end time could be obtained.
bool RefreshYahooTask(ItemReaderDeps& env, BidTask& task);

} // namespace qv
