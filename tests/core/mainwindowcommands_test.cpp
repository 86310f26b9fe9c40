// The decisions of the main window's commands: the search box's Enter (length warning, scheme
// repair, site addresses, the item-code look-up, the site search in each encoding), its
// history, the registration from the clipboard text and the drops.
#include "TestEnv.h"
#include "app/MainWindowCommands.h"
#include "sites/AuctionUrl.h"
#include "sites/SiteTable.h"
#include "web/SiteHosts.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using Route = SearchDecision::Route;

// Everything a search decision reads, plus a record of the look-ups it asks for. Env() hands out
// pointers to these members and a callback that holds this object, so a Sites must stay in place
// for as long as an environment made from it is used.
struct Sites {
    SiteHosts hosts;
    SiteTable table;
    // Left as constructed, it leads to the Yahoo search, which the tests that skip Select() rely
    // on.
    CurrentSite current;
    QStringList lookedUp;
    QString itemCodeAnswer;
    Sites() {
        // Comes before BuildSiteTable() so that the table is built from hosts that hold the ID;
        // the Rakuten search address expected below contains AFF.
        hosts.Set(QString::fromLatin1(role::kMakerRakutenAffiliateId), u"AFF"_s);
        table = BuildSiteTable(hosts);
    }
    SearchEnvironment Env() {
        SearchEnvironment env;
        env.hosts = &hosts;
        env.sites = &table;
        env.current = &current;
        // Notes each code before answering with the preset text, so a test can tell a look-up that
        // found nothing from one that was not made.
        env.rakutenItemAddress = [this](const QString& code) {
            lookedUp << code;
            return itemCodeAnswer;
        };
        return env;
    }
    void Select(const char* site) { SelectSite(current, table, QString::fromLatin1(site)); }
};

// The encoded words go between this and the suffix; a search without words joins the two directly.
const QString kYahooSearch = u"http://search.auctions.yahoo.co.jp/search?n=100&ei=UTF-8&p="_s;
const QString kYahooSuffix = u"&rkf=1&auccat=0&tab_ex=commerce&slider=0"_s;

} // namespace

TEST(SearchBox, TextCleanUpAndLengthWarning) {
    // Tabs and line breaks are removed, not turned into spaces; the one space in the result was in
    // the input, after the line break.
    EXPECT_EQ(StripSearchText(u"\tカメラ\r\n レンズ\n"_s), u"カメラ レンズ"_s);
    EXPECT_EQ(StripSearchText(u"plain"_s), u"plain"_s);
    const QString warning = u"検索ボックスに入力できるのは２５５文字までです。それ以降は無視されま"
                            u"すのでご注意下さい。\n"
                            "(URLのコピペなどをした場合はご注意下さい。)"_s;
    // The warning starts at 255 characters: 254 give none. Characters are counted, not bytes,
    // since 254 kana take far more than 255 bytes in UTF-8 and still pass.
    EXPECT_EQ(SearchLengthWarning(QString(254, u'あ')), QString());
    EXPECT_EQ(SearchLengthWarning(QString(255, u'あ')), warning);
    EXPECT_EQ(SearchLengthWarning(QString(400, u'a')), warning);
}

TEST(SearchBox, SchemeRepair) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"ttp://a.jp/", u"http://a.jp/"},
        {u"tp://a.jp/", u"http://a.jp/"},
        {u"p://a.jp/", u"http://a.jp/"},
        {u"://a.jp/", u"http://a.jp/"},
        {u"TTP://A.jp/", u"hTTP://A.jp/"},
        {u"http://a.jp/", u"http://a.jp/"},
        {u"ttps://a.jp/", u"ttps://a.jp/"},
        {u"カメラ", u"カメラ"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepairTruncatedScheme(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(SearchBox, WordsInEachEncoding) {
    // The wave dash is U+301C, which has its own bytes in each encoding: E3 80 9C, 81 60 and A1
    // C1. The digits 20 after it stay plain, so %81%6020 is two escaped bytes and then 20. The
    // space becomes a plus sign.
    const QString words = u"カメラ 10〜20"_s;
    EXPECT_EQ(EncodeSearchWords(words, u"UTF8"_s), u"%E3%82%AB%E3%83%A1%E3%83%A9+10%E3%80%9C20"_s);
    EXPECT_EQ(EncodeSearchWords(words, u"Shift-JIS"_s), u"%83%4A%83%81%83%89+10%81%6020"_s);
    EXPECT_EQ(EncodeSearchWords(words, u"EUC"_s), u"%A5%AB%A5%E1%A5%E9+10%A1%C120"_s);
}

TEST(SearchBox, Decisions) {
    Sites s;
    s.hosts.Set(QString::fromLatin1(role::kYahooItemPageHost), u"page.auctions.yahoo.co.jp"_s);
    const QString rakutenItem = u"http://item.auction.rakuten.co.jp/12345678/a/87654321"_s;
    const struct Case {
        const char* site;
        QString text;
        QString itemCodeAnswer;
        Route route;
        // Empty when nothing may be shown, even though a route was chosen, as in the javascript
        // row.
        QString navigate;
        // The text for the history: the repaired address for a site address, the code or words as
        // typed otherwise, and empty for the placeholder.
        QString pushed;
        // Whether the item-code look-up must have been asked. It comes after the site address
        // check and before the site search, so plain words pass through it too.
        bool lookedUp;
    } cases[] = {
        // Site addresses are shown as they are (after the scheme repair).
        {"YAHOO",
         u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s,
         {},
         Route::SiteAddress,
         u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s,
         u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s,
         false},
        {"YAHOO",
         u"tp://page7.auctions.yahoo.co.jp/jp/auction/x1"_s,
         {},
         Route::SiteAddress,
         u"http://page7.auctions.yahoo.co.jp/jp/auction/x1"_s,
         u"http://page7.auctions.yahoo.co.jp/jp/auction/x1"_s,
         false},
        {"RAKUTEN",
         u"HTTPS://auction.rakuten.co.jp/guide/"_s,
         {},
         Route::SiteAddress,
         u"HTTPS://auction.rakuten.co.jp/guide/"_s,
         u"HTTPS://auction.rakuten.co.jp/guide/"_s,
         false},
        {"YAHOO", rakutenItem, {}, Route::SiteAddress, rakutenItem, rakutenItem, false},
        // The item-code search finds an item: its address.
        {"YAHOO", u"a:12345678:87654321"_s, rakutenItem, Route::ItemCode, rakutenItem,
         u"a:12345678:87654321"_s, true},
        // ... but an answer that is no web page is never shown.
        {"YAHOO", u"code"_s, u"javascript:alert(1)"_s, Route::ItemCode, {}, u"code"_s, true},
        // Otherwise the current site's search.
        {"YAHOO",
         u"カメラ"_s,
         {},
         Route::SiteSearch,
         kYahooSearch + u"%E3%82%AB%E3%83%A1%E3%83%A9"_s + kYahooSuffix,
         u"カメラ"_s,
         true},
        {"RAKUTEN",
         u"カメラ"_s,
         {},
         Route::SiteSearch,
         u"http://hb.afl.rakuten.co.jp/hgc/AFF/?pc="_s +
             QString::fromLatin1(QUrl::toPercentEncoding(
                 u"http://esearch.rakuten.co.jp/rms/sd/esearch/vc?_dm=%A1%F5&sitem=%A5%AB%A5%E1%A5%E9&sv=13&sf=1&v=2&g=0"_s)),
         u"カメラ"_s,
         true},
        // An address of another site is searched for, not shown.
        {"YAHOO",
         u"http://example.com/a b"_s,
         {},
         Route::SiteSearch,
         kYahooSearch + u"http%3A%2F%2Fexample.com%2Fa+b"_s + kYahooSuffix,
         u"http://example.com/a b"_s,
         true},
        // The placeholder and the empty text: the search without words, nothing pushed.
        {"YAHOO",
         SearchPlaceholder(),
         {},
         Route::SiteSearch,
         kYahooSearch + kYahooSuffix,
         {},
         false},
        {"YAHOO", QString(), {}, Route::SiteSearch, kYahooSearch + kYahooSuffix, {}, false},
    };
    for (const Case& c : cases) {
        // The rows share one Sites, so site, record and answer are set anew for each; otherwise a
        // look-up from the row before would still be listed.
        s.Select(c.site);
        s.lookedUp.clear();
        s.itemCodeAnswer = c.itemCodeAnswer;
        const SearchDecision d = DecideSearch(c.text, s.Env());
        const std::string name = c.text.toStdString();
        EXPECT_EQ(d.route, c.route) << name;
        EXPECT_EQ(d.navigateTo, c.navigate) << name;
        EXPECT_EQ(d.pushText, c.pushed) << name;
        EXPECT_EQ(d.warning, QString()) << name;
        // Comparing the whole list also catches a second look-up of the same text. The callback
        // gets the text after the scheme repair.
        EXPECT_EQ(s.lookedUp,
                  c.lookedUp ? QStringList{RepairTruncatedScheme(c.text)} : QStringList())
            << name;
    }
}

TEST(SearchBox, ALongTextIsWarnedAboutAndStillSearched) {
    Sites s;
    // Plain letters encode to themselves, so the address shows that all 255 are searched for and
    // nothing is cut.
    const QString text(255, u'a');
    const SearchDecision d = DecideSearch(text, s.Env());
    EXPECT_FALSE(d.warning.isEmpty());
    EXPECT_EQ(d.navigateTo, kYahooSearch + text + kYahooSuffix);
    EXPECT_EQ(d.pushText, text);
}

TEST(SearchBox, YahooSearchOnAnotherDomainIsNotShown) {
    Sites s;
    // The constructor built the table with the earlier host, so it is built again after this
    // change.
    s.hosts.Set(QString::fromLatin1(role::kYahooSearchHost), u"search.example.org"_s);
    s.table = BuildSiteTable(s.hosts);
    const SearchDecision d = DecideSearch(u"カメラ"_s, s.Env());
    // The search now leads to a host outside Yahoo's domain, so no address comes back; the words
    // still go to the history.
    EXPECT_EQ(d.navigateTo, QString());
    EXPECT_EQ(d.pushText, u"カメラ"_s);
}

TEST(SearchBox, WithoutEnvironmentTheBuiltInSitesServe) {
    // No hosts, table, current site or callback are filled in, so DecideSearch() has to fall back
    // by itself and must not call an empty look-up.
    const SearchDecision d = DecideSearch(u"x"_s, SearchEnvironment{});
    EXPECT_EQ(d.navigateTo, kYahooSearch + u"x"_s + kYahooSuffix);
}

TEST(SearchBox, HistoryRule) {
    const auto numbered = [](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << QString::number(i);
        return l;
    };
    // The newest entry comes first. A text already in the list moves to the front instead of
    // appearing twice: pushing c onto a, b, c gives c, a, b. The placeholder and an empty text
    // change nothing.
    const struct Case {
        QStringList before;
        QString pushed;
        QStringList after;
    } cases[] = {
        {{}, u"a"_s, {u"a"_s}},
        {{u"a"_s, u"b"_s, u"c"_s}, u"c"_s, {u"c"_s, u"a"_s, u"b"_s}},
        {{u"a"_s, u"b"_s}, u"a"_s, {u"a"_s, u"b"_s}},
        {{u"a"_s}, SearchPlaceholder(), {u"a"_s}},
        {{u"a"_s}, QString(), {u"a"_s}},
        // 99 entries: a new one drops the last.
        {numbered(1, 99), u"new"_s, QStringList{u"new"_s} + numbered(1, 98)},
        // 99 entries and the pushed text among them: nothing is dropped.
        {numbered(1, 99), u"50"_s, QStringList{u"50"_s} + numbered(1, 49) + numbered(51, 99)},
        // An over-long list (an old file) shrinks to 99.
        {numbered(1, 120), u"x"_s, QStringList{u"x"_s} + numbered(1, 98)},
    };
    for (const Case& c : cases) {
        QStringList h = c.before;
        PushSearchHistory(h, c.pushed);
        EXPECT_EQ(h, c.after) << c.pushed.toStdString();
    }
    // Cleaning drops the placeholder, empty texts and repeats; the first a keeps its place and the
    // later one goes.
    EXPECT_EQ(CleanSearchHistory({u"a"_s, SearchPlaceholder(), QString(), u"b"_s, u"a"_s}),
              (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(CleanSearchHistory(numbered(1, 150)).size(), kSearchHistoryMax);
}

TEST(ClipboardRegistration, Decisions) {
    SiteHosts hosts;
    using K = ItemLookup::Kind;
    const QString item = u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s;
    // Only the first line counts, and it is trimmed before it is judged, so a padded x gives
    // nothing just like a bare one. An empty first line gives nothing even with an ID below it.
    const struct Case {
        QString clipboard;
        ItemLookup expected;
    } cases[] = {
        {QString(), {}},
        {u"x"_s, {}},
        {u"  x \r\nmore"_s, {}},
        {u"\nx123456789"_s, {}}, // the first line is empty
        {u"  x123456789  \r\nsecond line"_s, {K::ByAuctionId, u"x123456789"_s}},
        {item + u"\n"_s, {K::ByAddress, item}},
        {u"https://auction.rakuten.co.jp/item/x"_s,
         {K::ByAddress, u"https://auction.rakuten.co.jp/item/x"_s}},
        // An affiliate link is unwrapped first.
        {u"http://pt.afl.rakuten.co.jp/c/x/?url=http%3A%2F%2Fitem.auction.rakuten.co.jp%2Fa"_s,
         {K::ByAddress, u"http://item.auction.rakuten.co.jp/a"_s}},
        // "http" that is no web address is looked up as an ID, never fetched.
        {u"httpx123"_s, {K::ByAuctionId, u"httpx123"_s}},
        {u"http:/broken"_s, {K::ByAuctionId, u"http:/broken"_s}},
        {u"file:///etc/passwd"_s, {K::ByAuctionId, u"file:///etc/passwd"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideClipboardRegistration(c.clipboard, hosts), c.expected)
            << c.clipboard.toStdString();
}

TEST(Drop, Classification) {
    SiteHosts hosts;
    using D = DropDecision::Kind;
    using K = ItemLookup::Kind;
    const QString item = u"https://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s;
    // Local files win over text. Without one, the dropped text is classified, and the URL stands
    // in when there is no text, as in the ftp row. Text that is only white space counts as
    // nothing.
    const struct Case {
        QList<QUrl> urls;
        QString text;
        D kind;
        QString file;
        ItemLookup lookup;
    } cases[] = {
        {{}, QString(), D::Nothing, {}, {}},
        {{}, u"  \n"_s, D::Nothing, {}, {}},
        // Files: the first local file, even after a web address.
        {{QUrl(item), QUrl::fromLocalFile(u"/tmp/a.qvtask"_s), QUrl::fromLocalFile(u"/tmp/b"_s)},
         QString(),
         D::ListFile,
         u"/tmp/a.qvtask"_s,
         {}},
        // A link from a browser arrives as a URL: it is dropped text.
        {{QUrl(item)}, item, D::Item, {}, {K::ByAddress, item}},
        {{}, item + u"\n"_s, D::Item, {}, {K::ByAddress, item}},
        {{}, u" x123456789 "_s, D::Item, {}, {K::ByAuctionId, u"x123456789"_s}},
        // Other schemes are never looked up as addresses.
        {{QUrl(u"ftp://files.example/x"_s)},
         QString(),
         D::Item,
         {},
         {K::ByAuctionId, u"ftp://files.example/x"_s}},
        {{}, u"javascript:alert(1)"_s, D::Item, {}, {K::ByAuctionId, u"javascript:alert(1)"_s}},
        {{}, u"httpfoo"_s, D::Item, {}, {K::ByAuctionId, u"httpfoo"_s}},
    };
    for (const Case& c : cases) {
        const DropDecision d = ClassifyDrop(c.urls, c.text, hosts);
        EXPECT_EQ(d.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(d.listFile, c.file) << c.text.toStdString();
        EXPECT_EQ(d.lookup, c.lookup) << c.text.toStdString();
    }
}

TEST(AddressKinds, SiteAndWebAddresses) {
    SiteHosts hosts;
    // The port is part of the host: with 8080 set, the same name without a port is still a web
    // page but not an auction site.
    hosts.Set(QString::fromLatin1(role::kRakutenAuctionHost), u"auction.sim.test:8080"_s);
    const struct {
        const char16_t* text;
        bool web, auctionSite, yahoo;
    } cases[] = {
        {u"http://page.auctions.yahoo.co.jp/jp/auction/x1", true, true, true},
        {u"https://auctions.yahoo.co.jp/", true, true, true},
        {u"http://login.yahoo.co.jp/", true, false, true},
        {u"http://auction.sim.test:8080/item/", true, true, false},
        {u"http://auction.sim.test/item/", true, false, false},
        {u"http://sa.auction.item.rakuten.co.jp/x", true, false, false},
        {u"http://item.auction.rakuten.co.jp/x", true, true, false},
        {u"http://auctions.yahoo.co.jp.evil.example/", true, false, false},
        {u"ftp://auctions.yahoo.co.jp/", false, false, false},
        {u"http:///nohost", false, false, false},
        {u"auctions.yahoo.co.jp", false, false, false},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf16(c.text);
        EXPECT_EQ(IsWebPageAddress(t), c.web) << t.toStdString();
        EXPECT_EQ(IsAuctionSiteAddress(t, hosts), c.auctionSite) << t.toStdString();
        EXPECT_EQ(IsYahooAddress(t, hosts), c.yahoo) << t.toStdString();
    }
}

TEST(WebPane, NewWindowRoutes) {
    SiteHosts hosts;
    hosts.Set(QString::fromLatin1(role::kYahooNoticeHost), u"notice.sim.test:8080"_s);
    using R = NewWindowRoute;
    // The own-window pages have to be recognised before the auction sites, since the countdown and
    // timer pages lie on hosts that otherwise stay in the pane. The notice path must match as a
    // whole segment: /notice and /notice/maintenance do, /noticeboard does not. The affiliate host
    // is refused even though its addresses are ordinary http and https ones.
    const struct {
        const char16_t* address;
        R route;
    } cases[] = {
        // Pop-ups that get a window of their own.
        {u"http://page.auctions.yahoo.co.jp/show/countdown?aid=x123", R::OwnWindow},
        {u"http://notice.sim.test:8080/notice/maintenance", R::OwnWindow},
        {u"http://notice.sim.test:8080/notice", R::OwnWindow},
        {u"http://auction.rakuten.co.jp/item/timer.html?id=5", R::OwnWindow},
        {u"http://item.auction.rakuten.co.jp/12/item/timer.html", R::OwnWindow},
        // The notice host elsewhere, and "/notice" on another port or host.
        {u"http://notice.sim.test:8080/noticeboard", R::ExternalBrowser},
        {u"http://notice.sim.test/notice/x", R::ExternalBrowser},
        // The auction sites stay in the pane.
        {u"http://page.auctions.yahoo.co.jp/jp/auction/x1", R::WebPane},
        {u"https://auctions.yahoo.co.jp/closeduser/jp/show/mystatus", R::WebPane},
        {u"http://auction.rakuten.co.jp/item/12345678/", R::WebPane},
        {u"http://item.auction.rakuten.co.jp/x", R::WebPane},
        // Everything else on the web goes out; the rest nowhere.
        {u"https://www.example.org/ad?x=1", R::ExternalBrowser},
        {u"http://auctions.yahoo.co.jp.evil.example/", R::ExternalBrowser},
        {u"http://login.yahoo.co.jp/config/login", R::ExternalBrowser},
        {u"http://static.affiliate.rakuten.co.jp/p.gif", R::Refused},
        {u"https://static.affiliate.rakuten.co.jp/widget.js", R::Refused},
        {u"javascript:alert(1)", R::Refused},
        {u"file:///etc/passwd", R::Refused},
        {u"data:text/html,<b>x</b>", R::Refused},
        {u"about:blank", R::Refused},
        {u"", R::Refused},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.address);
        EXPECT_EQ(RouteNewWindow(a, hosts), c.route) << a.toStdString();
    }
}

TEST(TaskMenu, BidHistoryPages) {
    SiteHosts hosts;
    hosts.Set(QString::fromLatin1(role::kMakerRakutenAffiliateId), u"AFF"_s);
    // Yahoo!: the item's bid history page, with the Referer.
    EXPECT_EQ(BidHistoryAddress(u"YAHOO"_s, u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s,
                                u"x123456789"_s, hosts),
              (BidHistoryPage{u"http://page.auctions.yahoo.co.jp/jp/show/bid_hist?aID=x123456789"_s,
                              false}));
    // Rakuten: the item's bid list through the maker's affiliate redirect, past the cache.
    const QString item = u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s;
    const BidHistoryPage rakuten = BidHistoryAddress(u"RAKUTEN"_s, item, u"a:12345678:87654321"_s, hosts);
    EXPECT_TRUE(rakuten.fresh);
    EXPECT_TRUE(IsWebPageAddress(rakuten.address)) << rakuten.address.toStdString();
    EXPECT_FALSE(rakuten.address.startsWith(item)); // routed through the redirect
    // Unwrapping must lead back to the item's own address with bid added. Only the start is
    // compared, which leaves room for anything after it.
    EXPECT_TRUE(UnwrapAffiliateLink(rakuten.address, hosts).startsWith(item + u"bid"_s))
        << rakuten.address.toStdString();
    // Nothing for a task without a usable address or of no known site.
    EXPECT_EQ(BidHistoryAddress(u"RAKUTEN"_s, u"javascript:alert(1)"_s, u"k"_s, hosts), BidHistoryPage{});
    EXPECT_EQ(BidHistoryAddress(u"OTHER"_s, item, u"k"_s, hosts), BidHistoryPage{});
}

TEST(SavedSearches, MenuAndAddresses) {
    using K = SavedSearchMenuEntry::Kind;
    // With nothing saved, the menu has one entry that explains how to register a search. The index
    // is -1 for entries that stand for no saved search.
    EXPECT_EQ(SavedSearchMenu({}),
              (QList<SavedSearchMenuEntry>{{K::HowToRegister, u"保存した検索条件登録方法"_s, -1}}));
    // The last number is the position in the list given, not in the menu: the heading and the
    // separator take the first two places, yet the first search has index 0.
    EXPECT_EQ(SavedSearchMenu({u"カメラ"_s, u"時計"_s}),
              (QList<SavedSearchMenuEntry>{{K::SavedSearchList, u"保存した検索条件"_s, -1},
                                           {K::Separator, u"-"_s, -1},
                                           {K::SavedSearch, u"カメラ"_s, 0},
                                           {K::SavedSearch, u"時計"_s, 1}}));

    SiteHosts hosts;
    // The #MyShortCut part must stay as it is; an escaped # would become part of the file name.
    EXPECT_EQ(ManualPageUrl(hosts, u"Page_2_Import.htm#MyShortCut"_s),
              u"http://www.lumenvale.jp/Manual/V3/Page_2_Import.htm#MyShortCut"_s);
    const QString search = u"http://search.auctions.yahoo.co.jp/search?ss=1&auccat=0"_s;
    // Spaces around a link are dropped before the check, and a wrapped link is judged by its
    // target. A search on a foreign site, another scheme or an empty link gives an empty result.
    const struct {
        QString link, shown;
    } cases[] = {
        {search, search},
        {u" "_s + search + u" "_s, search},
        // An affiliate link is unwrapped to its target.
        {u"http://ck.jp.ap.valuecommerce.com/servlet/referral?sid=1&pid=2&vc_url="
         "http%3A%2F%2Fsearch.auctions.yahoo.co.jp%2Fsearch%3Fp%3Da"_s,
         u"http://search.auctions.yahoo.co.jp/search?p=a"_s},
        {u"http://example.com/search?p=a"_s, QString()},
        {u"javascript:alert(1)"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedSearchAddress(c.link, hosts), c.shown) << c.link.toStdString();
}
