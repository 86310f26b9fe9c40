#pragma once
// Importing bid tasks: the task-list CSV file (checked row by row, errors written to the import
// error log), the batch registration of auction addresses that every import source ends in,
// and the pass that gives the imported tasks the bid settings of their rows.
//
// The import window reaches this code only through ImportWindow (its console, progress bar,
// busy flag, options and whether it is still open); message boxes and opening the error log
// go through the program's WindowHost.
#include "store/Settings.h"
#include "util/Currency.h"
#include "util/File.h"

#include <QString>
#include <QStringList>
#include <QFile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct AppContext;
class SiteHosts;

// What an import needs from the import window.
class ImportWindow {
public:
    virtual ~ImportWindow() = default;
    // One line on the window's console.
    virtual void WriteImportConsole(const QString& line) = 0;
    // The progress bar: `value` of `maximum`.
    virtual void SetImportProgress(int value, int maximum) = 0;
    virtual void SetImportBusy(bool busy) = 0;
    // True once the user has closed the window: running loops stop at their next step.
    virtual bool IsImportWindowClosed() const = 0;
    // "USE DEFAULT", "ADJUST BID PRICE", "LIMIT", "CONFIRM BY PAGE" as the controls hold them.
    virtual ImportOptions CurrentImportOptions() const = 0;

    // How many tasks the current import action has registered (button, drop or paste each
    // start it from 0); RegisterAuctionUrls raises it and stops at "LIMIT".
    int runningImportCount = 0;
};

// ImportWindow without a screen: records what the import asked for (tests, tools).
class HeadlessImportWindow : public ImportWindow {
public:
    void WriteImportConsole(const QString& line) override { console << line; }
    void SetImportProgress(int value, int maximum) override;
    void SetImportBusy(bool busy) override { busyHistory.push_back(busy); }
    bool IsImportWindowClosed() const override { return closed; }
    ImportOptions CurrentImportOptions() const override { return options; }

    ImportOptions options;
    bool closed = false;
    // Called after every progress update (a test closes the window from here).
    std::function<void(int value, int maximum)> onProgress;

    QStringList console;
    std::vector<std::pair<int, int>> progress; // (value, maximum), oldest first
    std::vector<bool> busyHistory;
};

// The messages of the CSV checks, by column.
namespace csvmsg {
inline const QString kTooFewColumns =
    QStringLiteral("データが足りません。EXCELで必要な列を削除してしまったりしていませんか？");
inline const QString kEnabled = QStringLiteral("有効設定は、\"○\"か、\"×\"で設定してください。");
inline const QString kBidPrice = QStringLiteral("入札額は、\"1\"以上の整数を設定してください。");
// The check takes 1 or more (a bid at the end moment comes too late); the message is the one
// users know.
// The check refuses 0 (a bid at the very end cannot be placed): the message says so.
inline const QString kBidTime = QStringLiteral("入札時間は、\"1\"以上の整数を設定してください。");
inline const QString kQuantity = QStringLiteral(
    "入札個数は、整数のみか、\"[]\"で整数を括る(全数落札指定)かして指定してください。");
inline const QString kAlarm = QStringLiteral("アラームは、\"○\"か、\"×\"で設定してください。");
inline const QString kMail = QStringLiteral("報告メール送信は、\"○\"か、\"×\"で設定してください。");
inline const QString kWatchOnly = QStringLiteral("ウォッチのみは、\"○\"か、\"×\"で設定してください。");
inline const QString kUrl =
    QStringLiteral("ＵＲＬが、正しく設定されていないか、対象外のサイトです。");
inline const QString kGroupWant = QStringLiteral("目標数は、1から9999の数値で設定してください。");
} // namespace csvmsg

// The CSV columns the import reads.
constexpr int kCsvImportColumns = 13;

// One data row of an import file as checked.
struct CsvImportRow {
    bool Enabled = false;
    QString Site;       // read, not applied (the site comes from the address)
    QString AuctionKey; // read, not applied
    QString Title;      // read, not applied
    QString Account;
    Currency BidPrice = 0;
    qint32 BidTime = 0;
    qint16 Quantity = 0;
    bool AllQuantity = false;
    bool Alarm = false;
    bool Mail = false;
    bool WatchOnly = false;
    QString Url; // empty unless the address check passed
    // The bid group, when the file has the column "グループ" (anywhere after the 13 read ones;
    // "目標数" beside it, 1 when empty). Without the column the task's group is left alone.
    bool HasGroup = false;
    QString Group;
    int GroupWant = 1;
    bool HasError = false;
};

// The import error log "インポートエラーログ.Txt" of the data folder (Shift_JIS, CR LF): one
// line per error, appended as errors are found. A line is the data row as five digits, ":"
// and the message; further errors of the same row begin with five spaces and ":".
class CsvErrorLog {
public:
    explicit CsvErrorLog(QString path);
    ~CsvErrorLog();
    CsvErrorLog(const CsvErrorLog&) = delete;
    CsvErrorLog& operator=(const CsvErrorLog&) = delete;
    static QString FileName() { return QStringLiteral("インポートエラーログ.Txt"); }
    const QString& Path() const { return m_path; }
    // Deletes the log (a failure is ignored) and forgets the last row.
    void Clear();
    void PrintCsvError(int row, const QString& message);
    int LastRow() const { return m_lastRow; }

private:
    QString m_path;
    int m_lastRow = -1;
    // Opened at the first error and kept open: a file of thousands of broken rows would
    // otherwise open and close the log once per line.
    std::unique_ptr<QFile> m_file;
};

// Checks every data row of the table (the first line is the header and never read): the
// columns 1 and 6 to 12, each failing one logged; a table narrower than 13 columns logs the
// missing-data message for every row. Addresses are repaired and must name an auction host.
std::vector<CsvImportRow> CheckImportRows(const CsvTable& table, const SiteHosts& hosts,
                                          CsvErrorLog& log);
// The cell check of one column; nullopt when the cell is refused.
std::optional<bool> ParseMarkCell(const QString& cell);
std::optional<qint64> ParseWholeNumberCell(const QString& cell);

// The outcome of RegisterAuctionUrls.
struct RegisterResult {
    int registered = 0;
    // (site, auction key) of every task made, in order.
    std::vector<std::pair<QString, QString>> keys;
};

// Registers the auctions behind the addresses as new tasks (with the per-site defaults when
// "USE DEFAULT" is on) and returns how many tasks it made: also when the window was closed on
// the way (the loop stops there) and 0 only when it was closed before the first step.
// Console lines: the count so far in two characters, " [成功]" and the title for a new task;
// "-- [SKIP]" and the title for an auction the list already has (not looked up again);
// "   [失敗]" and the address for one that cannot be read or has ended. Addresses that are no
// auction, and auctions met before in the same call, are passed over silently.
int RegisterAuctionUrls(AppContext& ctx, ImportWindow& window, const QStringList& urls);
RegisterResult RegisterAuctionUrlsDetailed(AppContext& ctx, ImportWindow& window,
                                           const QStringList& urls);

// The bid settings of the checked rows applied to the tasks their addresses find, with the
// adjust mode of "ADJUST BID PRICE" (0 nothing, 1 raise to the lowest acceptable bid with an
// "[ADJUST]" line, 2 remove the task with a "[REMOVE]" line). Rows in error are never applied.
// Only tasks in `newTasks` (made by this import) are ever removed; a row whose price is too
// low in mode 2 leaves a task the list already had as it was. Returns how many of the new
// tasks were removed.
int ApplyImportRows(AppContext& ctx, ImportWindow& window, const std::vector<CsvImportRow>& rows,
                    int adjustMode,
                    const std::vector<std::pair<QString, QString>>& newTasks);

struct CsvImportResult {
    int dataRows = 0;
    int registered = 0; // tasks made and still in the list
    int removed = 0;    // tasks made and removed again by adjust mode 2
    bool hadErrors = false;
};

// Imports the CSV file into the task list: the whole sequence with its console lines, the
// warning box and the opened error log when a row had errors.
CsvImportResult TaskList_Import(AppContext& ctx, ImportWindow& window, const QString& fileName);

// The error log's path in the data folder.
QString CsvErrorLogPath(const AppContext& ctx);

// Auction addresses in a text file's content for the file import: commas count as spaces;
// every address beginning "http://" or "https://" (letter case ignored) runs to the next
// space, full-width space, CR or LF, or to the end. Duplicates are dropped; order kept.
QStringList AddressesInText(const QString& text);

} // namespace qv
