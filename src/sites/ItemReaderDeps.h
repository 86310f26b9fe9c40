#pragma once
// What the item readers need from the rest of the program, passed in one small record so that
// the readers can be driven by the program, by the command-line tool and by the tests alike.
#include "sites/ItemInfo.h"
#include "sites/WebApi.h"

#include <QString>
#include <functional>

namespace qv {

class Clock;
class Console;
class PageFetcher;
class SiteHosts;

// The outcome of one item-code search: the items found and the service's status.
struct RakutenSearchResult {
    QList<RakutenApiItem> items;
    RakutenStatus status;
};

struct ItemReaderDeps {
    PageFetcher& fetcher;
    const SiteHosts& hosts;
    const Clock& clock;
    // Busy lamp, console lines and the debug log; may be null (nothing reported).
    Console* console = nullptr;
    // Folder the fetched item pages are copied to for the debug log ("" = not copied).
    QString debugDumpFolder{};
    // Web-API version of Yahoo! item facts ("YAHOO API": 1 or 2).
    int yahooApiVersion = 2;
    // Longest wait for one item page (the site's time-out setting).
    int pageTimeLimitMs = 20000;
    // The Yahoo! item web service; unset means no web API (the item page is read instead).
    std::function<FetchedItem(int version, const QString& auctionId)> fetchYahooApi{};
    // The Rakuten item-code search; unset means the search finds nothing.
    std::function<RakutenSearchResult(const QString& itemCode)> searchRakuten{};
};


} // namespace qv
