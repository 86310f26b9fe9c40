#pragma once
// The rules of the task dialog that are not about widgets: which item may be registered or
// changed, what a registration needs before it is accepted (and the message that refuses it),
// the bid settings the dialog opens with, and the texts of its fields. The dialog's page
// (ui/TaskPage.h) asks these with plain values and shows what they answer.
#include "tasks/BidTask.h"
#include "util/Currency.h"

#include <QDateTime>
#include <QString>

namespace qv {

class SiteHosts;

// How the dialog shows a refusal.
enum class NoticeKind {
    Information, // an information box
    Warning,     // a warning box
    Question,    // a Yes/No question with No preselected: Yes deletes the task
};

// The field a refused registration puts the focus into.
enum class NoticeField { None, BidPrice, Quantity, BidTime };

// Why the dialog does not open or does not register.
enum class Refusal {
    None,
    NoAuctionKey,      // registration: the item has no auction key
    AuctionEnded,      // registration or change: the end time is not in the future
    ItemUnreadable,    // change: the re-read gave no auction key
    MailNotSetUp,      // report mail ticked while the mail settings are incomplete
    BelowStartPrice,   // the bid is below the item's start price
    BelowMinimumPrice, // the bid is below the lowest acceptable bid
    NoQuantity,        // quantity 0 (an emptied field)
    NoBidTime,         // bid time 0 seconds before the end (an emptied field)
};

// The verdict of a check: accepted, or the refusal with the message and how it is shown.
struct TaskDialogVerdict {
    Refusal refusal = Refusal::None;
    QString message;
    NoticeKind kind = NoticeKind::Information;
    NoticeField focus = NoticeField::None;
    bool Accepted() const { return refusal == Refusal::None; }
};

// Opening for registration: the item copied into the dialog, seen at `now`.
TaskDialogVerdict CheckItemForRegistration(const QString& auctionKey, const QDateTime& endTime,
                                           const QDateTime& now);
// Opening for change: the task's item read again (`site` is the task's site). A refusal is
// the question whether to delete the task.
TaskDialogVerdict CheckItemForChange(const QString& site, const QString& auctionKey,
                                     const QDateTime& endTime, const QDateTime& now);

// What "登録" checks, as the dialog holds it.
struct RegistrationRequest {
    QString site;              // the item's site ("YAHOO", "RAKUTEN", ...)
    Currency startPrice = 0;   // the item's start price
    Currency minimumPrice = 0; // MinimumBidPrice of the item
    Currency bidPrice = 0;     // the bid price field (0 when not numeric)
    qint64 quantity = 0;       // the quantity field (0 when empty)
    qint64 bidTime = 0;        // the bid time field (0 when empty)
    bool mail = false;         // "報告メール送信(&M)" ticked
    bool mailSettingsComplete = false;
};
// The checks in their order; the first that fails refuses (a warning).
TaskDialogVerdict CheckRegistration(const RegistrationRequest& request);
// The mail settings a report mail needs: SMTP server, recipient and sender (blanks count as
// empty).
bool MailSettingsComplete(const QString& smtpServer, const QString& addressTo,
                          const QString& addressFrom);

// The bid settings the dialog opens with.
struct BidSettingsValues {
    qint64 quantity = 1;
    Currency bidPrice = 0;
    qint64 bidTime = 15;
    bool allQuantity = true; // option 0 "希望の個数がそろわなければ落札しない"
    bool alarm = true;
    bool mail = false;
    bool watchOnly = false;
    QString account; // "" the default account
    bool hold = false;
    QString group;
    int groupWant = 1;
};
// A new task: the site's defaults for an item of `itemQuantity` pieces whose lowest acceptable
// bid is `minimum`.
BidSettingsValues BidSettingsForNewTask(const TaskDefaults& defaults, qint64 itemQuantity,
                                        Currency minimum);
// A task to change: its own values, the bid not below `minimum`.
BidSettingsValues BidSettingsOfTask(const BidTask& task, Currency minimum);

// Line breaks and tabs removed: what may reach a one-line field.
QString OneLine(const QString& text);
// The ASCII digits of a text, in order.
QString DigitsOnly(const QString& text);
// "#,##0": whole yen with digit grouping ("1,234,567"); fractions rounded.
QString FormatYenGrouped(Currency amount);
// The bid price field's amount: the marks "\", "$", "￡", "EUR" and the commas dropped, 0 when
// the rest is not numeric.
Currency BidPriceFromText(const QString& text);
// The quantity field's text after an edit: digits only, within 0 ... the item's quantity (at
// least 1), "0" when no digit is left.
QString NormaliseQuantity(const QString& text, qint64 itemQuantity);
// The bid-time detail line for s seconds before an auction that ends at `end`.
QString BidTimeDetail(qint64 seconds, const QDateTime& end);
// The bid-time field's text after an edit (full-width digits, clamping, the empty field).
QString NormaliseBidTime(const QString& text);
// The market-price search page for the words ("" when the words are empty).
QString MarketSearchUrl(const SiteHosts& hosts, const QString& site, const QString& words);
// The site's page about bid increments.
QString BidIncrementHelpUrl(const SiteHosts& hosts, const QString& site);

} // namespace qv
