#pragma once
// The import sources: auction links harvested from pages loaded into the import window's own
// browser session (the Yahoo! watch list, a saved search, a seller's items, the Rakuten watch
// list, the main browser's page, a dropped or pasted address) and from text files, each
// handed to RegisterAuctionUrls; the synchronisation of the saved Yahoo! searches; the seller
// ID history of the import window.
//
// Console lines go to the ImportWindow; questions, warnings and information boxes through the
// program's WindowHost (ctx.host). Logins use the site engines with the accounts of the
// settings on the given browser.
#include "io/TaskImport.h"

#include <QString>
#include <QStringList>

namespace qv {

struct AppContext;
class ScriptedBrowser;
class SiteHosts;

// The import buttons, by their index.
enum class ImportSource {
    YahooWatchList = 0,
    SavedSearch = 1,
    Seller = 2,
    RakutenWatchList = 3,
    MainBrowserPage = 4,
    CsvFile = 5,
};

struct ImportSourceRequest {
    ImportSource source = ImportSource::YahooWatchList;
    int savedSearch = -1;   // SavedSearch: index into ctx.settings.savedSearches
    QString sellerId;       // Seller: the ID as typed
    QString mainBrowserUrl; // MainBrowserPage: the main browser's current address
    QString csvFile;        // CsvFile: the file chosen
};

// What an import button ran into before or while its source ran.
enum class ImportOutcome {
    Done,             // ran (with or without tasks registered)
    NotStarted,       // a precondition box was shown ("...選ばれていないので、実行できません。")
    LoginFailed,      // the preparation's login failed (warning shown, no console line)
    Cancelled,        // the CSV file choice was cancelled
};

// One import button's source, steps 1 and 4 of the button (the window disables and enables
// its own controls around it, clears the console and sets runningImportCount to 0 first).
// Paged sources (0 to 3) run their preparation, then page after page with the "// Page - "
// and dash lines, LIMIT and CONFIRM BY PAGE, then their closing line.
ImportOutcome RunImportSource(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                              const ImportSourceRequest& request);

// Harvests the links of one page (`address` empty: the page already loaded) between the
// markers and registers them. Returns whether a next page exists (false when the page could
// not be read, held no link to import, or the window was closed meanwhile). Only http and
// https addresses are loaded.
bool Auction_ImportByURL(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                         const QString& address, const QString& startMarker,
                         const QString& endMarker, const QString& nextPageMarker);

// Harvests the addresses of text files and registers them.
void Auction_ImportByFile(AppContext& ctx, ImportWindow& window, const QStringList& files);

// A drop on the drop area: text (an address) or files (".csv" files asked about first; a No
// ends the list there). Writes the closing line; the window shows the completion box.
void ImportDroppedText(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                       const QString& text);
void ImportDroppedFiles(AppContext& ctx, ImportWindow& window, const QStringList& files);

// Ctrl+V: the first line of the clipboard text, trimmed and unwrapped, imported like a drop.
void ImportPastedText(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                      const QString& clipboardText);

// Loads the saved-search list page (logging in when needed) and replaces
// ctx.settings.savedSearches with what a recognised page lists, also when it lists nothing.
// A page that was not recognised (login failed, error page, time-out) keeps the list and
// gives -1; otherwise the number of saved searches. A failed login shows its warning box.
// The caller rebuilds the search menu. `pageTimeoutMs`: the wait for each page.
int SyncSavedSearches(AppContext& ctx, ScriptedBrowser& browser, int pageTimeoutMs = 20000);
// The same with the login made on another session (the cookie store is shared): the program's
// start-up reads the list on the main browser and logs in on the bidding browser, as its other
// logins do, so that the page the user sees is never a login form.
int SyncSavedSearches(AppContext& ctx, ScriptedBrowser& browser, ScriptedBrowser& loginBrowser,
                      int pageTimeoutMs = 20000);

// The synchronise button's steps after its controls are disabled: SyncSavedSearches, then
// with a result above 0 the full progress bar, the console line and the information box with
// the count; otherwise the failure warning. Returns what SyncSavedSearches gave. The window
// then refills its list and enables its controls.
int RunSavedSearchSync(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                       int pageTimeoutMs = 20000);

// The export button's steps after the window cleared its console: the save dialog (CSV
// filter, desktop folder), TaskList_Export with the extended columns or not, then the console
// count line and the information box, or the warning box when the file could not be written.
// An empty task list writes no file and only says so in an information box. On Done the
// window turns its cancel button into "閉じる".
enum class ExportOutcome { Done, Cancelled, Failed, NothingToExport };
ExportOutcome RunTaskCsvExport(AppContext& ctx, ImportWindow& window, bool extended);

// The pages the sources read.
QString YahooWatchListAddress(const SiteHosts& hosts);
QString RakutenWatchListAddress(const SiteHosts& hosts);
// The seller's page n (1: the first page), the ID percent-encoded.
QString SellerPageAddress(const SiteHosts& hosts, const QString& sellerId, int page);
QString SavedSearchListAddress(const SiteHosts& hosts);
// The (name, address) pairs of a saved-search list page, in page order.
QList<SavedSearch> SavedSearchesOfPage(const QString& html, const SiteHosts& hosts);
// The question asked before a dropped ".csv" file is read for its links.
QString CsvDropQuestion(const QString& file);

// The seller-ID box's history, "ImportYahooID.Txt" in the data folder (Shift_JIS): line 1 the
// box text, each further line an entry, at most 100; lines beginning "//" are skipped.
struct SellerIdHistory {
    QString current;
    QStringList entries;
};
QString SellerIdHistoryPath(const AppContext& ctx);
SellerIdHistory LoadSellerIdHistory(const AppContext& ctx);
bool SaveSellerIdHistory(const AppContext& ctx, const SellerIdHistory& history);
// Enter in the seller-ID box: the ID moves to the top (an equal entry removed), at most 100.
void PushSellerId(SellerIdHistory& history, const QString& id);

// The limit box's filter: digits, ".", "," and a leading sign kept, leading commas dropped;
// a number clamped into [minimum, maximum], anything else `minimum`.
int FilterImportLimit(const QString& text, int minimum, int maximum, QString* filteredText);

} // namespace qv
