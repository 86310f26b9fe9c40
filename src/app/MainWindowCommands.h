#pragma once
// What the main window's commands decide, apart from the window: the search box (its
// placeholder, its text clean-up, the address or site search an Enter leads to and the
// history), the drops, and the registration from the clipboard text. Each decision is a plain
// function of its input, so that the window only carries it out.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace qv {

struct AppContext;
class SiteHosts;
struct SiteTable;
struct CurrentSite;

// The grey text the search box shows until it gets the focus. Never kept in the history.
QString SearchPlaceholder();
// Texts longer than this get the length warning (and are still searched).
inline constexpr int kSearchTextLimit = 255;
// The history keeps at most this many entries.
inline constexpr int kSearchHistoryMax = 99;

// The text without carriage returns, line feeds and tabs.
QString StripSearchText(const QString& text);
// The information box text for a text longer than 254 characters; "" otherwise.
QString SearchLengthWarning(const QString& text);
// The words percent-encoded in a site's search encoding: "Shift-JIS", "UTF8" or "EUC"
// (any other name: UTF-8).
QString EncodeSearchWords(const QString& words, const QString& encoding);

// True for an absolute http or https address with a host: the only kind of address a
// command ever shows in the web pane or hands to an item look-up. Tolerant where
// IsWebAddress (system/SystemIntegration.h, for other programs) is strict: an address copied
// from a browser's address bar may hold spaces or Japanese text, which the web pane encodes.
bool IsWebPageAddress(const QString& text);
// An http(s) address on a host of the Yahoo! JAPAN domain.
bool IsYahooAddress(const QString& text, const SiteHosts& hosts);

// Where the web pane sends a page's request to open a new window.
enum class NewWindowRoute {
    Refused,         // not an http(s) address, or the Rakuten affiliate static-content host
    OwnWindow,       // an ordinary browser window of its own (countdown, notice, timer pages)
    WebPane,         // shown in the web pane itself
    ExternalBrowser, // handed to the system's (or the set) web browser
};
// Yahoo! countdown pop-ups (the address holds "/show/countdown?aid="), pages under "/notice"
// of the Yahoo! Auctions notice host and Rakuten item timer pages (a Rakuten auction or item
// address holding "/item/timer.html") get a window of their own; other addresses of the
// auction sites (IsAuctionSiteAddress) stay in the web pane; any other web address goes to
// the external browser. Nothing else (javascript:, file:, data:, ...) is opened anywhere.
NewWindowRoute RouteNewWindow(const QString& address, const SiteHosts& hosts);

// "入札を確認" of the single-task menu: the task's bid history page. For Yahoo! the item's
// "BID_HIST" page, unwrapped and kept only on a Yahoo! host, opened with the maker's site as
// Referer; for Rakuten the item's "BID_LIST" page through the maker's affiliate redirect,
// opened past the cache (fresh). An empty address: nothing to show.
struct BidHistoryPage {
    QString address;
    bool fresh = false; // true: not from the cache; false: with the Referer
    bool operator==(const BidHistoryPage&) const = default;
};
BidHistoryPage BidHistoryAddress(const QString& site, const QString& itemUrl,
                                 const QString& auctionKey, const SiteHosts& hosts);

// What the search box needs from the program.
struct SearchEnvironment {
    const SiteHosts* hosts = nullptr;
    const SiteTable* sites = nullptr;
    const CurrentSite* current = nullptr;
    // The item-code search of the web service: the address of the first item found for the
    // code, or "" (no item, no answer, no web service).
    std::function<QString(const QString& itemCode)> rakutenItemAddress;

    // The real sites' built-in hosts and table with Yahoo! current, no web service.
    static SearchEnvironment Builtin();
    // The ones given, else the built-in ones.
    const SiteHosts& Hosts() const;
    const SiteTable& Sites() const;
    const CurrentSite& Current() const;
};
// The program's hosts, site table, current site and web-service client.
SearchEnvironment MakeSearchEnvironment(AppContext& ctx);

// What an Enter in the search box (or the "商品検索" button) does.
struct SearchDecision {
    enum class Route { SiteAddress, ItemCode, SiteSearch };
    QString warning; // the length warning, or ""
    QString text;    // the text as examined (scheme repaired)
    Route route = Route::SiteSearch;
    QString navigateTo; // shown in the web pane; "" shows nothing
    QString pushText;   // pushed to the top of the history; "" pushes nothing
};
// The decision for the text in the box: an address on an auction site (IsAuctionSiteAddress,
// sites/AuctionUrl.h) after the scheme repair is shown as it is. The placeholder and the empty text
// search the site with no words; only http(s) addresses are ever navigated to.
SearchDecision DecideSearch(const QString& boxText, const SearchEnvironment& env);

// Pushes the text onto the history: an equal entry is removed, the text goes on top, and
// entries are dropped from the bottom until at most 99 remain. The placeholder and the empty
// text are never kept.
void PushSearchHistory(QStringList& history, const QString& text);
// A history as read from its file: without the placeholder, empty entries and repeats, at
// most 99 entries.
QStringList CleanSearchHistory(const QStringList& history);

// A page of the online manual ("Page_2_Import.htm#MyShortCut") on the manual host.
QString ManualPageUrl(const SiteHosts& hosts, const QString& page);

// The "商品検索" button's drop-down, built from the saved Yahoo! searches.
struct SavedSearchMenuEntry {
    enum class Kind { HowToRegister, SavedSearchList, Separator, SavedSearch };
    Kind kind = Kind::Separator;
    QString caption;
    int search = -1; // SavedSearch: the saved search's number, from 0
    bool operator==(const SavedSearchMenuEntry&) const = default;
};
// Without saved searches only "保存した検索条件登録方法"; otherwise "保存した検索条件", a
// separator and one entry per saved search, named by its name.
QList<SavedSearchMenuEntry> SavedSearchMenu(const QStringList& savedSearchNames);
// What the web pane shows for a saved search: its link unwrapped, kept only when it is an
// address on a Yahoo! host; "" otherwise.
QString SavedSearchAddress(const QString& link, const SiteHosts& hosts);

// An item look-up a command asks for.
struct ItemLookup {
    enum class Kind { Nothing, ByAddress, ByAuctionId };
    Kind kind = Kind::Nothing;
    QString value; // the address or the auction ID
    bool operator==(const ItemLookup&) const = default;
};

// Ctrl+I: the first line of the clipboard text (up to the first line break), trimmed; one
// character or none is nothing. Unwrapped, an http(s) address is looked up as an address,
// anything else by the first line as an auction ID.
ItemLookup DecideClipboardRegistration(const QString& clipboardText, const SiteHosts& hosts);

// What a drop on the window or the grid carries.
struct DropDecision {
    enum class Kind { Nothing, ListFile, Item };
    Kind kind = Kind::Nothing;
    QString listFile;  // ListFile: the first local file
    ItemLookup lookup; // Item: the look-up for the dropped address or text
};
// Local files are list files (the first is taken); a web address dropped as a URL counts as
// dropped text. Dropped text is unwrapped: an http(s) address is looked up as an address,
// any other text (trimmed) as an auction ID. Other URLs (ftp:, javascript:, ...) are text
// too and never navigated to.
DropDecision ClassifyDrop(const QList<QUrl>& urls, const QString& text, const SiteHosts& hosts);

// Runs the look-up into item slot 0 (and its preview); false when no item was found or there
// was nothing to look up.
bool RunItemLookup(AppContext& ctx, const ItemLookup& lookup);

// Merges a list file into the program's list, with progress (the load-progress window), and
// says whether it worked. Without one, LoadTaskListWithProgress in merge mode (app/Lifecycle.h)
// without a window to show its lines.
using MergeListFile = std::function<bool(const QString& path)>;

// Ctrl+I with the clipboard's text. The window is disabled while the look-up runs. True when
// an item is in slot 0 (the caller opens the task dialog for it); otherwise the information
// box "ペーストされた文字列からは商品情報を発見できませんでした。".
bool RegisterFromClipboardText(AppContext& ctx, const QString& clipboardText);

enum class DropOutcome { Refused, Nothing, ListOpened, ItemFound, ItemNotFound };
// A drop on the window or the grid. While touring only the status message
// "巡回中はタスクリストの内容を変更できません。" ("！"). A list file is opened and merged into
// the list (OpenTaskList with merge). Text: the window disabled while the look-up runs;
// ItemFound leaves the item in slot 0 for the task dialog, otherwise the information box
// "ドロップされたＵＲＬには、有効なオークションIDは含まれていませんでした。".
DropOutcome HandleDrop(AppContext& ctx, const DropDecision& drop, bool touring);

enum class PasteOutcome { NoClipboardFile, Pasted, Failed };
// Paste of the tasks in "ClipBoard.dat": merged first into the list; the first row selected
// and "コピーしたタスクをペーストしました。" ("ｉ"), or
// "コピーしたタスクのペーストに失敗しました。"
// ("×"). Nothing without the file. The caller pauses its timers around it.
PasteOutcome PasteTasks(AppContext& ctx, const MergeListFile& merge = {});

} // namespace qv
