/*
 * Puts an auction's result into words for the console and for a mail. ResultConsoleLine builds the
 * one sentence, and the normal mail reuses it after the site name, so a change of wording there
 * changes both. The short mail has its own briefer wording and does not tell whether another
 * bidder won.
 */
#include "tour/ResultReport.h"

#include "util/Currency.h"

#include <QStringList>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {
QString Yen(qint64 yen) { return GroupedYen(YenToCurrency(yen)); }

// Every line gets its own CR LF, so an empty list gives an empty text.
QString Lines(const QStringList& lines) {
    QString out;
    for (const QString& l : lines) out += l + u"\r\n"_s;
    return out;
}
} // namespace

QString ResultConsoleLine(const QString& title, AuctionResult result,
                          std::optional<qint64> finalPriceYen, bool otherBidderWon) {
    const QString quoted = u"「"_s + title + u"」"_s;
    switch (result) {
    case AuctionResult::Won:
        return finalPriceYen ? quoted + u"を "_s + Yen(*finalPriceYen) + u" 円で落札しました。"_s
                             : quoted + u"を落札しました。"_s;
    case AuctionResult::Lost:
        // Checked before the price: when nobody else won, a given price is left out of the
        // sentence.
        if (!otherBidderWon) return quoted + u"は落札できませんでした。"_s;
        return finalPriceYen ? quoted + u"は "_s + Yen(*finalPriceYen) +
                                   u" 円で他の入札者が落札しました。"_s
                             : quoted + u"は他の入札者が落札しました。"_s;
    // Both leave the switch for the closing sentence, which ignores the price and the other
    // bidder.
    case AuctionResult::Unknown:
    case AuctionResult::None:
        break;
    }
    return quoted + u"の落札結果を確認できませんでした。"_s;
}

ResultMail ComposeAuctionResultMail(const BidTask& task, AuctionResult result,
                                    std::optional<qint64> finalPriceYen, bool otherBidderWon,
                                    bool shortForm) {
    const QString product = QString::fromUtf16(kProductName);
    // None is worded as Unknown, matching the sentence ResultConsoleLine gives for it.
    const QString word = ResultName(result == AuctionResult::None ? AuctionResult::Unknown : result);
    const QString& url = task.Url[1];
    const QString bid = GroupedYen(task.BidPrice);
    ResultMail m;
    if (shortForm) {
        m.subject = u"["_s + product + u"] "_s + word;
        QStringList lines;
        lines << u"「"_s + task.Title +
                     (result == AuctionResult::Won    ? u"」を落札。"_s
                      : result == AuctionResult::Lost ? u"」は落札できず。"_s
                                                      : u"」の結果不明。"_s);
        // An unknown result shows no final price even if one is passed in.
        if (finalPriceYen && result != AuctionResult::Unknown)
            lines << u"落札価格= "_s + Yen(*finalPriceYen) + u" 円"_s;
        lines << u"価格= "_s + bid + u" 円"_s << u"URL = "_s + url;
        m.body = Lines(lines);
        return m;
    }
    m.subject = u"["_s + product + u"]「"_s + task.Title + u"」"_s + word;
    QStringList lines;
    lines << task.Site + ResultConsoleLine(task.Title, result, finalPriceYen, otherBidderWon);
    if (finalPriceYen && result != AuctionResult::Unknown)
        lines << QString() << u"* 落札価格"_s << Yen(*finalPriceYen) + u" 円"_s;
    lines << QString() << u"* 入札価格"_s << bid + u" 円"_s << QString() << u"* 確認URL"_s << url;
    m.body = Lines(lines);
    return m;
}

} // namespace qv
