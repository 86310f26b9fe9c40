// The main window's commands that look items up or merge lists, through the program's own
// context against the simulator: the registration from the clipboard text (Ctrl+I), drops of
// addresses, text and list files, the paste of the clipboard file, and the search box's
// item-code route through the web service.
#include "ItemSim.h"
#include "app/MainWindowCommands.h"
#include "app/TaskListCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// The scenario below holds both auctions. The Yahoo! key is the last part of the path, while the
// Rakuten key a:12345678:87654321 is put together from three parts of its path.
const QString kYahooItem = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s;
const QString kRakutenItem = u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s;

class Commands : public qvtest::ItemSim {
protected:
    // The data folder is set before TaskListFolder() is asked for, and that folder is made here
    // because the tests write their list files straight into it.
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(ctx.startup.TaskListFolder());
        // Only these two keys exist on the simulator, so a well-formed ID such as x499999999 still
        // ends as a failed look-up.
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計", "price": 1000, "startPrice": 800, "bids": 3,
                           "endsInSeconds": 7200},
            "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                           "bids": 2, "quantity": 4, "endsInSeconds": 5400}}})");
    }
    // Fills in just the site, key, title and an end time one hour after the test clock. The task
    // goes straight into a list or file, so its key need not be in the scenario.
    BidTask Task(const QString& key, const QString& title) {
        BidTask t;
        t.Site = u"YAHOO"_s;
        t.AuctionKey = key;
        t.Title = title;
        t.EndTime = clock.Now().addSecs(3600);
        return t;
    }
    qvtest::TempDir dir;
};

// The wording tells the two routes apart: a failed paste must give the first text, a failed drop
// the second.
const QString kNotFoundPasted = u"ペーストされた文字列からは商品情報を発見できませんでした。"_s;
const QString kNotFoundDropped =
    u"ドロップされたＵＲＬには、有効なオークションIDは含まれていませんでした。"_s;

} // namespace

TEST_F(Commands, RegisterFromTheClipboardText) {
    // The successes show that text after a line break, surrounding spaces and percent-encoding
    // inside an affiliate address do not prevent a match. The last row carries an existing ID, but
    // on a foreign host, and must fail.
    const struct Case {
        QString clipboard;
        QString key; // "" when nothing is found
    } cases[] = {
        {kYahooItem + u"\r\nsecond line"_s, u"x400000001"_s},
        {u"  x400000001  "_s, u"x400000001"_s},
        {u"http://hb.afl.rakuten.co.jp/hgc/0/?pc="_s +
             QString::fromLatin1(QUrl::toPercentEncoding(kRakutenItem)),
         u"a:12345678:87654321"_s},
        {u"x499999999"_s, {}}, // no such auction
        {u"x"_s, {}},
        {u"http://example.com/x400000001"_s, {}},
    };
    for (const Case& c : cases) {
        // Both recordings grow with each call, so without clearing them the second pass would see
        // four window states instead of two.
        host.messages.clear();
        host.windowEnabledHistory.clear();
        const bool found = RegisterFromClipboardText(ctx, c.clipboard);
        EXPECT_EQ(found, !c.key.isEmpty()) << c.clipboard.toStdString();
        // The first failing row follows one that filled the slot with the Rakuten item, so an
        // empty ID here proves that a failed look-up clears the previous result.
        EXPECT_EQ(ctx.items[kCurrentItemSlot].AuctionId, c.key) << c.clipboard.toStdString();
        // The window is disabled during the look-up and enabled again afterwards, on failure as
        // well as on success.
        EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
        if (found) {
            EXPECT_TRUE(host.messages.empty());
        } else {
            ASSERT_EQ(host.messages.size(), 1u) << c.clipboard.toStdString();
            EXPECT_EQ(host.messages[0].text, kNotFoundPasted);
            EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
        }
    }
}

TEST_F(Commands, DroppedAddressesAndTextAreLookedUp) {
    EXPECT_EQ(HandleDrop(ctx, ClassifyDrop({QUrl(kYahooItem)}, kYahooItem, ctx.siteHosts), false),
              DropOutcome::ItemFound);
    EXPECT_EQ(ctx.items[kCurrentItemSlot].AuctionId, u"x400000001"_s);
    // With no address in the drop, the text alone decides, and its trailing newline does not stop
    // the key from being found.
    EXPECT_EQ(HandleDrop(ctx, ClassifyDrop({}, u"a:12345678:87654321\n"_s, ctx.siteHosts), false),
              DropOutcome::ItemFound);
    EXPECT_EQ(ctx.items[kCurrentItemSlot].AuctionId, u"a:12345678:87654321"_s);
    EXPECT_TRUE(host.messages.empty());

    // Text of another kind is never fetched as an address: at most the web service is asked
    // about it as an auction ID.
    server.ClearRequestLog();
    EXPECT_EQ(
        HandleDrop(ctx, ClassifyDrop({}, u"javascript:location='http://x'"_s, ctx.siteHosts), false),
        DropOutcome::ItemNotFound);
    // The loop also passes on an empty log, so sending no request at all is accepted; a request to
    // any other path fails.
    for (const QJsonValue& v : server.RequestLog())
        EXPECT_EQ(v.toObject().value(u"path"_s).toString(),
                  u"/services/api/AuctionItemCode/Search/20121010"_s);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kNotFoundDropped);
    EXPECT_TRUE(ctx.items[kCurrentItemSlot].IsEmpty());
}

TEST_F(Commands, DropsWhileTouringOnlyTellWhy) {
    const QString file = ctx.startup.TaskListFolder() + u"/dropped.qvtask"_s;
    ASSERT_TRUE(WriteTaskListFile(file, {Task(u"x400000009"_s, u"dropped"_s)}));
    // One decision is for a list file and one for an address, so both kinds of drop must be
    // refused before they change the list or send a request.
    for (const DropDecision& d : {ClassifyDrop({QUrl::fromLocalFile(file)}, {}, ctx.siteHosts),
                                  ClassifyDrop({}, kYahooItem, ctx.siteHosts)}) {
        server.ClearRequestLog();
        EXPECT_EQ(HandleDrop(ctx, d, true), DropOutcome::Refused);
        EXPECT_EQ(host.statusText, u"巡回中はタスクリストの内容を変更できません。"_s);
        EXPECT_EQ(ctx.tasks.Count(), 0);
        EXPECT_EQ(server.RequestLog().size(), 0);
    }
}

TEST_F(Commands, ADroppedListIsMergedAndTheListKeepsItsName) {
    const QString own = ctx.startup.TaskListFolder() + u"/mine.qvtask"_s;
    // The keys ending in 7 and 9 differ, so the merge adds a task rather than replacing one: 1 + 1
    // = 2.
    ctx.tasks.AppendTask(Task(u"x400000007"_s, u"own"_s));
    ASSERT_TRUE(SaveTaskListFile(ctx, own, false));
    const QString file = ctx.startup.TaskListFolder() + u"/dropped.qvtask"_s;
    ASSERT_TRUE(WriteTaskListFile(file, {Task(u"x400000009"_s, u"dropped"_s)}));
    EXPECT_EQ(HandleDrop(ctx, ClassifyDrop({QUrl::fromLocalFile(file)}, {}, ctx.siteHosts), false),
              DropOutcome::ListOpened);
    EXPECT_EQ(ctx.tasks.Count(), 2);
    EXPECT_EQ(ctx.tasks.CurrentFile(), own);
    EXPECT_TRUE(ctx.tasks.IsModified());
}

TEST_F(Commands, PasteMergesTheClipboardFile) {
    // With nothing copied yet, the paste reports the missing file by its outcome alone and leaves
    // the status text empty.
    EXPECT_EQ(PasteTasks(ctx), PasteOutcome::NoClipboardFile);
    EXPECT_EQ(host.statusText, QString());

    ctx.tasks.AppendTask(Task(u"x400000007"_s, u"own"_s));
    ctx.tasks.AppendTask(Task(u"x400000008"_s, u"copied"_s));
    const QString own = ctx.startup.TaskListFolder() + u"/mine.qvtask"_s;
    ASSERT_TRUE(SaveTaskListFile(ctx, own, false));
    ASSERT_TRUE(CopyTasksToClipboardFile(ctx, 1, 1));
    int passes = 0;
    ctx.remainingTimePass = [&] { ++passes; };
    // Starting from -1 makes the later 0 proof that the paste itself selected a row.
    host.selectedRow = -1;
    EXPECT_EQ(PasteTasks(ctx), PasteOutcome::Pasted);
    EXPECT_EQ(ctx.tasks.Count(), 2); // the pasted task replaced its equal
    EXPECT_EQ(ctx.tasks.CurrentFile(), own);
    EXPECT_EQ(host.selectedRow, 0);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(host.statusText, u"コピーしたタスクをペーストしました。"_s);

    // A progress window's merge decides; a damaged clipboard file fails and changes nothing.
    QString merged;
    // The callback only records the path and returns true, so the outcome comes from its return
    // value and not from a merge done here.
    EXPECT_EQ(PasteTasks(ctx,
                         [&](const QString& path) {
                             merged = path;
                             return true;
                         }),
              PasteOutcome::Pasted);
    EXPECT_EQ(merged, ClipboardFilePath(ctx.startup));
    qvtest::WriteAll(ClipboardFilePath(ctx.startup), "damaged");
    // Without a callback the paste reads the file itself, fails on the damaged content and keeps
    // both tasks.
    EXPECT_EQ(PasteTasks(ctx), PasteOutcome::Failed);
    EXPECT_EQ(host.statusText, u"コピーしたタスクのペーストに失敗しました。"_s);
    EXPECT_EQ(ctx.tasks.Count(), 2);
}

TEST_F(Commands, TheSearchBoxFindsARakutenItemCodeThroughTheWebService) {
    // The site table is filled from the simulator's hosts before the search environment is made
    // from the context.
    ctx.siteTable = BuildSiteTable(ctx.siteHosts);
    const SearchEnvironment env = MakeSearchEnvironment(ctx);
    const SearchDecision found = DecideSearch(u"a:12345678:87654321"_s, env);
    EXPECT_EQ(found.route, SearchDecision::Route::ItemCode);
    // The code's parts change places in the address: a:12345678:87654321 becomes
    // /item/12345678/a/87654321, while pushText keeps the code as typed.
    EXPECT_TRUE(found.navigateTo.contains(u"/item/12345678/a/87654321"_s))
        << found.navigateTo.toStdString();
    EXPECT_EQ(found.pushText, u"a:12345678:87654321"_s);

    const SearchDecision words = DecideSearch(u"腕時計"_s, env);
    EXPECT_EQ(words.route, SearchDecision::Route::SiteSearch);
    EXPECT_TRUE(words.navigateTo.startsWith(u"http://search.auctions.yahoo.co.jp/search?"_s));
}

