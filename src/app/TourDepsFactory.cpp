#include "app/TourDepsFactory.h"

#include "app/AppContext.h"
#include "app/Registration.h"
#include "sites/BidEngine.h"
#include "tasks/Accounts.h"
#include "util/SiteIds.h"
#include "web/PageFetcher.h"
#include "web/ScriptedBrowser.h"

#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

TourDeps MakeTourDeps(AppContext& ctx, TourWindow& window, TourTray& tray, TourSound& sound,
                      KeepAwake* keepAwake, std::function<BidEngine*(const QString&)> engineFor,
                      ScriptedBrowser* mainBrowser, ScriptedBrowser* biddingBrowser,
                      MailTransport* mailTransport, std::function<int()> otherInstanceCount) {
    TourDeps d;
    d.tasks = &ctx.tasks;
    d.console = &ctx.console;
    d.host = &ctx.host;
    d.window = &window;
    d.tray = &tray;
    d.sound = &sound;
    d.keepAwake = keepAwake;
    d.clock = &ctx.clock;
    d.settings = &ctx.settings;
    d.engineFor = std::move(engineFor);
    AppContext* c = &ctx;
    d.refreshTask = [c](int index) { return RefreshTask(*c, index, false); };
    d.makerPageUrl = [c](const QString& site) { return c->siteTable.Row(site).MakerPageUrl; };
    d.currentSite = [c] { return c->currentSite.SiteId; };
    d.mainBrowser = mainBrowser;
    d.biddingBrowser = biddingBrowser;
    d.mailTransport = mailTransport;
    d.otherInstanceCount = std::move(otherInstanceCount);
    // The program reads the results of its bids in the bidding browser; without one (tests,
    // benchmarks) no result is read unless the caller sets a reader.
    if (biddingBrowser) d.readResult = MakeResultReader(ctx, d.engineFor, biddingBrowser);
    return d;
}

void ConnectTourToContext(AppContext& ctx, Tour& tour) {
    ctx.remainingTimePass = [&tour] { tour.RefreshRemainingTimes(); };
}

std::function<AuctionResultPage(int)> MakeResultReader(
    AppContext& ctx, std::function<BidEngine*(const QString&)> engineFor,
    ScriptedBrowser* browser) {
    AppContext* c = &ctx;
    return [c, engineFor = std::move(engineFor), browser](int index) -> AuctionResultPage {
        if (index < 0 || index >= c->tasks.Count()) return {};
        const BidTask task = c->tasks.at(index);
        BidEngine* engine = engineFor ? engineFor(task.Site) : nullptr;
        // The page tells the logged-in member whether the highest bid is theirs.
        bool loggedIn = false;
        if (engine) {
            QString reason;
            loggedIn = engine->LoginForTask(index, &reason);
            if (!loggedIn)
                c->console.WriteDebugLog(u"x Result read: login failed - "_s + task.AuctionKey);
        }
        const int timeoutMs = std::max(
            1000, int(task.Site == kRakuten ? c->settings.rakutenTimeout
                                                : c->settings.yahooTimeout));
        QString html;
        // Read where the account was just logged in: its own session when it has one.
        ScriptedBrowser* own = engine && browser ? engine->SessionForTask(index) : nullptr;
        if (ScriptedBrowser* b = own ? own : browser) {
            b->NavigateFresh(task.Url[0]);
            html = b->WaitForPage(timeoutMs);
            if (b->LastHttpError() >= 400 || b->LastLoadFailed()) html.clear();
        } else {
            if (!c->fetcher) {
                c->fetcher = std::make_unique<PageFetcher>(&c->cookieJar);
                c->fetcher->SetProxySetting(c->settings.proxy);
            }
            html = BytesToText(c->fetcher->Download(task.Url[0], QString(), false,
                                                    std::max(1, timeoutMs / 1000)));
        }
        LoginAccount account = LookUpAccount(c->settings, c->accounts, task.Site, task.Account);
        if (account.LoginId.isEmpty()) account = LookUpAccount(c->settings, c->accounts, task.Site, QString());
        const AuctionResultPage page =
            ReadAuctionResultPage(task.Site, html, task.AuctionKey, account.LoginId, loggedIn);
        c->console.WriteDebugLog(
            (page.status == AuctionResultPage::Status::Ended ? u"o Result page read - "_s
                                                              : u"x Result page not ended - "_s) +
            task.AuctionKey);
        return page;
    };
}

} // namespace qv
