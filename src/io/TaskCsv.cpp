#include "io/TaskCsv.h"

#include "tasks/TaskGroup.h"
#include "tasks/TaskResult.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"

namespace qv {

namespace {
QString Mark(bool flag) { return flag ? QStringLiteral("○") : QStringLiteral("×"); }
} // namespace

QStringList TaskCsvHeader(bool extended, bool groups)
{
    // The header line as written, one literal each so that it reads as the file does.
    QString line = QStringLiteral("番号,有効,サイト名,オークションID,商品名,アカウント,入札額,入札時間(秒数),個数,アラーム,報告メール送信,ウォッチのみ,URL");
    if (extended)
        line += QStringLiteral(",現在価格,入札件数,落札結果,落札価格");
    QStringList header = line.split(QLatin1Char(','));
    if (groups)
        header << kCsvGroupHeader << kCsvGroupWantHeader;
    return header;
}

QStringList TaskCsvRow(int index, const BidTask& t, bool extended, bool groups)
{
    const QString quantity = t.AllQuantity
                                 ? QLatin1Char('[') + QString::number(t.Quantity) + QLatin1Char(']')
                                 : QString::number(t.Quantity);
    QStringList row{QString::number(index), Mark(t.Enabled), t.Site, t.AuctionKey, t.Title,
                    t.Account, CurrencyToText(t.BidPrice), QString::number(t.BidTime), quantity,
                    Mark(t.Alarm), Mark(t.Mail), Mark(t.WatchOnly), t.Url[0]};
    if (extended)
    {
        // The result of an auction the program bid on ("落札", "落札できず", "結果不明") and
        // its final price in yen; both empty while there is none.
        const std::optional<qint64> finalPrice = FinalPriceOf(t);
        row << CurrencyToText(t.CurrentPrice) << QString::number(t.Bids)
            << ResultName(ResultOfState(t.State))
            << (finalPrice ? QString::number(*finalPrice) : QString());
    }
    if (groups)
    {
        const QString group = GroupNameOf(t);
        row << group << (group.isEmpty() ? QString() : QString::number(GroupWantOf(t)));
    }
    return row;
}

QString QuoteCsvValue(const QString& value)
{
    // The reader ends a row at every line break, quoted or not: a break inside a value would
    // cut its row in two, so each one (CR LF, CR or LF) is written as a space.
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (v.contains(QLatin1Char('"')) || v.contains(QLatin1Char(',')))
        v = QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

QByteArray TaskCsvBytes(const std::vector<BidTask>& tasks, bool extended)
{
    QString text;
    auto appendRow = [&text](const QStringList& row) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            text += QuoteCsvValue(row[i]);
        }
        text += QStringLiteral("\r\n");
    };
    const bool groups = !GroupNamesOf(tasks).isEmpty();
    appendRow(TaskCsvHeader(extended, groups));
    for (size_t i = 0; i < tasks.size(); ++i)
        appendRow(TaskCsvRow(int(i), tasks[i], extended, groups));
    return ToShiftJis(text);
}

bool TaskList_Export(const std::vector<BidTask>& tasks, const QString& fileName, bool extended,
                     QString* error)
{
    if (tasks.empty())
        return true;
    return WriteFileAtomically(fileName, TaskCsvBytes(tasks, extended), error);
}

} // namespace qv
