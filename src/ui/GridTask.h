#pragma once
// The task grid of the main window: a table view over TaskGridModel with the grid's column
// layout (widths from the header texts in the grid's font, the title filling the rest, the
// optional columns at width 0 when their display setting is off), uniform rows, the row
// colours of the GRID COLOR settings, centred pictures, ended tasks hidden while the
// display switch ("表示切替") is down, and the one-second display refresh.
//
// The main window owns one and forwards the core's RebuildTaskGrid, RenderTaskRow and
// SelectTaskRow (WindowHost) and the tour's SetRemainingTimeText and SetStatePicture
// (TourWindow) to it.
#include "ui/TaskGridModel.h"

#include <QTableView>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

namespace qv {

class Clock;
struct Settings;

class GridTask : public QTableView {
    Q_OBJECT
public:
    static constexpr int kIndexColumnWidth = 34; // pixels
    static constexpr int kHoldColumnWidth = 17;
    // What the title width leaves of the grid's width (frame and scroll bar).
    static constexpr int kTitleWidthReserve = 20;

    // The settings are read at every rebuild (display columns, colours).
    GridTask(const TaskList& tasks, const Settings& settings, const Clock& clock,
             QWidget* parent = nullptr);

    TaskGridModel& Model() { return m_model; }
    const TaskGridModel& Model() const { return m_model; }

    // The display switch: while it is down, ended tasks (state 1) have hidden rows. Takes
    // effect at the next rebuild, as the toolbar button rebuilds the grid.
    void SetHideEnded(bool down) { m_hideEnded = down; }
    bool HideEnded() const { return m_hideEnded; }

    // Redraws the whole grid from the task list: colours, columns, rows, hidden rows; the
    // previously selected task is selected again. An empty list leaves the grid hidden (the
    // window's "no task" label shows through).
    void RebuildTaskGrid();
    // Redraws one task's row (and its hidden state); with reselect the row is selected
    // afterwards; with hideWhileDrawing the grid does not repaint until the row is done. A
    // list that no longer matches the rows is rebuilt instead.
    void RenderTaskRow(int index, bool reselect = false, bool hideWhileDrawing = false);
    // Selects whole rows from task `first`, to task `last` when it is 0 or more. Both are
    // clamped to the list; a hidden first row gives way to the next visible one below it;
    // nothing happens when there is none.
    void SelectTaskRows(int first, int last = -1);
    void SelectTaskRow(int index) { SelectTaskRows(index, -1); }
    // The current task row, or -1; the selected task rows in order.
    int SelectedTaskRow() const;
    std::vector<int> SelectedTaskRows() const;

    // The display part of the remaining-time pass: recomputes column 4 of one task (or of
    // every task with -1) and repaints only the rows whose text changed.
    int RefreshRemainingTimes(int index = -1);
    // Cells the tour writes without a row redraw.
    void SetRemainingTimeText(int index, const QString& text);
    void SetStatePicture(int index, int state);

    // The one-second display refresh (the main window's TimerCount). Each tick, while the
    // list is not empty, runs the pass given to SetTimerCountPass (the main window's: the
    // tour's remaining-time pass and the preview's label, skipped while the tour runs), or
    // else RefreshRemainingTimes(-1); changes are then announced in one batch.
    void StartTimerCount() { m_timerCount.start(); }
    // Pauses or resumes it; returns whether it was running.
    bool SetDisplayRefreshRunning(bool running);
    bool IsDisplayRefreshRunning() const { return m_timerCount.isActive(); }
    void SetTimerCountPass(std::function<void()> pass) { m_timerPass = std::move(pass); }
    void OnTimerCount();

    // The width of a column as the header format gives it (pixels, before the
    // display settings and the title fill).
    int HeaderColumnWidth(int column) const;
    // Shares what the other columns leave of the grid's width between the title and the
    // account column; run at every rebuild and resize.
    void ApplyTitleWidth();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Only the changed cells in view are drawn again (the item view itself redraws the whole
    // view for a change of more than one cell, also for a row far out of view, as the tour's
    // refresh of one task among thousands a second is).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void ApplyColours();
    void ApplyColumns();
    void ApplyRowHeight();
    void UpdateRowHidden(int row);
    bool RowShouldHide(int row) const;
    void SetColumnWidth(int column, int width);

    const TaskList& m_tasks;
    const Settings& m_settings;
    TaskGridModel m_model;
    QPalette m_basePalette;
    std::array<int, GridColumn::Count> m_headerWidths{};
    bool m_hideEnded = false;
    bool m_hiddenForEmpty = false;
    QTimer m_timerCount;
    std::function<void()> m_timerPass;
};

} // namespace qv
