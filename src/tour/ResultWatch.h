#pragma once
// The reader the tour uses for the results of auctions it bid on (Tour's result reads are in
// ResultWatch.cpp).
#include "sites/AuctionResultPage.h"

#include <QString>
#include <functional>

namespace qv {

struct AppContext;
class BidEngine;
class ScriptedBrowser;

// Reads task `index`'s item page for its result: logs the task's account in through its site's
// engine (when there is one), loads the page in `browser` (without one, through the context's
// fetcher, which shares the browsers' cookies) and reads it with the account's login ID.
std::function<AuctionResultPage(int)> MakeResultReader(
    AppContext& ctx, std::function<BidEngine*(const QString&)> engineFor,
    ScriptedBrowser* browser);

} // namespace qv
