/*
 * Turns items read from auction sites into bid tasks and brings the facts of tasks already listed
 * up to date. An item is read into a slot of the context, copied into a task by TaskFromItem,
 * completed from the dialog's fields or the per-site defaults, and then appended, sorted and
 * selected by PlaceNewTask. The slot therefore has to be filled before a task is registered from
 * it. Refreshing hands the listed tasks themselves to the site readers, with the window held back
 * meanwhile.
 */
#include "app/Registration.h"

#include "app/AppContext.h"
#include "app/ItemReaderDepsFactory.h"
#include "app/Lifecycle.h"
#include "ports/WindowHost.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"
#include "tasks/TaskGroup.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {


// Clamps instead of wrapping: 40000 gives 32767, where a plain cast would give -25536.
qint16 To16(qint64 n) {
    return qint16(std::clamp<qint64>(n, std::numeric_limits<qint16>::min(),
                                     std::numeric_limits<qint16>::max()));
}

// A whole number typed in a field; `fallback` when the text is none.
qint64 FieldNumber(const QString& text, qint64 fallback) {
    bool ok = false;
    // Thousands commas are dropped, so "1,500" reads as 1500; empty text or "1.5" does not convert
    // and gives the fallback.
    const qint64 n = RemoveChars(text.trimmed(), u","_s).toLongLong(&ok);
    return ok ? n : fallback;
}

// The fields every new task takes from its item.
BidTask TaskFromItem(const ItemInfo& item) {
    BidTask t;
    t.Site = item.Site;
    t.AuctionKey = item.AuctionId;
    t.Title = item.Title;
    t.Url[0] = item.Url;
    t.Url[1] = item.AffiliateUrl;
    t.EndTime = item.EndTime;
    t.AutoExtension = item.AutoExtension;
    t.BuyNowPrice = item.BuyItNowPrice;
    t.Seller = item.SellerId;
    t.SellerLocation = item.SellerLocation;
    t.CurrentPrice = item.CurrentPrice;
    t.Bids = To16(item.Bids);
    return t;
}

// Sorts, finds the new task again, rebuilds the grid and selects its row.
int PlaceNewTask(AppContext& ctx, const BidTask& task) {
    ctx.tasks.AppendTask(task);
    ctx.tasks.SortByEndTime(ctx.clock.Now());
    // Sorting may move the new task, so its index is looked up afterwards, and the grid is rebuilt
    // before the selection because its rows have to follow the new order.
    const int index = ctx.tasks.FindTask(task.Site, task.AuctionKey);
    ctx.host.RebuildTaskGrid();
    ctx.host.SelectTaskRow(index);
    return index;
}

} // namespace

bool ResolveItem(AppContext& ctx, const QString& address, const QString& auctionKey) {
    QString key = auctionKey;
    QString site;
    if (!address.isEmpty()) {
        // An address takes precedence: the key passed in is then ignored.
        const RecognisedAuction found = RecogniseAuction(address, ctx.siteHosts);
        key = found.AuctionKey;
        site = found.SiteId;
    }
    ItemInfo& slot = ctx.items[kCurrentItemSlot];
    bool found = false;
    if (!key.isEmpty()) {
        if (address.isEmpty()) site = SiteOfAuctionKey(key);
        ItemReaderDeps env = MakeItemReaderDeps(ctx);
        if (site == kYahoo)
            ReadYahooItem(env, slot, key, address);
        else if (site == kRakuten)
            ReadRakutenItem(env, slot, key);
        else
            slot = ItemInfo();
        // True says that there was a key to look up, not that the read succeeded; a key of another
        // site empties the slot and still gives true.
        found = true;
    } else {
        slot = ItemInfo();
    }
    ctx.host.ShowItemPreview(kCurrentItemSlot);
    return found;
}

int RegisterTaskFromDialog(AppContext& ctx, const TaskDialogFields& f) {
    const ItemInfo& item = ctx.items[kDialogItemSlot];
    BidTask t = TaskFromItem(item);
    t.Enabled = !f.holdPressed;
    t.Options = item.FromPage ? u"FromHtml=True"_s : QString();
    // Text that is not numeric becomes 0, and a failed conversion below gives 0 as well.
    const QString bidPrice = IsNumericText(f.bidPrice) ? f.bidPrice : u"0"_s;
    t.Quantity = To16(FieldNumber(f.quantity, 1));
    t.BidPrice = CurrencyFromText(RemoveChars(bidPrice, u","_s).trimmed()).value_or(0);
    // Empty text gives 15 and "-5" gives 0.
    t.BidTime = qint32(std::clamp<qint64>(FieldNumber(f.bidTime, 15), 0,
                                          std::numeric_limits<qint32>::max()));
    t.AllQuantity = f.quantityOption == 0;
    t.Account = f.accountIndex == 0 ? QString() : f.accountText;
    t.Alarm = f.alarm;
    t.Mail = f.mail;
    t.WatchOnly = f.watchOnly;
    SetTaskGroup(t, f.group, int(std::clamp<qint64>(FieldNumber(f.groupWant, 1), 1, kGroupWantMax)));
    t.State = TaskState::Stopped;
    t.RetryCount = 0;
    const int index = PlaceNewTask(ctx, t);
    NoteFirstRegistration(ctx);
    return index;
}

void NoteFirstRegistration(AppContext& ctx) {
    if (ctx.settings.flagMemorandum) return;
    // Set before the hint is called, so a registration made while the hint is open does not show
    // it again.
    ctx.settings.flagMemorandum = true;
    if (ctx.showFirstRegistrationHint) ctx.showFirstRegistrationHint();
}

int RegisterTaskFromItem(AppContext& ctx, int slotIndex, bool useDefaults) {
    return PlaceNewTask(ctx, NewTaskFromItem(ctx, ctx.items.at(size_t(slotIndex)), useDefaults));
}

BidTask NewTaskFromItem(const AppContext& ctx, const ItemInfo& item, bool useDefaults) {
    BidTask t = TaskFromItem(item);
    t.Enabled = false; // imported tasks start on hold
    t.FlagBits = 0;
    t.Options.clear();
    t.Account.clear();
    t.State = TaskState::Stopped;
    const Currency lowest =
        MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids, item.StartPrice);
    if (useDefaults) {
        const int row = item.Site == kRakuten ? kSiteRowRakuten : kSiteRowYahoo;
        const TaskDefaults& d = ctx.settings.taskDefaults[size_t(row)];
        // Not more than the item offers: with 1 on offer and a default of 3 the task takes 1.
        t.Quantity = std::min(item.Quantity, d.Quantity);
        // The default price is raised to the lowest bid when it falls short: a lowest of 1100
        // beats a default of 1000, while a default of 5000 stands.
        t.BidPrice = std::max(lowest, d.BidPrice);
        t.BidTime = d.BidTime;
        t.AllQuantity = d.AllQuantity;
        t.Alarm = d.Alarm;
        t.Mail = d.Mail;
        t.WatchOnly = d.WatchOnly;
        t.Account = d.Account;
    } else {
        t.Quantity = 1;
        t.BidPrice = lowest;
        t.BidTime = 15;
        t.AllQuantity = false;
        t.Alarm = true;
        t.Mail = false;
        t.WatchOnly = false;
    }
    return t;
}

bool RefreshTask(AppContext& ctx, int index, bool splash) {
    if (!ctx.tasks.HasTasks()) return false;
    const int last = ctx.tasks.Count() - 1;
    if (index != -1 && (index < 0 || index > last)) return false;
    bool allRead = true;
    const int from = index == -1 ? 0 : index;
    const int to = index == -1 ? last : index;
    // The list must not change while its tasks are read: a read lets window events run. A
    // refresh of every task takes long and disables the window; the one task the tour reads
    // each second only keeps the window's commands refused (disabling and enabling would
    // redraw the whole window every second).
    const bool one = index != -1;
    if (one)
        ctx.host.SetMainWindowBusy(true);
    else
        ctx.host.SetMainWindowEnabled(false);
    ItemReaderDeps env = MakeItemReaderDeps(ctx);
    for (int i = from; i <= to; ++i) {
        // The reference is held across the read below, so the list has to stay unchanged until the
        // loop moves on.
        BidTask& task = ctx.tasks.at(i);
        if (splash) {
            // After the lines the splash window already shows.
            AppendSplashLine(ctx, u"["_s + QString::number(last - i) + u"] タスク情報更新 「"_s +
                                      task.Title.left(64) + u"…」"_s);
        } else {
            ctx.console.ShowStatusMessage(u"タスク情報更新 「"_s + task.Title + u"」"_s, u"ｉ"_s, 5);
        }
        // A task whose account is gone bids with the site's default account.
        if (LookUpAccount(ctx.settings, ctx.accounts, task.Site, task.Account).LoginId != task.Account)
            task.Account.clear();
        // Stays false for a task of any other site, which makes the whole result false.
        bool read = false;
        if (task.Site == kYahoo)
            read = RefreshYahooTask(env, task);
        else if (task.Site == kRakuten)
            read = RefreshRakutenTask(env, task);
        allRead = allRead && read;
        // Checked after the read, so at least one task is read. A cancel during the last task
        // leaves the result to the reads; an earlier one makes it false. Leaving by break lets the
        // window be released below.
        if (ctx.refreshCancelled) {
            allRead = allRead && i == to;
            break;
        }
    }
    if (one)
        ctx.host.SetMainWindowBusy(false);
    else
        ctx.host.SetMainWindowEnabled(true);
    if (index == -1 && !splash)
        ctx.console.ShowStatusMessage(u"全入札タスクの情報を更新しました。"_s, u"ｉ"_s, 5);
    return allRead;
}

} // namespace qv
