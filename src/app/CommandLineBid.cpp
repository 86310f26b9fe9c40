#include "app/CommandLineBid.h"

#include "app/AppContext.h"
#include "sites/BidEngine.h"
#include "app/Registration.h"
#include "util/CommandLine.h"
#include "util/Fiber.h"
#include "util/File.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {


// Seconds before the bid moment from which a start is refused, and from which the item page
// is opened in advance.
constexpr qint64 kLatestStartSeconds = 300;
constexpr qint64 kPreDisplaySeconds = 15;
constexpr int kWaitStepMs = 100;
// How long before the bid moment the account is logged in.
constexpr qint64 kLoginAheadSeconds = 30;
// A run whose wait ends this long after the auction's end (the clock jumped, the machine
// slept) does not bid: the auction is over as far as the program can tell.
constexpr qint64 kEndedAfterWaitMs = 1000;

// A whole, non-negative number as the command line may give it: ASCII digits with an optional
// "+" and "," grouping, blanks around it, and a fraction only of zeros ("1500.00"). Anything
// else (a minus sign, exponents, full-width digits, a real fraction, more than the 64-bit
// range) is no number.
std::optional<qint64> WholeNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u'-') || !IsNumericText(t)) return std::nullopt;
    QString plain = RemoveChars(t, u",+"_s);
    if (plain.startsWith(u'.')) plain.prepend(u'0');
    const qsizetype point = plain.indexOf(u'.');
    if (point >= 0) {
        const QString fraction = plain.mid(point + 1);
        if (std::any_of(fraction.begin(), fraction.end(), [](QChar c) { return c != u'0'; }))
            return std::nullopt;
        plain.truncate(point);
    }
    bool ok = false;
    const qint64 n = plain.toLongLong(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// The item's remaining-time text says the auction has ended: every "秒" removed, the rest is a
// number below 0.
bool TimeLeftSaysEnded(const QString& timeLeft) {
    QString rest = timeLeft;
    rest.remove(u"秒"_s);
    rest = rest.trimmed();
    if (!IsNumericText(rest)) return false;
    bool ok = false;
    const double value = RemoveChars(rest, u","_s).toDouble(&ok);
    return ok && value < 0;
}

int SiteRow(const QString& site) {
    return site == kRakuten ? kSiteRowRakuten : kSiteRowYahoo;
}

QString& DefaultLoginId(Settings& s, const QString& site) {
    return SiteRow(site) == kSiteRowRakuten ? s.rakutenEmail : s.yahooEmail;
}

QString& DefaultPassword(Settings& s, const QString& site) {
    return SiteRow(site) == kSiteRowRakuten ? s.rakutenPassword : s.yahooPassword;
}

bool TokenMatches(const QStringList& words, const QString& pattern) {
    return !OptionPresent(words, pattern).isEmpty();
}

// Lets events run until the bid moment, in steps of at most 100 ms. The wall clock says when
// the moment has come; the tick counter bounds the wait by the span measured at its start, so
// a wall clock set back meanwhile cannot stretch it past the bid moment. `lead` runs once when
// leadMs or less are left (at once when less are left from the start); a moment already come
// runs nothing.
void WaitForBidMoment(Clock& clock, const QDateTime& bidMoment,
                      const std::function<void(int)>& waitMs, qint64 leadMs,
                      const std::function<void()>& lead) {
    const qint64 spanMs = clock.Now().msecsTo(bidMoment);
    if (spanMs <= 0) return;
    const qint64 startTick = clock.TickMs();
    bool leadDone = !lead;
    for (;;) {
        const qint64 byWall = clock.Now().msecsTo(bidMoment);
        const qint64 byTick = spanMs - (clock.TickMs() - startTick);
        const qint64 left = std::min(byWall, byTick);
        if (left <= 0) return;
        if (!leadDone && left <= leadMs) {
            leadDone = true;
            lead();
            continue; // the lead took its time
        }
        const qint64 until = leadDone ? left : left - leadMs;
        const int step = int(std::min<qint64>(kWaitStepMs, until));
        if (waitMs)
            waitMs(step);
        else
            WaitMs(step);
    }
}

class Run {
public:
    Run(AppContext& ctx, const CommandLineBidDeps& deps) : m_ctx(ctx), m_deps(deps) {}

    int Steps() {
        AppContext& ctx = m_ctx;
        const QStringList& words = ctx.startup.commandLine;

        // 1. This mode, and a list of one empty task.
        ctx.startup.commandLineBidMode = true;
        ctx.tasks.Clear();
        ctx.tasks.AppendTask(BidTask{});

        // 2. The auction.
        const QString address = AssignmentValue(words, u"/url"_s);
        const QString key = AssignmentValue(words, u"/id"_s);
        if (address.isEmpty() && key.isEmpty()) return kCmdBidNoAuction;

        // 3-4. The item, which must have both its addresses and a site with an engine.
        ResolveItem(ctx, address, key);
        const ItemInfo& item = ctx.items[kCurrentItemSlot];
        BidTask& task = ctx.tasks.at(0);
        task.Url[0] = item.Url;
        task.Url[1] = item.AffiliateUrl;
        if (task.Url[0].isEmpty() || task.Url[1].isEmpty()) return kCmdBidItemUnknown;
        if (item.Site != kYahoo && item.Site != kRakuten) return kCmdBidItemUnknown;

        // 5. An ended auction. Without a known end time the bid moment cannot be placed: such
        // an item is not identified well enough to bid on (it would otherwise be bid on at
        // once).
        if (TimeLeftSaysEnded(item.TimeLeft)) return kCmdBidAuctionEnded;
        if (IsNoDate(item.EndTime)) return kCmdBidItemUnknown;
        if (item.EndTime <= ctx.clock.Now()) return kCmdBidAuctionEnded;

        // 6. The item's facts.
        task.Title = item.Title;
        task.Site = item.Site;
        task.EndTime = item.EndTime;
        task.AuctionKey = item.AuctionId;
        task.BuyNowPrice = item.BuyItNowPrice;
        task.Bids = qint16(std::clamp<qint32>(item.Bids, 0, std::numeric_limits<qint16>::max()));

        // 7. Only the site's default account bids.
        for (AccountList& list : ctx.accounts.rows)
            list.clear();
        task.Account.clear();

        // 8-9. Login ID and password: the command line's replace the default account's, in
        // memory only (nothing is saved in this mode).
        const QString account = AssignmentValue(words, u"/account"_s);
        if (!account.isEmpty())
            DefaultLoginId(ctx.settings, task.Site) = account;
        else if (DefaultLoginId(ctx.settings, task.Site).isEmpty())
            return kCmdBidNoAccount;
        const QString password = AssignmentValue(words, u"/pw"_s);
        if (!password.isEmpty()) {
            DefaultPassword(ctx.settings, task.Site) = password;
            // Whoever writes a line with it, the debug log shows it masked.
            ctx.console.AddConfidential(password);
        } else if (DefaultPassword(ctx.settings, task.Site).isEmpty()) {
            return kCmdBidNoPassword;
        }

        // 10. Bid time: 0 up to the 32-bit limit; without "/time" the bid is due at once.
        if (TokenMatches(words, u"/time=*"_s)) {
            const auto n = WholeNumber(AssignmentValue(words, u"/time"_s));
            if (!n || *n > std::numeric_limits<qint32>::max()) return kCmdBidBadTime;
            task.BidTime = qint32(*n);
        } else {
            task.BidTime = std::numeric_limits<qint32>::max();
        }

        // 11. Price: whole yen above 0 up to the 32-bit limit, so that a garbage value can
        // never become a bid; without "/price" the item's lowest bid.
        if (TokenMatches(words, u"/price=*"_s)) {
            const auto n = WholeNumber(AssignmentValue(words, u"/price"_s));
            if (!n || *n <= 0 || *n > kCommandLineMaxBidYen) return kCmdBidBadPrice;
            task.BidPrice = YenToCurrency(*n);
        } else {
            task.BidPrice =
                MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids, item.StartPrice);
        }

        // 12. Quantity: at least 1, within 32 bits.
        if (TokenMatches(words, u"/quant=*"_s)) {
            const auto n = WholeNumber(AssignmentValue(words, u"/quant"_s));
            if (!n || *n <= 0 || *n > std::numeric_limits<qint32>::max()) return kCmdBidBadQuantity;
            task.Quantity = qint32(*n);
        } else {
            task.Quantity = 1;
        }

        // 13.
        task.AllQuantity = TokenMatches(words, u"/all"_s);

        // 14. The five-minute rule, before any page is opened for bidding.
        const QDateTime bidMoment = task.EndTime.addSecs(-qint64(task.BidTime));
        const qint64 span = ctx.clock.Now().secsTo(bidMoment);
        if (span >= kLatestStartSeconds) return kCmdBidTooEarly;

        BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(task.Site) : nullptr;
        if (!engine) return kCmdBidFailed;

        // 15. The item page in advance; its result does not matter.
        if (span >= kPreDisplaySeconds) {
            QString message = PreDisplayMessage();
            int state = 0;
            engine->Bid(0, message, state, false);
        }

        // 16. The wait; a wait that ends well after the auction's end does not bid. Before it
        // ends (kLoginAheadSeconds before the moment, or at once when less remains) the bid is
        // prepared on a page of its own while the wait goes on, so that the moment has only the
        // submission left: the preparation logs the account in. A preparation still running at
        // the moment is ended; one that did not come through leaves every step to the bid,
        // which logs in again when it must. An engine that cannot prepare logs in ahead.
        const QString label = ctx.tasks.at(0).AuctionKey;
        std::unique_ptr<Fiber> preparation;
        WaitForBidMoment(ctx.clock, bidMoment, m_deps.waitMs, kLoginAheadSeconds * 1000, [&] {
            if (!engine->CanPrepareBids()) {
                engine->LoginAhead(0);
                return;
            }
            preparation = std::make_unique<Fiber>([engine] { engine->PrepareBid(0); }, label);
            preparation->Resume();
        });
        if (preparation && !preparation->Finished()) {
            ctx.console.WriteDebugLog(u"x Preparation still running at the moment: ended - "_s + label);
            EndFiber(*preparation);
        }
        if (ctx.clock.Now().msecsTo(ctx.tasks.at(0).EndTime) <= -kEndedAfterWaitMs)
            return kCmdBidAuctionEnded;

        // 17-19. The bid (on the page prepared, when the bid was).
        const bool test = TokenMatches(words, u"/test"_s);
        QString message;
        int state = 0;
        int result = kBidFailed;
        const auto bid = [&] {
            result = engine->Bid(0, message, state, test);
            // Before an uncertain result is reported, the item page may show the bid as taken.
            if (result == kBidUncertain && !test && engine->ConfirmOnItemPage(0)) {
                result = kBidPlaced;
                message.clear();
            }
        };
        if (preparation) {
            RunOnFiber(label, bid);
            engine->ReleaseBidPage(label);
        } else {
            bid();
        }
        ctx.console.WriteDebugLog(message);
        if (result == kBidPlaced) return kCmdBidSuccess;
        switch (state) {
        case TaskState::FailedLogin:
            return kCmdBidLoginFailed;
        case TaskState::FailedPrice:
            return kCmdBidBelowCurrent;
        case TaskState::FailedOutbid:
            return kCmdBidCannotWin;
        default:
            return kCmdBidFailed;
        }
    }

private:
    AppContext& m_ctx;
    const CommandLineBidDeps& m_deps;
};

} // namespace

int RunCommandLineBid(AppContext& ctx, const CommandLineBidDeps& deps) {
    Run run(ctx, deps);
    const int code = run.Steps();
    ctx.console.WriteDebugLog(CommandLineBidLogLine(code));
    return code;
}

QString CommandLineBidLogLine(int code) {
    switch (code) {
    case kCmdBidSuccess:
        return u"成功！"_s;
    case kCmdBidTooEarly:
        return u"起動が早すぎる(コマンドラインでの起動は入札予定時刻の５分以内である必要があります)"_s;
    case kCmdBidNoAuction:
        return u"引数エラー：オークションID、或いはURLが不明(\"/Url\"か、\"/Id\"オプションでオークションを特定できるようにする必要があります)"_s;
    case kCmdBidNoPassword:
        return u"引数エラー：パスワード未設定(Quorvinの環境設定か、\"/Pw\"オプションで設定する必要があります)"_s;
    case kCmdBidNoAccount:
        return u"引数エラー：アカウント未設定(Quorvinの環境設定か、\"/Account\"オプションで設定する必要があります)"_s;
    case kCmdBidItemUnknown:
        return u"エラー：オークションの特定が出来ない(オークションURLか、IDが間違っている可能性があります)"_s;
    case kCmdBidBadQuantity:
        return u"エラー：入札個数の設定がおかしい"_s;
    case kCmdBidBadPrice:
        return u"エラー：入札額の設定がおかしい"_s;
    case kCmdBidBadTime:
        return u"エラー：入札時間の設定がおかしい"_s;
    case kCmdBidAuctionEnded:
        return u"失敗：オークション終了済み"_s;
    case kCmdBidCannotWin:
        return u"失敗：落札不可"_s;
    case kCmdBidBelowCurrent:
        return u"失敗：現在価格未満"_s;
    case kCmdBidLoginFailed:
        return u"失敗：ログイン失敗"_s;
    case kCmdBidFailed:
        return u"失敗"_s;
    default:
        return u"不明なエラー"_s;
    }
}

int CommandLineBidExitStatus(int code) {
    switch (code) {
    case kCmdBidSuccess:
        return 0;
    case kCmdBidFailed:
        return 10;
    case kCmdBidLoginFailed:
        return 11;
    case kCmdBidBelowCurrent:
        return 12;
    case kCmdBidCannotWin:
        return 13;
    case kCmdBidAuctionEnded:
        return 14;
    case kCmdBidBadTime:
        return 20;
    case kCmdBidBadPrice:
        return 21;
    case kCmdBidBadQuantity:
        return 22;
    case kCmdBidItemUnknown:
        return 23;
    case kCmdBidNoAccount:
        return 30;
    case kCmdBidNoPassword:
        return 31;
    case kCmdBidNoAuction:
        return 32;
    case kCmdBidTooEarly:
        return 40;
    default:
        return kCmdBidExitUnknownCode;
    }
}

void EndCommandLineBid(int code) {
    const QByteArray line = QByteArray::number(code) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    // At once: no exit handlers, no destructors of the window or the application object.
    ::_exit(CommandLineBidExitStatus(code));
}

} // namespace qv
