#pragma once
// The task list as a table of sixteen columns, one row per task in list order. Every cell is
// computed when the view asks for it; the model keeps only what a one-second refresh needs to
// be cheap: each row's remaining-time text, the end time in milliseconds and the moment that
// text next changes.
//
// Rows follow the list only at Rebuild (the list changed: a reset) and RenderRow (one task
// changed); every change of the list ends with one of the two, as the task operations do.
#include "store/Settings.h"
#include "tasks/TaskList.h"

#include <QAbstractTableModel>
#include <QPalette>
#include <QVariant>
#include <array>
#include <vector>

namespace qv {

class Clock;

// The grid's header: one text per column, "<" left-, "^" centre- and ">" right-aligned; each
// column is as wide as its header text, spaces included.
inline constexpr char16_t kTaskGridHeaderFormat[] =
    u">  |  |SITE|^状態|^　 残り時間 　|^延長|<商品名|<　　入札ID　　|<    出品者    |< 出品地域 |>入札|> 現在価格 |> 即決価格 |>  入札額  |> 入札時刻  |>  個数   |<      グループ      ";

struct GridColumnFormat {
    QString header;          // the text without its alignment mark
    Qt::Alignment alignment; // of the column's cells (a column without a mark: left)
};
std::vector<GridColumnFormat> ParseGridHeaderFormat(const QString& format);

namespace GridColumn {
constexpr int Index = 0;
constexpr int Hold = 1;
constexpr int Site = 2;
constexpr int State = 3;
constexpr int Remaining = 4;
constexpr int Extension = 5;
constexpr int Title = 6;
constexpr int Account = 7;
constexpr int Seller = 8;
constexpr int Location = 9;
constexpr int Bids = 10;
constexpr int CurrentPrice = 11;
constexpr int BuyNowPrice = 12;
constexpr int BidPrice = 13;
constexpr int BidTime = 14;
constexpr int Quantity = 15;
constexpr int Group = 16; // the bid group (tasks/TaskGroup.h), shown with DISP GROUP
constexpr int Count = 17;
} // namespace GridColumn

// Cell texts and tooltips of one task (column 4's text is the model's own).
QString GridCellText(const BidTask& task, int index, int column);
QString GridCellToolTip(const BidTask& task, int column);
QString GridHeaderToolTip(int column);
// "3/全部", "2/一部", "1 　　" (digits line up with the two-character forms).
QString QuantityText(qint32 quantity, bool allQuantity);

class TaskGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A typed value of the cell (numbers, milliseconds, texts) for sorting and tests.
    static constexpr int SortRole = Qt::UserRole + 1;

    TaskGridModel(const TaskList& tasks, const Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The eight row colours; system colours follow the palette.
    void SetColours(const TaskGridColours& colours, const QPalette& palette);
    QColor TextColour(bool enabled, int column) const;
    QColor BackColour(bool enabled) const;

    // Follows the list again. A reset only when the tasks themselves changed (another count,
    // or another site or auction at some position); otherwise the rows stay and every cell
    // is announced as changed, so selection and scrolling survive a redraw.
    // Returns true when the model was reset.
    bool Rebuild();
    // One task changed: its row is recomputed and announced. False when the row does not
    // exist (the list changed without a Rebuild).
    bool RenderRow(int row);
    // Only the state picture changed (the tour sets it without a row redraw).
    void StatePictureChanged(int row);

    // Recomputes the remaining-time text of one row (or of every row with -1) from the clock
    // and announces the rows whose text changed, in one batch. Returns how many changed.
    int RefreshRemainingTimes(int row = -1);
    // Writes a row's remaining-time text as given (the tour computes its own). The change is
    // announced with the others of the same pass: at FlushPending, or by itself once control
    // returns to the event loop.
    void SetRemainingTimeText(int row, const QString& text);
    void FlushPending();
    QString RemainingTimeText(int row) const;
    // The rows whose remaining time turned to "終了" in the refreshes since the last call.
    std::vector<int> TakeNewlyEnded();

Q_SIGNALS:
    // After a batch of remaining-time changes was announced (tests, benchmarks).
    void RemainingTimesChanged(int changedRows);

private:
    struct RowCache {
        QString remaining;
        qint64 endMs = 0;
        qint64 computedAtMs = 0; // the clock reading the text was computed at
        qint64 staleAtMs = 0;    // from this reading on the text may differ (0: always)
        QString site;            // identity of the row's task
        QString auctionKey;
    };
    void FillRow(size_t row, qint64 nowMs);
    void UpdateRemaining(size_t row, qint64 nowMs);
    void AnnounceRemaining(const std::vector<int>& rows);

    const TaskList& m_tasks;
    const Clock& m_clock;
    std::vector<GridColumnFormat> m_columns;
    std::vector<RowCache> m_rows;
    std::vector<int> m_pending;
    std::vector<int> m_newlyEnded;
    bool m_flushQueued = false;
    // [0] on hold, [1] active.
    std::array<QVariant, 2> m_textBrush, m_backBrush, m_timeBrush, m_priceBrush;
    std::array<QColor, 2> m_text, m_back, m_time, m_price;
};

} // namespace qv
