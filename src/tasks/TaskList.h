#pragma once
// The ordered list of bid tasks of the open task list, with its snapshot and file name.
#include "tasks/BidTask.h"

#include <QStringList>
#include <vector>

namespace qv {

// What the list announces of its own operations (delete, bulk changes, hold). The list calls
// nothing else: whoever shows it listens (the program-wide object passes them on to the
// window's task grid, app/TaskListRelay.h; tests record them). A list without a listener
// announces nothing.
class TaskListListener {
public:
    virtual ~TaskListListener() = default;
    // A task is about to be taken out: the one-second display refresh pauses while the list
    // closes the gap. Returns whether it was running (handed back to TaskRemoved).
    virtual bool TaskRemoving(int index) = 0;
    // The task at `index` was taken out. With `redraw` the list is shown anew and `selectRow`
    // (the same index, or the last row when the last task went; -1 for an empty list) is
    // selected; without, the caller redraws later.
    virtual void TaskRemoved(int index, bool redraw, int selectRow, bool refreshWasRunning) = 0;
    // Many tasks changed at once (removals, the hold flag of every task): shown anew.
    virtual void TasksChanged() = 0;
    // One task changed in place.
    virtual void TaskChanged(int index) = 0;
};

// Site rows of the site table.
constexpr int kSiteRowYahoo = 0;
constexpr int kSiteRowRakuten = 1;
QString SiteIdOfRow(int row); // "YAHOO", "RAKUTEN" or ""

class TaskList {
public:
    explicit TaskList(TaskListListener* listener = nullptr) : m_listener(listener) {}
    void SetListener(TaskListListener* listener) { m_listener = listener; }
    TaskListListener* Listener() const { return m_listener; }

    std::vector<BidTask>& Tasks() { return m_tasks; }
    const std::vector<BidTask>& Tasks() const { return m_tasks; }
    int Count() const { return int(m_tasks.size()); }
    BidTask& at(int i) { return m_tasks.at(size_t(i)); }
    const BidTask& at(int i) const { return m_tasks.at(size_t(i)); }

    bool HasTasks() const { return !m_tasks.empty(); }
    int FindTask(const QString& site, const QString& auctionKey) const;
    int FindTask(int siteRow, const QString& auctionKey) const;
    int FindTaskByUrl(const QString& text) const;
    void AppendTask(const BidTask& task) { m_tasks.push_back(task); }
    // With redraw: grid rebuilt, the row at the same index selected.
    void DeleteTask(int index, bool redraw);
    void DeleteEndedTasks();
    void SetAllEnabled(bool flag);
    void ToggleHold(int index);
    // Stable order by whole minutes from `now` to each end time, smallest first.
    void SortByEndTime(const QDateTime& now);
    int CountWatching() const;

    bool IsModified() const;
    // The list counts as modified until the next snapshot, whatever it holds (a merge).
    void MarkModified() { m_markedModified = true; }
    void TakeSnapshot() {
        m_snapshot = m_tasks;
        m_markedModified = false;
    }
    // The saved state the modified check compares with (a merge keeps the list's own).
    void SetSnapshot(std::vector<BidTask> snapshot) { m_snapshot = std::move(snapshot); }
    const std::vector<BidTask>& Snapshot() const { return m_snapshot; }
    // Empties list and snapshot and clears the file name (no questions; see NewTaskList).
    void Clear();

    const QString& CurrentFile() const { return m_currentFile; }
    void SetCurrentFile(const QString& path) { m_currentFile = path; }

    // Whole minute boundaries between now and the end time (negative when ended).
    static qint64 MinutesUntil(const QDateTime& now, const QDateTime& end);

private:
    TaskListListener* m_listener = nullptr;
    std::vector<BidTask> m_tasks;
    std::vector<BidTask> m_snapshot;
    QString m_currentFile;
    bool m_markedModified = false;
};

// True when the two records differ in a field that the modified check compares.
bool DiffersForModifiedCheck(const BidTask& a, const BidTask& b);

} // namespace qv
