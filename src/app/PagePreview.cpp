/*
 * Fills the preview slot from a completed page's address. The slot is emptied first, so an address
 * that is no Yahoo! or Rakuten auction leaves an empty item rather than the previous one. The two
 * flags returned are independent: a page can be recognised without being shown.
 */
#include "app/PagePreview.h"

#include "app/AppContext.h"
#include "app/ItemReaderDepsFactory.h"
#include "ports/WindowHost.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"
#include "util/SiteIds.h"

namespace qv {

PagePreviewOutcome PreviewWebPage(AppContext& ctx, const QString& address, bool tourRunning,
                                  const std::function<void(bool)>& showProgress) {
    PagePreviewOutcome outcome;
    ctx.console.SetBusyLamp(false);
    ItemInfo& slot = ctx.items[kCurrentItemSlot];
    slot = ItemInfo();
    const RecognisedAuction found = RecogniseAuction(address, ctx.siteHosts);
    if (!found.IsEmpty() && (found.SiteId == kYahoo || found.SiteId == kRakuten)) {
        outcome.recognised = true;
        ctx.host.SetMainWindowEnabled(false);
        if (showProgress) showProgress(true);
        ItemReaderDeps env = MakeItemReaderDeps(ctx);
        if (found.SiteId == kYahoo) ReadYahooItem(env, slot, found.AuctionKey, address);
        else ReadRakutenItem(env, slot, found.AuctionKey);
        if (showProgress) showProgress(false);
        ctx.host.SetMainWindowEnabled(true);
    }
    // While the tour runs the slot has still been refilled; just the redraw is skipped.
    if (!tourRunning) {
        ctx.host.ShowItemPreview(kCurrentItemSlot);
        outcome.shown = true;
    }
    return outcome;
}

} // namespace qv
