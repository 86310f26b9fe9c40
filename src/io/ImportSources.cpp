/*
 * Collects auction links from web pages and text files and hands them to RegisterAuctionUrls. For
 * a paged source, RunImportSource fills a PagedSource, loads and if necessary logs in to the first
 * page, then calls Auction_ImportByURL once per page; drops, pastes and the main browser's page
 * use that function for a single page without markers. The window's closed state and
 * runningImportCount decide when the page loop ends, so the count must be 0 when an import begins.
 * Auction_ImportByURL leaves the busy state on and its callers clear it. The saved-search sync,
 * task export, seller ID history and limit filter run apart from this path.
 */
#include "io/ImportSources.h"

#include "app/AppContext.h"
#include "app/EngineDepsFactory.h"
#include "app/MainWindowCommands.h"
#include "ports/WindowHost.h"
#include "io/TaskCsv.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"
#include "util/Text.h"
#include "web/ScriptedBrowser.h"
#include "web/SiteHosts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <functional>
#include <optional>

#include <algorithm>
#include <cmath>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Milliseconds allowed for each page load of an import. The saved-search sync takes its own limit
// as a parameter instead.
constexpr int kImportPageTimeoutMs = 20000;
// Applied on loading, saving and pushing, so neither the list nor the file grows past it. The
// current text is not counted as an entry.
constexpr int kSellerHistoryMax = 100;

QString R(const char* roleName) { return QString::fromLatin1(roleName); }

// What a login needs: an engine whose every browser is the import window's session, so that
// the login happens where the source's page is loaded (the cookie store is shared anyway).
EngineDeps ImportEngineEnv(AppContext& ctx, ScriptedBrowser& browser) {
    return MakeEngineDeps(ctx, EngineBrowsers{&browser, &browser, &browser});
}

// The engine lives only for this one call. What remains of a successful login is the state of the
// browser session, which is why callers load their page again afterwards. The reason text stays
// local; callers word their own message.
bool LoginWithSettingsAccount(AppContext& ctx, ScriptedBrowser& browser, bool rakuten) {
    QString reason;
    if (rakuten) {
        RakutenEngine engine(ImportEngineEnv(ctx, browser));
        return engine.RakutenLogin(LoginMode::Normal, ctx.settings.rakutenEmail,
                                   ctx.settings.rakutenPassword, &reason);
    }
    YahooEngine engine(ImportEngineEnv(ctx, browser));
    return engine.YahooLogin(LoginMode::Normal, ctx.settings.yahooEmail,
                             ctx.settings.yahooPassword, &reason);
}

// The watch lists and the seller's page show both texts only to a logged-in member.
bool ShowsMemberPage(const QString& html) {
    // One of the two texts alone does not count. An empty page, as after a time-out, gives false
    // too and so leads to a login attempt.
    return html.contains(u"ウォッチリスト"_s) && html.contains(u"マイ・オークション"_s);
}

// A marker as written for the pages' old serialisation ("<P class=next>") is also found in
// the form the browser gives the document back in ("<p class=\"next\">").
bool ContainsMarker(const QString& html, const QString& marker) {
    // No marker counts as found, so an import without a next-page marker reports a next page. The
    // one-page callers ignore that result.
    if (marker.isEmpty()) return true;
    if (html.contains(marker)) return true;
    // The exact text was tried first; the rewritten forms are compared without regard to case,
    // because tag names may come back in either.
    for (const QString& form : BothSerialisations(marker)) {
        if (html.contains(form, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// The links of a page: every text between <a href=" and the next double quote, in order.
// The browser writes "&" inside attribute values as "&amp;"; it is read back as "&".
QStringList LinksOfPage(const QString& part) {
    QString t = part;
    // Only this one spelling is brought to lower case, and the search below is exact. An anchor is
    // therefore found only when href follows directly after the tag name.
    t.replace(u"<A href=\""_s, u"<a href=\""_s);
    static const QString open = u"<a href=\""_s;
    QStringList links;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = t.indexOf(open, from);
        if (at < 0) break;
        const qsizetype begin = at + open.size();
        const qsizetype end = t.indexOf(u'"', begin);
        // An address whose closing quote is absent ends the scan; the links gathered before it are
        // kept.
        if (end < 0) break;
        QString link = t.mid(begin, end - begin);
        // For example, "x?a=1&amp;b=2" becomes "x?a=1&b=2".
        link.replace(u"&amp;"_s, u"&"_s);
        links << link;
        from = end + 1;
    }
    return links;
}

// The part of the page between the markers (empty start: from the beginning; empty end: to
// the end; a marker not found leaves nothing).
QString BetweenMarkers(const QString& html, const QString& startMarker,
                       const QString& endMarker) {
    qsizetype begin = 0;
    if (!startMarker.isEmpty()) {
        const qsizetype at = html.indexOf(startMarker);
        if (at < 0) return {};
        // The end marker is searched only from behind the start marker, so an earlier copy of it
        // does no harm. With markers "S" and "E", "aSbEc" gives "b".
        begin = at + startMarker.size();
    }
    if (endMarker.isEmpty()) return html.mid(begin);
    const qsizetype end = html.indexOf(endMarker, begin);
    if (end < 0) return {};
    return html.mid(begin, end - begin);
}

// A text file's content: UTF-8 when its bytes are valid UTF-8, Shift_JIS otherwise (a UTF-8
// file read as Shift_JIS could lose the first letter of an address to a double-byte pair).
QString ReadTextFile(const QString& path) {
    QFile f(path);
    // An unreadable file gives empty text and so adds no addresses; the import goes on with the
    // next file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    // Stateless makes a multi-byte sequence cut off at the end of the data count as an error.
    // Otherwise the decoder would hold it back for a following call, and the test below would take
    // the bytes for valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = FromShiftJis(bytes);
    return text;
}

// For example, the ID "a/b" gives "/jp/user/a%2Fb". The encoded form is plain ASCII, so reading it
// as Latin-1 loses nothing.
QString SellerPath(const QString& sellerId) {
    // The ID goes into the path as data: percent-encoded, so that "/", "?", "#" or "&" in
    // what was typed can never name another page.
    return u"/jp/user/"_s + QString::fromLatin1(QUrl::toPercentEncoding(sellerId));
}

// Holds what differs between the paged sources, so that one login step and one page loop serve
// them all. Empty start and end markers mean that the whole page is harvested.
struct PagedSource {
    QString firstPage;
    QString startMarker;
    QString endMarker;
    QString nextMarker;
    // Asked only for pages from 2 on, since page 1 is already loaded by then. It is called after
    // the switch block that made it has ended, so it must own copies of that block's local
    // strings.
    std::function<QString(int)> pageAddress;
    QString closingLine;
    QString loginFailure;
    bool rakuten = false;
    // Selects IsYahooLoggedIn as the login test in place of ShowsMemberPage.
    bool savedSearchLoginTest = false;
};

QString LoginFailureText(const QString& first, bool rakuten) {
    return first + u"\r\n"_s +
           (rakuten ? u"ユーザIDやパスワードを確認してください。"_s
                    : u"Yahoo!JAPAN IDやパスワードを確認してください。"_s);
}

} // namespace

// The address already carries a query, which lets the watch list's later pages be named by
// appending "&apg=" and the number.
QString YahooWatchListAddress(const SiteHosts& hosts) {
    return hosts.Url(R(role::kYahooWatchListHost),
                     u"/jp/show/mystatus?select=watchlist&watchclosed=0&myaucpic=false"_s);
}

// There is no query here, so the page number is appended with "?pn=" rather than "&".
QString RakutenWatchListAddress(const SiteHosts& hosts) {
    return hosts.Url(R(role::kRakutenMyAuctionHost), u"/rms/mya/wl/list/open"_s);
}

QString SellerPageAddress(const SiteHosts& hosts, const QString& sellerId, int page) {
    const QString path = SellerPath(sellerId);
    // Page 1 carries no apg parameter, and a number below 1 falls back to the first page as well.
    if (page <= 1) return hosts.Url(R(role::kYahooUserHost), path + u"?alocale=0jp&mode=0"_s);
    return hosts.Url(R(role::kYahooUserHost),
                     path + u"?alocale=0jp&apg="_s + QString::number(page) + u"&mode=0"_s);
}

// The return address is percent-encoded as a whole, so that its slashes stay data within the value
// of "done".
QString SavedSearchListAddress(const SiteHosts& hosts) {
    const QString myAuction = hosts.Url(R(role::kYahooUserHost), u"/jp/show/mystatus"_s);
    return hosts.Url(R(role::kYahooSearchHost),
                     u"/myshortcut?type=list&rkf=1&done="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(myAuction)));
}

// Reads one pair per heading: the first link after an "<h2>" gives the address, and the text up to
// the next "<" gives the name. A piece that is cut short ends the scan, and the pairs found so far
// are returned.
QList<SavedSearch> SavedSearchesOfPage(const QString& html, const SiteHosts& hosts) {
    QString t = html;
    t.replace(u"<H2>"_s, u"<h2>"_s);
    t.replace(u"<A href="_s, u"<a href="_s);
    static const QString open = u"<a href=\""_s;
    QList<SavedSearch> list;
    qsizetype from = 0;
    for (;;) {
        const qsizetype h2 = t.indexOf(u"<h2>"_s, from);
        if (h2 < 0) break;
        // The 4 is the length of "<h2>", so the search starts right behind the heading tag.
        const qsizetype a = t.indexOf(open, h2 + 4);
        if (a < 0) break;
        const qsizetype begin = a + open.size();
        const qsizetype end = t.indexOf(u"\">"_s, begin);
        if (end < 0) break;
        // Skips the two characters of the quote and ">" that closed the address.
        const qsizetype nameBegin = end + 2;
        const qsizetype nameEnd = t.indexOf(u'<', nameBegin);
        if (nameEnd < 0) break;
        QString address = t.mid(begin, end - begin);
        address.replace(u"&amp;"_s, u"&"_s);
        list.append(SavedSearch{DecodeHtmlEntities(t.mid(nameBegin, nameEnd - nameBegin)),
                                UnwrapRedirectTail(address, hosts)});
        // Continues behind the name, so each round moves forward and the loop must end.
        from = nameEnd;
    }
    return list;
}

bool Auction_ImportByURL(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                         const QString& address, const QString& startMarker,
                         const QString& endMarker, const QString& nextPageMarker) {
    window.SetImportBusy(true);
    window.WriteImportConsole(u"インポート可能なリンクをチェックしています…。"_s);
    QString html;
    // Only web addresses are loaded into the import session: a dropped or pasted text that
    // names a local file or carries a script is no page to harvest.
    if (address.isEmpty() || IsWebPageAddress(address)) {
        // With an empty address nothing is loaded and the page already in the browser is read.
        // RunImportSource relies on this for page 1, which its preparation has loaded.
        if (!address.isEmpty()) browser.NavigateFresh(address);
        html = browser.WaitForPage(kImportPageTimeoutMs);
    }
    // A refused address left html empty, so it ends in the same error line as a page that did not
    // arrive in time.
    if (html.isEmpty()) {
        window.WriteImportConsole(u"Error : ウォッチリストの取得に失敗しました。"_s);
        return false;
    }
    // Tested on the whole page before it is cut down, because the link to the next page may lie
    // outside the markers.
    const bool hasNext = ContainsMarker(html, nextPageMarker);
    if (window.IsImportWindowClosed()) return hasNext;

    const QString part = (startMarker.isEmpty() && endMarker.isEmpty())
                             ? html
                             : BetweenMarkers(html, startMarker, endMarker);
    QStringList urls;
    // The set finds duplicates quickly while the list keeps the order of the page, in which the
    // addresses are then registered.
    QSet<QString> seen;
    const auto add = [&](const QString& url) {
        if (!seen.contains(url)) {
            seen.insert(url);
            urls << url;
        }
    };
    for (const QString& link : LinksOfPage(part)) {
        // Unwrapping comes before the duplicate test, so a direct link and a redirect that unwraps
        // to the same address count once.
        const QString unwrapped = UnwrapRedirectTail(link, ctx.siteHosts);
        // Drops relative links and other schemes such as "mailto:" or "javascript:".
        if (unwrapped.startsWith(u"http"_s, Qt::CaseInsensitive)) add(unwrapped);
    }
    // The loaded address is itself a candidate, which covers the drop or paste of a single item's
    // page. It comes last, and with it the list cannot be empty, so the message below appears only
    // for a page that was already loaded.
    if (!address.isEmpty()) add(address);

    if (urls.isEmpty()) {
        window.WriteImportConsole(u"※インポートできる商品が見つかりませんでした。"_s);
        return false;
    }
    const int count = RegisterAuctionUrls(ctx, window, urls);
    // What was registered is reported also when the window was closed on the way.
    if (count > 0)
        window.WriteImportConsole(u"※"_s + QString::number(count) + u" 個の商品をインポートしました。"_s);
    else if (!window.IsImportWindowClosed())
        window.WriteImportConsole(u"※一つもインポートできませんでした。"_s);
    // False stops the page loop of RunImportSource even when another page exists.
    if (window.IsImportWindowClosed()) return false;
    return hasNext;
}

// Clears the busy state itself only when no address was found. Otherwise that is left to the
// caller, as ImportDroppedFiles does after its closing line.
void Auction_ImportByFile(AppContext& ctx, ImportWindow& window, const QStringList& files) {
    window.SetImportBusy(true);
    window.WriteImportConsole(u"ファイルをチェックしています…。"_s);
    if (window.IsImportWindowClosed()) return;
    window.WriteImportConsole(u"リンクを抽出しています…。"_s);
    QStringList urls;
    // Shared by all files, so an address that occurs in two of them is registered once.
    QSet<QString> seen;
    for (const QString& file : files) {
        // Lines joined by CR LF whatever ended them in the file.
        QString text = ReadTextFile(file);
        // The pairs must go first; replacing single CRs before them would turn one line end into
        // two. For example, "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
        text.replace(u"\n"_s, u"\r\n"_s);
        for (const QString& url : AddressesInText(text)) {
            if (!seen.contains(url)) {
                seen.insert(url);
                urls << url;
            }
        }
    }
    if (urls.isEmpty()) {
        window.WriteImportConsole(u"インポートできる商品が見つかりませんでした。"_s);
        window.SetImportBusy(false);
        return;
    }
    const int count = RegisterAuctionUrls(ctx, window, urls);
    if (count > 0)
        window.WriteImportConsole(QString::number(count) + u" 個の商品をインポートしました。"_s);
    else if (!window.IsImportWindowClosed())
        window.WriteImportConsole(u"Error : 一つもインポートできませんでした。"_s);
}

ImportOutcome RunImportSource(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                              const ImportSourceRequest& request) {
    const SiteHosts& hosts = ctx.siteHosts;
    PagedSource s;
    // The four paged sources fill the description and break to the common part below. The main
    // browser's page and the CSV file do their whole work here and return.
    switch (request.source) {
    case ImportSource::YahooWatchList: {
        const QString list = YahooWatchListAddress(hosts);
        s.firstPage = list;
        s.startMarker = u"<!--\nLISTING\n-->"_s;
        s.endMarker = u"<!--\n/LISTING\n-->"_s;
        s.nextMarker = u"次の50件"_s;
        s.pageAddress = [list](int n) { return list + u"&apg="_s + QString::number(n); };
        s.closingLine = u"ヤフオク! ウォッチリストからのインポートを終了しました。"_s;
        s.loginFailure = LoginFailureText(u"ヤフオク!のウォッチリストへのログインに失敗しました。"_s, false);
        break;
    }
    case ImportSource::SavedSearch: {
        const int i = request.savedSearch;
        // The request's default of -1 means that nothing was chosen. An index can also lie past
        // the end after a sync has replaced the list with a shorter one.
        if (i < 0 || size_t(i) >= ctx.settings.savedSearches.size()) {
            ctx.host.MessageBox(u"保存した検索条件が選ばれていないので、実行できません。"_s,
                                MsgIcon::Critical, MsgButtons::Ok);
            return ImportOutcome::NotStarted;
        }
        const SavedSearch& search = ctx.settings.savedSearches[size_t(i)];
        // Parameters are appended with "&", so the saved link must already contain a query.
        const QString link = search.link.trimmed();
        s.firstPage = link + u"&n=100"_s;
        s.startMarker = u"<!-- SET01 -->"_s;
        s.endMarker = u">前のページ<"_s;
        s.nextMarker = u"<P class=next>"_s;
        s.pageAddress = [link](int n) {
            // Here b is the position of the page's first item, counted from 1 at 100 items a page:
            // page 2 starts at 101, page 3 at 201.
            return link + u"&n=100&b="_s + QString::number((n - 1) * 100 + 1);
        };
        s.closingLine = u"ヤフオク! 保存した検索条件("_s + search.name +
                        u")からのインポートを終了しました。"_s;
        s.loginFailure =
            LoginFailureText(u"ヤフオク!の保存した検索条件へのログインに失敗しました。"_s, false);
        s.savedSearchLoginTest = true;
        break;
    }
    case ImportSource::Seller: {
        const QString id = request.sellerId.trimmed();
        if (id.isEmpty()) {
            ctx.host.MessageBox(u"Yahoo!JAPAN IDが入力されていないので、実行できません。"_s,
                                MsgIcon::Critical, MsgButtons::Ok);
            return ImportOutcome::NotStarted;
        }
        s.firstPage = SellerPageAddress(hosts, id, 1);
        // No start or end marker is set for a seller, so links are taken from the whole page.
        s.nextMarker = u"<P class=next>"_s;
        // The lambda outlives this block but not the call, so a pointer to the hosts inside ctx is
        // enough, while the block's own id has to be copied.
        const SiteHosts* h = &hosts;
        s.pageAddress = [h, id](int n) { return SellerPageAddress(*h, id, n); };
        s.closingLine = u"ヤフオク! 指定ID("_s + id + u")出品商品からのインポートを終了しました。"_s;
        s.loginFailure = LoginFailureText(u"ヤフオク!へのログインに失敗しました。"_s, false);
        break;
    }
    case ImportSource::RakutenWatchList: {
        const QString list = RakutenWatchListAddress(hosts);
        s.firstPage = list;
        s.startMarker = u">残り時間"_s;
        s.endMarker = u">すべてを<"_s;
        s.nextMarker = u"\">次の"_s;
        s.pageAddress = [list](int n) { return list + u"?pn="_s + QString::number(n); };
        s.closingLine = u"楽天オークション ウォッチリストからのインポートを終了しました。"_s;
        s.loginFailure =
            LoginFailureText(u"楽天オークション・ウォッチリストへのログインに失敗しました。"_s, true);
        s.rakuten = true;
        break;
    }
    case ImportSource::MainBrowserPage:
        // Without an address the import session's own page would be read instead.
        if (request.mainBrowserUrl.trimmed().isEmpty()) {
            window.SetImportBusy(true);
            window.WriteImportConsole(u"インポート可能なリンクをチェックしています…。"_s);
            window.WriteImportConsole(u"Error : ウォッチリストの取得に失敗しました。"_s);
        } else {
            // Only this one page is read: the returned next-page flag is dropped, and the limit
            // and confirmation of the page loop below do not apply.
            Auction_ImportByURL(ctx, window, browser, request.mainBrowserUrl.trimmed(), {}, {}, {});
        }
        window.WriteImportConsole(u"内部ブラウザからのインポートを終了しました。"_s);
        window.SetImportBusy(false);
        return ImportOutcome::Done;
    case ImportSource::CsvFile: {
        const QString file = !request.csvFile.isEmpty()
                                 ? request.csvFile
                                 : ctx.host.OpenFileDialog(
                                       u"タスクリストＣＳＶファイル(*.csv)|*.csv"_s,
                                       QStandardPaths::writableLocation(
                                           QStandardPaths::DesktopLocation));
        // Cancelling returns before the busy state is set, so there is nothing to undo.
        if (file.isEmpty()) return ImportOutcome::Cancelled;
        window.SetImportBusy(true);
        TaskList_Import(ctx, window, file);
        window.SetImportBusy(false);
        return ImportOutcome::Done;
    }
    }

    // Preparation: the first page, logged in.
    browser.NavigateFresh(s.firstPage);
    QString html = browser.WaitForPage(kImportPageTimeoutMs);
    const bool loggedIn = s.savedSearchLoginTest ? IsYahooLoggedIn(html) : ShowsMemberPage(html);
    if (!loggedIn) {
        if (!LoginWithSettingsAccount(ctx, browser, s.rakuten)) {
            ctx.host.MessageBox(s.loginFailure, MsgIcon::Warning, MsgButtons::Ok);
            window.SetImportBusy(false);
            return ImportOutcome::LoginFailed;
        }
        // The login may have left the browser on another page, so the first page is loaded again.
        // The loop's first round then reads it by passing an empty address.
        browser.NavigateFresh(s.firstPage);
        browser.WaitForPage(kImportPageTimeoutMs);
    }

    // At least 1, because with a limit of 0 the test below would end the import after the first
    // page even if nothing had been registered. It is read once, whereas confirmByPage is read
    // anew before each further page.
    const int limit = std::max(1, window.CurrentImportOptions().limit);
    for (int n = 1;; ++n) {
        // Padded to four places so the console lines align: page 7 is written as "   7".
        window.WriteImportConsole(u"// Page - "_s + QString::number(n).rightJustified(4, u' '));
        const bool hasNext =
            Auction_ImportByURL(ctx, window, browser, n == 1 ? QString() : s.pageAddress(n),
                                s.startMarker, s.endMarker, s.nextMarker);
        window.WriteImportConsole(QString(64, u'-'));
        if (window.IsImportWindowClosed()) break;
        if (window.runningImportCount >= limit) {
            window.WriteImportConsole(
                u"最大インポート件数に達したため、インポートを中断しました。"_s);
            break;
        }
        if (!hasNext) break;
        // Reached only when a next page exists, so the user is not asked after the last one. An
        // answer other than Yes ends the import.
        if (window.CurrentImportOptions().confirmByPage != 0 &&
            ctx.host.MessageBox(u"次のページがあるようです。次のページもインポートしますか？"_s,
                                MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            break;
        // The window may have been closed while the question was open.
        if (window.IsImportWindowClosed()) break;
    }
    // Each way out of the loop leads here, so the closing line is written and the busy state
    // cleared after a stop as well.
    window.WriteImportConsole(s.closingLine);
    window.SetImportBusy(false);
    return ImportOutcome::Done;
}

// The main window is disabled for the whole import. Both branches must run on to the end, as an
// early return would leave it disabled.
void ImportDroppedText(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                       const QString& text) {
    window.runningImportCount = 0;
    ctx.host.SetMainWindowEnabled(false);
    const QString address = text.trimmed();
    if (address.isEmpty()) {
        window.WriteImportConsole(u"※インポートできる商品が見つかりませんでした。"_s);
    } else {
        Auction_ImportByURL(ctx, window, browser, address, {}, {}, {});
    }
    window.WriteImportConsole(u"ドロップしたURLからのインポートを終了しました。"_s);
    ctx.host.SetMainWindowEnabled(true);
    window.SetImportBusy(false);
}

QString CsvDropQuestion(const QString& file) {
    return file + u" は、ＣＳＶファイルの様ですが、ドラッグ＆ドロップでは入札設定が反映されません。"_s +
           u"\r\n\r\n"_s +
           u"もし、入札設定を行った書式設定をするなら、ＣＳＶファイルのインポートボタンで実行してください。"_s +
           u"\r\n\r\n"_s + u"それでも、このファイルをここでインポートしますか？"_s;
}

void ImportDroppedFiles(AppContext& ctx, ImportWindow& window, const QStringList& files) {
    window.runningImportCount = 0;
    ctx.host.SetMainWindowEnabled(false);
    QStringList accepted;
    for (const QString& file : files) {
        // The name is tested first, so other files are accepted without a question. With "a.txt",
        // "b.csv" and "c.txt", a No to the second leaves only "a.txt", and the third is not looked
        // at.
        if (file.endsWith(u".csv"_s, Qt::CaseInsensitive) &&
            ctx.host.MessageBox(CsvDropQuestion(file), MsgIcon::Question, MsgButtons::YesNo) !=
                MsgAnswer::Yes)
            break;
        accepted << file;
    }
    if (accepted.isEmpty()) {
        window.WriteImportConsole(u"ファイルが一つもありませんでした。"_s);
    } else {
        Auction_ImportByFile(ctx, window, accepted);
        window.WriteImportConsole(u"ドロップしたファイルからのインポートを終了しました。"_s);
    }
    ctx.host.SetMainWindowEnabled(true);
    window.SetImportBusy(false);
}

void ImportPastedText(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                      const QString& clipboardText) {
    // Starts at the full length for text without a line break. Text that begins with a line break
    // gives an empty address and ends in the not-found message.
    qsizetype end = clipboardText.size();
    for (qsizetype i = 0; i < clipboardText.size(); ++i) {
        if (clipboardText.at(i) == u'\r' || clipboardText.at(i) == u'\n') {
            end = i;
            break;
        }
    }
    // Unlike dropped text, the pasted address is unwrapped before it is loaded.
    const QString address = UnwrapAffiliateLink(clipboardText.left(end).trimmed(), ctx.siteHosts);
    window.runningImportCount = 0;
    ctx.host.SetMainWindowEnabled(false);
    // An empty paste would otherwise harvest whatever page the session shows.
    if (address.isEmpty())
        window.WriteImportConsole(u"※インポートできる商品が見つかりませんでした。"_s);
    else
        Auction_ImportByURL(ctx, window, browser, address, {}, {}, {});
    window.WriteImportConsole(u"ペーストしたURLからのインポートを終了しました。"_s);
    ctx.host.SetMainWindowEnabled(true);
    window.SetImportBusy(false);
}

int SyncSavedSearches(AppContext& ctx, ScriptedBrowser& browser, int pageTimeoutMs) {
    return SyncSavedSearches(ctx, browser, browser, pageTimeoutMs);
}

int SyncSavedSearches(AppContext& ctx, ScriptedBrowser& browser, ScriptedBrowser& loginBrowser,
                      int pageTimeoutMs) {
    const QString address = SavedSearchListAddress(ctx.siteHosts);
    // Used before and after the login, so both attempts apply the same tests for a usable page.
    const auto load = [&]() -> std::optional<QString> {
        browser.NavigateWithReferer(address);
        QString html = browser.WaitForPage(pageTimeoutMs);
        // A page still loading at the deadline, or an error page, is no list.
        if (browser.IsBusy()) {
            // Keeps the late page from loading on in the browser after the wait was given up.
            browser.StopLoading();
            return std::nullopt;
        }
        if (browser.LastHttpError() != 0 || html.isEmpty()) return std::nullopt;
        return html;
    };
    std::optional<QString> html = load();
    if (!html) return -1;
    // This text marks a member's page and decides whether a login is needed.
    if (!html->contains(u"マイ・オークション"_s)) {
        if (!LoginWithSettingsAccount(ctx, loginBrowser, false)) {
            ctx.host.MessageBox(LoginFailureText(u"ヤフオク!へのログインに失敗しました。"_s, false),
                                MsgIcon::Warning, MsgButtons::Ok);
            return -1;
        }
        html = load();
        // The reloaded page must pass the test too. A login form parsed as a list would yield no
        // searches and wipe the saved ones.
        if (!html || !html->contains(u"マイ・オークション"_s)) return -1;
    }
    const QList<SavedSearch> found = SavedSearchesOfPage(*html, ctx.siteHosts);
    // Replaces the whole list, so an index into savedSearches kept from before the sync may now
    // point to another search or past the end.
    ctx.settings.savedSearches.assign(found.begin(), found.end());
    return int(found.size());
}

int RunSavedSearchSync(AppContext& ctx, ImportWindow& window, ScriptedBrowser& browser,
                       int pageTimeoutMs) {
    const int n = SyncSavedSearches(ctx, browser, pageTimeoutMs);
    // Both 0 and -1 take the warning branch, whose text names both causes: a failed sync and an
    // empty list.
    if (n > 0) {
        window.SetImportProgress(1, 1);
        window.WriteImportConsole(u"\"保存した検索条件\"を同期しました。"_s);
        ctx.host.MessageBox(QString::number(n) +
                                u" 件の\"保存した検索条件\"をQuorvinの検索ブックマークに同期しました。"_s,
                            MsgIcon::Information, MsgButtons::Ok);
    } else {
        ctx.host.MessageBox(u"\"保存した検索条件\"の同期に失敗しました。\r\n或いは、\"保存した検索条件\"が一つも登録されていません。"_s,
                            MsgIcon::Warning, MsgButtons::Ok);
    }
    return n;
}

ExportOutcome RunTaskCsvExport(AppContext& ctx, ImportWindow& window, bool extended) {
    // Checked before the dialog, so the user is not asked for a file that would not be written.
    if (!ctx.tasks.HasTasks()) {
        ctx.host.MessageBox(u"エクスポートするタスクがありません。"_s, MsgIcon::Information,
                            MsgButtons::Ok);
        return ExportOutcome::NothingToExport;
    }
    const QString file = ctx.host.SaveFileDialog(
        u"タスクリストＣＳＶファイル(*.csv)|*.csv"_s,
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QString());
    if (file.isEmpty()) return ExportOutcome::Cancelled;
    if (!TaskList_Export(ctx.tasks.Tasks(), file, extended)) {
        ctx.host.MessageBox(
            u"ファイル出力時にエラーが発生しました。CSVファイルの出力に失敗しました。"_s,
            MsgIcon::Warning, MsgButtons::Ok);
        return ExportOutcome::Failed;
    }
    window.WriteImportConsole(QString::number(ctx.tasks.Count()) +
                              u" 件のタスクをエクスポートしました。"_s);
    ctx.host.MessageBox(u"エクスポートを完了しました。"_s, MsgIcon::Information, MsgButtons::Ok);
    return ExportOutcome::Done;
}

QString SellerIdHistoryPath(const AppContext& ctx) {
    return QDir(ctx.startup.dataFolder).filePath(u"ImportYahooID.Txt"_s);
}

SellerIdHistory LoadSellerIdHistory(const AppContext& ctx) {
    SellerIdHistory h;
    QFile f(SellerIdHistoryPath(ctx));
    // Without a readable file, as on first use, the history is simply empty.
    if (!f.open(QIODevice::ReadOnly)) return h;
    QString text = FromShiftJis(f.readAll());
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // The line end after the last line leaves an empty piece: "a\nb\n" splits into "a", "b" and
    // "", and the last is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype i = 0;
    while (i < lines.size() && lines.at(i).startsWith(u"//"_s)) ++i;
    // The first line that is no comment is the box text even when it is blank, whereas blank lines
    // after it are skipped.
    if (i < lines.size()) h.current = lines.at(i++);
    for (; i < lines.size() && h.entries.size() < kSellerHistoryMax; ++i) {
        if (lines.at(i).isEmpty() || lines.at(i).startsWith(u"//"_s)) continue;
        h.entries << lines.at(i);
    }
    return h;
}

bool SaveSellerIdHistory(const AppContext& ctx, const SellerIdHistory& history) {
    // Written even when empty, since loading takes the first line as the box text. Without it the
    // newest entry would be read back as the current ID.
    QString text = history.current + u"\r\n"_s;
    for (qsizetype i = 0; i < history.entries.size() && i < kSellerHistoryMax; ++i)
        text += history.entries.at(i) + u"\r\n"_s;
    return WriteFileAtomically(SellerIdHistoryPath(ctx), ToShiftJis(text));
}

void PushSellerId(SellerIdHistory& history, const QString& id) {
    const QString t = id.trimmed();
    if (t.isEmpty()) return;
    // Removing before prepending moves a known ID instead of doubling it: pushing "b" onto a, b, c
    // gives b, a, c.
    history.entries.removeAll(t);
    history.entries.prepend(t);
    while (history.entries.size() > kSellerHistoryMax) history.entries.removeLast();
    history.current = t;
}

int FilterImportLimit(const QString& text, int minimum, int maximum, QString* filteredText) {
    const QString filtered = NumericFilter(text);
    if (filteredText) *filteredText = filtered;
    QString number = filtered;
    number.remove(u',');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return minimum;
    // The bounds are compared as doubles before the conversion, so a huge number cannot overflow
    // int. With a range of 1 to 100, 1234 gives 100 and 2.5 rounds to 3.
    if (value <= minimum) return minimum;
    if (value >= maximum) return maximum;
    return int(std::lround(value));
}

} // namespace qv
