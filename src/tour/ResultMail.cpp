/*
 * Turns the outcome of a task into a mail text and sends it, reporting trouble as a single console
 * line. SendResultMail composes first and passes the finished text to SendComposedMail, which also
 * accepts a text composed elsewhere. There the saved settings are reduced to the few values a mail
 * needs, and the transport is wrapped so that its answer cannot break the console line. No state
 * is kept between calls.
 */
#include "tour/ResultMail.h"

#include "report/Console.h"
#include "report/MailMessage.h"
#include "store/Settings.h"

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCrLf = u"\r\n"_s;

// Ends the last line with CR LF as well, since join only sets it between lines; an empty list
// still gives one CR LF.
QString Lines(const QStringList& lines) {
    return lines.join(kCrLf) + kCrLf;
}

// Hands the transport's answer on with its line breaks made blanks, so that a failure is
// always exactly one console line.
class OneLineErrors final : public MailTransport {
public:
    // Holds only a reference, so the wrapped transport must outlive this object.
    explicit OneLineErrors(MailTransport& inner) : m_inner(inner) {}
    QString SendMail(const QString& server, const QString& recipients, const QString& sender,
                     const QString& subject, const QString& body,
                     const QString& attachments) override {
        QString e = m_inner.SendMail(server, recipients, sender, subject, body, attachments);
        // The pair goes first so that one CR LF becomes one blank, not two.
        e.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
        // An answer of nothing but blanks or line breaks becomes "?" so that it stays visible; an
        // empty answer passes through unchanged.
        if (e.trimmed().isEmpty() && !e.isEmpty()) e = u"?"_s;
        return e;
    }

private:
    MailTransport& m_inner;
};

} // namespace

QString GroupedYen(Currency amount) {
    const qint64 yen = CurrencyToYenRounded(amount);
    QString digits = QString::number(yen);
    // The sign is taken off before grouping and put back afterwards, otherwise -123 would come out
    // as -,123. For 1234567 the commas go in at position 4 and then at 1.
    if (yen < 0) digits.remove(0, 1);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return yen < 0 ? u"-"_s + digits : digits;
}

ResultMail ComposeResultMail(const BidTask& task, MailOutcome outcome, const QString& reason,
                             bool shortForm) {
    const QString product = QString::fromUtf16(kProductName);
    const bool watch = outcome == MailOutcome::WatchEnded;
    const QString price = GroupedYen(watch ? task.CurrentPrice : task.BidPrice);
    const QString& url = task.Url[1];
    const QString word = outcome == MailOutcome::Success   ? u"入札成功"_s
                         : outcome == MailOutcome::Failure ? u"入札失敗"_s
                                                           : u"ウォッチ終了"_s;
    ResultMail m;
    if (shortForm) {
        m.subject = u"["_s + product + u"] "_s + word;
        QStringList lines;
        lines << (watch ? u"「"_s + task.Title + u"」のウォッチを終了。"_s
                        : u"「"_s + task.Title + u"」に入札。"_s);
        if (outcome == MailOutcome::Failure) lines << u"失敗："_s + reason;
        lines << u"価格= "_s + price + u" 円"_s << u"URL = "_s + url;
        m.body = Lines(lines);
        return m;
    }
    m.subject = u"["_s + product + u"]「"_s + task.Title + u"」"_s + word;
    QStringList lines;
    // Each case ends with the label under which the shared lines after the switch put the price,
    // so a new case must do the same.
    switch (outcome) {
    case MailOutcome::Success:
        lines << task.Site + u"「"_s + task.Title + u"」に入札しました。"_s << QString()
              << u"* 入札価格"_s;
        break;
    case MailOutcome::Failure:
        lines << task.Site + u"「"_s + task.Title + u"」に入札失敗しました。"_s
              << u"理由："_s + reason << u"リトライ："_s + QString::number(task.RetryCount) + u" 回"_s
              << QString() << u"* 入札価格"_s;
        break;
    case MailOutcome::WatchEnded:
        lines << task.Site + u"「"_s + task.Title + u"」のウォッチを終了しました。"_s << QString()
              << u"* 現在価格"_s;
        break;
    }
    lines << price + u" 円"_s << QString() << u"* 確認URL"_s << url;
    m.body = Lines(lines);
    return m;
}

bool SendResultMail(MailTransport* transport, Console& console, const Settings& settings,
                    const BidTask& task, MailOutcome outcome, const QString& reason) {
    return SendComposedMail(transport, console, settings,
                            ComposeResultMail(task, outcome, reason, settings.toPhone == 1));
}

bool SendComposedMail(MailTransport* transport, Console& console, const Settings& settings,
                      const ResultMail& m) {
    if (!transport) {
        console.WriteConsoleLine(u"MAIL ERROR : no mail transport"_s);
        return false;
    }
    MailSettings ms;
    ms.smtpServer = settings.smtpServer;
    ms.mailAddressFrom = settings.mailAddressFrom;
    ms.mailAddressTo = settings.mailAddressTo;
    ms.patchGarbled = settings.patchGarbled == 1;
    OneLineErrors oneLine(*transport);
    // The MailSettings argument selects another overload, so this does not call back into the
    // function above.
    return SendResultMail(oneLine, console, ms, m.subject, m.body);
}

} // namespace qv
