/*
 * Supplies the task table's cells, header, colours, sort keys and tooltips, and keeps the
 * remaining time of each row up to date at low cost. Most cell contents are read from the task
 * list whenever the view asks, while the remaining time comes from a cache per row holding the
 * text and the span of time it stays valid. Rebuild has to run after tasks are added, removed or
 * reordered, because the row count comes from the cache. RefreshRemainingTimes then recomputes
 * expired texts against the clock. Its changes, and those written by SetRemainingTimeText, meet in
 * AnnounceRemaining, which turns them into few signals.
 */
#include "ui/TaskGridModel.h"

#include "sites/SiteTable.h"
#include "tasks/TaskGroup.h"
#include "tour/ResultMail.h"
#include "tour/Tour.h"
#include "ui/ColourValues.h"
#include "ui/GridPictures.h"
#include "util/Clock.h"
#include "util/PriceRules.h"

#include <QBrush>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// As a staleAtMs value this marks a text that will not change again; RefreshRemainingTimes
// recognises a passed end by it and skips the row from then on, unless the clock goes back or the
// row is rewritten.
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

// An end time that cannot be read counts as long past.
qint64 EndMsOf(const BidTask& t) {
    // A quarter of the minimum leaves room for UpdateRemaining to subtract the current time; with
    // the minimum itself that subtraction would overflow.
    return t.EndTime.isValid() ? t.EndTime.toMSecsSinceEpoch()
                               : std::numeric_limits<qint64>::min() / 4;
}

// Indexed directly by the task's State, 0 to 9, so the order of the texts is fixed;
// GridCellToolTip checks the range first.
const QString kStateTips[10] = {
    u"タスクは停止しています。"_s,
    u"このタスクのオークションは終了しています。"_s,
    u"現在入札待機中です。時間が来たら入札します。"_s,
    u"現在入札処理中です。操作をせずにお待ち下さい。"_s,
    u"このタスクのオークションに入札済です。"_s,
    u"入札に成功しました。"_s,
    u"入札処理に失敗しました。理由はログを参照してください。"_s,
    u"入札処理に失敗しました。ログインに失敗した為です。パスワードなどが間違っていませんか？"_s,
    u"入札処理に失敗しました。入札時のオークションの価格が入札価格を上回っていた為です。"_s,
    u"入札自体は成功したものの、落札の可能性がまず無い状態です。"_s,
};

// The results read after the end (states 11 to 13).
const QString kResultTips[3] = {
    u"このタスクのオークションを落札しました。"_s,
    u"このタスクのオークションは落札できませんでした。"_s,
    u"このタスクのオークションの落札結果を確認できませんでした。オークションのページでご確認ください。"_s,
};

// Indexed by column number, so the entries must stay in the order of the columns. The empty first
// entry gives column 0 no tooltip.
const QString kHeaderTips[GridColumn::Count] = {
    QString(),
    u"監視対象タスクです。チェックがあるタスクを監視します。チェックがないタスクは保留になっています。"_s,
    u"対象オークションサイトをアイコンで示します。"_s,
    u"現在のタスクの状態を示します。"_s,
    u"オークション終了までの残り時間です。"_s,
    u"自動延長の有無を表示しています。"_s,
    u"オークション商品名です。"_s,
    u"この商品に入札するアカウント名です。空欄の場合は既定のアカウントで入札します。"_s,
    u"この商品の出品者のIDです。"_s,
    u"この商品の発送元の地域です。"_s,
    u"現在の入札件数です。"_s,
    u"現在の価格です。"_s,
    u"即決価格です。この価格に到達すると、その時点でオークションが終了します。"_s,
    u"入札する際の最高入札額を示します。"_s,
    u"終了何秒前に入札するかを表示します。"_s,
    u"入札する際の入札個数を示します。"_s,
    u"入札グループです。目標数だけ落札すると、同じグループの残りのタスクには入札しません。"_s,
};

} // namespace

// Splits at each bar and takes an optional leading mark as the alignment. For example "<A||>B"
// gives three columns: "A" on the left, an empty one on the left, and "B" on the right. Empty
// parts are kept because a column's position is its number.
std::vector<GridColumnFormat> ParseGridHeaderFormat(const QString& format) {
    std::vector<GridColumnFormat> columns;
    for (const QString& part : format.split(u'|')) {
        // Without a mark the whole part is the header, aligned left.
        GridColumnFormat c{part, Qt::AlignLeft};
        if (!part.isEmpty()) {
            const QChar mark = part.front();
            if (mark == u'<' || mark == u'^' || mark == u'>') {
                c.alignment = mark == u'<'   ? Qt::AlignLeft
                              : mark == u'^' ? Qt::AlignHCenter
                                             : Qt::AlignRight;
                // One mark is cut off; a second one would stay in the header text.
                c.header = part.mid(1);
            }
        }
        columns.push_back(c);
    }
    return columns;
}

// The suffix appears for more than one piece: 3 with allQuantity gives "3/全部", without it "3/一部".
QString QuantityText(qint32 quantity, bool allQuantity) {
    if (quantity > 1)
        return QString::number(quantity) + u'/' + (allQuantity ? u"全部"_s : u"一部"_s);
    // The blanks take about the width of the slash and two characters above, so that the digits
    // line up with those rows when the column is aligned right.
    return QString::number(quantity) + u" \u3000\u3000"_s;
}

// Also serves as the sort key of the text columns, through the default case of SortRole in data().
// The index is the row number, shown as it is from 0.
QString GridCellText(const BidTask& t, int index, int column) {
    switch (column) {
    case GridColumn::Index:
        return QString::number(index);
    case GridColumn::Extension:
        return t.AutoExtension ? u"あり"_s : u"なし"_s;
    case GridColumn::Title:
        return t.Title;
    case GridColumn::Account:
        return t.Account;
    case GridColumn::Seller:
        return t.Seller;
    case GridColumn::Location:
        return t.SellerLocation;
    case GridColumn::Bids:
        return t.Bids == 0 ? QString() : QString::number(t.Bids);
    case GridColumn::CurrentPrice:
        // A price of zero or less counts as not known yet and shows a question mark, whereas a
        // missing buy-now price below stays blank.
        return t.CurrentPrice > 0 ? GroupedYen(t.CurrentPrice) : u"？"_s;
    case GridColumn::BuyNowPrice:
        return t.BuyNowPrice > 0 ? GroupedYen(t.BuyNowPrice) : QString();
    case GridColumn::BidPrice:
        return GroupedYen(t.BidPrice);
    case GridColumn::BidTime:
        return t.WatchOnly ? QString() : QString::number(t.BidTime) + u" 秒前"_s;
    case GridColumn::Quantity:
        return QuantityText(t.Quantity, t.AllQuantity);
    case GridColumn::Group: {
        // The wanted count only when it is not the usual one.
        const QString group = GroupNameOf(t);
        const int want = GroupWantOf(t);
        // Group "A" with a wanted count of 2 shows as "A (2)", with a count of 1 as "A".
        return group.isEmpty() || want == 1 ? group
                                            : group + u" ("_s + QString::number(want) + u")"_s;
    }
    default:
        return QString(); // pictures; the remaining time is the model's
    }
}

QString GridCellToolTip(const BidTask& t, int column) {
    switch (column) {
    case GridColumn::Hold:
        return t.Enabled
                   ? u"タスクは有効です。監視対象になっています。"_s
                   : u"タスクは無効です。保留状態になっています。ここをクリックすると有効にする事ができます。"_s;
    case GridColumn::Site:
        return SiteIndex(t.Site) == kSiteRowRakuten ? u"楽天オークション"_s : u"ヤフオク!"_s;
    case GridColumn::State:
        // State 12, for example, reads entry 1 of the result texts. State 10 lies in neither table
        // and falls through to the empty text.
        if (t.State >= 11 && t.State <= 13) return kResultTips[t.State - 11];
        return t.State >= 0 && t.State <= 9 ? kStateTips[t.State] : QString();
    case GridColumn::CurrentPrice:
        // A result's price is the final one.
        if ((t.State == 11 || t.State == 12) && t.CurrentPrice > 0)
            return u"落札価格は、"_s + GroupedYen(t.CurrentPrice) + u" 円です。"_s;
        return QString();
    case GridColumn::Extension:
        return t.AutoExtension
                   ? u"自動延長が設定されています。終了間際５分以内に入札すると、終了日時が自動的に５分間延長されます。"_s
                   : u"自動延長は設定されていません。終了間際に入札しても延長しません。"_s;
    case GridColumn::Title:
        return t.Title;
    case GridColumn::Account:
        return t.Account.isEmpty() ? u"既定のアカウントで入札します。"_s : t.Account;
    case GridColumn::Seller:
        return t.Seller;
    case GridColumn::Location:
        return t.SellerLocation;
    case GridColumn::BuyNowPrice:
        return t.BuyNowPrice > 0 ? u"即決価格は、"_s + GroupedYen(t.BuyNowPrice) + u" 円です。"_s
                                 : u"即決価格は設定されていません。"_s;
    case GridColumn::BidPrice:
        return GroupedYen(t.BidPrice) + u" 円で入札します。"_s;
    case GridColumn::BidTime:
        if (t.WatchOnly) return u"このタスクは入札しません。ウォッチのみ行います。"_s;
        return BidMoment(t.EndTime, t.BidTime).toString(u"MM/dd HH:mm:ss"_s) +
               u" に、入札します。"_s;
    case GridColumn::Quantity:
        if (t.Quantity <= 1) return QString();
        return t.AllQuantity ? u"希望の個数がそろわなければ落札しません。"_s
                             : u"一部の個数でも落札します。"_s;
    case GridColumn::Group:
        if (GroupNameOf(t).isEmpty()) return QString();
        return u"グループ「"_s + GroupNameOf(t) + u"」: "_s + QString::number(GroupWantOf(t)) +
               u" 件落札すると、残りのタスクには入札しません。"_s;
    default:
        return QString(); // 0, 4, 10, 11
    }
}

QString GridHeaderToolTip(int column) {
    return column >= 0 && column < GridColumn::Count ? kHeaderTips[column] : QString();
}

// data() and headerData() check a column against GridColumn::Count and then index m_columns with
// it, so the header format must describe at least that many columns. The colours are set here so
// that the brushes are filled before the first data() call.
TaskGridModel::TaskGridModel(const TaskList& tasks, const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent), m_tasks(tasks), m_clock(clock),
      m_columns(ParseGridHeaderFormat(QString::fromUtf16(kTaskGridHeaderFormat))) {
    SetColours(TaskGridColours{}, QPalette());
}

// Counts the cached rows, not the tasks, so the view's idea of the size changes inside the reset
// in Rebuild. A valid parent has no children, as a flat table requires.
int TaskGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TaskGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GridColumn::Count;
}

Qt::ItemFlags TaskGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant TaskGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row(), col = index.column();
    // The row is checked against the cache and the task list, since the two can differ in length
    // between a change of the list and the next Rebuild.
    if (row < 0 || size_t(row) >= m_rows.size() || row >= m_tasks.Count() || col < 0 ||
        col >= GridColumn::Count)
        return {};
    const BidTask& t = m_tasks.at(row);
    // Picks from the colour pairs: 0 for a task on hold, 1 for an enabled one.
    const int kind = t.Enabled ? 1 : 0;
    switch (role) {
    case Qt::DisplayRole:
        return col == GridColumn::Remaining ? m_rows[size_t(row)].remaining
                                            : GridCellText(t, row, col);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[size_t(col)].alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (col == GridColumn::Remaining) return m_timeBrush[kind];
        if (col == GridColumn::CurrentPrice) return m_priceBrush[kind];
        return m_textBrush[kind];
    case Qt::BackgroundRole:
        return m_backBrush[kind];
    case Qt::DecorationRole:
        switch (col) {
        case GridColumn::Hold:
            return GridPictureIcon(t.Enabled ? GridPicture::TaskActive : GridPicture::TaskHold);
        case GridColumn::Site:
            return GridPictureIcon(SitePicturePosition(t.Site));
        case GridColumn::State: {
            const int position = StatePicturePosition(t.State);
            // An empty variant makes the view draw no icon.
            return position == GridPicture::None ? QVariant() : QVariant(GridPictureIcon(position));
        }
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return GridCellToolTip(t, col);
    // Raw values instead of the shown texts, so that numbers sort by size; as text, "1,000" would
    // come before "900".
    case SortRole:
        switch (col) {
        case GridColumn::Index:
            return row;
        case GridColumn::Hold:
            return t.Enabled;
        case GridColumn::Site:
            return SiteIndex(t.Site);
        case GridColumn::State:
            return int(t.State);
        case GridColumn::Remaining:
            // The end time orders rows as the remaining time would, without depending on when each
            // text was computed. An unreadable end sorts before the others in ascending order.
            return m_rows[size_t(row)].endMs;
        case GridColumn::Extension:
            return t.AutoExtension;
        case GridColumn::Bids:
            return int(t.Bids);
        case GridColumn::CurrentPrice:
            return t.CurrentPrice;
        case GridColumn::BuyNowPrice:
            return t.BuyNowPrice;
        case GridColumn::BidPrice:
            return t.BidPrice;
        case GridColumn::BidTime:
            // Watch-only tasks have no bid time; -1 puts them ahead of a bid time of 0 in
            // ascending order.
            return t.WatchOnly ? -1 : t.BidTime;
        case GridColumn::Quantity:
            return t.Quantity;
        default:
            return GridCellText(t, row, col);
        }
    default:
        return {};
    }
}

QVariant TaskGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= GridColumn::Count) return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns[size_t(section)].header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::ToolTipRole: {
        const QString tip = GridHeaderToolTip(section);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default:
        return {};
    }
}

// Resolves each setting to a colour, with a fallback where the value yields no valid one, and
// keeps ready brushes so that data() need not build them per cell. Index 0 of each pair is the
// disabled colour, 1 the enabled one.
void TaskGridModel::SetColours(const TaskGridColours& c, const QPalette& palette) {
    const auto resolve = [&palette](qint32 value, const QColor& fallback) {
        const QColor colour = ColourFromValue(value, palette);
        return colour.isValid() ? colour : fallback;
    };
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    m_text = {resolve(c.disableNormal, text), resolve(c.enableNormal, text)};
    m_back = {resolve(c.disableBack, base), resolve(c.enableBack, base)};
    // Time and price fall back to the row's own text colour, so m_text must be resolved before
    // them. If enableTime yields no colour, enableNormal is used, and failing that the palette's
    // text colour.
    m_time = {resolve(c.disableTime, m_text[0]), resolve(c.enableTime, m_text[1])};
    m_price = {resolve(c.disablePrice, m_text[0]), resolve(c.enablePrice, m_text[1])};
    for (size_t k = 0; k < 2; ++k) {
        m_textBrush[k] = QBrush(m_text[k]);
        m_backBrush[k] = QBrush(m_back[k]);
        m_timeBrush[k] = QBrush(m_time[k]);
        m_priceBrush[k] = QBrush(m_price[k]);
    }
    // With no rows there is no last cell to name in the signal.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, GridColumn::Count - 1),
                           {Qt::ForegroundRole, Qt::BackgroundRole});
}

// Follows the same column choice as ForegroundRole in data(); a change to one belongs in the
// other.
QColor TaskGridModel::TextColour(bool enabled, int column) const {
    const size_t k = enabled ? 1 : 0;
    if (column == GridColumn::Remaining) return m_time[k];
    if (column == GridColumn::CurrentPrice) return m_price[k];
    return m_text[k];
}

QColor TaskGridModel::BackColour(bool enabled) const {
    return m_back[enabled ? 1 : 0];
}

// Stores the text with the span in which it holds, from computedAtMs up to but excluding
// staleAtMs. It neither checks the row nor emits a signal; both are left to the callers.
void TaskGridModel::UpdateRemaining(size_t row, qint64 nowMs) {
    RowCache& c = m_rows[row];
    const qint64 left = c.endMs - nowMs;
    c.remaining = RemainingTimeTextMs(left);
    c.computedAtMs = nowMs;
    c.staleAtMs = RemainingTimeTextStaleAtMs(c.endMs, left);
}

// Copies the identity that Rebuild compares and the end time from the task. A changed EndTime
// reaches the cache through here, so it takes a Rebuild or RenderRow to show. The row must exist
// in both the list and the cache.
void TaskGridModel::FillRow(size_t row, qint64 nowMs) {
    const BidTask& t = m_tasks.at(int(row));
    RowCache& c = m_rows[row];
    c.site = t.Site;
    c.auctionKey = t.AuctionKey;
    c.endMs = EndMsOf(t);
    UpdateRemaining(row, nowMs);
}

// Returns true if the model was reset. When the same tasks stand in the same order, the rows are
// refilled and announced as changed, which lets a view keep its selection and scroll position. Two
// swapped tasks already count as a different list.
bool TaskGridModel::Rebuild() {
    const std::vector<BidTask>& tasks = m_tasks.Tasks();
    bool same = tasks.size() == m_rows.size();
    for (size_t i = 0; same && i < tasks.size(); ++i)
        same = m_rows[i].site == tasks[i].Site && m_rows[i].auctionKey == tasks[i].AuctionKey;
    const qint64 nowMs = m_clock.Now().toMSecsSinceEpoch();
    if (same) {
        for (size_t i = 0; i < tasks.size(); ++i)
            FillRow(i, nowMs);
        // The announcement below covers all cells, so waiting rows need none of their own; a flush
        // already queued finds the list empty and returns.
        m_pending.clear();
        if (!tasks.empty())
            Q_EMIT dataChanged(index(0, 0), index(int(tasks.size()) - 1, GridColumn::Count - 1));
        return false;
    }
    // The cache is replaced between begin and end of the reset because rowCount() reads it.
    beginResetModel();
    // These are row numbers, which after the reset could point at other tasks.
    m_newlyEnded.clear();
    m_rows.assign(tasks.size(), RowCache{});
    for (size_t i = 0; i < tasks.size(); ++i)
        FillRow(i, nowMs);
    m_pending.clear();
    endResetModel();
    return true;
}

// Refills one row after its task changed and announces all its cells. Returns false if the row is
// missing from the cache or the list.
bool TaskGridModel::RenderRow(int row) {
    if (row < 0 || size_t(row) >= m_rows.size() || row >= m_tasks.Count()) return false;
    FillRow(size_t(row), m_clock.Now().toMSecsSinceEpoch());
    Q_EMIT dataChanged(index(row, 0), index(row, GridColumn::Count - 1));
    return true;
}

// Leaves the cache alone and has the view ask again for just the picture and tooltip of the state
// cell.
void TaskGridModel::StatePictureChanged(int row) {
    if (row < 0 || size_t(row) >= m_rows.size()) return;
    const QModelIndex cell = index(row, GridColumn::State);
    Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole, Qt::ToolTipRole});
}

// A negative row means all rows. The result also counts the rows waiting from
// SetRemainingTimeText, which are announced together with the recomputed ones, even when a single
// row was asked for.
int TaskGridModel::RefreshRemainingTimes(int row) {
    const int n = int(std::min<size_t>(m_rows.size(), size_t(m_tasks.Count())));
    if (n == 0 || row >= n) return 0;
    const int from = row < 0 ? 0 : row;
    const int to = row < 0 ? n - 1 : row;
    const qint64 nowMs = m_clock.Now().toMSecsSinceEpoch();
    // Takes over the waiting rows so that the queued flush does not announce them a second time.
    std::vector<int> changed = std::move(m_pending);
    m_pending.clear();
    for (int r = from; r <= to; ++r) {
        RowCache& c = m_rows[size_t(r)];
        // Unchanged until its next boundary (a clock set back recomputes).
        if (c.computedAtMs <= nowMs && nowMs < c.staleAtMs) continue;
        const QString before = c.remaining;
        UpdateRemaining(size_t(r), nowMs);
        // Comparing the texts keeps a recomputed but equal text from causing a repaint.
        if (c.remaining != before) {
            changed.push_back(r);
            if (c.staleAtMs == kNever) m_newlyEnded.push_back(r); // the end has passed
        }
    }
    const int count = int(changed.size());
    AnnounceRemaining(changed);
    return count;
}

// Shows a text given from outside until the next refresh of that row replaces it.
void TaskGridModel::SetRemainingTimeText(int row, const QString& text) {
    if (row < 0 || size_t(row) >= m_rows.size()) return;
    RowCache& c = m_rows[size_t(row)];
    c.staleAtMs = 0; // our own refresh recomputes it next time
    if (c.remaining == text) return;
    c.remaining = text;
    m_pending.push_back(row);
    // One zero timer serves all writes made before control returns to the event loop: fifty calls
    // lead to one flush.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_flushQueued = false;
            FlushPending();
        });
    }
}

void TaskGridModel::FlushPending() {
    if (m_pending.empty()) return;
    // Moved out before announcing, so that rows added by a connected slot form a new batch instead
    // of changing the one being read.
    std::vector<int> rows = std::move(m_pending);
    m_pending.clear();
    AnnounceRemaining(rows);
}

// Sorts the rows and drops duplicates, then emits as few cell signals as fit. With 20 rows,
// changes in 3, 4, 5 and 9 give two ranges, 3 to 5 and 9 alone.
void TaskGridModel::AnnounceRemaining(const std::vector<int>& rowsIn) {
    if (rowsIn.empty()) return;
    std::vector<int> rows = rowsIn;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int n = int(m_rows.size());
    const QList<int> roles{Qt::DisplayRole};
    // Of 20 rows, 11 changed ones take this branch and 10 do not.
    if (rows.size() * 2 > size_t(n)) {
        // Most rows changed: one announcement for the whole column.
        Q_EMIT dataChanged(index(0, GridColumn::Remaining), index(n - 1, GridColumn::Remaining),
                           roles);
    } else {
        // One announcement per run of neighbouring rows.
        size_t start = 0;
        // Runs one step past the last entry so that the final run is closed too; the size test
        // comes first to keep rows[k] in bounds.
        for (size_t k = 1; k <= rows.size(); ++k) {
            if (k < rows.size() && rows[k] == rows[k - 1] + 1) continue;
            Q_EMIT dataChanged(index(rows[start], GridColumn::Remaining),
                               index(rows[k - 1], GridColumn::Remaining), roles);
            start = k;
        }
    }
    // Sent once per batch, after the cell signals, with the number of distinct rows.
    Q_EMIT RemainingTimesChanged(int(rows.size()));
}

// Hands over the rows whose end passed during refreshes and empties the list, so a second call in
// a row returns nothing. The numbers hold until the next reset.
std::vector<int> TaskGridModel::TakeNewlyEnded() {
    std::vector<int> rows = std::move(m_newlyEnded);
    m_newlyEnded.clear();
    return rows;
}

QString TaskGridModel::RemainingTimeText(int row) const {
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].remaining : QString();
}

} // namespace qv
