/*
 * Turns finished auction tasks into result rows, orders them by end time, adds up the won ones by
 * month and writes them as CSV bytes. CollectResultRows produces the rows on which the other steps
 * work; these share no state, and the monthly totals do not depend on the order of the rows.
 */
#include "io/ResultSummary.h"

#include "io/TaskCsv.h"
#include "util/Codec.h"
#include "util/Currency.h"

#include <algorithm>

namespace qv {

std::vector<ResultRow> CollectResultRows(const std::vector<BidTask>& tasks, const QString& source) {
    std::vector<ResultRow> rows;
    for (const BidTask& t : tasks) {
        if (!IsResultState(t.State)) continue;
        ResultRow r;
        r.endTime = t.EndTime;
        r.site = t.Site;
        r.auctionKey = t.AuctionKey;
        r.title = t.Title;
        r.result = ResultOfState(t.State);
        // The price stays unset for an unknown result, which keeps "no price" apart from 0: the
        // CSV then shows an empty field.
        if (r.result != AuctionResult::Unknown) r.finalPrice = FinalPriceOf(t);
        r.maxBid = CurrencyToYenRounded(t.BidPrice);
        r.source = source;
        rows.push_back(std::move(r));
    }
    return rows;
}

void SortNewestFirst(std::vector<ResultRow>& rows) {
    // Sorts small pairs of time and index, then moves each row once into its place.
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(rows[i].endTime.isValid() ? rows[i].endTime.toMSecsSinceEpoch() : 0, i);
    // Stable, so rows with equal times keep their order. Rows without a valid end time have key 0
    // and fall behind those dated after 1970.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ResultRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
    rows = std::move(sorted);
}

std::vector<MonthTotal> MonthlyWonTotals(const std::vector<ResultRow>& rows, const QDate& today,
                                         int months) {
    std::vector<MonthTotal> totals;
    if (months <= 0 || !today.isValid()) return totals;
    // Counts back from the first of the month, which exists in each month, unlike a 31st. In March
    // with 3 months, the range starts in January.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-(months - 1));
    for (int k = 0; k < months; ++k) {
        const QDate m = first.addMonths(k);
        totals.push_back(MonthTotal{m.year(), m.month(), 0, 0});
    }
    for (const ResultRow& r : rows) {
        if (r.result != AuctionResult::Won || !r.endTime.isValid()) continue;
        const QDate d = r.endTime.date();
        // Months since the first one, across year ends: from November to the next January is 12 +
        // 1 - 11 = 2.
        const int index = (d.year() - first.year()) * 12 + d.month() - first.month();
        if (index < 0 || index >= months) continue;
        // A won row without a price still counts as won but adds nothing to the sum.
        totals[size_t(index)].wonYen += r.finalPrice.value_or(0);
        ++totals[size_t(index)].wonCount;
    }
    return totals;
}

QString MonthLabel(int year, int month) {
    return QString::number(year) + QStringLiteral("年") + QString::number(month) +
           QStringLiteral("月");
}

QByteArray ResultRowsCsv(const std::vector<ResultRow>& rows) {
    QString text = QStringLiteral("終了日時,サイト名,オークションID,商品名,結果,落札価格,最高入札額\r\n");
    for (const ResultRow& r : rows) {
        // The values must stay in the order of the heading line above.
        const QStringList values{
            r.endTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), r.site, r.auctionKey,
            r.title, ResultName(r.result),
            r.finalPrice ? QString::number(*r.finalPrice) : QString(), QString::number(r.maxBid)};
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0) text += QLatin1Char(',');
            text += QuoteCsvValue(values[i]);
        }
        text += QStringLiteral("\r\n");
    }
    return ToShiftJis(text);
}

} // namespace qv
