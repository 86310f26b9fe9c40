#pragma once
// The results window ("落札結果"): the auctions of the open list (and of other list files when
// chosen) whose result was read, with their end, site, title, result, final price and own
// maximum bid; the totals won in the last 12 months as a bar chart, this month's total in the
// status bar; export of the rows as CSV.
#include "io/ResultSummary.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;

namespace qv {

// The rows as a table: 終了日時, サイト, 商品名, 結果, 落札価格, 最高入札額.
class ResultTableModel : public QAbstractTableModel {
public:
    enum Column { End, Site, Title, Result, FinalPrice, MaxBid, Count };
    explicit ResultTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(std::vector<ResultRow> rows);
    const std::vector<ResultRow>& Rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<ResultRow> m_rows;
};

// The bars of the monthly won totals, oldest month at the left, each labelled with its month
// and, above the bar, its amount.
class MonthlyBarChart : public QWidget {
public:
    explicit MonthlyBarChart(QWidget* parent = nullptr);
    void SetTotals(std::vector<MonthTotal> totals);
    const std::vector<MonthTotal>& Totals() const { return m_totals; }
    QSize sizeHint() const override { return {640, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<MonthTotal> m_totals;
};

class FormResults : public QDialog {
public:
    // `tasks`: the open list; `today`: the month the chart and the status bar end with;
    // `listFolder`: where the file dialogs start.
    FormResults(const std::vector<BidTask>& tasks, const QDate& today, QString listFolder,
                QWidget* parent = nullptr);

    // Adds the results of a list file ("他のリストを読込"); false when it is not a readable list
    // (a message box says so).
    bool AddListFile(const QString& path);
    // "CSV出力": asks for a file and writes the rows; false when cancelled or not written.
    bool ExportCsv();

    ResultTableModel& Model() { return m_model; }
    MonthlyBarChart& Chart() { return *m_chart; }
    QString StatusText() const;
    QTableView& Table() { return *m_table; }

private:
    void Refresh();

    QDate m_today;
    QString m_listFolder;
    std::vector<ResultRow> m_rows;
    QStringList m_files;
    ResultTableModel m_model;
    QTableView* m_table = nullptr;
    MonthlyBarChart* m_chart = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_sources = nullptr;
};

} // namespace qv
