// The task-list CSV import without the sites: the reader rules as the import meets them, every
// column check with its error-log lines, address repair and the host test, the pass that
// applies the rows in each adjust mode, the whole import of files that register nothing, the
// export's line breaks, and the address harvest of the file import.
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "io/TaskCsv.h"
#include "io/TaskImport.h"
#include "sites/AuctionUrl.h"
#include "util/Codec.h"
#include "util/PriceRules.h"
#include "web/SiteHosts.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using qvtest::ReadAll;
using qvtest::TempDir;
using qvtest::WriteAll;

namespace {

// Taken from the exporter, so the import is tested with the header the export really writes.
const QString kHeader = TaskCsvHeader(false).join(u',') + u"\r\n"_s;
const QString kY1 = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s;
// Differs from kY1 in the last character only, which the "?" match further down relies on.
const QString kY2 = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000002"_s;
const QString kR1 = u"http://item.auction.rakuten.co.jp/12345678/a/87654321/"_s;

// A valid data row with one column replaced.
QString Row(int column = -1, const QString& value = {}, const QString& url = kY1) {
    // The address has its own parameter, but key and title stay those of the first auction for
    // every address. Rows can be built this way because they are matched to tasks by address.
    QStringList cells{u"0"_s, u"○"_s, u"YAHOO"_s, u"x400000001"_s, u"腕時計"_s, {},
                      u"1500"_s, u"15"_s, u"[2]"_s, u"○"_s, u"×"_s, u"×"_s, url};
    // The value goes in raw, without quoting, so a case that wants quotes has to bring them. -1
    // leaves the row valid.
    if (column >= 0) cells[column] = value;
    return cells.join(u',');
}

class TaskImport : public ::testing::Test {
protected:
    // The path of the error log depends on this folder, so it has to be set before a test asks for
    // that path.
    void SetUp() override { ctx.startup.dataFolder = dir.path(); }

    // Checks the file text's rows; the error log's text is left in `logText`.
    std::vector<CsvImportRow> Check(const QString& text) {
        // The text takes the same way as a user's file: written to disk in Shift_JIS, read into a
        // table, then checked row by row. Tests give plain strings and need not care about the
        // encoding.
        const QString path = dir.file(u"in.csv"_s);
        WriteAll(path, ToShiftJis(text));
        clsFile f;
        const CsvTable table = f.OpenReadArrayCSV(path);
        CsvErrorLog log(CsvErrorLogPath(ctx));
        // One test may call Check many times on the same path, and the log appends; without this,
        // errors of earlier calls would show up in logText.
        log.Clear();
        std::vector<CsvImportRow> rows = CheckImportRows(table, ctx.siteHosts, log);
        // Without errors no log file is written, and the text is then empty, which the tests take
        // as "no complaint".
        logText = FromShiftJis(ReadAll(log.Path()));
        return rows;
    }

    BidTask& AddTask(const QString& key, const QString& url, qint64 priceYen, int bids) {
        BidTask t;
        // Only Rakuten keys contain colons, so the key alone decides the site.
        t.Site = key.contains(u':') ? u"RAKUTEN"_s : u"YAHOO"_s;
        t.AuctionKey = key;
        t.Title = u"品"_s + key;
        t.Url[0] = url;
        t.CurrentPrice = YenToCurrency(priceYen);
        t.Bids = qint16(bids);
        // No row in these tests bids 9,999 yen, so this value and the disabled state show whether
        // a row was applied.
        t.BidPrice = YenToCurrency(9999);
        t.Enabled = false;
        ctx.tasks.AppendTask(t);
        // A reference to the list's own entry: changing it changes the task that ApplyImportRows
        // works on.
        return ctx.tasks.at(ctx.tasks.Count() - 1);
    }

    TempDir dir;
    // The clock and the host have to be declared before ctx, which is built from them; members are
    // initialised in the order of their declaration.
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    HeadlessImportWindow window;
    QString logText;
};

} // namespace

TEST_F(TaskImport, ReaderRulesAsTheImportMeetsThem) {
    struct Case {
        const char* name;
        QString text;
        int rows;
        QString log;          // the error log's whole text
        QStringList urls;     // of the rows, "" for a refused one
        // A case that leaves this out expects the title Row() gives. It must be emptied where row
        // 0 has no title of its own.
        QString title = u"腕時計"_s; // of row 0
    };
    const QString ok = Row();
    // Each log starts a row with its five-digit number, counted from 0 after the header, and puts
    // further errors of that row under blanks. A row whose columns are missing fails every check,
    // always in the same order. A table that is too narrow gets a single message for each row and
    // no column checks.
    const Case cases[] = {
        {"CR LF lines", kHeader + ok + u"\r\n"_s + Row(-1, {}, kY2) + u"\r\n"_s, 2, {},
         {kY1, kY2}},
        {"LF and lone CR lines", kHeader.chopped(2) + u"\n"_s + ok + u"\r"_s + Row(-1, {}, kY2),
         2, {}, {kY1, kY2}},
        {"one empty line after the last is ignored", kHeader + ok + u"\r\n\r\n"_s, 1, {}, {kY1}},
        {"a second empty line is a row in error", kHeader + ok + u"\r\n\r\n\r\n"_s, 2,
         u"00001:"_s + csvmsg::kEnabled + u"\r\n     :"_s + csvmsg::kBidPrice +
             u"\r\n     :"_s + csvmsg::kBidTime + u"\r\n     :"_s + csvmsg::kQuantity +
             u"\r\n     :"_s + csvmsg::kAlarm + u"\r\n     :"_s + csvmsg::kMail +
             u"\r\n     :"_s + csvmsg::kWatchOnly + u"\r\n     :"_s + csvmsg::kUrl + u"\r\n"_s,
         {kY1, {}}},
        {"a leading comma is an empty first field", kHeader + ok.mid(1), 1, {}, {kY1}},
        // Its one field is column 0, which is not read: every checked column is missing.
        {"a row without a comma is one field", kHeader + u"   ○   \r\n"_s + ok, 2,
         u"00000:"_s + csvmsg::kEnabled + u"\r\n     :"_s + csvmsg::kBidPrice +
             u"\r\n     :"_s + csvmsg::kBidTime +
             u"\r\n     :"_s + csvmsg::kQuantity + u"\r\n     :"_s + csvmsg::kAlarm +
             u"\r\n     :"_s + csvmsg::kMail + u"\r\n     :"_s + csvmsg::kWatchOnly +
             u"\r\n     :"_s + csvmsg::kUrl + u"\r\n"_s,
         {{}, kY1}, {}},
        {"quotes: comma and doubled quotes in a title, a quoted address",
         kHeader + Row(4, u"\"時計,\"\"新品\"\"\""_s, u"\""_s + kY1 + u"\""_s), 1, {}, {kY1},
         u"時計,\"新品\""_s},
        {"text after a closing quote stays in the field",
         kHeader + Row(1, u"\"○\"x"_s), 1, u"00000:"_s + csvmsg::kEnabled + u"\r\n"_s, {kY1}},
        {"a table narrower than 13 columns",
         u"番号,有効,サイト名\r\n0,○,YAHOO\r\n1,×,YAHOO\r\n"_s, 2,
         u"00000:"_s + csvmsg::kTooFewColumns + u"\r\n00001:"_s + csvmsg::kTooFewColumns +
             u"\r\n"_s,
         {{}, {}}, {}},
        {"only a header", kHeader, 0, {}, {}},
        {"an empty file", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<CsvImportRow> rows = Check(c.text);
        ASSERT_EQ(int(rows.size()), c.rows) << c.name;
        EXPECT_EQ(logText, c.log) << c.name;
        for (int i = 0; i < c.rows; ++i) {
            // value() gives an empty string for a place the list does not have, so a missing entry
            // reads as a refused address.
            EXPECT_EQ(rows[size_t(i)].Url, c.urls.value(i)) << c.name << " row " << i;
            // Row 1 gives "00001:", which is how the log marks a row's first error.
            const QString number = QStringLiteral("%1:").arg(i, 5, 10, QLatin1Char('0'));
            // The flag and the log have to agree for every row, so neither can report an error the
            // other does not know.
            EXPECT_EQ(rows[size_t(i)].HasError, logText.contains(number))
                << c.name << " row " << i;
        }
        if (c.rows > 0) {
            EXPECT_EQ(rows[0].Title, c.title) << c.name;
        }
    }
}

TEST_F(TaskImport, EveryColumnCheckWithItsMessage) {
    struct Case {
        int column;
        QString value;
        QString message; // "" when the value is taken
    };
    // The numeric limits are those of the task's own types: whole yen times 10,000 in 64 bits, a
    // signed 32-bit bid time and a signed 16-bit quantity. Brackets may be nested but have to be
    // paired. For addresses the host must match at a dot, a user part before "@" is refused on
    // either side, and a host without a path is not enough.
    const Case cases[] = {
        {1, u"×"_s, {}},
        {1, u"o"_s, csvmsg::kEnabled},
        {1, u""_s, csvmsg::kEnabled},
        {1, u"○ "_s, csvmsg::kEnabled},
        {1, u"TRUE"_s, csvmsg::kEnabled},
        {6, u"1"_s, {}},
        {6, u" 2500 "_s, {}},
        {6, u"922337203685477"_s, {}}, // the largest whole yen a currency amount holds
        {6, u"922337203685478"_s, csvmsg::kBidPrice},
        {6, u"99999999999999999999999"_s, csvmsg::kBidPrice},
        {6, u"0"_s, csvmsg::kBidPrice},
        {6, u"-5"_s, csvmsg::kBidPrice},
        {6, u"1500.5"_s, csvmsg::kBidPrice},
        {6, u"\"1,500\""_s, csvmsg::kBidPrice},
        {6, u"１５００"_s, csvmsg::kBidPrice},
        {6, u""_s, csvmsg::kBidPrice},
        {7, u"1"_s, {}},
        {7, u"2147483647"_s, {}},
        {7, u"2147483648"_s, csvmsg::kBidTime},
        {7, u"0"_s, csvmsg::kBidTime},
        {7, u"-1"_s, csvmsg::kBidTime},
        {7, u"abc"_s, csvmsg::kBidTime},
        {8, u"3"_s, {}},
        {8, u"[[3]]"_s, {}},
        {8, u"32767"_s, {}},
        {8, u"32768"_s, csvmsg::kQuantity},
        {8, u"0"_s, csvmsg::kQuantity},
        {8, u"[0]"_s, csvmsg::kQuantity},
        {8, u"-2"_s, csvmsg::kQuantity},
        {8, u"[]"_s, csvmsg::kQuantity},
        {8, u"[2"_s, csvmsg::kQuantity},
        {8, u"2]"_s, csvmsg::kQuantity},
        {8, u"[2]x"_s, csvmsg::kQuantity},
        {9, u"yes"_s, csvmsg::kAlarm},
        {10, u"1"_s, csvmsg::kMail},
        {11, u"-"_s, csvmsg::kWatchOnly},
        {12, u"ttp://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}},
        {12, u"tp://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}},
        {12, u"p://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}},
        {12, u"://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}},
        {12, u"TTP://PAGE.AUCTIONS.YAHOO.CO.JP/jp/auction/x400000001"_s, {}},
        {12, u"https://page7.auctions.yahoo.co.jp/jp/auction/x400000001"_s, {}},
        {12, kR1, {}},
        {12, u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s, {}},
        {12, u"http://example.com/jp/auction/x400000001"_s, csvmsg::kUrl},
        {12, u"http://page.auctions.yahoo.co.jp.example.com/x"_s, csvmsg::kUrl},
        {12, u"http://fakeauctions.yahoo.co.jp/x"_s, csvmsg::kUrl},
        {12, u"http://page.auctions.yahoo.co.jp@example.com/x"_s, csvmsg::kUrl},
        {12, u"http://example.com@page.auctions.yahoo.co.jp/x"_s, csvmsg::kUrl},
        {12, u"http://page.auctions.yahoo.co.jp"_s, csvmsg::kUrl},
        {12, u"http://sub.item.auction.rakuten.co.jp/x/"_s, csvmsg::kUrl},
        {12, u"ftp://page.auctions.yahoo.co.jp/x"_s, csvmsg::kUrl},
        {12, u"page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, csvmsg::kUrl},
        {12, u""_s, csvmsg::kUrl},
    };
    for (const Case& c : cases) {
        // The value under test is in the second row behind a valid one, so its error must carry
        // number 1 and must not touch the first row.
        const std::vector<CsvImportRow> rows =
            Check(kHeader + Row() + u"\r\n"_s + Row(c.column, c.value));
        ASSERT_EQ(rows.size(), 2u);
        const std::string what = std::to_string(c.column) + " " + c.value.toStdString();
        EXPECT_FALSE(rows[0].HasError) << what;
        EXPECT_EQ(rows[1].HasError, !c.message.isEmpty()) << what;
        EXPECT_EQ(logText, c.message.isEmpty() ? QString() : u"00001:"_s + c.message + u"\r\n"_s)
            << what;
        if (c.column == 12) {
            // A refused address is not kept, so the row cannot be matched to a task by it.
            EXPECT_EQ(rows[1].Url.isEmpty(), !c.message.isEmpty()) << what;
            if (c.message.isEmpty()) {
                // Case is ignored because a repair keeps the letters the file had, such as "TTP"
                // after an added "h".
                EXPECT_TRUE(rows[1].Url.startsWith(u"http"_s, Qt::CaseInsensitive)) << what;
            }
        }
    }

    // The values as parsed.
    const std::vector<CsvImportRow> rows = Check(
        kHeader + Row() + u"\r\n"_s +
        u"7,×,RAKUTEN,a:12345678:87654321,湯呑,me@example.jp, 2500 ,30,3,×,○,○,ttp://item.auction.rakuten.co.jp/12345678/a/87654321/"_s);
    // The second row brings the other value of every flag, a bid with blanks around it, a quantity
    // without brackets and an address that lacks its first letter.
    ASSERT_EQ(rows.size(), 2u);
    const CsvImportRow& a = rows[0];
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(a.BidPrice, YenToCurrency(1500));
    EXPECT_EQ(a.BidTime, 15);
    // "[2]" is split in two: the number, and the brackets as AllQuantity.
    EXPECT_EQ(a.Quantity, 2);
    EXPECT_TRUE(a.AllQuantity);
    EXPECT_TRUE(a.Alarm);
    EXPECT_FALSE(a.Mail);
    EXPECT_FALSE(a.WatchOnly);
    const CsvImportRow& b = rows[1];
    EXPECT_FALSE(b.Enabled);
    EXPECT_EQ(b.Site, u"RAKUTEN"_s);
    EXPECT_EQ(b.AuctionKey, u"a:12345678:87654321"_s);
    EXPECT_EQ(b.Title, u"湯呑"_s);
    EXPECT_EQ(b.Account, u"me@example.jp"_s);
    EXPECT_EQ(b.BidPrice, YenToCurrency(2500));
    EXPECT_EQ(b.BidTime, 30);
    EXPECT_EQ(b.Quantity, 3);
    EXPECT_FALSE(b.AllQuantity);
    EXPECT_FALSE(b.Alarm);
    EXPECT_TRUE(b.Mail);
    EXPECT_TRUE(b.WatchOnly);
    // The lost "h" is back, so the address equals the full one.
    EXPECT_EQ(b.Url, kR1);
}

TEST(TaskImportMessages, ABidTimeMessageSaysWhatTheCheckTakes) {
    // 0 is refused, so the message asks for at least 1 (a message allowing 0 would contradict
    // the refusal of the row it stands beside).
    EXPECT_EQ(csvmsg::kBidTime, u"入札時間は、\"1\"以上の整数を設定してください。"_s);
    // Written out as literal text, because the other tests compare with the constants and would
    // not notice a changed wording.
    EXPECT_EQ(csvmsg::kBidPrice, u"入札額は、\"1\"以上の整数を設定してください。"_s);
}

TEST_F(TaskImport, SeveralErrorsOfOneRowShareItsNumber) {
    Check(kHeader + Row() + u"\r\n"_s + Row() + u"\r\n"_s + Row() + u"\r\n"_s +
          u"3,x,YAHOO,k,t,,0,15,1,○,○,○,http://example.com/\r\n"_s + Row(7, u"0"_s));
    // The number comes from the row's position and not from its first column: the last row has "0"
    // there and is still logged as 4. The three faults of row 3 share one number, and the next
    // faulty row starts with its own.
    EXPECT_EQ(logText, u"00003:"_s + csvmsg::kEnabled + u"\r\n     :"_s + csvmsg::kBidPrice +
                           u"\r\n     :"_s + csvmsg::kUrl + u"\r\n00004:"_s + csvmsg::kBidTime +
                           u"\r\n"_s);
}

TEST_F(TaskImport, ErrorLogLineForms) {
    CsvErrorLog log(CsvErrorLogPath(ctx));
    EXPECT_EQ(log.Path(), dir.file(u"インポートエラーログ.Txt"_s));
    // Leftovers of an earlier import, which Clear has to remove together with the file.
    WriteAll(log.Path(), "old\r\n");
    log.Clear();
    EXPECT_FALSE(QFile::exists(log.Path()));
    // No real row has this number, so even an error of row 0 counts as the start of a new row.
    EXPECT_EQ(log.LastRow(), -1);
    log.PrintCsvError(0, u"a"_s);   // the first error always carries its number
    log.PrintCsvError(0, u"b"_s);
    log.PrintCsvError(12, u"c"_s);
    log.PrintCsvError(123456, u"d"_s);
    log.PrintCsvError(12, u"e"_s);
    // Only the row written last is remembered, so row 12 gets its number again after row 123456.
    // Five digits are a minimum width: the longer number is not cut.
    EXPECT_EQ(ReadAll(log.Path()),
              ToShiftJis(u"00000:a\r\n     :b\r\n00012:c\r\n123456:d\r\n00012:e\r\n"_s));
}

TEST(TaskImportAddresses, RepairAndHostTest) {
    const SiteHosts hosts;
    // The missing start is put in front and the rest stays untouched, so "Tp" becomes "htTp". A
    // cut "https" is not repaired and comes back as it was.
    EXPECT_EQ(RepairTruncatedScheme(u"ttp://a/"_s), u"http://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u"Tp://a/"_s), u"htTp://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u"p://a/"_s), u"http://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u"://a/"_s), u"http://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u"http://a/"_s), u"http://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u"ttps://a/"_s), u"ttps://a/"_s);
    EXPECT_EQ(RepairTruncatedScheme(u""_s), u""_s);

    // Hosts come from the host table: renamed hosts are recognised, the old names are not.
    SiteHosts renamed;
    // This entry is a domain: hosts below it match, and the port in the address does not matter.
    renamed.Set(QString::fromLatin1(role::kYahooAuctionsDomain), u"auctions.sim.test"_s);
    // This entry is one exact host, port included, so the same name without the port is refused
    // below.
    renamed.Set(QString::fromLatin1(role::kRakutenItemHost), u"item.sim.test:8080"_s);
    EXPECT_TRUE(IsAuctionSiteAddress(u"http://page.auctions.sim.test:8080/x"_s, renamed));
    EXPECT_TRUE(IsAuctionSiteAddress(u"http://item.sim.test:8080/x"_s, renamed));
    EXPECT_FALSE(IsAuctionSiteAddress(u"http://item.sim.test/x"_s, renamed));
    // With the entry replaced, the usual name is no longer accepted: the test uses the table and
    // not built-in names.
    EXPECT_FALSE(IsAuctionSiteAddress(u"http://page.auctions.yahoo.co.jp/x"_s, renamed));
    EXPECT_TRUE(IsAuctionSiteAddress(u"http://page.auctions.yahoo.co.jp/x"_s, hosts));
}

TEST_F(TaskImport, ApplyPassInEveryAdjustMode) {
    // Lowest acceptable bids: x1 1000 yen with 3 bids -> 1100; x2 500 with none -> 500;
    // the Rakuten item 2000 with 2 bids -> 2100.
    const QString csv = kHeader +
                        Row(6, u"900"_s, kY1) + u"\r\n"_s +                 // below 1100
                        Row(6, u"600"_s, kY2) + u"\r\n"_s +                 // above 500
                        Row(6, u"2000"_s, kR1) + u"\r\n"_s;                 // below 2100
    // Mode 0 takes the row's bid as it is, mode 1 lifts a bid that is too low to the lowest
    // acceptable one, and mode 2 removes the task instead.
    for (const int mode : {0, 1, 2}) {
        // The same context serves all three modes, so tasks and console lines of the previous mode
        // have to go first.
        ctx.tasks.Clear();
        window.console.clear();
        AddTask(u"x400000001"_s, kY1, 1000, 3);
        AddTask(u"x400000002"_s, kY2, 500, 0);
        AddTask(u"a:12345678:87654321"_s, kR1, 2000, 2);
        const std::vector<CsvImportRow> rows = Check(csv);
        // Faulty rows are not applied, so a row in error would make the checks below say nothing
        // about the mode.
        ASSERT_TRUE(logText.isEmpty());
        // All three were made by this import.
        const std::vector<std::pair<QString, QString>> made{
            {u"YAHOO"_s, u"x400000001"_s},
            {u"YAHOO"_s, u"x400000002"_s},
            {u"RAKUTEN"_s, u"a:12345678:87654321"_s}};
        // The last argument lists the tasks this import made; mode 2 may remove only those.
        const int removed = ApplyImportRows(ctx, window, rows, mode, made);
        SCOPED_TRACE(mode);
        if (mode == 0) {
            EXPECT_EQ(removed, 0);
            EXPECT_TRUE(window.console.isEmpty());
            EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(900));
            EXPECT_EQ(ctx.tasks.at(1).BidPrice, YenToCurrency(600));
            EXPECT_EQ(ctx.tasks.at(2).BidPrice, YenToCurrency(2000));
        } else if (mode == 1) {
            EXPECT_EQ(removed, 0);
            // The messages follow the order of the tasks. The second task has none, because 600
            // yen is above its 500.
            EXPECT_EQ(window.console,
                      QStringList({u"[ADJUST]品x400000001 の入札額を 1100 円に調整。"_s,
                                   u"[ADJUST]品a:12345678:87654321 の入札額を 2100 円に調整。"_s}));
            EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(1100));
            EXPECT_EQ(ctx.tasks.at(1).BidPrice, YenToCurrency(600)); // above: its own bid
            EXPECT_EQ(ctx.tasks.at(2).BidPrice, YenToCurrency(2100));
        } else {
            // 900 is under 1,100 and 2,000 under 2,100, so two tasks go. Working from the end
            // keeps the positions of the tasks still to be visited.
            EXPECT_EQ(removed, 2);
            // From the last task to the first.
            EXPECT_EQ(window.console,
                      QStringList({u"[REMOVE]品a:12345678:87654321 は、入札額を超えているため削除。"_s,
                                   u"[REMOVE]品x400000001 は、入札額を超えているため削除。"_s}));
            ASSERT_EQ(ctx.tasks.Count(), 1);
            EXPECT_EQ(ctx.tasks.at(0).AuctionKey, u"x400000002"_s);
            EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(600));
        }
        // Every other setting of the rows reached every remaining task.
        for (const BidTask& t : ctx.tasks.Tasks()) {
            // AddTask left the tasks disabled, so this can only come from the row.
            EXPECT_TRUE(t.Enabled);
            EXPECT_EQ(t.BidTime, 15);
            EXPECT_EQ(t.Quantity, 2);
            EXPECT_TRUE(t.AllQuantity);
            EXPECT_TRUE(t.Alarm);
            EXPECT_FALSE(t.Mail);
            EXPECT_FALSE(t.WatchOnly);
        }
    }
}

TEST_F(TaskImport, ModeTwoNeverRemovesATaskTheListAlreadyHad) {
    AddTask(u"x400000001"_s, kY1, 1000, 3); // the user's own task, bid 9999 yen
    AddTask(u"x400000002"_s, kY2, 500, 0);  // made by this import
    // Both bids are too low: 900 against 1,100 and 400 against 500. Only the list of made tasks
    // tells the two apart.
    const std::vector<CsvImportRow> rows =
        Check(kHeader + Row(6, u"900"_s, kY1) + u"\r\n"_s + Row(6, u"400"_s, kY2));
    // Only the second auction is named as made by the import, so one removal is expected and the
    // first row is passed over completely.
    const int removed =
        ApplyImportRows(ctx, window, rows, 2, {{u"YAHOO"_s, u"x400000002"_s}});
    EXPECT_EQ(removed, 1);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    const BidTask& kept = ctx.tasks.at(0);
    EXPECT_EQ(kept.AuctionKey, u"x400000001"_s);
    EXPECT_EQ(kept.BidPrice, YenToCurrency(9999));
    EXPECT_FALSE(kept.Enabled); // the row was not applied at all
    EXPECT_EQ(window.console,
              QStringList({u"[REMOVE]品x400000002 は、入札額を超えているため削除。"_s}));
}

TEST_F(TaskImport, RowsInErrorAreNeverAppliedAndAddressesFindTheRightTask) {
    // A task without an address must not catch rows; a row address finds the first task it
    // equals or ends with; addresses with wildcard characters match as the list's search does.
    AddTask(u"x000000000"_s, QString(), 100, 0);
    AddTask(u"x400000001"_s, u"page.auctions.yahoo.co.jp/jp/auction/x400000001"_s, 100, 0);
    AddTask(u"x400000009"_s, kY1, 100, 0);
    AddTask(u"x400000002"_s, u"http://page.auctions.yahoo.co.jp/jp/auction/x40000000?"_s, 100, 0);
    AddTask(u"x400000003"_s, kY2, 100, 0);
    // The bid time marks each row, so the checks can tell which row reached which task; 15 is the
    // untouched value.
    const std::vector<CsvImportRow> rows = Check(kHeader +
                                                 Row(7, u"33"_s, kY1) + u"\r\n"_s +
                                                 Row(7, u"0"_s, kY2) + u"\r\n"_s +  // error
                                                 Row(7, u"44"_s, kY2));
    ASSERT_TRUE(rows[1].HasError);
    ASSERT_EQ(rows[1].Url, kY2); // its address passed, another column did not
    // Mode 0 removes nothing, so the positions below stay those of the AddTask calls.
    ApplyImportRows(ctx, window, rows, 0, {});
    EXPECT_EQ(ctx.tasks.at(0).BidTime, 15);
    EXPECT_FALSE(ctx.tasks.at(0).Enabled);
    // The task's address lacks the scheme and still matches, ahead of the task after it that holds
    // the exact address.
    EXPECT_EQ(ctx.tasks.at(1).BidTime, 33); // kY1 ends with its address: the first match
    EXPECT_EQ(ctx.tasks.at(2).BidTime, 15);
    EXPECT_EQ(ctx.tasks.at(3).BidTime, 44); // its "?" matches the last character of kY2
    // This task holds exactly kY2 but stands behind the one with the wildcard; the first match is
    // taken, not the closest.
    EXPECT_EQ(ctx.tasks.at(4).BidTime, 15);
    // The list's own search would have given both rows to the task without an address.
    EXPECT_EQ(ctx.tasks.FindTaskByUrl(kY1), 0);
    EXPECT_EQ(ctx.tasks.FindTaskByUrl(kY2), 0);
}

TEST_F(TaskImport, AccountOfARowWhenTheSiteKnowsIt) {
    // An account in a row counts only if the site has an entry of that name.
    ctx.accounts.ForRow(kSiteRowYahoo).push_back(AccountEntry{u"second"_s, u"pw"_s, {}});
    BidTask& t = AddTask(u"x400000001"_s, kY1, 100, 0);
    t.Account = u"first"_s;
    // The cases build on one another, as the task is not reset: an unknown name leaves "first", a
    // known one replaces it, and an empty cell then clears it.
    for (const auto& [account, expected] :
         std::vector<std::pair<QString, QString>>{{u"unknown"_s, u"first"_s},
                                                  {u"second"_s, u"second"_s},
                                                  {{}, {}}}) {
        ApplyImportRows(ctx, window, Check(kHeader + Row(5, account)), 0, {});
        EXPECT_EQ(ctx.tasks.at(0).Account, expected) << account.toStdString();
    }
}

TEST_F(TaskImport, FilesThatRegisterNothing) {
    // Only a header: nothing to register, no warning.
    const QString path = dir.file(u"only-header.csv"_s);
    WriteAll(path, ToShiftJis(kHeader));
    // The whole import from file to console, where the tests before this one called its steps
    // separately.
    CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_EQ(window.console,
              QStringList({path + u" からのインポートを開始します。"_s,
                           u"インポート可能なオークションがありません。"_s,
                           u"0 件のタスクをインポートしました。"_s}));
    EXPECT_FALSE(r.hadErrors);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.openedFiles.isEmpty());
    // The log appears only with its first error, so its absence also means a run without errors.
    EXPECT_FALSE(QFile::exists(CsvErrorLogPath(ctx)));

    // Every row in error: the warning, and the log opened.
    window.console.clear();
    // The row ends its line and two empty lines follow. The last one is ignored and the first
    // counts as a row in error, which makes 2 data rows.
    WriteAll(path, ToShiftJis(kHeader + Row(1, u"?"_s) + u"\r\n\r\n\r\n"_s));
    r = TaskList_Import(ctx, window, path);
    EXPECT_TRUE(r.hadErrors);
    EXPECT_EQ(r.dataRows, 2);
    EXPECT_EQ(r.registered, 0);
    // value() gives an empty string when a line is missing, so the check fails without reading
    // past the end.
    EXPECT_EQ(window.console.value(1), u"インポート可能なオークションがありません。"_s);
    EXPECT_EQ(window.console.value(2), u"0 件のタスクをインポートしました。"_s);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"CSVファイルインポート時にエラーが発生しました。"_s);
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(host.openedFiles, QStringList{CsvErrorLogPath(ctx)});
    // Row 0 has a single error, so the number of row 1 has to follow at once.
    EXPECT_TRUE(FromShiftJis(ReadAll(CsvErrorLogPath(ctx)))
                    .startsWith(u"00000:"_s + csvmsg::kEnabled + u"\r\n00001:"_s));

    // The next import starts a fresh log.
    WriteAll(path, ToShiftJis(kHeader));
    // The log left by the faulty file must be gone although this import writes none.
    TaskList_Import(ctx, window, path);
    EXPECT_FALSE(QFile::exists(CsvErrorLogPath(ctx)));
}

TEST_F(TaskImport, ExportedLineBreaksReadBackAsOneRow) {
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = u"x400000001"_s;
    // All three kinds of break, a comma and quotes in one title. The lone CR stands before the
    // comma, which gives " ," after the export.
    t.Title = u"一行目\r\n二行目\n三行目\r, \"引用\""_s;
    t.Account = u"a\nb"_s;
    t.Url[0] = kY1;
    t.BidPrice = YenToCurrency(1500);
    const QString path = dir.file(u"out.csv"_s);
    // The same task twice: a break that got through would split a row and change the count checked
    // below.
    ASSERT_TRUE(TaskList_Export({t, t}, path, true));
    const std::vector<CsvImportRow> rows = Check(FromShiftJis(ReadAll(path)));
    // An empty log also shows that the values a new BidTask starts with pass every column check
    // after an export.
    EXPECT_TRUE(logText.isEmpty()) << logText.toStdString();
    ASSERT_EQ(rows.size(), 2u);
    for (const CsvImportRow& row : rows) {
        EXPECT_EQ(row.Title, u"一行目 二行目 三行目 , \"引用\""_s);
        EXPECT_EQ(row.Account, u"a b"_s);
        EXPECT_EQ(row.Url, kY1);
    }
}

TEST(TaskImportAddresses, AddressesInTextOfBothSchemes) {
    // A comma, a full-width space and a line break each end an address, and so does the end of the
    // text. An address may start right after other characters, as after the colon in the last
    // line.
    const QString text =
        u"見て http://page.auctions.yahoo.co.jp/jp/auction/x1,https://item.auction.rakuten.co.jp/1/a/2/\r\n"
        u"http://page.auctions.yahoo.co.jp/jp/auction/x1　全角の後\r\n"
        u"末尾:https://page.auctions.yahoo.co.jp/jp/auction/x3"_s;
    // The first address occurs twice in the text and is returned once, in the order of first
    // appearance.
    EXPECT_EQ(AddressesInText(text),
              QStringList({u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s,
                           u"https://item.auction.rakuten.co.jp/1/a/2/"_s,
                           u"https://page.auctions.yahoo.co.jp/jp/auction/x3"_s}));
    EXPECT_TRUE(AddressesInText(u"no address here"_s).isEmpty());
}

TEST_F(TaskImport, ExportThenImportOfTenThousandTasksGivesBackTheSameTasks) {
    // The typical use: the list exported, edited in a spreadsheet and imported again. Every
    // auction is still a task (registration passes over it without a look-up); the rows give
    // every task back the settings it was exported with.
    ctx.accounts.ForRow(kSiteRowYahoo).push_back(AccountEntry{u"yahoo-second"_s, u"pw"_s, {}});
    // Without these entries the import would not take over the accounts in the rows, and the
    // comparison at the end would fail.
    ctx.accounts.ForRow(kSiteRowRakuten).push_back(AccountEntry{u"r@example.jp"_s, u"pw"_s, {}});
    // A fixed seed gives the same tasks in every run, so a failure can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed](quint32 n) {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % n;
    };
    std::vector<BidTask> original;
    constexpr int kTasks = 10000;
    for (int i = 0; i < kTasks; ++i) {
        BidTask t;
        // Every fourth task: 2,500 for this site and 7,500 for the other.
        const bool rakuten = i % 4 == 3;
        t.Site = rakuten ? u"RAKUTEN"_s : u"YAHOO"_s;
        t.AuctionKey = rakuten ? QStringLiteral("a:%1:%2").arg(10000000 + i).arg(20000000 + i)
                               : QStringLiteral("x%1").arg(500000000 + i);
        t.Url[0] = rakuten ? QStringLiteral("http://auction.rakuten.co.jp/item/%1/a/%2/")
                                 .arg(10000000 + i)
                                 .arg(20000000 + i)
                           : u"https://page.auctions.yahoo.co.jp/jp/auction/"_s + t.AuctionKey;
        // Every title needs quoting and contains a break, which the export turns into a space. The
        // tasks still compare equal at the end because the import leaves the titles in the list
        // alone.
        t.Title = QStringLiteral("品物 %1, \"限定\"\r\n二行目").arg(i);
        t.CurrentPrice = YenToCurrency(100 + next(100000));
        t.Bids = qint16(next(30));
        t.EndTime = QDateTime(QDate(2026, 12, 20), QTime(12, 0)).addSecs(i * 60);
        t.Enabled = next(2) == 1;
        // At or above the lowest acceptable bid, so no bid in the file is too low for its auction.
        t.BidPrice = MinimumBidPrice(t.Site, t.CurrentPrice, t.Bids, t.CurrentPrice) +
                     YenToCurrency(next(5000));
        // The first task has the largest bid time and the second the largest quantity that the
        // column checks accept.
        t.BidTime = i == 0 ? std::numeric_limits<qint32>::max() : qint32(1 + next(600));
        t.Quantity = i == 1 ? 32767 : qint32(1 + next(5));
        t.AllQuantity = next(2) == 1;
        t.Alarm = next(2) == 1;
        t.Mail = next(2) == 1;
        t.WatchOnly = next(2) == 1;
        // About a third of the tasks have no account, so empty cells are covered as well.
        const quint32 a = next(3);
        t.Account = a == 0 ? QString() : rakuten ? u"r@example.jp"_s : u"yahoo-second"_s;
        original.push_back(t);
    }
    const QString path = dir.file(u"list.csv"_s);
    ASSERT_TRUE(TaskList_Export(original, path, true));

    // The list as registration leaves new tasks: on hold, the lowest bid, default settings.
    for (BidTask t : original) {
        // Site, key, address, title and auction data stay as they were; only the settings that the
        // rows must bring back are overwritten.
        t.Enabled = false;
        t.BidPrice = MinimumBidPrice(t.Site, t.CurrentPrice, t.Bids, t.CurrentPrice);
        t.BidTime = 15;
        t.Quantity = 1;
        t.AllQuantity = false;
        t.Alarm = true;
        t.Mail = false;
        t.WatchOnly = false;
        t.Account.clear();
        ctx.tasks.AppendTask(t);
    }
    // Guards the test itself: if the lists were already equal, the comparison after the import
    // would prove nothing.
    ASSERT_NE(ctx.tasks.Tasks(), original);

    const CsvImportResult r = TaskList_Import(ctx, window, path);
    EXPECT_FALSE(r.hadErrors);
    EXPECT_EQ(r.dataRows, kTasks);
    EXPECT_EQ(r.registered, 0);
    // The fetcher is never created when every auction in the file is already a task.
    EXPECT_FALSE(ctx.fetcher) << "no auction was looked up";
    ASSERT_EQ(ctx.tasks.Count(), kTasks);
    // Whole tasks are compared, so a field the import changed by mistake fails here as well as one
    // it did not restore. It stops at the first difference and spares thousands of messages.
    for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(ctx.tasks.at(i), original[size_t(i)]) << "task " << i;
    // One line for the start, one for each skipped auction and one with the final count.
    ASSERT_EQ(window.console.size(), kTasks + 2);
    // The title still has its line break, which the CSV does not carry, so the message takes it
    // from the task in the list and not from the row.
    EXPECT_EQ(window.console[1], u"-- [SKIP]品物 0, \"限定\"\r\n二行目"_s);
    EXPECT_EQ(window.console.last(), u"0 件のタスクをインポートしました。"_s);
    EXPECT_TRUE(host.messages.empty());
}
