/*
 * Holds the rules behind a task dialog as plain functions without shared state: whether an item or
 * a request is acceptable, which values the fields start with, how typed text is cleaned, and
 * which addresses are opened for searches and help. The checks return at the first objection, with
 * the message, its kind and the field to focus; a default verdict means there is none. The
 * cleaning functions may yield 0 for an emptied field, which CheckRegistration then refuses for
 * quantity and bid time.
 */
#include "tour/TaskDialogRules.h"

#include "sites/ItemInfo.h"
#include "tasks/TaskGroup.h"
#include "tour/ResultMail.h"
#include "util/Percent.h"
#include "util/SiteIds.h"
#include "util/Text.h"
#include "web/SiteHosts.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper bound of a bid time in NormaliseBidTime. It is below 2^53, so a double holds it exactly
// and the clamped value converts back without loss.
constexpr qint64 kBidTimeMax = 922337203685477LL;

TaskDialogVerdict Refuse(Refusal why, const QString& message, NoticeKind kind,
                         NoticeField focus = NoticeField::None) {
    return {why, message, kind, focus};
}

// An item without an end time counts as ended, and so does one whose end is exactly now.
bool Ended(const QDateTime& endTime, const QDateTime& now) {
    return IsNoDate(endTime) || endTime <= now;
}

} // namespace

TaskDialogVerdict CheckItemForRegistration(const QString& auctionKey, const QDateTime& endTime,
                                           const QDateTime& now) {
    if (auctionKey.isEmpty())
        return Refuse(Refusal::NoAuctionKey,
                      u"有効なオークションＩＤが見つからないので登録できません。"_s,
                      NoticeKind::Information);
    if (Ended(endTime, now))
        return Refuse(Refusal::AuctionEnded,
                      u"このオークションは既に終了している為、登録できません。"_s,
                      NoticeKind::Information);
    return {};
}

TaskDialogVerdict CheckItemForChange(const QString& site, const QString& auctionKey,
                                     const QDateTime& endTime, const QDateTime& now) {
    // Unlike at registration, the task already exists here, so both refusals are questions that
    // offer to delete it.
    if (auctionKey.isEmpty())
        return Refuse(
            Refusal::ItemUnreadable,
            site == kRakuten
                ? u"有効な商品情報が無いか、既にオークションが終了しているので、登録できません。このタスクを削除しますか？"_s
                : u"有効な商品情報が無いので、登録できません。このタスクを削除しますか？"_s,
            NoticeKind::Question);
    if (Ended(endTime, now))
        return Refuse(
            Refusal::AuctionEnded,
            u"既にオークションが終了しています。このオークションのタスクを削除しますか？"_s,
            NoticeKind::Question);
    return {};
}

TaskDialogVerdict CheckRegistration(const RegistrationRequest& r) {
    if (r.mail && !r.mailSettingsComplete)
        return Refuse(
            Refusal::MailNotSetUp,
            u"メール送信が選択されましたが、メールの設定がされていません。「メール設定」ボタンを押して設定してください。"_s,
            NoticeKind::Warning);
    // A bid equal to the start price passes; only a lower one is refused.
    if (r.bidPrice < r.startPrice)
        return Refuse(
            Refusal::BelowStartPrice,
            u"入札額が開始価格未満になっています。入札額は開始価格と同じかそれ以上に設定してください。"_s,
            NoticeKind::Warning, NoticeField::BidPrice);
    // The minimum price binds on these two sites only; for other sites the start price is the sole
    // lower limit.
    if ((r.site == kYahoo || r.site == kRakuten) && r.bidPrice < r.minimumPrice)
        return Refuse(Refusal::BelowMinimumPrice,
                      u"入札額が最低入札価格(="_s + FormatYenGrouped(r.minimumPrice) +
                          u" 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s,
                      NoticeKind::Warning, NoticeField::BidPrice);
    // An emptied field reads 0: no task may bid for no pieces or at the very end.
    if (r.quantity < 1)
        return Refuse(Refusal::NoQuantity,
                      u"個数が0になっています。個数は1以上に設定してください。"_s,
                      NoticeKind::Warning, NoticeField::Quantity);
    if (r.bidTime < 1)
        return Refuse(Refusal::NoBidTime,
                      u"入札時刻が0秒前になっています。入札時刻は1秒前以上に設定してください。"_s,
                      NoticeKind::Warning, NoticeField::BidTime);
    return {};
}

bool MailSettingsComplete(const QString& smtpServer, const QString& addressTo,
                          const QString& addressFrom) {
    return !(smtpServer.trimmed().isEmpty() || addressTo.trimmed().isEmpty() ||
             addressFrom.trimmed().isEmpty());
}

BidSettingsValues BidSettingsForNewTask(const TaskDefaults& d, qint64 itemQuantity,
                                        Currency minimum) {
    BidSettingsValues v;
    // The default quantity is capped by what the item offers, counted as at least 1: a default of
    // 3 gives 3 for an item with 5 pieces and 1 for an item reporting 0.
    v.quantity = std::min<qint64>(std::max<qint64>(1, itemQuantity), d.Quantity);
    // The default price is raised to the minimum where it lies below it.
    v.bidPrice = std::max(minimum, d.BidPrice);
    v.bidTime = d.BidTime;
    v.allQuantity = d.AllQuantity;
    v.alarm = d.Alarm;
    v.mail = d.Mail;
    v.watchOnly = d.WatchOnly;
    v.account = d.Account;
    return v;
}

BidSettingsValues BidSettingsOfTask(const BidTask& task, Currency minimum) {
    BidSettingsValues v;
    // Stored values below 1 are lifted to 1 here and for the bid time, the least CheckRegistration
    // accepts. The quantity is not capped, as the item's own quantity is not known here.
    v.quantity = std::max<qint64>(1, task.Quantity);
    v.bidPrice = std::max(minimum, task.BidPrice);
    v.bidTime = std::max<qint64>(1, task.BidTime);
    v.allQuantity = task.AllQuantity;
    v.alarm = task.Alarm;
    v.mail = task.Mail;
    v.watchOnly = task.WatchOnly;
    v.account = task.Account;
    v.hold = !task.Enabled;
    v.group = GroupNameOf(task);
    v.groupWant = GroupWantOf(task);
    return v;
}

QString OneLine(const QString& text) {
    return RemoveChars(text, u"\r\n\t"_s);
}

// Keeps ASCII digits only, so signs and decimal points vanish and "1.5" becomes "15"; full-width
// digits are dropped too.
QString DigitsOnly(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

QString FormatYenGrouped(Currency amount) {
    return GroupedYen(amount);
}

Currency BidPriceFromText(const QString& input) {
    QString text = input;
    for (const QString& mark : {u"\\"_s, u"$"_s, u"￡"_s, u"EUR"_s})
        text.remove(mark);
    // Trimming comes after the marks are removed, so that the blank in "$ 500" goes as well. Text
    // that is not a number then gives 0 instead of an error.
    text = RemoveChars(text, u","_s).trimmed();
    if (!IsNumericText(text)) return 0;
    return CurrencyFromText(text).value_or(0);
}

QString NormaliseQuantity(const QString& text, qint64 itemQuantity) {
    const QString digits = DigitsOnly(text);
    if (digits.isEmpty()) return u"0"_s;
    // The upper limit is at least 1, even for an item quantity of 0. With 5 pieces, "12" becomes
    // "5", while "0" stays "0"; digits too many for a qint64 read as 0.
    const qint64 most = std::max<qint64>(1, itemQuantity);
    return QString::number(std::clamp<qint64>(digits.toLongLong(), 0, most));
}

QString BidTimeDetail(qint64 s, const QDateTime& end) {
    QString text;
    // A unit appears once the time reaches it, and all smaller units then follow even when they
    // are 0: 90061 gives 1日1時間1分1秒前, and 86400 gives 1日0時間0分0秒前.
    if (s / 3600 > 23) text += QString::number(s / 86400) + u"日"_s;
    if (s / 60 >= 60) text += QString::number((s / 3600) % 24) + u"時間"_s;
    if (s >= 60) text += QString::number((s / 60) % 60) + u"分"_s;
    text += QString::number(s % 60) + u"秒前 ("_s + end.addSecs(-s).toString(u"MM/dd hh:mm:ss"_s) +
            u") に入札"_s;
    return text;
}

QString NormaliseBidTime(const QString& input) {
    QString text;
    // Full-width digits are turned into ASCII first, because the number parsing below does not
    // take them.
    for (const QChar c : input)
        text += (c >= QChar(0xFF10) && c <= QChar(0xFF19)) ? QChar(c.unicode() - 0xFF10 + u'0') : c;
    text = OneLine(text);
    // Only an emptied field gives 0; a typed "0" is raised to 1 by the clamp below.
    if (text.isEmpty()) return u"0"_s;
    const auto whole = [](const QString& number) -> std::optional<qint64> {
        bool ok = false;
        const double v = RemoveChars(number, u","_s).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return std::nullopt;
        // Clamped while still a double, since converting an out-of-range double to qint64 is
        // undefined. Halves round away from zero, so "2.5" gives 3, and "0.4" or a negative number
        // gives 1.
        return qint64(std::clamp(std::round(v), 1.0, double(kBidTimeMax)));
    };
    if (IsNumericText(text)) {
        if (const auto v = whole(text)) return QString::number(*v);
    }
    // Second attempt for mixed text: what the filter keeps must convert and contain at least one
    // digit, otherwise the result is 1.
    const QString kept = NumericFilter(text);
    if (const auto v = whole(kept); v && !DigitsOnly(kept).isEmpty()) return QString::number(*v);
    return u"1"_s;
}

QString MarketSearchUrl(const SiteHosts& hosts, const QString& site, const QString& words) {
    if (words.isEmpty()) return {};
    // The address carries the Shift-JIS bytes as bare lower-case hex, so あ, encoded as %82%A0,
    // becomes 82a0.
    const QString encoded = RemoveChars(PercentEncodeShiftJis(words), u"%"_s).toLower();
    return hosts.Url(QString::fromLatin1(role::kMarketPriceSearchHost),
                     u"/search2/s"_s + (site == kRakuten ? u"ra"_s : u"ya"_s) + u"-q~"_s + encoded +
                         u"-op2"_s + u"-tl30d"_s + u".html"_s);
}

QString BidIncrementHelpUrl(const SiteHosts& hosts, const QString& site) {
    // Any site other than kRakuten gets the Yahoo page.
    const bool rakuten = site == kRakuten;
    const QString hostRole = QString::fromLatin1(rakuten ? role::kRakutenBidIncrementHelpHost
                                                         : role::kYahooBidIncrementHelpHost);
    const QString pathRole = QString::fromLatin1(rakuten ? role::kRakutenBidIncrementHelpPath
                                                         : role::kYahooBidIncrementHelpPath);
    // The host is passed on as a role name, whereas the path role must first be looked up for its
    // value.
    return hosts.Url(hostRole, hosts.Value(pathRole));
}

} // namespace qv
