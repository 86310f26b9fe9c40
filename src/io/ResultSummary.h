#pragma once
// The results of a task list for the results window: one row per auction whose result was read
// (states 11 to 13), the totals won per month, and the rows as a CSV file.
#include "tasks/TaskResult.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace qv {

struct ResultRow {
    QDateTime endTime;
    QString site;
    QString auctionKey;
    QString title;
    AuctionResult result = AuctionResult::None;
    std::optional<qint64> finalPrice; // yen
    qint64 maxBid = 0;                // the task's own maximum bid, yen
    QString source;                   // the list file it came from ("" for the open list)
};

struct MonthTotal {
    int year = 0;
    int month = 0; // 1 to 12
    qint64 wonYen = 0;
    int wonCount = 0;
};

// The rows of every task with a result, in list order.
std::vector<ResultRow> CollectResultRows(const std::vector<BidTask>& tasks, const QString& source);
// Rows sorted newest end first (stable for equal ends).
void SortNewestFirst(std::vector<ResultRow>& rows);
// The won totals of the `months` months that end with the month of `today`, oldest first; a
// won auction counts in the month of its end, its final price (nothing when none was read).
std::vector<MonthTotal> MonthlyWonTotals(const std::vector<ResultRow>& rows, const QDate& today,
                                         int months = 12);
// "2026年12月" style label of a month.
QString MonthLabel(int year, int month);
// The rows as the window exports them: Shift_JIS, CR LF, header
// "終了日時,サイト名,オークションID,商品名,結果,落札価格,最高入札額", values quoted as the task
// CSV quotes them.
QByteArray ResultRowsCsv(const std::vector<ResultRow>& rows);

} // namespace qv
