#pragma once
// The ordered list of bid tasks of the open task list, with its snapshot and file name.
#include "tasks/BidTask.h"

#include <QStringList>
#include <vector>

namespace qv {

class WindowHost;

// Site rows of the site table.
constexpr int kSiteRowYahoo = 0;
constexpr int kSiteRowRakuten = 1;
QString SiteIdOfRow(int row); // "YAHOO", "RAKUTEN" or ""

class TaskList {
public:
    explicit TaskList(WindowHost* host = nullptr) : m_host(host) {}
    void SetHost(WindowHost* host) { m_host = host; }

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
    void TakeSnapshot() { m_snapshot = m_tasks; }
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
    WindowHost* m_host = nullptr;
    std::vector<BidTask> m_tasks;
    std::vector<BidTask> m_snapshot;
    QString m_currentFile;
};

// True when the two records differ in a field that the modified check compares.
bool DiffersForModifiedCheck(const BidTask& a, const BidTask& b);

} // namespace qv
