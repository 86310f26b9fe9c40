// The import sources on the real browser session against the site simulator: the four paged
// sources (login first, then the source's own page, every page or a No after the first), a
// failed login, LIMIT and a paste after it, the window closed on the way, the main browser's
// page, drops of an address and of files, and the synchronisation of the saved searches.
#include "EngineFixture.h"
#include "io/ImportSources.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"

#include <QApplication>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The ids and passwords carry a double quote, an apostrophe, spaces and Japanese text on purpose:
// a login that quotes or encodes them wrongly would not match the accounts given to the simulator
// in Fresh().
const QString kYahooId = u"bidder1"_s;
const QString kYahooPassword = u"pa\"ss 日本語"_s;
const QString kRakutenId = u"me@example.jp"_s;
const QString kRakutenPassword = u"r'ak 楽天"_s;
const QString kSeller = u"seller_A"_s;
// The separator line as the console shows it, 64 hyphens. The tests compare whole lines with it,
// so the length matters.
const QString kDashes = QString(64, u'-');

// YahooKey(3) is x500000003. Each n has its own key, so a test can add an auction beside those of
// Auctions() by choosing a higher n.
QString YahooKey(int n) { return QStringLiteral("x%1").arg(500000000 + n); }
// The same padded number goes into both halves: RakutenKey(7) is a:10000007:20000007. The width
// stays fixed as long as n is below 10000.
QString RakutenKey(int n) {
    return QStringLiteral("a:1000%1:2000%1").arg(n, 4, 10, QLatin1Char('0'));
}

// The simulator world and the browser session are shared by the whole suite, so logins, tasks and
// messages outlive a test and SetUp() has to undo them. The window is an ordinary member and
// therefore new for each test, with an empty console.
class ImportSourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_world = new EngineWorld;
        EngineWorld& w = *s_world;
        w.LookUpThroughSimulator();
        // The session is released from its unique_ptr because the static pointer owns it from here
        // on; TearDownTestSuite() deletes it.
        s_browser = w.sessions->CreateSession().release();
        // Set once for the suite and not touched again by the tests. The last check of the
        // saved-search synchronisation depends on it.
        s_browser->SetRefererAddress(
            w.hosts.Url(QString::fromLatin1(role::kMakerSiteHost), u"/"_s));
    }
    static void TearDownTestSuite() {
        // The browser goes first: it was created by the world's session object and must not
        // outlive it.
        delete s_browser;
        s_browser = nullptr;
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so a world that did not
        // start is reported with its own error text instead of through failures further on.
        ASSERT_TRUE(w().started) << w().error.toStdString();
        Fresh();
        // Tasks, message boxes and prepared answers belong to the shared world. A task left by an
        // earlier test would turn an import into a skip, and a left-over answer would be given to
        // the wrong question.
        w().ctx.tasks.Clear();
        w().host.messages.clear();
        w().host.answers.clear();
        w().ctx.settings.yahooEmail = kYahooId;
        w().ctx.settings.yahooPassword = kYahooPassword;
        w().ctx.settings.rakutenEmail = kRakutenId;
        w().ctx.settings.rakutenPassword = kRakutenPassword;
        w().ctx.settings.savedSearches.clear();
        // Well above the 201 auctions of the largest test, so the limit plays no part unless a
        // test lowers it. With confirmByPage at 0 the runs go from page to page without asking.
        window.options.limit = 1000;
        window.options.confirmByPage = 0;
    }
    // Nobody logged in, the two accounts known, blank pages.
    void Fresh() {
        // The order counts: the reset comes before the accounts are sent, as it would otherwise
        // take them away again. In between, the browser leaves whatever page the previous run
        // ended on.
        w().Reset();
        browser().NavigatePlain(u"about:blank"_s);
        browser().WaitForPage(5000);
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kYahooId, kYahooPassword}}},
                                      {"RAKUTEN", QVariantMap{{kRakutenId, kRakutenPassword}}}}}}));
    }
    // Valid only between SetUpTestSuite() and TearDownTestSuite(), as is browser(): both
    // dereference the static pointers without a check.
    static EngineWorld& w() { return *s_world; }
    static BrowserSession& browser() { return *s_browser; }

    // `count` auctions of each site: watched, listed by the seller, found by saved search 1.
    void Auctions(int count, int pageSize) {
        // Builds on Fresh(): the scenario sent here names no accounts and relies on the earlier
        // ones staying in force, since a scenario is merged into what the simulator already has.
        // Both sites get the same number of auctions, and prices and end times grow with the index
        // so that no two on a site are alike.
        QVariantMap items;
        QVariantList yahoo, rakuten;
        for (int i = 0; i < count; ++i) {
            items.insert(YahooKey(i), QVariantMap{{"title", QStringLiteral("品物 %1").arg(i)},
                                                  {"price", 1000 + i},
                                                  {"seller", kSeller},
                                                  {"endsInSeconds", 3600 + i}});
            items.insert(RakutenKey(i), QVariantMap{{"title", QStringLiteral("楽天 %1").arg(i)},
                                                    {"price", 2000 + i},
                                                    {"endsInSeconds", 3600 + i}});
            yahoo << YahooKey(i);
            rakuten << RakutenKey(i);
        }
        w().Scenario(QJsonObject::fromVariantMap(
            {{"items", items},
             {"pageSize", pageSize},
             {"watchLists", QVariantMap{{"YAHOO", yahoo}, {"RAKUTEN", rakuten}}},
             {"savedSearches", QVariantList{QVariantMap{{"name", "カメラ"}, {"items", yahoo}}}}}));
        // The bookmark stands at index 0 of the settings, which is what Run() asks for, while its
        // address says ss=1: the simulator counts its saved searches from 1.
        w().ctx.settings.savedSearches = {
            {u"カメラ"_s, w().hosts.Url(QString::fromLatin1(role::kYahooSearchHost),
                                        u"/search?ss=1&auccat=0"_s)}};
    }
    // Fills in the saved search and the seller for every source, whichever of them it needs, so
    // the tests can loop over sources. Count and console start empty and describe this run alone.
    // Tasks, message boxes and the simulator's request log are not cleared; a test that counts
    // those does it itself.
    ImportOutcome Run(ImportSource source) {
        ImportSourceRequest r;
        r.source = source;
        r.savedSearch = 0;
        r.sellerId = kSeller;
        window.runningImportCount = 0;
        window.console.clear();
        return RunImportSource(w().ctx, window, browser(), r);
    }
    // Picks the console lines of one kind in their order, so a test can check page headings, page
    // totals or skips without fixing every line between them.
    QStringList ConsoleStarting(const QString& prefix) const {
        QStringList out;
        for (const QString& line : window.console)
            if (line.startsWith(prefix)) out << line;
        return out;
    }
    QStringList MessageTexts() const {
        QStringList out;
        for (const auto& m : w().host.messages) out << m.text;
        return out;
    }
    // The page requests of the run, in order, as "path?query" (the items' pages, their
    // remaining time, affiliate redirects, web services, icons and the control interface left
    // out).
    QStringList PageRequests() {
        QStringList out;
        // Takes the simulator's whole log since the last ClearRequests(). A test that expects an
        // exact number of pages must clear the log before the run.
        for (const QJsonValue& v : w().sim.Requests()) {
            const QJsonObject r = v.toObject();
            const QString path = r.value("path").toString();
            // What remains is the lists and the logins. Look-ups of single auctions vary with the
            // number of new ones and would hide the sequence of pages the tests are about.
            if (path.startsWith(u"/AuctionWebService"_s) || path.startsWith(u"/services/"_s) ||
                path.startsWith(u"/jp/auction/"_s) || path.startsWith(u"/item/"_s) ||
                path == u"/jp/now"_s || path == u"/favicon.ico"_s || path.startsWith(u"/_"_s) ||
                path.startsWith(u"/hgc/"_s) || path.startsWith(u"/hsc/"_s))
                continue;
            const QString query = r.value("query").toString();
            out << (query.isEmpty() ? path : path + u'?' + query);
        }
        return out;
    }

    HeadlessImportWindow window;
    static EngineWorld* s_world;
    static BrowserSession* s_browser;
};
EngineWorld* ImportSourcesTest::s_world = nullptr;
BrowserSession* ImportSourcesTest::s_browser = nullptr;

// One row for each paged source. Both path and loginPath are compared as prefixes, so query
// strings and further login steps below the same path match too.
struct SourceCase {
    ImportSource source;
    QString path;      // the source's page
    QString loginPath; // a page of its site's login
    QString closing;
    int perPage;       // items on each full page
};

// The order is relied upon: the warnings in FailedLoginShowsTheSourcesWarning are matched by
// index, and other tests take the closing line of the Yahoo! watch list from kSources[0]. The
// saved search has 100 items a page although the scenario's page size is 50, because its address
// asks for n=100.
const SourceCase kSources[] = {
    {ImportSource::YahooWatchList, u"/jp/show/mystatus"_s, u"/config/login"_s,
     u"ヤフオク! ウォッチリストからのインポートを終了しました。"_s, 50},
    {ImportSource::SavedSearch, u"/search"_s, u"/config/login"_s,
     u"ヤフオク! 保存した検索条件(カメラ)からのインポートを終了しました。"_s, 100},
    {ImportSource::Seller, u"/jp/user/seller_A"_s, u"/config/login"_s,
     u"ヤフオク! 指定ID(seller_A)出品商品からのインポートを終了しました。"_s, 50},
    {ImportSource::RakutenWatchList, u"/rms/mya/wl/list/open"_s, u"/rms/nid/login"_s,
     u"楽天オークション ウォッチリストからのインポートを終了しました。"_s, 50},
};

} // namespace

TEST_F(ImportSourcesTest, EverySourceLogsInFirstThenReadsAllItsPages) {
    // Three pages of every source: 50 + 50 + 1 a page (the saved search: 100 + 100 + 1).
    for (const SourceCase& c : kSources) {
        SCOPED_TRACE(c.path.toStdString());
        Fresh();
        Auctions(201, 50);
        // The saved search needs all 201 for a third page (100 + 100 + 1); with 50 a page, 101 are
        // enough (50 + 50 + 1). Either way the last page holds a single auction, which catches a
        // run that stops one page early.
        const int total = c.perPage == 100 ? 201 : 101;
        if (c.source != ImportSource::SavedSearch) {
            // The other lists hold 101 of the auctions.
            QVariantList keys;
            // Indices 0 to 100, in the key form of the site that the source reads.
            for (int i = 0; i < total; ++i)
                keys << (c.source == ImportSource::RakutenWatchList ? RakutenKey(i) : YahooKey(i));
            if (c.source == ImportSource::Seller) {
                // Two things have to agree for the seller: the list itself and the seller named by
                // each auction. The second scenario changes only the seller of auctions 101 to
                // 200; their titles and prices stay.
                w().Scenario(QJsonObject::fromVariantMap({{"sellers", QVariantMap{{kSeller, keys}}}}));
                // Only the listed ones carry the seller's name.
                for (int i = total; i < 201; ++i)
                    w().Scenario(QJsonObject::fromVariantMap(
                        {{"items", QVariantMap{{YahooKey(i), QVariantMap{{"seller", "other"}}}}}}));
            } else {
                // Only the list of the site under test is replaced, under the name the scenario
                // uses for it.
                const char* site = c.source == ImportSource::RakutenWatchList ? "RAKUTEN" : "YAHOO";
                w().Scenario(QJsonObject::fromVariantMap(
                    {{"watchLists", QVariantMap{{site, keys}}}}));
            }
        }
        // The three Yahoo! sources share the same auctions. Without clearing, the second source
        // would find the first one's tasks and skip them, and the totals below would fail.
        w().ctx.tasks.Clear();
        w().sim.ClearRequests();
        w().host.messages.clear();
        EXPECT_EQ(Run(c.source), ImportOutcome::Done);

        EXPECT_EQ(w().ctx.tasks.Count(), total);
        EXPECT_EQ(window.runningImportCount, total);
        // Exactly three headings: neither a missing page nor an attempt at a fourth goes
        // unnoticed.
        EXPECT_EQ(ConsoleStarting(u"// Page"_s),
                  QStringList({u"// Page -    1"_s, u"// Page -    2"_s, u"// Page -    3"_s}));
        // The totals are given page by page, not summed: for the saved search 100, 100 and 1, for
        // the others 50, 50 and 1.
        EXPECT_EQ(ConsoleStarting(u"※"_s),
                  QStringList({u"※%1 個の商品をインポートしました。"_s.arg(c.perPage),
                               u"※%1 個の商品をインポートしました。"_s.arg(c.perPage),
                               u"※1 個の商品をインポートしました。"_s}));
        // One separator for each page, and the closing line comes after the last of them.
        EXPECT_EQ(window.console.count(kDashes), 3);
        EXPECT_EQ(window.console.last(), c.closing);
        EXPECT_TRUE(w().host.messages.empty()) << MessageTexts().join(u'|').toStdString();

        // Not logged in: the source's own page, the login, the source's page again, then the
        // further pages.
        const QStringList pages = PageRequests();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.first().startsWith(c.path)) << pages.join(u' ').toStdString();
        // A login may take several requests, so the last one is the mark that divides the
        // sequence. Its index must be above 0 because the source's own page was asked for before
        // it; -1 would mean that no login took place.
        qsizetype lastLogin = -1;
        for (qsizetype i = 0; i < pages.size(); ++i)
            if (pages[i].startsWith(c.loginPath)) lastLogin = i;
        ASSERT_GT(lastLogin, 0) << pages.join(u' ').toStdString();
        // Three requests after the login: the first page once more, then pages 2 and 3. The one
        // made before the login is not among them.
        const QStringList after = pages.mid(lastLogin + 1);
        ASSERT_EQ(after.size(), 3) << after.join(u' ').toStdString();
        for (const QString& p : after) EXPECT_TRUE(p.startsWith(c.path)) << p.toStdString();
        // The seller import never reads the watch list.
        if (c.source == ImportSource::Seller) {
            EXPECT_FALSE(pages.join(u' ').contains(u"/jp/show/mystatus"_s));
        }
        // after[1] is the second page. The saved search is addressed by the position of its first
        // item, so page 2 starts at b=101; the other lists are addressed by page number.
        EXPECT_TRUE(after[1].contains(c.source == ImportSource::SavedSearch ? u"&n=100&b=101"_s
                                      : c.source == ImportSource::RakutenWatchList ? u"pn=2"_s
                                                                                   : u"apg=2"_s))
            << after[1].toStdString();

        // Logged in now: a second run reads the pages only, every auction already a task.
        w().sim.ClearRequests();
        // The browser still holds the login of the first run. Three requests in all therefore mean
        // no login and no repeated first page.
        EXPECT_EQ(Run(c.source), ImportOutcome::Done);
        EXPECT_EQ(w().ctx.tasks.Count(), total);
        EXPECT_EQ(PageRequests().size(), 3) << PageRequests().join(u' ').toStdString();
        // Each known auction gets its own skip line, and a page of nothing but skips reports that
        // none was imported instead of a total of 0.
        EXPECT_EQ(ConsoleStarting(u"-- [SKIP]"_s).size(), total);
        EXPECT_EQ(ConsoleStarting(u"※"_s),
                  QStringList({u"※一つもインポートできませんでした。"_s,
                               u"※一つもインポートできませんでした。"_s,
                               u"※一つもインポートできませんでした。"_s}));
    }
}

TEST_F(ImportSourcesTest, ConfirmByPageNoAfterTheFirstPage) {
    Auctions(101, 50);
    window.options.confirmByPage = 1;
    // The answers are used up in the order given, one for each question. The three runs below walk
    // through the 101 auctions with No, Yes/No and Yes/Yes and end at 50, 100 and 101 tasks.
    w().host.answers = {MsgAnswer::No};
    EXPECT_EQ(Run(ImportSource::YahooWatchList), ImportOutcome::Done);
    EXPECT_EQ(w().ctx.tasks.Count(), 50);
    EXPECT_EQ(MessageTexts(),
              QStringList({u"次のページがあるようです。次のページもインポートしますか？"_s}));
    EXPECT_EQ(w().host.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ConsoleStarting(u"// Page"_s), QStringList({u"// Page -    1"_s}));
    // A No ends the import in the ordinary way: the result is Done and the closing line is still
    // written.
    EXPECT_EQ(window.console.last(), kSources[0].closing);

    // Yes, then No: two pages; the last page asks nothing.
    w().ctx.tasks.Clear();
    w().host.messages.clear();
    w().host.answers = {MsgAnswer::Yes, MsgAnswer::No};
    EXPECT_EQ(Run(ImportSource::YahooWatchList), ImportOutcome::Done);
    EXPECT_EQ(w().ctx.tasks.Count(), 100);
    EXPECT_EQ(w().host.messages.size(), 2u);
    // Cleared again, or the auctions of the run before would be skipped and the count of 101 would
    // prove nothing about this one.
    w().ctx.tasks.Clear();
    w().host.messages.clear();
    w().host.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    EXPECT_EQ(Run(ImportSource::YahooWatchList), ImportOutcome::Done);
    EXPECT_EQ(w().ctx.tasks.Count(), 101);
    EXPECT_EQ(w().host.messages.size(), 2u);
}

// Only the settings get the wrong password; the simulator keeps the right one from Fresh(), which
// also left nobody logged in. The three auctions make sure that the 0 tasks come from the refused
// login and not from empty lists.
TEST_F(ImportSourcesTest, FailedLoginShowsTheSourcesWarning) {
    Auctions(3, 50);
    w().ctx.settings.yahooPassword = u"wrong"_s;
    w().ctx.settings.rakutenPassword = u"wrong"_s;
    const QString yahooHint = u"\r\nYahoo!JAPAN IDやパスワードを確認してください。"_s;
    // In the order of kSources. Each source words its warning differently; the three Yahoo! ones
    // share the hint on the second line.
    const QString warnings[] = {
        u"ヤフオク!のウォッチリストへのログインに失敗しました。"_s + yahooHint,
        u"ヤフオク!の保存した検索条件へのログインに失敗しました。"_s + yahooHint,
        u"ヤフオク!へのログインに失敗しました。"_s + yahooHint,
        u"楽天オークション・ウォッチリストへのログインに失敗しました。\r\nユーザIDやパスワードを確認してください。"_s,
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        w().host.messages.clear();
        EXPECT_EQ(Run(kSources[i].source), ImportOutcome::LoginFailed);
        ASSERT_EQ(w().host.messages.size(), 1u);
        EXPECT_EQ(w().host.messages[0].text, warnings[i]);
        EXPECT_EQ(w().host.messages[0].icon, MsgIcon::Warning);
        // Nothing at all is written after a refused login, not even the closing line, so the
        // message box is the only report.
        EXPECT_TRUE(window.console.isEmpty()) << window.console.join(u'|').toStdString();
        EXPECT_EQ(w().ctx.tasks.Count(), 0);
    }
}

TEST_F(ImportSourcesTest, LimitStopsThePageAndAPasteRegistersUpToItAgain) {
    // All 20 auctions fit on one page, so the limit of 5 is met in the middle of it and not at a
    // page change.
    Auctions(20, 20);
    window.options.limit = 5;
    EXPECT_EQ(Run(ImportSource::YahooWatchList), ImportOutcome::Done);
    EXPECT_EQ(w().ctx.tasks.Count(), 5);
    EXPECT_EQ(ConsoleStarting(u"※"_s), QStringList({u"※5 個の商品をインポートしました。"_s}));
    const qsizetype dashes = window.console.indexOf(kDashes);
    // indexOf() gives -1 for a missing separator; stopping here keeps the next check from
    // comparing the wrong part of the console.
    ASSERT_GT(dashes, 0);
    EXPECT_EQ(window.console.mid(dashes),
              QStringList({kDashes, u"最大インポート件数に達したため、インポートを中断しました。"_s,
                           kSources[0].closing}));

    // A paste starts its own count: the watch list's address gives the next five.
    window.console.clear();
    // The running count is deliberately not reset here. It stands at 5 from the run above, so the
    // paste could register nothing if it did not start from 0 by itself. The second line of the
    // paste adds nothing to the result.
    ImportPastedText(w().ctx, window, browser(),
                     YahooWatchListAddress(w().hosts) + u"\r\nsecond line"_s);
    // Skips do not use up the limit: the first five auctions are skipped, the next five
    // registered, giving 10 tasks and a count of 5.
    EXPECT_EQ(w().ctx.tasks.Count(), 10);
    EXPECT_EQ(window.runningImportCount, 5);
    EXPECT_EQ(ConsoleStarting(u"-- [SKIP]"_s).size(), 5);
    EXPECT_EQ(ConsoleStarting(u"※"_s), QStringList({u"※5 個の商品をインポートしました。"_s}));
    EXPECT_EQ(window.console.last(), u"ペーストしたURLからのインポートを終了しました。"_s);
    EXPECT_TRUE(w().host.messages.empty());
}

TEST_F(ImportSourcesTest, WindowClosedOnTheWayReportsWhatWasRegistered) {
    Auctions(101, 50);
    // Closed once two auctions of the first page are handled.
    window.onProgress = [this](int value, int) {
        if (value == 2) window.closed = true;
    };
    // Closing the window is not a failure: the result is Done, and the page total still tells of
    // the 2 auctions taken before the stop.
    EXPECT_EQ(Run(ImportSource::YahooWatchList), ImportOutcome::Done);
    window.onProgress = nullptr;
    window.closed = false;
    EXPECT_EQ(w().ctx.tasks.Count(), 2);
    EXPECT_EQ(ConsoleStarting(u"※"_s), QStringList({u"※2 個の商品をインポートしました。"_s}));
    EXPECT_EQ(ConsoleStarting(u"// Page"_s), QStringList({u"// Page -    1"_s}));
    // The run must not ask for the second page once the window is closed.
    EXPECT_FALSE(PageRequests().join(u' ').contains(u"apg=2"_s));
}

TEST_F(ImportSourcesTest, MainBrowserPageAndDroppedAddress) {
    Auctions(3, 50);
    // The main browser shows the seller's page: its auctions are imported.
    ImportSourceRequest r;
    // Built by hand instead of through Run(), because this source is told its address in the
    // request and needs neither a saved search nor a seller.
    r.source = ImportSource::MainBrowserPage;
    r.mainBrowserUrl = SellerPageAddress(w().hosts, kSeller, 1);
    EXPECT_EQ(RunImportSource(w().ctx, window, browser(), r), ImportOutcome::Done);
    EXPECT_EQ(w().ctx.tasks.Count(), 3);
    EXPECT_EQ(window.console.last(), u"内部ブラウザからのインポートを終了しました。"_s);

    // A dropped item address: its page links to no other auction, the item itself counts.
    w().Scenario(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{YahooKey(50), QVariantMap{{"title", "単品"},
                                                          {"price", 700},
                                                          {"endsInSeconds", 900}}}}}}));
    window.console.clear();
    // Blanks before the address and a line break after it must not spoil it. Index 50 lies outside
    // the three auctions above, so this adds a fourth task.
    ImportDroppedText(w().ctx, window, browser(), u"  "_s + w().YahooItemUrl(YahooKey(50)) + u"\n"_s);
    EXPECT_EQ(w().ctx.tasks.Count(), 4);
    // 1 and not 4: each drop begins its own count.
    EXPECT_EQ(window.runningImportCount, 1);
    EXPECT_EQ(window.console.mid(window.console.size() - 3),
              QStringList({u" 0 [成功]単品"_s, u"※1 個の商品をインポートしました。"_s,
                           u"ドロップしたURLからのインポートを終了しました。"_s}));

    // A page without any content cannot be read.
    window.console.clear();
    ImportDroppedText(w().ctx, window, browser(),
                      w().hosts.Url(QString::fromLatin1(role::kYahooTopHost), u"/_test/empty"_s));
    // Even then the closing line is written, and the tasks stay as they were. The error text
    // speaks of the watch list although an address was dropped.
    EXPECT_EQ(window.console, QStringList({u"インポート可能なリンクをチェックしています…。"_s,
                                           u"Error : ウォッチリストの取得に失敗しました。"_s,
                                           u"ドロップしたURLからのインポートを終了しました。"_s}));
    EXPECT_EQ(w().ctx.tasks.Count(), 4);
}

TEST_F(ImportSourcesTest, DroppedFiles) {
    Auctions(6, 50);
    TempDir dir;
    const QString a = dir.file(u"a.txt"_s);
    // The extension is in capitals: the question about CSV files must come up all the same.
    const QString b = dir.file(u"b.CSV"_s);
    const QString c = dir.file(u"c.txt"_s);
    const QString d = dir.file(u"d.txt"_s);
    // The same item address under https; it must lead to the same kind of key as the http one.
    const QString secure = w().YahooItemUrl(YahooKey(1)).replace(u"http://"_s, u"https://"_s);
    // Three addresses in Shift_JIS text, each bounded differently: by a line break, by a
    // full-width space, and by a comma in front. All three have to be found.
    WriteAll(a, qv::ToShiftJis(u"見て "_s + w().YahooItemUrl(YahooKey(0)) + u"\r\n"_s + secure +
                               u"　と,"_s + w().RakutenItemUrl(RakutenKey(0)) + u"\r\n"_s));
    WriteAll(b, ("0,o,,,,,1," + w().YahooItemUrl(YahooKey(2)) + "\r\n").toUtf8());
    WriteAll(c, w().YahooItemUrl(YahooKey(3)).toUtf8());
    // The last line ends in the address, without a line break (UTF-8 text).
    WriteAll(d, (u"メモ\n最後は "_s + w().YahooItemUrl(YahooKey(4))).toUtf8());

    // The CSV file answered No: the list ends there, only the first file is read.
    w().host.answers = {MsgAnswer::No};
    // The refusal concerns b but also ends the walk through the list, so c is not read although it
    // follows and is a plain text file. Of the keys written, index 2 (in b) and index 3 (in c)
    // must be missing.
    ImportDroppedFiles(w().ctx, window, {a, b, c});
    EXPECT_EQ(MessageTexts(), QStringList({CsvDropQuestion(b)}));
    QStringList keys;
    for (const BidTask& t : w().ctx.tasks.Tasks()) keys << t.AuctionKey;
    // Sorted because the order of registration is not what is tested; the key beginning with "a:"
    // comes before those with "x".
    keys.sort();
    EXPECT_EQ(keys, QStringList({RakutenKey(0), YahooKey(0), YahooKey(1)}));
    EXPECT_EQ(window.console.mid(0, 2), QStringList({u"ファイルをチェックしています…。"_s,
                                                     u"リンクを抽出しています…。"_s}));
    // For files there is a single total for all of them, without the ※ that marks the totals of
    // pages.
    EXPECT_EQ(window.console.mid(window.console.size() - 2),
              QStringList({u"3 個の商品をインポートしました。"_s,
                           u"ドロップしたファイルからのインポートを終了しました。"_s}));

    window.console.clear();
    w().host.messages.clear();
    // One new auction on top of the three: 4 tasks. A text file raises no question, hence no
    // message.
    ImportDroppedFiles(w().ctx, window, {d});
    EXPECT_EQ(w().ctx.tasks.Count(), 4);
    EXPECT_GE(w().ctx.tasks.FindTask(u"YAHOO"_s, YahooKey(4)), 0);
    EXPECT_TRUE(w().host.messages.empty());

    // Nothing new, then a first CSV file refused: nothing to read at all.
    window.console.clear();
    ImportDroppedFiles(w().ctx, window, {d});
    EXPECT_TRUE(window.console.contains(u"Error : 一つもインポートできませんでした。"_s));
    window.console.clear();
    w().host.answers = {MsgAnswer::No};
    // The refused file comes first this time, so a is not reached and the run ends with a single
    // line, without the usual opening and closing ones.
    ImportDroppedFiles(w().ctx, window, {b, a});
    EXPECT_EQ(window.console, QStringList({u"ファイルが一つもありませんでした。"_s}));
}

TEST_F(ImportSourcesTest, SavedSearchSyncReplacesOnlyFromARecognisedList) {
    // Numbered ss=9, which no case below returns, so a kept list cannot be mistaken for a replaced
    // one.
    const std::vector<SavedSearch> old{{u"古い検索"_s, u"http://search.auctions.yahoo.co.jp/search?ss=9"_s}};
    const QString searchBase =
        w().hosts.Url(QString::fromLatin1(role::kYahooSearchHost), u"/search?ss="_s);
    const QString syncFailed =
        u"\"保存した検索条件\"の同期に失敗しました。\r\n或いは、\"保存した検索条件\"が一つも登録されていません。"_s;
    // The result is the number of searches taken over, 0 for a list that was read but is empty,
    // and -1 when no list could be read. Only -1 leaves the settings alone; 0 empties them, yet
    // shows the same failure text as -1.
    struct Case {
        const char* name;
        QVariantMap scenario;
        QString password;
        int result;
        std::vector<SavedSearch> after;
        QStringList boxes;
    };
    // The ampersand in the first name has to come back from the page as a plain character. A
    // refused login shows two boxes, the login warning and then the failed synchronisation.
    const Case cases[] = {
        {"two saved searches replace the list",
         QVariantMap{{"savedSearches", QVariantList{QVariantMap{{"name", "カメラ & レンズ"}},
                                                    QVariantMap{{"name", "本"}}}}},
         kYahooPassword, 2,
         {{u"カメラ & レンズ"_s, searchBase + u"1&auccat=0"_s}, {u"本"_s, searchBase + u"2&auccat=0"_s}},
         {u"2 件の\"保存した検索条件\"をQuorvinの検索ブックマークに同期しました。"_s}},
        {"an account without saved searches empties the list", QVariantMap{}, kYahooPassword, 0, {},
         {syncFailed}},
        {"an error page keeps the list", QVariantMap{{"savedSearchListStatus", 500}}, kYahooPassword, -1,
         old, {syncFailed}},
        {"a failed login keeps the list", QVariantMap{}, u"wrong"_s, -1, old,
         {u"ヤフオク!へのログインに失敗しました。\r\nYahoo!JAPAN IDやパスワードを確認してください。"_s,
          syncFailed}},
        {"a list that never loads keeps the list",
         QVariantMap{{"stalls", QVariantMap{{"yahooSavedSearchList", "hang"}}}}, kYahooPassword, -1, old,
         {syncFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs out between cases. With the login of an earlier case still in the browser, the
        // wrong password would never be tried.
        Fresh();
        w().Scenario(QJsonObject::fromVariantMap(c.scenario));
        w().ctx.settings.yahooPassword = c.password;
        // Fresh() does not touch the settings, so the old list and the password are put back here
        // for each case.
        w().ctx.settings.savedSearches = old;
        w().host.messages.clear();
        window.console.clear();
        window.progress.clear();
        EXPECT_EQ(RunSavedSearchSync(w().ctx, window, browser(), 4000), c.result);
        EXPECT_EQ(w().ctx.settings.savedSearches, c.after);
        EXPECT_EQ(MessageTexts(), c.boxes);
        // Console and progress change only on success. Progress is a single step, 1 of 1, even
        // when two searches are taken over.
        if (c.result > 0) {
            EXPECT_EQ(window.console, QStringList({u"\"保存した検索条件\"を同期しました。"_s}));
            EXPECT_EQ(window.progress, (std::vector<std::pair<int, int>>{{1, 1}}));
        } else {
            EXPECT_TRUE(window.console.isEmpty());
        }
    }
    // The list page was asked for with the maker's page as referer.
    Fresh();
    w().ctx.settings.yahooPassword = kYahooPassword;
    // Called directly, without a window. The scenario is back to bare accounts, so the list is
    // read and found empty: 0, not -1.
    EXPECT_EQ(SyncSavedSearches(w().ctx, browser()), 0);
    const QList<QJsonObject> lists = w().sim.RequestsFor(u"/myshortcut"_s);
    ASSERT_FALSE(lists.isEmpty());
    // Looks at the first request for the list; a later one, after a login, could carry another
    // referer.
    EXPECT_TRUE(SimPeer::Header(lists.first(), u"referer"_s)
                    .startsWith(w().hosts.Url(QString::fromLatin1(role::kMakerSiteHost))));
    EXPECT_EQ(lists.first().value("query").toString(),
              u"type=list&rkf=1&done=http%3A%2F%2Fuser.auctions.yahoo.co.jp%2Fjp%2Fshow%2Fmystatus"_s);
}

int main(int argc, char** argv) {
    // Only when nothing is set, so a visible platform can still be chosen from outside. Both
    // variables must be in place before the application and the browser engine start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root with its sandbox on, which is the usual case in
    // containers.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Lives until main() returns, so it is still there when TearDownTestSuite() deletes the
    // browser inside RUN_ALL_TESTS().
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
