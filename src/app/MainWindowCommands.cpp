#include "app/MainWindowCommands.h"

#include "app/Lifecycle.h"

#include "app/AppContext.h"
#include "ports/WindowHost.h"
#include "sites/AuctionUrl.h"
#include "sites/SiteTable.h"
#include "sites/WebApi.h"
#include "app/TaskListCommands.h"
#include "app/Registration.h"
#include "util/Percent.h"
#include "web/SiteHosts.h"

#include <QFileInfo>

namespace qv {

namespace {

QString R(const char* role) {
    return QString::fromLatin1(role);
}

// A role without a configured domain matches no host, so an empty table entry cannot let every
// address through.
bool InDomain(const QUrl& url, const SiteHosts& hosts, const char* role) {
    const QString domain = hosts.Value(R(role));
    return !domain.isEmpty() && SiteHosts::HostInDomain(url.host().toLower(), domain);
}

// The address as a URL when it is an http(s) address with a host; an invalid URL otherwise.
QUrl WebUrl(const QString& text) {
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

// The URL's "host[:port]" is the host of the role (case ignored).
bool OnHost(const QUrl& url, const SiteHosts& hosts, const char* role) {
    return SiteHosts::UrlOnHost(url, hosts.Value(R(role)));
}

// Takes the text in both forms: the unwrapped one decides whether this is an address, while an
// auction ID is taken from the text as given. With neither an address nor an ID the result is
// Nothing.
ItemLookup LookupForText(const QString& unwrapped, const QString& idText) {
    if (IsWebPageAddress(unwrapped)) return {ItemLookup::Kind::ByAddress, unwrapped};
    if (idText.isEmpty()) return {};
    return {ItemLookup::Kind::ByAuctionId, idText};
}

} // namespace

QString SearchPlaceholder() {
    return QStringLiteral("ここに商品検索文字列または、URLを入力してスタート！");
}

// Drops the characters without putting a space in their place, so "ab\ncd" becomes "abcd".
// Ordinary spaces stay.
QString StripSearchText(const QString& text) {
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    out.remove(u'\t');
    return out;
}

QString SearchLengthWarning(const QString& text) {
    // 254 characters pass without a warning, 255 give one. The text itself is not shortened here.
    if (text.size() < kSearchTextLimit) return {};
    return QStringLiteral(
        "検索ボックスに入力できるのは２５５文字までです。それ以降は無視されますのでご注意下さい。\n"
        "(URLのコピペなどをした場合はご注意下さい。)");
}

// The encoding names are compared exactly, including case. "UTF8" has no branch of its own and
// reaches the UTF-8 return together with unknown names.
QString EncodeSearchWords(const QString& words, const QString& encoding) {
    if (encoding == QLatin1String("Shift-JIS")) return PercentEncodeShiftJis(words);
    if (encoding == QLatin1String("EUC")) return PercentEncodeEuc(words);
    return PercentEncodeUtf8(words);
}

bool IsWebPageAddress(const QString& text) {
    return WebUrl(text).isValid();
}

bool IsYahooAddress(const QString& text, const SiteHosts& hosts) {
    const QUrl url = WebUrl(text);
    return url.isValid() && InDomain(url, hosts, role::kYahooJapanDomain);
}

// The first matching test wins, so the order is part of the result: the refused host comes before
// the pop-up pages, and these come before the general auction site test, which would otherwise
// claim any pop-up address it also accepts.
NewWindowRoute RouteNewWindow(const QString& address, const SiteHosts& hosts) {
    const QUrl url = WebUrl(address);
    if (!url.isValid()) return NewWindowRoute::Refused;
    if (OnHost(url, hosts, role::kRakutenAffiliateStaticHost)) return NewWindowRoute::Refused;
    if (address.contains(QLatin1String("/show/countdown?aid="))) return NewWindowRoute::OwnWindow;
    const QString path = url.path();
    // Comparing "/notice" exactly and "/notice/" as a prefix keeps a path such as "/noticeboard"
    // out.
    if (OnHost(url, hosts, role::kYahooNoticeHost) &&
        (path == QLatin1String("/notice") || path.startsWith(QLatin1String("/notice/"))))
        return NewWindowRoute::OwnWindow;
    if ((OnHost(url, hosts, role::kRakutenAuctionHost) ||
         OnHost(url, hosts, role::kRakutenItemHost)) &&
        address.contains(QLatin1String("/item/timer.html")))
        return NewWindowRoute::OwnWindow;
    if (IsAuctionSiteAddress(address, hosts)) return NewWindowRoute::WebPane;
    return NewWindowRoute::ExternalBrowser;
}

// Each early return hands back the page with its empty address, which tells the caller there is
// nothing to show. The address is filled in only after the finished link has passed its check.
BidHistoryPage BidHistoryAddress(const QString& site, const QString& itemUrl,
                                 const QString& auctionKey, const SiteHosts& hosts) {
    BidHistoryPage page;
    if (site == QLatin1String(kSiteRakuten)) {
        if (!IsWebPageAddress(itemUrl)) return page;
        const QString address =
            RakutenAffiliateLink(RakutenSubpageUrl(itemUrl, QStringLiteral("BID_LIST")), hosts);
        if (IsWebPageAddress(address)) page = {address, true};
        return page;
    }
    if (site != QLatin1String(kSiteYahoo)) return page;
    // The check must follow the unwrapping, since it is the final target's host that has to be in
    // the Yahoo! domain.
    const QString address = UnwrapAffiliateLink(
        YahooSubpageUrl(itemUrl, auctionKey, QStringLiteral("BID_HIST"), hosts), hosts);
    if (IsYahooAddress(address, hosts)) page = {address, false};
    return page;
}

// The statics are built once, on the first call, and live until the program ends, so the pointers
// handed out stay valid. The table is built from the hosts and must stay declared after them. The
// item-code function is left empty, which makes DecideSearch skip that step.
SearchEnvironment SearchEnvironment::Builtin() {
    static const SiteHosts hosts;
    static const SiteTable table = BuildSiteTable(hosts);
    static const CurrentSite current;
    SearchEnvironment env;
    env.hosts = &hosts;
    env.sites = &table;
    env.current = &current;
    return env;
}

// Each of the three accessors falls back on its own, so an environment may set just the hosts and
// still get the built-in table and site.
const SiteHosts& SearchEnvironment::Hosts() const {
    return hosts ? *hosts : *Builtin().hosts;
}
const SiteTable& SearchEnvironment::Sites() const {
    return sites ? *sites : *Builtin().sites;
}
const CurrentSite& SearchEnvironment::Current() const {
    return current ? *current : *Builtin().current;
}

SearchEnvironment MakeSearchEnvironment(AppContext& ctx) {
    SearchEnvironment env;
    env.hosts = &ctx.siteHosts;
    env.sites = &ctx.siteTable;
    env.current = &ctx.currentSite;
    env.rakutenItemAddress = [&ctx](const QString& code) -> QString {
        if (!ctx.webApi) return {};
        const QList<RakutenApiItem> items = ctx.webApi->RakutenItemCodeSearch(code);
        return items.isEmpty() ? QString() : items.first().ItemUrl;
    };
    return env;
}

// Tries three routes in order: an auction site address, an item code known to the web service,
// then a search on the current site. The first that applies returns. The item-code step calls the
// service while deciding, so this function may take as long as that call.
SearchDecision DecideSearch(const QString& boxText, const SearchEnvironment& given) {
    const SiteHosts& hosts = given.Hosts();
    const SiteTable& sites = given.Sites();
    const CurrentSite& current = given.Current();

    SearchDecision d;
    d.warning = SearchLengthWarning(boxText);
    // The placeholder is no search text: the site's search opens without words.
    const bool placeholder = boxText == SearchPlaceholder();
    // An emptied text fails both the address test and the item-code test below, so the placeholder
    // goes straight to the site search and pushes nothing onto the history.
    d.text = placeholder ? QString() : RepairTruncatedScheme(boxText);

    if (d.text.startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
        IsAuctionSiteAddress(d.text, hosts)) {
        d.route = SearchDecision::Route::SiteAddress;
        d.navigateTo = d.text;
        d.pushText = d.text;
        return d;
    }
    if (!d.text.isEmpty() && given.rakutenItemAddress) {
        const QString found = given.rakutenItemAddress(d.text);
        // Any answer ends the decision here, even one that is no web page. In that case navigateTo
        // stays empty and the text still goes into the history.
        if (!found.isEmpty()) {
            d.route = SearchDecision::Route::ItemCode;
            // The service's answer is shown only when it is a web page.
            if (IsWebPageAddress(found)) d.navigateTo = found;
            d.pushText = d.text;
            return d;
        }
    }
    d.route = SearchDecision::Route::SiteSearch;
    const SiteRow& row = sites.Row(current.SiteId);
    const QString address =
        row.SearchUrlPrefix + EncodeSearchWords(d.text, row.SearchEncoding) + row.SearchUrlSuffix;
    QString shown;
    // Rakuten searches go out through the affiliate link. For other sites the address is unwrapped
    // and dropped unless it lies in the Yahoo! domain, which leaves nothing to navigate to.
    if (row.Id == QLatin1String(kSiteRakuten)) {
        shown = RakutenAffiliateLink(address, hosts);
    } else {
        shown = UnwrapAffiliateLink(address, hosts);
        if (!IsYahooAddress(shown, hosts)) shown.clear();
    }
    if (IsWebPageAddress(shown)) d.navigateTo = shown;
    d.pushText = d.text;
    return d;
}

void PushSearchHistory(QStringList& history, const QString& text) {
    if (text.isEmpty() || text == SearchPlaceholder()) return;
    // Removing equal entries first moves a repeated search to the top instead of listing it twice.
    // With 99 other entries, the new text makes 100 and the last one is dropped.
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > kSearchHistoryMax)
        history.removeLast();
}

// Keeps the first of several equal entries, which is the most recent one because PushSearchHistory
// adds at the top. For example "a", "", "b", "a" becomes "a", "b".
QStringList CleanSearchHistory(const QStringList& history) {
    QStringList out;
    for (const QString& entry : history) {
        if (entry.isEmpty() || entry == SearchPlaceholder() || out.contains(entry)) continue;
        out << entry;
        if (out.size() == kSearchHistoryMax) break;
    }
    return out;
}

QString ManualPageUrl(const SiteHosts& hosts, const QString& page) {
    QString path = hosts.Value(R(role::kManualPath));
    if (!path.endsWith(u'/')) path += u'/';
    return hosts.Url(R(role::kManualHost), path + page);
}

// Entries that stand for no saved search carry -1. With two saved searches the menu has four
// entries, the last holding number 1 at menu position 3, so the number must be used and not the
// position.
QList<SavedSearchMenuEntry> SavedSearchMenu(const QStringList& savedSearchNames) {
    using K = SavedSearchMenuEntry::Kind;
    if (savedSearchNames.isEmpty())
        return {{K::HowToRegister, QStringLiteral("保存した検索条件登録方法"), -1}};
    QList<SavedSearchMenuEntry> menu{{K::SavedSearchList, QStringLiteral("保存した検索条件"), -1},
                                     {K::Separator, QStringLiteral("-"), -1}};
    for (int j = 0; j < savedSearchNames.size(); ++j)
        menu.append({K::SavedSearch, savedSearchNames[j], j});
    return menu;
}

QString SavedSearchAddress(const QString& link, const SiteHosts& hosts) {
    const QString address = UnwrapAffiliateLink(link.trimmed(), hosts);
    return IsYahooAddress(address, hosts) ? address : QString();
}

// Cuts at whichever of CR and LF comes first, so "x123\r\nabc" gives "x123". Trimming follows the
// cut, so text that begins with a line break has an empty first line and yields Nothing.
ItemLookup DecideClipboardRegistration(const QString& clipboardText, const SiteHosts& hosts) {
    qsizetype end = clipboardText.size();
    for (qsizetype i = 0; i < clipboardText.size(); ++i) {
        const QChar c = clipboardText.at(i);
        if (c == u'\r' || c == u'\n') {
            end = i;
            break;
        }
    }
    const QString firstLine = clipboardText.left(end).trimmed();
    if (firstLine.size() <= 1) return {};
    return LookupForText(UnwrapAffiliateLink(firstLine, hosts), firstLine);
}

DropDecision ClassifyDrop(const QList<QUrl>& urls, const QString& text, const SiteHosts& hosts) {
    DropDecision d;
    // All URLs are searched for a local file before any is read as text, so a file listed after a
    // web address still wins.
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            d.kind = DropDecision::Kind::ListFile;
            d.listFile = url.toLocalFile();
            return d;
        }
    }
    QString dropped = text;
    // When URLs are present, the first one replaces the accompanying text.
    if (!urls.isEmpty()) dropped = urls.first().toString();
    dropped = dropped.trimmed();
    if (dropped.isEmpty()) return d;
    d.lookup = LookupForText(UnwrapAffiliateLink(dropped, hosts), dropped);
    if (d.lookup.kind != ItemLookup::Kind::Nothing) d.kind = DropDecision::Kind::Item;
    return d;
}

// Passes ResolveItem either the address or the auction ID and leaves the other empty. The slot
// counts only if the key was recognised, so an item left there by an earlier look-up is not
// reported as found.
bool RunItemLookup(AppContext& ctx, const ItemLookup& lookup) {
    bool recognised = false;
    switch (lookup.kind) {
    case ItemLookup::Kind::ByAddress:
        recognised = ResolveItem(ctx, lookup.value, QString());
        break;
    case ItemLookup::Kind::ByAuctionId:
        recognised = ResolveItem(ctx, QString(), lookup.value);
        break;
    case ItemLookup::Kind::Nothing:
        break;
    }
    // A recognised key whose item could not be read leaves the slot empty: nothing found.
    return recognised && !ctx.items[kCurrentItemSlot].IsEmpty();
}

namespace {

// The window is enabled again before the result is returned, so callers show their message box
// over a usable window.
bool LookUpWithWindowDisabled(AppContext& ctx, const ItemLookup& lookup) {
    ctx.host.SetMainWindowEnabled(false);
    const bool found = RunItemLookup(ctx, lookup);
    ctx.host.SetMainWindowEnabled(true);
    return found;
}

} // namespace

bool RegisterFromClipboardText(AppContext& ctx, const QString& clipboardText) {
    const ItemLookup lookup = DecideClipboardRegistration(clipboardText, ctx.siteHosts);
    if (LookUpWithWindowDisabled(ctx, lookup)) return true;
    ctx.host.MessageBox(
        QStringLiteral("ペーストされた文字列からは商品情報を発見できませんでした。"),
        MsgIcon::Information, MsgButtons::Ok);
    return false;
}

DropOutcome HandleDrop(AppContext& ctx, const DropDecision& drop, bool touring) {
    // Tested before the drop's kind, so during a tour neither a list file nor an item look-up can
    // touch the task data.
    if (touring) {
        ctx.console.ShowStatusMessage(
            QStringLiteral("巡回中はタスクリストの内容を変更できません。"), QStringLiteral("！"),
            5);
        return DropOutcome::Refused;
    }
    switch (drop.kind) {
    case DropDecision::Kind::Nothing:
        return DropOutcome::Nothing;
    case DropDecision::Kind::ListFile:
        OpenTaskList(ctx, drop.listFile, true);
        return DropOutcome::ListOpened;
    case DropDecision::Kind::Item:
        break;
    }
    if (LookUpWithWindowDisabled(ctx, drop.lookup)) return DropOutcome::ItemFound;
    ctx.host.MessageBox(
        QStringLiteral("ドロップされたＵＲＬには、有効なオークションIDは含まれていませんでした。"),
        MsgIcon::Information, MsgButtons::Ok);
    return DropOutcome::ItemNotFound;
}

PasteOutcome PasteTasks(AppContext& ctx, const MergeListFile& merge) {
    const QString path = ClipboardFilePath(ctx.startup);
    if (!QFileInfo::exists(path)) return PasteOutcome::NoClipboardFile;
    // An empty merge function tests as false, which selects the built-in loader in merge mode.
    const bool ok = merge ? merge(path) : LoadTaskListWithProgress(ctx, path, true);
    if (!ok) {
        ctx.console.ShowStatusMessage(QStringLiteral("コピーしたタスクのペーストに失敗しました。"),
                                      QStringLiteral("×"), 5);
        return PasteOutcome::Failed;
    }
    ctx.host.SelectTaskRow(0);
    ctx.console.ShowStatusMessage(QStringLiteral("コピーしたタスクをペーストしました。"),
                                  QStringLiteral("ｉ"), 5);
    return PasteOutcome::Pasted;
}

} // namespace qv
