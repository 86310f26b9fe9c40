// The import sources' parts that need no site: the limit box's filter, the seller-ID history
// file, the page addresses (a seller ID goes into its address encoded), the saved-search list
// as the browser gives it back, the CSV drop question, and the checks that stop a source
// before it reads anything.
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "io/ImportSources.h"
#include "util/Codec.h"
#include "web/ScriptedBrowser.h"
#include "web/SiteHosts.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using qvtest::ReadAll;
using qvtest::TempDir;
using qvtest::WriteAll;

// Runs the parts of an import that need no site: typed text turns into a limit, a history entry or
// an address, and a source then reads, stops or reports. The free functions are called directly
// with tables of inputs and exact results. The sources run through their entry points against a
// headless host, a headless window and a browser that counts its calls. SellerHistory supplies a
// context on a temporary data folder, and SourceChecks adds the browser and the window. Dialog
// answers have to be queued before the run that asks for them, and recorded lists are cleared
// wherever a later check compares the whole list.
TEST(ImportLimit, FilterKeepsNumberCharactersAndClamps) {
    struct Case {
        QString text;
        // The number after clamping to 1..1000. Text that holds no usable number, such as "abc" or
        // ".", gives the lower bound 1.
        int value;
        // The text left over after filtering. It is not clamped: "9999" stays as typed while the
        // value becomes 1000, and "-7" stays while the value becomes 1.
        QString filtered;
    };
    const Case cases[] = {
        {u"50"_s, 50, u"50"_s},
        {u"abc"_s, 1, {}},
        {{}, 1, {}},
        {u"0"_s, 1, u"0"_s},
        {u"-7"_s, 1, u"-7"_s},
        {u"+7"_s, 7, u"+7"_s},
        {u"9999"_s, 1000, u"9999"_s},
        {u",,12"_s, 12, u"12"_s},          // leading commas dropped
        {u"1,000"_s, 1000, u"1,000"_s},    // grouping read as one number
        {u"12.6件"_s, 13, u"12.6"_s},      // rounded
        {u"7-"_s, 7, u"7"_s},              // a sign only in front
        {u"１２"_s, 1, {}},                 // full-width digits are not kept
        {u"."_s, 1, u"."_s},
    };
    for (const Case& c : cases) {
        // Starts as a text that no case expects, so a call that leaves the output untouched fails,
        // even where the expected text is empty.
        QString filtered = u"unchanged"_s;
        EXPECT_EQ(FilterImportLimit(c.text, 1, 1000, &filtered), c.value) << c.text.toStdString();
        EXPECT_EQ(filtered, c.filtered) << c.text.toStdString();
    }
    // The output text is optional: with a null pointer the number is still returned.
    EXPECT_EQ(FilterImportLimit(u"30"_s, 1, 1000, nullptr), 30);
}

class SellerHistory : public ::testing::Test {
protected:
    // The history path is derived from ctx, so the data folder has to be set before a test loads
    // or saves.
    void SetUp() override { ctx.startup.dataFolder = dir.path(); }
    TempDir dir;
    ManualClock clock;
    HeadlessHost host;
    // Built from clock and host, so it has to stay declared after them: members are constructed in
    // this order and destroyed in reverse.
    AppContext ctx{clock, host};
};

TEST_F(SellerHistory, LoadSkipsLeadingCommentsAndCapsTheEntries) {
    // The first line after the leading comments is the current ID and the lines below it are the
    // entries. The later comment and the blank line are left out too, since id0 has to follow
    // seller_b directly.
    QString text = u"// 出品者IDの履歴\r\n// 二行目\r\n出品者あ\r\nseller_b\r\n// kept out\r\n\r\n"_s;
    for (int i = 0; i < 120; ++i) text += QStringLiteral("id%1\r\n").arg(i);
    WriteAll(SellerIdHistoryPath(ctx), ToShiftJis(text));
    const SellerIdHistory h = LoadSellerIdHistory(ctx);
    EXPECT_EQ(h.current, u"出品者あ"_s);
    ASSERT_EQ(h.entries.size(), 100);
    EXPECT_EQ(h.entries.first(), u"seller_b"_s);
    EXPECT_EQ(h.entries.at(1), u"id0"_s);
    // seller_b takes one of the 100 places, so id0 to id98 fill the other 99 and id99 to id119 are
    // cut off.
    EXPECT_EQ(h.entries.last(), u"id98"_s);
}

TEST_F(SellerHistory, MissingFileSaveAndPush) {
    // A missing file is no error: it gives an empty current ID and no entries.
    SellerIdHistory h = LoadSellerIdHistory(ctx);
    EXPECT_TRUE(h.current.isEmpty());
    EXPECT_TRUE(h.entries.isEmpty());

    // Each push goes to the front, so afterwards s99 is first and s0 last, with the list exactly
    // at its cap.
    for (int i = 0; i < 100; ++i) PushSellerId(h, QStringLiteral("s%1").arg(i));
    PushSellerId(h, u"  s10  "_s); // an equal entry moves to the top, trimmed
    PushSellerId(h, u"   "_s);     // nothing typed: nothing changes
    EXPECT_EQ(h.current, u"s10"_s);
    ASSERT_EQ(h.entries.size(), 100);
    EXPECT_EQ(h.entries.first(), u"s10"_s);
    EXPECT_EQ(h.entries.count(u"s10"_s), 1);
    PushSellerId(h, u"新しい人"_s); // the 101st drops the oldest
    ASSERT_EQ(h.entries.size(), 100);
    EXPECT_EQ(h.entries.first(), u"新しい人"_s);
    // s0 was pushed first and still stood last after s10 moved to the top, so it is the entry that
    // makes room.
    EXPECT_FALSE(h.entries.contains(u"s0"_s));

    // The current text is kept apart from the entries: it is saved as the first line without
    // becoming an entry itself.
    h.current = u"入力中"_s;
    ASSERT_TRUE(SaveSellerIdHistory(ctx, h));
    const QByteArray bytes = ReadAll(SellerIdHistoryPath(ctx));
    EXPECT_TRUE(bytes.startsWith(ToShiftJis(u"入力中\r\n新しい人\r\ns10\r\n"_s)));
    const SellerIdHistory back = LoadSellerIdHistory(ctx);
    EXPECT_EQ(back.current, h.current);
    EXPECT_EQ(back.entries, h.entries);
}

TEST(ImportAddresses, PagesOfTheSources) {
    SiteHosts hosts;
    EXPECT_EQ(YahooWatchListAddress(hosts),
              u"http://openwatchlist.auctions.yahoo.co.jp/jp/show/mystatus?select=watchlist&"
              "watchclosed=0&myaucpic=false"_s);
    EXPECT_EQ(RakutenWatchListAddress(hosts),
              u"https://my.auction.rakuten.co.jp/rms/mya/wl/list/open"_s);
    // The done parameter is an address inside an address, so its ":" and "/" are written as %3A
    // and %2F.
    EXPECT_EQ(SavedSearchListAddress(hosts),
              u"http://search.auctions.yahoo.co.jp/myshortcut?type=list&rkf=1&done="
              "http%3A%2F%2Fuser.auctions.yahoo.co.jp%2Fjp%2Fshow%2Fmystatus"_s);

    struct Case {
        QString id;
        int page;
        QString address;
    };
    const QString base = u"http://user.auctions.yahoo.co.jp/jp/user/"_s;
    // Page 1 carries no apg parameter; later pages have it between alocale and mode. The typed
    // "a&apg=9" becomes a%26apg%3D9, so the one real apg in that address is the requested page 2.
    // Japanese IDs are encoded byte by byte from UTF-8.
    const Case cases[] = {
        {u"seller_01"_s, 1, base + u"seller_01?alocale=0jp&mode=0"_s},
        {u"seller_01"_s, 3, base + u"seller_01?alocale=0jp&apg=3&mode=0"_s},
        // What was typed stays one path segment of data.
        {u"../config/login?x=1#y"_s, 1,
         base + u"..%2Fconfig%2Flogin%3Fx%3D1%23y?alocale=0jp&mode=0"_s},
        {u"a&apg=9"_s, 2, base + u"a%26apg%3D9?alocale=0jp&apg=2&mode=0"_s},
        {u"出品者"_s, 1, base + u"%E5%87%BA%E5%93%81%E8%80%85?alocale=0jp&mode=0"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SellerPageAddress(hosts, c.id, c.page), c.address) << c.id.toStdString();
}

TEST(ImportAddresses, SavedSearchListAsTheBrowserGivesItBack) {
    SiteHosts hosts;
    const QString html =
        u"<div id=\"nav\">ようこそ <a href=\"http://user.auctions.yahoo.co.jp/jp/show/mystatus\">"
        "マイ・オークション</a></div>\n"
        "<h2><a href=\"http://search.auctions.yahoo.co.jp/search?ss=1&amp;auccat=0\">カメラ &amp; "
        "レンズ</a></h2>\n"
        "<H2><A href=\"http://rd.yahoo.co.jp/auc/list/*http%3A%2F%2Fsearch.auctions.yahoo.co.jp"
        "%2Fsearch%3Fss%3D2\">本</A></H2>\n"
        "<h2>見出しだけ</h2>\n"_s;
    const QList<SavedSearch> list = SavedSearchesOfPage(html, hosts);
    // The navigation link lies outside a heading and the last heading has no link, so two of the
    // four candidates remain. Tag names match in either case.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, u"カメラ & レンズ"_s);
    // Entities are decoded in the link as well as in the name: &amp; becomes a plain "&" between
    // the two parameters.
    EXPECT_EQ(list[0].link, u"http://search.auctions.yahoo.co.jp/search?ss=1&auccat=0"_s);
    EXPECT_EQ(list[1].name, u"本"_s);
    // Of the redirect address, the part after "*" is kept and percent-decoded, so %3Fss%3D2 ends
    // up as ?ss=2.
    EXPECT_EQ(list[1].link, u"http://search.auctions.yahoo.co.jp/search?ss=2"_s);

    EXPECT_TRUE(SavedSearchesOfPage(u"<p>マイ・オークション</p>"_s, hosts).isEmpty());
    // A heading whose link never closes ends the list there.
    EXPECT_TRUE(SavedSearchesOfPage(u"<h2><a href=\"http://x/unclosed"_s, hosts).isEmpty());
}

TEST(ImportAddresses, CsvDropQuestionText) {
    EXPECT_EQ(CsvDropQuestion(u"/home/u/list.CSV"_s),
              u"/home/u/list.CSV は、ＣＳＶファイルの様ですが、ドラッグ＆ドロップでは入札設定が反映されません。"
              "\r\n\r\nもし、入札設定を行った書式設定をするなら、ＣＳＶファイルのインポートボタンで実行して"
              "ください。\r\n\r\nそれでも、このファイルをここでインポートしますか？"_s);
}

namespace {

// A browser that only counts what it was asked: the checks below must stop a source before
// any page is loaded.
class CountingBrowser : public NoPageBrowser {
public:
    // One counter for all five ways of loading a page, since the tests ask whether anything was
    // loaded and not how.
    int navigations = 0;
    int waits = 0;
    void ShowPage(const QString&) override { ++navigations; }
    void NavigateWithReferer(const QString&) override { ++navigations; }
    void NavigateFresh(const QString&) override { ++navigations; }
    void NavigatePlain(const QString&) override { ++navigations; }
    void ReloadPage() override { ++navigations; }
    // Returns an empty text at once, whatever the time limit, so a source that did wait would not
    // hold up the test.
    QString WaitForPage(int) override {
        ++waits;
        return {};
    }
};

// Fills a request whose defaults mean "nothing chosen": index -1 and an empty seller ID. A test
// names just the fields its source looks at.
ImportSourceRequest Request(ImportSource source, int savedSearch = -1,
                            const QString& sellerId = {}) {
    ImportSourceRequest r;
    r.source = source;
    r.savedSearch = savedSearch;
    r.sellerId = sellerId;
    return r;
}

class SourceChecks : public SellerHistory {
protected:
    CountingBrowser browser;
    HeadlessImportWindow window;
};

} // namespace

TEST_F(SourceChecks, PreconditionsStopBeforeAnyPage) {
    // With one saved search the valid index is 0, so the cases -1 and 1 lie just outside on either
    // side.
    ctx.settings.savedSearches = {{u"カメラ"_s, u"http://search.auctions.yahoo.co.jp/search?ss=1"_s}};
    struct Case {
        ImportSourceRequest request;
        QString box;
    };
    const Case cases[] = {
        {Request(ImportSource::SavedSearch, -1), u"保存した検索条件が選ばれていないので、実行できません。"_s},
        {Request(ImportSource::SavedSearch, 1), u"保存した検索条件が選ばれていないので、実行できません。"_s},
        {Request(ImportSource::Seller, -1, u"  "_s),
         u"Yahoo!JAPAN IDが入力されていないので、実行できません。"_s},
    };
    for (const Case& c : cases) {
        // Each case expects exactly one box, so the box of the case before has to go first.
        host.messages.clear();
        EXPECT_EQ(RunImportSource(ctx, window, browser, c.request), ImportOutcome::NotStarted);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.box);
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
    }
    EXPECT_EQ(browser.navigations + browser.waits, 0);
    // A refusal is told in the message box alone; the import window's console stays empty.
    EXPECT_TRUE(window.console.isEmpty());
}

TEST_F(SourceChecks, CsvSourceCancelledOrRead) {
    const ImportSourceRequest request = Request(ImportSource::CsvFile);
    host.openDialogAnswers.push_back(QString()); // cancelled
    EXPECT_EQ(RunImportSource(ctx, window, browser, request), ImportOutcome::Cancelled);
    ASSERT_EQ(host.dialogFilters.size(), 1);
    EXPECT_EQ(host.dialogFilters[0], u"タスクリストＣＳＶファイル(*.csv)|*.csv"_s);
    EXPECT_TRUE(window.console.isEmpty());

    const QString file = dir.file(u"empty.csv"_s);
    // A header without rows is a valid file: the run ends as Done and reports 0 tasks.
    WriteAll(file, ToShiftJis(u"番号,有効\r\n"_s));
    host.openDialogAnswers.push_back(file);
    EXPECT_EQ(RunImportSource(ctx, window, browser, request), ImportOutcome::Done);
    EXPECT_EQ(window.console, QStringList({file + u" からのインポートを開始します。"_s,
                                           u"インポート可能なオークションがありません。"_s,
                                           u"0 件のタスクをインポートしました。"_s}));
    // Busy goes on once and off once. The cancelled run shares this history and added nothing to
    // it.
    EXPECT_EQ(window.busyHistory, (std::vector<bool>{true, false}));
    EXPECT_EQ(browser.navigations, 0);
}

TEST_F(SourceChecks, OnlyWebAddressesAreLoaded) {
    // A dropped or pasted text that is no web address never reaches the session.
    const QStringList texts{u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"hello"_s};
    for (const QString& text : texts) {
        window.console.clear();
        ImportDroppedText(ctx, window, browser, text);
        EXPECT_EQ(window.console,
                  QStringList({u"インポート可能なリンクをチェックしています…。"_s,
                               u"Error : ウォッチリストの取得に失敗しました。"_s,
                               u"ドロップしたURLからのインポートを終了しました。"_s}))
            << text.toStdString();
    }
    // Nor does the main browser's page when the main browser shows none.
    window.console.clear();
    ImportSourceRequest mainPage = Request(ImportSource::MainBrowserPage);
    mainPage.mainBrowserUrl = u" "_s;
    // Done says that the run reached its end, not that it found something: the failed fetch shows
    // in the console.
    EXPECT_EQ(RunImportSource(ctx, window, browser, mainPage), ImportOutcome::Done);
    EXPECT_EQ(window.console, QStringList({u"インポート可能なリンクをチェックしています…。"_s,
                                           u"Error : ウォッチリストの取得に失敗しました。"_s,
                                           u"内部ブラウザからのインポートを終了しました。"_s}));
    // An empty paste does not harvest the page the session happens to show.
    window.console.clear();
    // The address stands on the second line, below an empty first one, and is not picked up.
    ImportPastedText(ctx, window, browser, u"\r\nhttp://page.auctions.yahoo.co.jp/jp/auction/x1"_s);
    EXPECT_EQ(window.console, QStringList({u"※インポートできる商品が見つかりませんでした。"_s,
                                           u"ペーストしたURLからのインポートを終了しました。"_s}));
    EXPECT_EQ(browser.navigations + browser.waits, 0);
    // Four off/on pairs for the five calls above, so one of them leaves the host window alone.
    // Every switching off is followed by switching on again.
    EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true, false, true, false, true,
                                                            false, true}));
}

TEST_F(SourceChecks, ExportButtonSteps) {
    // Nothing to export: no dialog, no file.
    EXPECT_EQ(RunTaskCsvExport(ctx, window, false), ExportOutcome::NothingToExport);
    EXPECT_TRUE(host.dialogFilters.isEmpty());

    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = u"x1"_s;
    // Holds the three things that need quoting in a CSV field: a comma, quotes and a line break.
    t.Title = u"時計,\"新品\"\r\n二行目"_s;
    t.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s;
    t.BidPrice = YenToCurrency(1500);
    t.Quantity = 2;
    t.AllQuantity = true;
    ctx.tasks.AppendTask(t);

    host.messages.clear();
    host.saveDialogAnswers.push_back(QString()); // cancelled
    EXPECT_EQ(RunTaskCsvExport(ctx, window, true), ExportOutcome::Cancelled);
    EXPECT_TRUE(host.messages.empty());

    const QString file = dir.file(u"out.csv"_s);
    host.saveDialogAnswers.push_back(file);
    EXPECT_EQ(RunTaskCsvExport(ctx, window, true), ExportOutcome::Done);
    EXPECT_EQ(window.console, QStringList({u"1 件のタスクをエクスポートしました。"_s}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"エクスポートを完了しました。"_s);
    // The title with a comma, quotes and a line break reads back as one row.
    clsFile reader;
    const CsvTable table = reader.OpenReadArrayCSV(file);
    // The header plus one task: the line break in the title must not start a third row.
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.size(), 18); // the reader counts the quoted comma too
    // The doubled quotes are single again, and the CR LF pair has become one space.
    EXPECT_EQ(table.Cell(4, 1), u"時計,\"新品\" 二行目"_s);
    // A quantity of 2 with AllQuantity set appears in brackets.
    EXPECT_EQ(table.Cell(8, 1), u"[2]"_s);
    EXPECT_EQ(table.Cell(13, 0), u"現在価格"_s);
    EXPECT_EQ(table.Cell(15, 0), u"落札結果"_s);
    EXPECT_EQ(table.Cell(16, 0), u"落札価格"_s);

    // A file that cannot be written.
    host.messages.clear();
    window.console.clear();
    // The folders in this path do not exist and the export does not create them, so the file
    // cannot be opened.
    host.saveDialogAnswers.push_back(dir.file(u"missing/folder/out.csv"_s));
    EXPECT_EQ(RunTaskCsvExport(ctx, window, false), ExportOutcome::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              u"ファイル出力時にエラーが発生しました。CSVファイルの出力に失敗しました。"_s);
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(window.console.isEmpty());
}
