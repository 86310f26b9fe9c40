#pragma once
// The tour's bundle (tour/Tour.h TourDeps) and its result reader filled from the program's
// context.
#include "sites/AuctionResultPage.h"
#include "tour/Tour.h"

#include <QString>
#include <functional>

namespace qv {

struct AppContext;
class BidEngine;
class ScriptedBrowser;

// The program's wiring: its tasks, console, window host, clock, settings, site table, current
// site, and RefreshTask (app/Registration.h) as the refresh.
TourDeps MakeTourDeps(AppContext& ctx, TourWindow& window, TourTray& tray, TourSound& sound,
                      KeepAwake* keepAwake, std::function<BidEngine*(const QString&)> engineFor,
                      ScriptedBrowser* mainBrowser, ScriptedBrowser* biddingBrowser,
                      MailTransport* mailTransport, std::function<int()> otherInstanceCount);

class Tour;
// Hands the context the tour's remaining-time pass over every task (ctx.remainingTimePass,
// used after a task list is loaded). The tour must outlive the context's use of it.
void ConnectTourToContext(AppContext& ctx, Tour& tour);

// Reads task `index`'s item page for its result: logs the task's account in through its site's
// engine (when there is one), loads the page in `browser` (without one, through the context's
// fetcher, which shares the browsers' cookies) and reads it with the account's login ID.
std::function<AuctionResultPage(int)> MakeResultReader(
    AppContext& ctx, std::function<BidEngine*(const QString&)> engineFor,
    ScriptedBrowser* browser);

} // namespace qv
