/*
 * Holds the ordered tasks and tells an optional listener about deletions and hold changes. Tasks
 * are addressed by index, so deleting or sorting makes indexes held elsewhere stale. The modified
 * check compares the tasks with the snapshot position by position, which means a mere change of
 * order can count as a modification. Sorting and clearing announce nothing; the caller has to
 * refresh the display.
 */
#include "tasks/TaskList.h"

#include "util/SiteIds.h"
#include "util/Wildcard.h"

#include <algorithm>

namespace qv {

QString SiteIdOfRow(int row)
{
    switch (row) {
    case kSiteRowYahoo: return QString(kYahoo);
    case kSiteRowRakuten: return QString(kRakuten);
    default: return {};
    }
}

int TaskList::FindTask(const QString& site, const QString& auctionKey) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].AuctionKey == auctionKey && m_tasks[i].Site == site)
            return int(i);
    }
    return -1;
}

int TaskList::FindTask(int siteRow, const QString& auctionKey) const
{
    return FindTask(SiteIdOfRow(siteRow), auctionKey);
}

int TaskList::FindTaskByUrl(const QString& text) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        // Url[0] serves as the pattern with "*" in front, so the text may have other words before
        // the address.
        const QString& url = m_tasks[i].Url[0];
        // The address's own wildcard characters act as such (the text may end with it).
        if (text == url || LikeMatch(text, QLatin1Char('*') + url))
            return int(i);
    }
    return -1;
}

void TaskList::DeleteTask(int index, bool redraw)
{
    if (index < 0 || index >= Count())
        return;
    // Asked before the erase, while the index still points at the task being removed. The answer
    // is kept and handed back once the gap is closed.
    const bool wasRunning = m_listener ? m_listener->TaskRemoving(index) : false;
    m_tasks.erase(m_tasks.begin() + index);
    // Count() is already the reduced one here: deleting index 2 of three tasks selects row 1, and
    // deleting the only task gives -1.
    if (m_listener)
        m_listener->TaskRemoved(index, redraw, std::min(index, Count() - 1), wasRunning);
}

void TaskList::DeleteEndedTasks()
{
    // Runs from the end so that each erase shifts only tasks already looked at. Single deletions
    // ask for no redraw; one TasksChanged follows the loop.
    for (int i = Count() - 1; i >= 0; --i) {
        if (m_tasks[size_t(i)].State == TaskState::Ended)
            DeleteTask(i, false);
    }
    if (m_listener)
        m_listener->TasksChanged();
}

void TaskList::SetAllEnabled(bool flag)
{
    for (BidTask& t : m_tasks)
        t.Enabled = flag;
    if (m_listener)
        m_listener->TasksChanged();
}

void TaskList::ToggleHold(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_tasks[size_t(index)].Enabled = !m_tasks[size_t(index)].Enabled;
    if (m_listener)
        m_listener->TaskChanged(index);
}

qint64 TaskList::MinutesUntil(const QDateTime& now, const QDateTime& end)
{
    // Count of minute boundaries crossed between the two times, like a "minute" date
    // difference: both times are cut to their minute first.
    auto minuteIndex = [](const QDateTime& t) {
        // The base date cancels out in the subtraction. From 10:00:59 to 10:01:00 counts as 1,
        // from 10:00:00 to 10:00:59 as 0. Date and time are taken as they stand, without
        // conversion, so both arguments must be in the same time zone.
        const qint64 days = QDate(1899, 12, 30).daysTo(t.date());
        return days * 1440 + t.time().hour() * 60 + t.time().minute();
    };
    return minuteIndex(end) - minuteIndex(now);
}

void TaskList::SortByEndTime(const QDateTime& now)
{
    // Same order as taking, pass by pass, the first task with the smallest key: a stable sort.
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(m_tasks.size());
    for (size_t i = 0; i < m_tasks.size(); ++i)
        keys.emplace_back(MinutesUntil(now, m_tasks[i].EndTime), i);
    // Tasks already past their end have negative keys and come first: -5 sorts before 3. Stability
    // keeps tasks of the same minute in their previous order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each index occurs once in the keys, so no task is moved from twice. Until the final
    // assignment m_tasks holds moved-from records and must not be read.
    std::vector<BidTask> sorted;
    sorted.reserve(m_tasks.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(m_tasks[k.second]));
    m_tasks = std::move(sorted);
}

int TaskList::CountWatching() const
{
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [](const BidTask& t) { return t.State == TaskState::Watching; }));
}

// Bids, Account, Seller and SellerLocation are not compared, so a change in these alone does not
// count. A field added to BidTask has to be added here by hand to be noticed.
bool DiffersForModifiedCheck(const BidTask& a, const BidTask& b)
{
    return a.Enabled != b.Enabled || a.Site != b.Site || a.Title != b.Title ||
           a.AuctionKey != b.AuctionKey || a.Url[0] != b.Url[0] || a.Url[1] != b.Url[1] ||
           a.Quantity != b.Quantity || a.AllQuantity != b.AllQuantity ||
           a.BidPrice != b.BidPrice || a.BidTime != b.BidTime || a.EndTime != b.EndTime ||
           a.State != b.State || a.Alarm != b.Alarm || a.Mail != b.Mail ||
           a.WatchOnly != b.WatchOnly || a.AutoExtension != b.AutoExtension ||
           a.CurrentPrice != b.CurrentPrice || a.BuyNowPrice != b.BuyNowPrice ||
           a.LastTour != b.LastTour || a.RetryCount != b.RetryCount ||
           a.FlagBits != b.FlagBits || a.Options != b.Options;
}

bool TaskList::IsModified() const
{
    // Comes before the mark and the snapshot: an empty list is never modified, even after
    // MarkModified or after its last task was deleted.
    if (m_tasks.empty())
        return false;
    if (m_markedModified)
        return true;
    if (m_snapshot.empty() || m_snapshot.size() != m_tasks.size())
        return true;
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (DiffersForModifiedCheck(m_tasks[i], m_snapshot[i]))
            return true;
    }
    return false;
}

void TaskList::Clear()
{
    // The listener stays attached but is not called.
    m_tasks.clear();
    m_snapshot.clear();
    m_currentFile.clear();
    m_markedModified = false;
}

} // namespace qv
