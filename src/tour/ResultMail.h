#pragma once
// The result mail of a due task: subject and body in the normal and the short (mobile phone)
// form, and its send through the program's one mail path.
#include "tasks/BidTask.h"

#include <QString>

namespace qv {

class Console;
class MailTransport;
struct Settings;

// What the mail reports. The outcome is explicit: an empty failure reason must never read as
// a success, and a watch-only task placed no bid at all.
enum class MailOutcome { Success, Failure, WatchEnded };

struct ResultMail {
    QString subject;
    QString body; // lines end with CR LF
    bool operator==(const ResultMail&) const = default;
};

// The product name in subjects.
inline constexpr char16_t kProductName[] = u"Quorvin";

// A whole-yen amount with digit grouping ("#,##0"): 1234567 -> "1,234,567".
QString GroupedYen(Currency amount);

// Normal form (shortForm false):
//   subject "[Quorvin]「title」入札成功" / "…入札失敗" / "…ウォッチ終了";
//   success body: site「title」に入札しました。, "", "* 入札価格", price 円, "", "* 確認URL", url;
//   failure body: site「title」に入札失敗しました。, "理由：" reason, "リトライ：" n " 回", "",
//   then the price and address lines; watch body: site「title」のウォッチを終了しました。, "",
//   "* 現在価格", current price 円, "", "* 確認URL", url.
// Short form: subject "[Quorvin] 入札成功" / " 入札失敗" / " ウォッチ終了"; body "「title」に入札。"
// (watch: "「title」のウォッチを終了。"), "失敗：" reason on failure, "価格= " price " 円",
// "URL = " url. Price: BidPrice (the current price for a watch); url: Url 1.
ResultMail ComposeResultMail(const BidTask& task, MailOutcome outcome, const QString& reason,
                             bool shortForm);

// Composes and sends with the saved mail settings. A failed send writes the one console line
// "MAIL ERROR : " + error (its line breaks made blanks); the task is not affected. Without a
// transport nothing is sent and the console says so in the same form.
bool SendResultMail(MailTransport* transport, Console& console, const Settings& settings,
                    const BidTask& task, MailOutcome outcome, const QString& reason);
// Sends a composed mail the same way (the result of an ended auction, tour/ResultReport.h).
bool SendComposedMail(MailTransport* transport, Console& console, const Settings& settings,
                      const ResultMail& mail);

} // namespace qv
