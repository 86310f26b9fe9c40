/*
 * Shows the task list as rows of a table view and keeps layout, colours, hidden rows and selection
 * in step with it. A rebuild refreshes the model, then sizes the columns, then hides rows, and
 * last restores the selection, since each step relies on the one before. Single-row redraws and
 * the one-second tick go through the same model, whose change signals arrive in dataChanged, where
 * the area to repaint is cut down. The grid holds references to the task list and the settings, so
 * both must outlive it.
 */
#include "ui/GridTask.h"

#include "store/Settings.h"
#include "tasks/TaskResult.h"
#include "ui/UiFonts.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace qv {

namespace {

// Picture columns: the picture centred in its cell over the row's background.
class CentredPictureDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The icon is taken out of a copy of the option, so the style draws only the background
        // and selection. The same icon is then painted in the middle of the cell, where the style
        // would have put it at the side.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QIcon icon = opt.icon;
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (icon.isNull()) return;
        const QRect target =
            QStyle::alignedRect(opt.direction, Qt::AlignCenter, opt.decorationSize, opt.rect);
        icon.paint(painter, target, Qt::AlignCenter, QIcon::Normal);
    }
};

} // namespace

// The palette is copied into m_basePalette before ApplyColours first changes it; all later
// colouring starts from that copy.
GridTask::GridTask(const TaskList& tasks, const Settings& settings, const Clock& clock,
                   QWidget* parent)
    : QTableView(parent), m_tasks(tasks), m_settings(settings), m_model(tasks, clock),
      m_basePalette(palette()) {
    setObjectName(QStringLiteral("GridTask"));
    setFont(InterfaceFont());
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    setCornerButtonEnabled(false);
    setSortingEnabled(false); // the list keeps its own order
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum section size could be wider than the 17-pixel hold column or higher
    // than a header-sized row, so both minimums are lowered.
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    // The view does not take ownership of a delegate; the parent given here deletes it with the
    // grid.
    auto* pictures = new CentredPictureDelegate(this);
    for (int c : {GridColumn::Hold, GridColumn::Site, GridColumn::State})
        setItemDelegateForColumn(c, pictures);
    m_timerCount.setInterval(1000);
    connect(&m_timerCount, &QTimer::timeout, this, &GridTask::OnTimerCount);
    ApplyColours();
    ApplyColumns();
    ApplyRowHeight();
}

void GridTask::ApplyColours() {
    m_model.SetColours(m_settings.gridColours, m_basePalette);
    // Below the last row the grid shows the background of active tasks.
    QPalette pal = m_basePalette;
    // Only Base is replaced, in a fresh copy of the original palette, so repeated rebuilds do not
    // build on earlier colours.
    pal.setColor(QPalette::Base, m_model.BackColour(true));
    setPalette(pal);
}

int GridTask::HeaderColumnWidth(int column) const {
    return column >= 0 && column < GridColumn::Count ? m_headerWidths[size_t(column)] : 0;
}

void GridTask::ApplyColumns() {
    const std::vector<GridColumnFormat> format =
        ParseGridHeaderFormat(QString::fromUtf16(kTaskGridHeaderFormat));
    const QFontMetrics metrics(horizontalHeader()->font());
    // A cell exactly as wide as its header text would lose its last characters to the
    // cell's own margins and the grid line: those are added.
    const int cellMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // With a cell margin of 3, a header margin of 4 and the grid line shown, the padding is 2 * 4
    // + 1 = 9 pixels.
    const int padding = 2 * std::max(cellMargin, headerMargin) + (showGrid() ? 1 : 0);
    // Columns beyond the end of the format keep width 0 and are therefore hidden by
    // SetColumnWidth.
    for (int c = 0; c < GridColumn::Count && size_t(c) < format.size(); ++c)
        m_headerWidths[size_t(c)] = metrics.horizontalAdvance(format[size_t(c)].header) + padding;
    // These two have fixed widths, which must be set after the loop because it also fills their
    // entries.
    m_headerWidths[GridColumn::Index] = kIndexColumnWidth;
    m_headerWidths[GridColumn::Hold] = kHoldColumnWidth;

    const std::array<std::pair<int, bool>, 5> optional = {{
        {GridColumn::Seller, m_settings.dispSellerId},
        {GridColumn::Location, m_settings.dispSellerLocation},
        {GridColumn::Bids, m_settings.dispBids},
        {GridColumn::BuyNowPrice, m_settings.dispBidOrBuy},
        {GridColumn::Group, m_settings.dispGroup},
    }};
    for (int c = 0; c < GridColumn::Count; ++c) {
        // Title and account share what is left over, so ApplyTitleWidth sets them after all other
        // widths are final.
        if (c == GridColumn::Title || c == GridColumn::Account) continue;
        int width = m_headerWidths[size_t(c)];
        for (const auto& [column, shown] : optional)
            if (column == c && !shown) width = 0;
        SetColumnWidth(c, width);
    }
    ApplyTitleWidth();
}

void GridTask::SetColumnWidth(int column, int width) {
    // A column of width 0 keeps its texts; it is hidden so that it cannot be dragged open.
    if (width <= 0) {
        // The width is left alone here, and showing the column again sets it anew.
        setColumnHidden(column, true);
        return;
    }
    setColumnHidden(column, false);
    setColumnWidth(column, width);
}

// Reads the current widths of the visible columns, so it can run alone on a resize without
// repeating ApplyColumns.
void GridTask::ApplyTitleWidth() {
    int others = 0;
    for (int c = 0; c < GridColumn::Count; ++c)
        if (c != GridColumn::Title && c != GridColumn::Account && !isColumnHidden(c))
            others += columnWidth(c);
    // In a grid 823 pixels wide with 500 taken by other columns, 823 - 20 - 500 leaves 303. The
    // title gets 303 * 4 / 5 = 242 and the account the remaining 61, so rounding loses no pixel. A
    // grid too narrow for the other columns gives 0, which hides both.
    const int fill = std::max(0, width() - kTitleWidthReserve - others);
    if (m_settings.dispId) {
        const int title = fill * 4 / 5;
        SetColumnWidth(GridColumn::Title, title);
        SetColumnWidth(GridColumn::Account, fill - title);
    } else {
        SetColumnWidth(GridColumn::Title, fill);
        SetColumnWidth(GridColumn::Account, 0);
    }
}

void GridTask::ApplyRowHeight() {
    // Every row is as high as the header.
    int height = horizontalHeader()->sizeHint().height();
    // Covers a header that reports no height; rows of height 0 would show nothing.
    if (height <= 0) height = QFontMetrics(font()).height() + 6;
    verticalHeader()->setDefaultSectionSize(height);
}

// Cells spanning several rows or columns are repainted as one rectangle, without calling the base
// class. Invalid indexes, single cells, a hidden grid and active accessibility take the normal
// path.
void GridTask::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
    // One cell the item view draws on its own; the grid has no editors, and what the item
    // view does beyond drawing is for the accessibility tools, which keep it.
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft == bottomRight ||
        QAccessible::isActive() || !isVisible()) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Viewport positions already include the scroll offset, so a changed row that is scrolled out
    // of view gives a rectangle that misses the viewport, and no repaint is requested.
    const int top = rowViewportPosition(topLeft.row());
    const int bottom = rowViewportPosition(bottomRight.row()) + rowHeight(bottomRight.row());
    const int left = columnViewportPosition(topLeft.column());
    const int right =
        columnViewportPosition(bottomRight.column()) + columnWidth(bottomRight.column());
    const QRect cells = QRect(left, top, right - left, bottom - top).normalized();
    const QRect shown = cells.intersected(viewport()->rect());
    if (!shown.isEmpty()) viewport()->update(shown);
}

void GridTask::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    ApplyTitleWidth();
}

// The row is checked against the list before it is read, because the model may still hold more
// rows than the list has tasks.
bool GridTask::RowShouldHide(int row) const {
    // Results (won, lost, not known) are ended auctions too.
    return m_hideEnded && row < m_tasks.Count() &&
           (m_tasks.at(row).State == TaskState::Ended || IsResultState(m_tasks.at(row).State));
}

void GridTask::UpdateRowHidden(int row) {
    const bool hide = RowShouldHide(row);
    // Hiding or showing a row makes the view lay itself out again, so an unchanged state is left
    // alone.
    if (isRowHidden(row) != hide) setRowHidden(row, hide);
}

void GridTask::RebuildTaskGrid() {
    // Read before the model is rebuilt, because a model reset clears the selection and the current
    // index.
    const int selected = SelectedTaskRow();
    ApplyColours();
    const bool reset = m_model.Rebuild();
    if (!m_tasks.HasTasks()) {
        // A grid its owner hid on purpose stays the owner's; otherwise it is hidden here (also
        // before the window is first shown) and shown again with the first task.
        const bool hiddenByOwner = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
        // The hide() below sets the same attribute, so on the next rebuild of an empty list only
        // m_hiddenForEmpty tells the grid's own hiding from the owner's.
        if (!hiddenByOwner || m_hiddenForEmpty) {
            hide();
            m_hiddenForEmpty = true;
        }
        return;
    }
    ApplyColumns();
    ApplyRowHeight();
    for (int r = 0; r < m_model.rowCount(); ++r)
        UpdateRowHidden(r);
    // Without a reset, and with the row still visible, the selection is left as it is, including
    // one of several rows. The row number is limited to the last row because the list may have
    // become shorter.
    if (selected >= 0 && (reset || isRowHidden(std::min(selected, m_model.rowCount() - 1))))
        SelectTaskRows(selected);
    if (m_hiddenForEmpty) {
        m_hiddenForEmpty = false;
        show();
    }
}

// An index outside the list is ignored, and that also skips the rebuild for a changed row count.
void GridTask::RenderTaskRow(int index, bool reselect, bool hideWhileDrawing) {
    if (index < 0 || index >= m_tasks.Count()) return;
    if (m_model.rowCount() != m_tasks.Count()) {
        RebuildTaskGrid();
    } else {
        // The earlier value is put back rather than true, so a caller that had already switched
        // updates off keeps them off.
        const bool updates = updatesEnabled();
        if (hideWhileDrawing) setUpdatesEnabled(false);
        m_model.RenderRow(index);
        UpdateRowHidden(index);
        if (hideWhileDrawing) setUpdatesEnabled(updates);
    }
    if (reselect) SelectTaskRows(index);
}

// With ten rows of which 3 and 4 are hidden, a first of 3 selects row 5, and a first of 12 selects
// row 9.
void GridTask::SelectTaskRows(int first, int last) {
    const int n = m_model.rowCount();
    if (n == 0) return;
    first = std::clamp(first, 0, n - 1);
    while (first < n && isRowHidden(first))
        ++first;
    // Every row from the requested one down is hidden; the old selection stays.
    if (first >= n) return;
    const int to = last >= 0 ? std::clamp(last, 0, n - 1) : first;
    // Skipping hidden rows can move first below last, and a caller may pass them reversed, so the
    // range is put in order here.
    const QItemSelection selection(m_model.index(std::min(first, to), 0),
                                   m_model.index(std::max(first, to), GridColumn::Count - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection just made; a selecting flag
    // could reduce a range to one row.
    selectionModel()->setCurrentIndex(m_model.index(first, 0), QItemSelectionModel::NoUpdate);
    scrollTo(m_model.index(first, 0));
}

// The current row counts only while it is selected, since a Ctrl-click can deselect it and leave
// it current. Otherwise the topmost selected row is returned.
int GridTask::SelectedTaskRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const std::vector<int> rows = SelectedTaskRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> GridTask::SelectedTaskRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives the rows in no promised order, and SelectedTaskRow relies on the
    // first being the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int GridTask::RefreshRemainingTimes(int index) {
    if (!m_tasks.HasTasks()) return 0;
    return m_model.RefreshRemainingTimes(index);
}

void GridTask::SetRemainingTimeText(int index, const QString& text) {
    m_model.SetRemainingTimeText(index, text);
}

void GridTask::SetStatePicture(int index, int state) {
    // The task already holds the state; only the picture cell is repainted.
    Q_UNUSED(state);
    m_model.StatePictureChanged(index);
}

// The result can be passed back later to restore the earlier state. A running timer is not started
// again, as that would begin its current second anew.
bool GridTask::SetDisplayRefreshRunning(bool running) {
    const bool was = m_timerCount.isActive();
    if (running && !was) m_timerCount.start();
    if (!running && was) m_timerCount.stop();
    return was;
}

void GridTask::OnTimerCount() {
    if (!m_tasks.HasTasks()) return;
    if (m_timerPass)
        m_timerPass();
    else
        RefreshRemainingTimes(-1);
    // Comes after either kind of pass, so that changes left pending by it go out in the same tick.
    m_model.FlushPending();
}

} // namespace qv
