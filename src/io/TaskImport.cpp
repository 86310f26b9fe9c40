/*
 * Turns an exported task list, or a plain list of auction addresses, into tasks of the program. A
 * CSV import first checks the rows into CsvImportRow records, logging what it refuses, then
 * registers the addresses of the error-free rows, and last copies the rows' bid settings onto the
 * tasks those addresses find. Registration reports the (site, key) pairs it made, and the settings
 * pass needs them to tell new tasks from ones the list already had. Both passes work on the shared
 * task list in the AppContext, where positions shift on sorting and deleting, so the order of
 * steps matters.
 */
#include "io/TaskImport.h"

#include "app/AppContext.h"
#include "ports/WindowHost.h"
#include "io/TaskCsv.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"
#include "tasks/TaskGroup.h"
#include "app/Registration.h"
#include "util/Codec.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Wildcard.h"
#include "web/SiteHosts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// These must stay the same characters that Mark in TaskCsv.cpp writes, or an exported file would
// fail its own import.
const QString kMarkOn = u"○"_s;
const QString kMarkOff = u"×"_s;

// Largest whole-yen amount a Currency holds.
constexpr qint64 kMaxYen = std::numeric_limits<Currency>::max() / kCurrencyScale;

// The line break between the parts keeps different pairs apart: ("a", "bc") and ("ab", "c") would
// both be "abc" without it.
QString TaskKey(const QString& site, const QString& auctionKey) {
    return site + u'\n' + auctionKey;
}

// Characters that make a task address a wildcard pattern when matched the way
// FindTaskByUrl matches it.
bool HasWildcardChars(const QString& url) {
    // An ordinary address with a query part contains "?" and so counts as a pattern too; it then
    // takes the slower path in Find.
    for (const QChar c : url) {
        if (c == u'?' || c == u'*' || c == u'#' || c == u'[') return true;
    }
    return false;
}

// The task an import row's address finds: the first task whose address equals it or with
// which it ends, as TaskList::FindTaskByUrl finds it, but built once for many rows (a search
// per row through a long list would take rows x tasks steps). A task without an address finds
// nothing: with the "ends with" rule it would catch every row.
class TaskUrlIndex {
public:
    // Stores positions in the list, not tasks, along with a pointer to the list. The list must
    // therefore outlive the index, and no task may be moved or deleted while the index is in use.
    explicit TaskUrlIndex(const TaskList& tasks) {
        for (int i = 0; i < tasks.Count(); ++i) {
            const QString& url = tasks.at(i).Url[0];
            if (url.isEmpty()) continue;
            // Of several tasks with the same plain address only the first is kept. Patterns are
            // collected in ascending order, which Find relies on to stop early.
            if (HasWildcardChars(url))
                m_patterns.push_back(i);
            else if (!m_first.contains(url))
                m_first.insert(url, i);
        }
        m_tasks = &tasks;
    }

    // Returns the lowest position that matches, or -1. The "ends with" rule is turned round for
    // plain addresses: each ending of the text is looked up in the hash, so the number of look-ups
    // depends on the length of the text and not on that of the list.
    int Find(const QString& text) const {
        int best = std::numeric_limits<int>::max();
        for (qsizetype k = 0; k < text.size(); ++k) {
            const auto it = m_first.constFind(text.mid(k));
            if (it != m_first.cend()) best = std::min(best, it.value());
        }
        for (const int i : m_patterns) {
            // Positions only grow from here, so no later pattern can beat the plain match already
            // found.
            if (i >= best) break;
            const QString& url = m_tasks->at(i).Url[0];
            // The plain comparison is needed beside the pattern match because an address holding
            // pattern characters need not match itself as a pattern.
            if (text == url || LikeMatch(text, u'*' + url)) {
                best = i;
                break;
            }
        }
        return best == std::numeric_limits<int>::max() ? -1 : best;
    }

private:
    const TaskList* m_tasks = nullptr;
    QHash<QString, int> m_first;
    std::vector<int> m_patterns;
};

} // namespace

// The entry is recorded before the callback runs, so a callback sees its own update in the list.
// It may also set closed, which the registration loop asks for right after each step's update.
void HeadlessImportWindow::SetImportProgress(int value, int maximum) {
    progress.emplace_back(value, maximum);
    if (onProgress) onProgress(value, maximum);
}

CsvErrorLog::CsvErrorLog(QString path) : m_path(std::move(path)) {}

CsvErrorLog::~CsvErrorLog() = default;

// Lets go of the open file before deleting it; the next error then opens a new one. Resetting the
// last row makes the first error of a new run print its number even if it is row 0.
void CsvErrorLog::Clear() {
    m_file.reset();
    QFile::remove(m_path);
    m_lastRow = -1;
}

// Errors of one row must arrive one after another, since only the previous row is remembered. Two
// errors of row 12 give "00012:" and then five spaces and ":".
void CsvErrorLog::PrintCsvError(int row, const QString& message) {
    const QString head =
        row == m_lastRow ? u"     "_s : QStringLiteral("%1").arg(row, 5, 10, QLatin1Char('0'));
    m_lastRow = row;
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        // No error box: a log that cannot be written must not stop the import.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
    }
    // After a failed open the QFile object stays in place unopened, so later errors end here
    // without trying again until Clear is called.
    if (!m_file->isOpen()) return;
    m_file->write(ToShiftJis(head + u':' + message + u"\r\n"_s));
    m_file->flush(); // each line is in the file as soon as it is found
}

// The comparison is exact: a mark with a space beside it is refused, unlike a number cell.
std::optional<bool> ParseMarkCell(const QString& cell) {
    if (cell == kMarkOn) return true;
    if (cell == kMarkOff) return false;
    return std::nullopt;
}

std::optional<qint64> ParseWholeNumberCell(const QString& cell) {
    // Plain decimal digits with an optional sign; spaces around them are allowed (a
    // spreadsheet may pad numbers). No grouping, no fraction.
    const QString t = cell.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-')) {
        negative = t.at(i) == u'-';
        ++i;
    }
    if (i >= t.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before multiplying. With value 922337203685477580 a next digit 7 just
        // fits, while 8 lowers the bound to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::vector<CsvImportRow> CheckImportRows(const CsvTable& table, const SiteHosts& hosts,
                                          CsvErrorLog& log) {
    std::vector<CsvImportRow> rows;
    const qsizetype lines = table.RowCount();
    if (lines <= 1) return rows;
    rows.reserve(size_t(lines - 1));
    const bool wideEnough = table.size() >= kCsvImportColumns;
    // The optional group columns, found by their header.
    qsizetype groupColumn = -1, wantColumn = -1;
    // The search starts after the fixed columns because the position varies: an export puts the
    // group name in column 13, or in column 17 when the four extended columns are written. If a
    // header occurs twice, the first one counts.
    for (qsizetype c = kCsvImportColumns; c < table.size(); ++c) {
        const QString head = table.Cell(c, 0).trimmed();
        if (head == kCsvGroupHeader && groupColumn < 0) groupColumn = c;
        if (head == kCsvGroupWantHeader && wantColumn < 0) wantColumn = c;
    }
    for (qsizetype line = 1; line < lines; ++line) {
        // Data rows are numbered from 0, as TaskCsvBytes numbers them, so the log's number equals
        // the first cell of an exported file that was not reordered.
        const int r = int(line - 1);
        CsvImportRow row;
        // Only marks the row and goes on, so that one pass logs every refused cell of a row and
        // the user can correct them together.
        const auto fail = [&](const QString& message) {
            log.PrintCsvError(r, message);
            row.HasError = true;
        };
        if (!wideEnough) {
            fail(csvmsg::kTooFewColumns);
            rows.push_back(std::move(row));
            continue;
        }
        const auto cell = [&](int column) -> const QString& { return table.Cell(column, line); };
        row.Site = cell(2);
        row.AuctionKey = cell(3);
        row.Title = cell(4);
        row.Account = cell(5);

        if (const auto on = ParseMarkCell(cell(1)))
            row.Enabled = *on;
        else
            fail(csvmsg::kEnabled);

        // The upper bound keeps the conversion to the scaled Currency type from overflowing.
        const auto price = ParseWholeNumberCell(cell(6));
        if (price && *price >= 1 && *price <= kMaxYen)
            row.BidPrice = YenToCurrency(*price);
        else
            fail(csvmsg::kBidPrice);

        const auto time = ParseWholeNumberCell(cell(7));
        if (time && *time >= 1 && *time <= std::numeric_limits<qint32>::max())
            row.BidTime = qint32(*time);
        else
            fail(csvmsg::kBidTime);

        // "[3]" means a quantity of 3 with the all-or-nothing flag, the form TaskCsvRow writes.
        // With a bracket on one side only, the brackets stay in and the number check refuses the
        // cell.
        QString quantity = cell(8);
        row.AllQuantity = quantity.startsWith(u'[') && quantity.endsWith(u']');
        if (row.AllQuantity) {
            quantity.remove(u'[');
            quantity.remove(u']');
        }
        const auto count = ParseWholeNumberCell(quantity);
        if (count && *count >= 1 && *count <= std::numeric_limits<qint16>::max())
            row.Quantity = qint16(*count);
        else
            fail(csvmsg::kQuantity);

        if (const auto on = ParseMarkCell(cell(9)))
            row.Alarm = *on;
        else
            fail(csvmsg::kAlarm);
        if (const auto on = ParseMarkCell(cell(10)))
            row.Mail = *on;
        else
            fail(csvmsg::kMail);
        if (const auto on = ParseMarkCell(cell(11)))
            row.WatchOnly = *on;
        else
            fail(csvmsg::kWatchOnly);

        // HasGroup tells that the column exists, not that the cell is filled, so an empty cell is
        // passed on to the task as well. The wanted number is checked only beside a group name;
        // otherwise it stays at 1.
        if (groupColumn >= 0) {
            row.HasGroup = true;
            row.Group = cell(int(groupColumn)).trimmed();
            const QString want = wantColumn >= 0 ? cell(int(wantColumn)).trimmed() : QString();
            if (!want.isEmpty() && !row.Group.isEmpty()) {
                const auto n = ParseWholeNumberCell(want);
                if (n && *n >= 1 && *n <= kGroupWantMax)
                    row.GroupWant = int(*n);
                else
                    fail(csvmsg::kGroupWant);
            }
        }

        // The repaired address is what gets stored, so registration and the later search for the
        // task both work with the same text.
        const QString url = RepairTruncatedScheme(cell(12));
        if (IsAuctionSiteAddress(url, hosts))
            row.Url = url;
        else
            fail(csvmsg::kUrl);

        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes the addresses in turn and passes over those already listed or handled; the others are
// looked up and appended as tasks when still running. The count in the window carries over between
// calls of one import action, so the limit holds for the action as a whole.
RegisterResult RegisterAuctionUrlsDetailed(AppContext& ctx, ImportWindow& window,
                                           const QStringList& urls) {
    RegisterResult result;
    if (window.IsImportWindowClosed()) return result;
    const int total = int(urls.size());
    window.SetImportProgress(0, total);

    const ImportOptions options = window.CurrentImportOptions();
    const bool useDefaults = options.useDefault != 0;
    // The limit box never goes below 1; a stored 0 or less would otherwise mean "no limit".
    const int limit = std::max(1, options.limit);

    // The tasks of the list by (site, key), so that a long re-imported list is not searched
    // once per row. Events run while auctions are looked up, and the list may change
    // meanwhile (the main window stays usable): an index is checked before it is used.
    QHash<QString, int> known;
    // Filled from the back so that, for duplicate pairs, the first task's position is the one that
    // remains.
    known.reserve(ctx.tasks.Count() + total);
    for (int i = ctx.tasks.Count() - 1; i >= 0; --i)
        known.insert(TaskKey(ctx.tasks.at(i).Site, ctx.tasks.at(i).AuctionKey), i);
    const auto listedIndex = [&](const QString& site, const QString& key) {
        const auto it = known.constFind(TaskKey(site, key));
        if (it == known.cend()) return -1;
        const int i = it.value();
        if (i < ctx.tasks.Count() && ctx.tasks.at(i).Site == site &&
            ctx.tasks.at(i).AuctionKey == key)
            return i;
        // The remembered position no longer holds this auction, so the list is searched afresh;
        // the result may be -1 if the task is gone.
        return ctx.tasks.FindTask(site, key);
    };
    // Holds auction keys met in this call, whatever their outcome, so a failed address is not
    // looked up a second time either.
    QSet<QString> handled;
    std::optional<ItemReaderDeps> env; // made at the first look-up
    ItemInfo& slot = ctx.items[kImportItemSlot];
    bool closed = false;

    for (int i = 0; i < total; ++i) {
        if (window.runningImportCount >= limit) break;
        const QString& url = urls.at(i);
        const RecognisedAuction found = RecogniseAuction(url, ctx.siteHosts);
        const bool fresh = !found.AuctionKey.isEmpty() && !handled.contains(found.AuctionKey);
        const int listed = fresh ? listedIndex(found.SiteId, found.AuctionKey) : -1;
        if (listed >= 0) {
            // Already a task: looking the auction up again would only cost a web-service
            // call (and its spacing) per row of a re-imported list.
            window.WriteImportConsole(u"-- [SKIP]"_s + ctx.tasks.at(listed).Title);
            handled.insert(found.AuctionKey);
        } else if (fresh) {
            if (!env) env.emplace(MakeItemReaderDeps(ctx));
            if (found.SiteId == kRakuten)
                ReadRakutenItem(*env, slot, found.AuctionKey);
            else
                ReadYahooItem(*env, slot, found.AuctionKey, url);
            bool limitReached = false;
            // The read counts as successful only if it left an auction id in the slot and the
            // auction has not ended.
            if (!slot.AuctionId.isEmpty() &&
                RemainingTimeText(slot.EndTime, ctx.clock.Now()) != u"終了"_s) {
                // One search per auction read: nothing next to the look-up's own cost.
                if (ctx.tasks.FindTask(slot.Site, slot.AuctionId) < 0) {
                    // The check against the list is made again after the look-up, because a task
                    // may have been added while events ran.
                    ctx.tasks.AppendTask(NewTaskFromItem(ctx, slot, useDefaults));
                    known.insert(TaskKey(slot.Site, slot.AuctionId), ctx.tasks.Count() - 1);
                    ctx.host.RebuildTaskGrid();
                    // The number printed is the count before this task, so the first line shows "
                    // 0".
                    window.WriteImportConsole(
                        QString::number(result.registered).rightJustified(2, u' ') +
                        u" [成功]"_s + slot.Title);
                    result.keys.emplace_back(slot.Site, slot.AuctionId);
                    ++result.registered;
                    ++window.runningImportCount;
                    limitReached = window.runningImportCount >= limit;
                } else {
                    window.WriteImportConsole(u"-- [SKIP]"_s + slot.Title);
                }
            } else {
                window.WriteImportConsole(u"   [失敗]"_s + url);
            }
            handled.insert(found.AuctionKey);
            // Leaves before the progress update and the closed check; the code after the loop then
            // sets the bar to its end.
            if (limitReached) break;
        }
        window.SetImportProgress(i + 1, total);
        if (window.IsImportWindowClosed()) {
            closed = true;
            break;
        }
    }

    // Registered tasks were appended in turn; the list is sorted once, as registering them
    // one by one would have left it.
    if (!result.keys.empty()) {
        // Sorting moves tasks, so the row to select is searched by key afterwards; the positions
        // in known are no longer valid from here on.
        ctx.tasks.SortByEndTime(ctx.clock.Now());
        ctx.host.RebuildTaskGrid();
        ctx.host.SelectTaskRow(ctx.tasks.FindTask(result.keys.back().first,
                                                  result.keys.back().second));
    }
    // A closed window gets no further calls, but the tasks made before it closed are already
    // sorted and shown.
    if (closed) return result;
    window.SetImportBusy(false);
    window.SetImportProgress(total, total);
    return result;
}

int RegisterAuctionUrls(AppContext& ctx, ImportWindow& window, const QStringList& urls) {
    return RegisterAuctionUrlsDetailed(ctx, window, urls).registered;
}

// Rows find their tasks by address, so a row also updates a task that was in the list before the
// import. Tasks to be removed are only marked in the loop and deleted after it, which keeps the
// positions in the index and in remove valid.
int ApplyImportRows(AppContext& ctx, ImportWindow& window, const std::vector<CsvImportRow>& rows,
                    int adjustMode, const std::vector<std::pair<QString, QString>>& newTasks) {
    if (!ctx.tasks.HasTasks()) return 0;
    QSet<QString> made;
    for (const auto& [site, key] : newTasks) made.insert(TaskKey(site, key));
    const TaskUrlIndex index(ctx.tasks);
    std::vector<bool> remove(size_t(ctx.tasks.Count()), false);

    for (const CsvImportRow& row : rows) {
        if (row.HasError || row.Url.isEmpty()) continue;
        const int i = index.Find(row.Url);
        if (i < 0) continue;
        BidTask& task = ctx.tasks.at(i);
        const bool isNew = made.contains(TaskKey(task.Site, task.AuctionKey));
        // The lowest bid is rounded to whole yen and converted back, so the price set and the
        // price shown on the console agree.
        const qint64 lowestYen = CurrencyToYenRounded(
            MinimumBidPrice(task.Site, task.CurrentPrice, task.Bids, task.CurrentPrice));
        const Currency lowest = YenToCurrency(lowestYen);
        const bool tooLow = row.BidPrice < lowest;
        bool raised = false;
        if (adjustMode == 2) {
            // Only a task this import made is taken out again; one the list already had
            // keeps what the user gave it.
            if (!isNew && tooLow) continue;
            // This is an assignment, so when two rows find the same new task the later one
            // decides, just as its settings replace the earlier ones.
            remove[size_t(i)] = isNew && tooLow;
        } else if (adjustMode == 1 && tooLow) {
            task.BidPrice = lowest;
            raised = true;
            window.WriteImportConsole(u"[ADJUST]"_s + task.Title + u" の入札額を "_s +
                                      QString::number(lowestYen) + u" 円に調整。"_s);
        }
        // In mode 1 a row with 500 yen against a lowest bid of 1,100 leaves 1,100 in place; in
        // mode 0 the 500 is written as it stands.
        if (!raised) task.BidPrice = row.BidPrice;
        task.Enabled = row.Enabled;
        task.BidTime = row.BidTime;
        task.Quantity = row.Quantity;
        task.AllQuantity = row.AllQuantity;
        task.Alarm = row.Alarm;
        task.Mail = row.Mail;
        task.WatchOnly = row.WatchOnly;
        if (row.HasGroup) SetTaskGroup(task, row.Group, row.GroupWant);
        // The account of the row when it is the default one (empty) or an account of the
        // task's site; an unknown name leaves the task's account as registration gave it.
        if (row.Account.isEmpty()) {
            task.Account.clear();
        } else {
            const int siteRow = task.Site == kRakuten ? kSiteRowRakuten : kSiteRowYahoo;
            for (const AccountEntry& e : ctx.accounts.ForRow(siteRow)) {
                if (e.LoginId == row.Account) {
                    task.Account = row.Account;
                    break;
                }
            }
        }
    }

    ctx.host.RebuildTaskGrid();
    int removed = 0;
    // Runs from the back, since each deletion shifts the tasks behind it and would put the marks
    // out of step.
    for (int i = ctx.tasks.Count() - 1; i >= 0; --i) {
        if (!remove[size_t(i)]) continue;
        window.WriteImportConsole(u"[REMOVE]"_s + ctx.tasks.at(i).Title +
                                  u" は、入札額を超えているため削除。"_s);
        ctx.tasks.DeleteTask(i, false);
        ++removed;
    }
    ctx.host.RebuildTaskGrid();
    return removed;
}

QString CsvErrorLogPath(const AppContext& ctx) {
    return QDir(ctx.startup.dataFolder).filePath(CsvErrorLog::FileName());
}

// The whole file is checked before anything is registered, and rows in error do not hold back the
// others. The log is cleared first, so it describes this import alone.
CsvImportResult TaskList_Import(AppContext& ctx, ImportWindow& window, const QString& fileName) {
    CsvImportResult result;
    clsFile file;
    const CsvTable table = file.OpenReadArrayCSV(fileName);
    window.WriteImportConsole(fileName + u" からのインポートを開始します。"_s);
    CsvErrorLog log(CsvErrorLogPath(ctx));
    log.Clear();

    const std::vector<CsvImportRow> rows = CheckImportRows(table, ctx.siteHosts, log);
    result.dataRows = int(rows.size());
    QStringList urls;
    for (const CsvImportRow& row : rows) {
        if (row.HasError)
            result.hadErrors = true;
        else
            urls << row.Url;
    }

    RegisterResult registered;
    if (!urls.isEmpty())
        registered = RegisterAuctionUrlsDetailed(ctx, window, urls);
    else
        window.WriteImportConsole(u"インポート可能なオークションがありません。"_s);

    const ImportOptions options = window.CurrentImportOptions();
    // With the defaults switched on, new tasks keep what registration gave them and the rows'
    // settings are not used.
    if (options.useDefault == 0)
        result.removed = ApplyImportRows(ctx, window, rows, options.adjustBidPrice, registered.keys);
    else
        ctx.host.RebuildTaskGrid();
    // Five tasks made and two removed again are reported as three.
    result.registered = registered.registered - result.removed;
    window.WriteImportConsole(QString::number(result.registered) +
                              u" 件のタスクをインポートしました。"_s);

    if (result.hadErrors) {
        ctx.host.MessageBox(u"CSVファイルインポート時にエラーが発生しました。"_s, MsgIcon::Warning,
                            MsgButtons::Ok);
        // The log object still holds the file open here; the lines can be read because
        // PrintCsvError flushes after writing.
        ctx.host.OpenWithAssociatedApp(log.Path());
    }
    return result;
}

QStringList AddressesInText(const QString& text) {
    QString t = text;
    t.replace(u',', u' ');
    QStringList out;
    QSet<QString> seen;
    qsizetype from = 0;
    while (from < t.size()) {
        const qsizetype plain = t.indexOf(u"http://"_s, from);
        const qsizetype secure = t.indexOf(u"https://"_s, from);
        qsizetype at = plain;
        // Takes whichever scheme comes first in the text, so the addresses keep their order; if
        // neither is left, at stays negative and the loop ends.
        if (at < 0 || (secure >= 0 && secure < at)) at = secure;
        if (at < 0) break;
        qsizetype end = at;
        while (end < t.size()) {
            const QChar c = t.at(end);
            if (c == u' ' || c == u'\u3000' || c == u'\r' || c == u'\n') break;
            ++end;
        }
        const QString address = t.mid(at, end - at);
        if (!seen.contains(address)) {
            seen.insert(address);
            out << address;
        }
        from = end;
    }
    return out;
}

} // namespace qv
