// Results of auctions the program bid on, as the task-list file keeps them in every layout, as
// the JSON of "quorvin-tasks show --json" gives them, and the words the tour reports them with.
#include "TestEnv.h"
#include "io/TaskJson.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "tour/ResultReport.h"
#include "util/Currency.h"
#include "util/TimeZone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using qvtest::FixturePath;
using qvtest::ReadAll;

namespace {

// The five tasks of the "list_results_*" fixtures, as this program reads them.
void ExpectFixtureResults(const std::vector<BidTask>& tasks, const char* name) {
    ASSERT_EQ(tasks.size(), 5u) << name;
    EXPECT_EQ(tasks[0].State, TaskState::ResultWon) << name;
    EXPECT_EQ(FinalPriceOf(tasks[0]), 12345) << name;
    EXPECT_EQ(tasks[0].Options, u"FromHtml=True,FinalPrice=12345"_s) << name;
    EXPECT_EQ(tasks[1].State, TaskState::ResultLost) << name;
    EXPECT_EQ(FinalPriceOf(tasks[1]), 15000) << name;
    EXPECT_EQ(tasks[2].State, TaskState::ResultUnknown) << name;
    EXPECT_EQ(FinalPriceOf(tasks[2]), std::nullopt) << name;
    EXPECT_EQ(tasks[2].Options, QString()) << name;
    // A "Result" item on a task that is not ended, or with a word this program does not know,
    // is left as read.
    EXPECT_EQ(tasks[3].State, TaskState::Stopped) << name;
    EXPECT_EQ(tasks[3].Options, u"Result=won"_s) << name;
    EXPECT_EQ(tasks[4].State, TaskState::Ended) << name;
    EXPECT_EQ(tasks[4].Options, u"Result=maybe"_s) << name;
}

} // namespace

TEST(TaskResultFile, EveryLayoutReadsTheResultsAndWritesThemBack) {
    struct Case {
        const char* file;
        TaskFileLayout layout;
    };
    for (const Case& c : {Case{"list_results_current.qvtask", TaskFileLayout::Current},
                          Case{"list_results_layout_b.qvtask", TaskFileLayout::OldB},
                          Case{"list_results_layout_a.qvtask", TaskFileLayout::OldA}}) {
        const TaskFileData read = ReadTaskListFile(FixturePath(c.file));
        ASSERT_EQ(read.status, TaskFileStatus::Ok) << c.file;
        EXPECT_EQ(read.layout, c.layout) << c.file;
        ExpectFixtureResults(read.tasks, c.file);

        // Saved in the current layout and read again: every field as it was.
        const TaskFileData again = DecodeTaskList(EncodeTaskList(read.tasks));
        ASSERT_EQ(again.status, TaskFileStatus::Ok) << c.file;
        EXPECT_EQ(again.tasks, read.tasks) << c.file;
    }
    // The current layout written by this program is the file an independent writer made from
    // the format: the result travels as state 1 ("終了" to an older reader) and the option
    // item, so an older reader keeps it unchanged.
    const QByteArray fixture = ReadAll(FixturePath("list_results_current.qvtask"));
    EXPECT_EQ(EncodeTaskList(DecodeTaskList(fixture).tasks), fixture);
}

TEST(TaskResultFile, ARecordedResultSurvivesSaveAndLoadAndOnlyTheFileSeesAnEndedTask) {
    qvtest::TempDir dir;
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = u"x100000001"_s;
    t.Title = u"万年筆"_s;
    t.Options = u"FromHtml=True,FinalPrice=1"_s; // a stale price item is replaced
    t.State = TaskState::BidPlaced;
    SetTaskResult(t, AuctionResult::Won, 12345);
    EXPECT_EQ(t.State, TaskState::ResultWon);
    EXPECT_EQ(t.Options, u"FromHtml=True,FinalPrice=12345"_s);
    EXPECT_EQ(t.CurrentPrice, YenToCurrency(12345)); // the grid's price column
    BidTask lost = t;
    lost.AuctionKey = u"x100000002"_s;
    SetTaskResult(lost, AuctionResult::Lost, 15000);
    BidTask unknown = t;
    unknown.AuctionKey = u"x100000003"_s;
    SetTaskResult(unknown, AuctionResult::Unknown, std::nullopt);
    EXPECT_EQ(unknown.Options, u"FromHtml=True"_s);

    const std::vector<BidTask> tasks{t, lost, unknown};
    const QString path = dir.file(u"r.qvtask"_s);
    ASSERT_TRUE(WriteTaskListFile(path, tasks));
    const TaskFileData back = ReadTaskListFile(path);
    ASSERT_EQ(back.status, TaskFileStatus::Ok);
    EXPECT_EQ(back.tasks, tasks);

    // What the file itself holds, task by task.
    const std::vector<std::pair<qint16, QString>> stored = {
        {TaskState::Ended, u"FromHtml=True,FinalPrice=12345,Result=won"_s},
        {TaskState::Ended, u"FromHtml=True,FinalPrice=15000,Result=lost"_s},
        {TaskState::Ended, u"FromHtml=True,Result=unknown"_s}};
    for (size_t i = 0; i < tasks.size(); ++i) {
        const BidTask f = TaskForFile(tasks[i]);
        EXPECT_EQ(f.State, stored[i].first) << i;
        EXPECT_EQ(f.Options, stored[i].second) << i;
    }
    // A task without a result is written as it is.
    BidTask plain = t;
    plain.State = TaskState::BidPlaced;
    EXPECT_EQ(TaskForFile(plain), plain);
}

TEST(TaskResultJson, ObjectsCarryTheResultAndTheEndWithItsOffset) {
    BidTask t;
    t.Site = u"RAKUTEN"_s;
    t.AuctionKey = u"abc:123:456"_s;
    t.Title = u"楽天の品物"_s;
    t.BidPrice = YenToCurrency(16000);
    t.BidTime = 20;
    t.EndTime = QDateTime(QDate(2026, 12, 14), QTime(21, 0, 0), QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    t.State = TaskState::BidPlaced;
    QJsonObject o = TaskToJson(t);
    EXPECT_EQ(o.value("site"_L1).toString(), u"RAKUTEN"_s);
    EXPECT_EQ(o.value("key"_L1).toString(), u"abc:123:456"_s);
    EXPECT_EQ(o.value("title"_L1).toString(), u"楽天の品物"_s);
    EXPECT_EQ(o.value("state"_L1).toInt(), 4);
    EXPECT_EQ(o.value("bidPrice"_L1).toInteger(), 16000);
    EXPECT_EQ(o.value("bidTime"_L1).toInt(), 20);
    EXPECT_EQ(o.value("endTime"_L1).toString(), u"2026-12-14T21:00:00+09:00"_s);
    EXPECT_TRUE(o.value("result"_L1).isNull());
    EXPECT_TRUE(o.value("finalPrice"_L1).isNull());

    struct Case {
        AuctionResult result;
        std::optional<qint64> price;
        const char* word;
        qint16 state;
    };
    for (const Case& c : {Case{AuctionResult::Won, 15500, "won", 11},
                          Case{AuctionResult::Lost, 17000, "lost", 12},
                          Case{AuctionResult::Unknown, std::nullopt, "unknown", 13}}) {
        BidTask r = t;
        SetTaskResult(r, c.result, c.price);
        o = TaskToJson(r);
        EXPECT_EQ(o.value("state"_L1).toInt(), c.state) << c.word;
        EXPECT_EQ(o.value("result"_L1).toString(), QString::fromLatin1(c.word));
        if (c.price)
            EXPECT_EQ(o.value("finalPrice"_L1).toInteger(), *c.price) << c.word;
        else
            EXPECT_TRUE(o.value("finalPrice"_L1).isNull()) << c.word;
    }
    // An end never read is no time.
    t.EndTime = ZeroDate();
    EXPECT_TRUE(TaskToJson(t).value("endTime"_L1).isNull());
}

TEST(TaskResultJson, ShowJsonOfAListIsOneArrayInListOrder) {
    QProcess p;
    p.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"),
            {u"show"_s, FixturePath("list_results_layout_b.qvtask"), u"--json"_s});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    ASSERT_TRUE(doc.isArray());
    const QJsonArray a = doc.array();
    ASSERT_EQ(a.size(), 5);
    const QJsonObject won = a[0].toObject();
    EXPECT_EQ(won.value("site"_L1).toString(), u"YAHOO"_s);
    EXPECT_EQ(won.value("key"_L1).toString(), u"x123456789"_s);
    EXPECT_EQ(won.value("title"_L1).toString(), u"ペンタックス \"MX\", 美品"_s);
    EXPECT_EQ(won.value("state"_L1).toInt(), 11);
    EXPECT_EQ(won.value("result"_L1).toString(), u"won"_s);
    EXPECT_EQ(won.value("finalPrice"_L1).toInteger(), 12345);
    EXPECT_EQ(won.value("bidPrice"_L1).toInteger(), 15000);
    EXPECT_EQ(won.value("bidTime"_L1).toInt(), 15);
    // The list's 21:30 is Japan time; the text names that instant with its offset.
    EXPECT_EQ(QDateTime::fromString(won.value("endTime"_L1).toString(), Qt::ISODate),
              QDateTime(QDate(2026, 12, 20), QTime(21, 30), QTimeZone(9 * 3600)));
    EXPECT_EQ(a[1].toObject().value("result"_L1).toString(), u"lost"_s);
    EXPECT_EQ(a[2].toObject().value("result"_L1).toString(), u"unknown"_s);
    EXPECT_TRUE(a[2].toObject().value("finalPrice"_L1).isNull());
    EXPECT_TRUE(a[3].toObject().value("result"_L1).isNull());
    EXPECT_TRUE(a[4].toObject().value("result"_L1).isNull());
    // A damaged list is an error, not an empty array.
    QProcess bad;
    bad.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"),
              {u"show"_s, FixturePath("list_too_old.qvtask"), u"--json"_s});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
}

TEST(TaskResultWords, ConsoleLinesAndMailsOfEachResult) {
    struct Case {
        AuctionResult result;
        std::optional<qint64> price;
        bool otherBidder;
        const char16_t* line;
    };
    for (const Case& c : {
             Case{AuctionResult::Won, 12345, false, u"「時計」を 12,345 円で落札しました。"},
             Case{AuctionResult::Won, std::nullopt, false, u"「時計」を落札しました。"},
             Case{AuctionResult::Lost, 15000, true, u"「時計」は 15,000 円で他の入札者が落札しました。"},
             Case{AuctionResult::Lost, std::nullopt, true, u"「時計」は他の入札者が落札しました。"},
             Case{AuctionResult::Lost, 1000, false, u"「時計」は落札できませんでした。"},
             Case{AuctionResult::Unknown, std::nullopt, false, u"「時計」の落札結果を確認できませんでした。"},
         }) {
        EXPECT_EQ(ResultConsoleLine(u"時計"_s, c.result, c.price, c.otherBidder),
                  QString::fromUtf16(c.line));
    }
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.Title = u"時計"_s;
    t.BidPrice = YenToCurrency(20000);
    t.Url[1] = u"http://aff.example.jp/x1"_s;
    ResultMail m = ComposeAuctionResultMail(t, AuctionResult::Won, 12345, false, false);
    EXPECT_EQ(m.subject, u"[Quorvin]「時計」落札"_s);
    EXPECT_EQ(m.body, u"YAHOO「時計」を 12,345 円で落札しました。\r\n\r\n* 落札価格\r\n12,345 円\r\n"
                      u"\r\n* 入札価格\r\n20,000 円\r\n\r\n* 確認URL\r\nhttp://aff.example.jp/x1\r\n"_s);
    m = ComposeAuctionResultMail(t, AuctionResult::Lost, 25000, true, true);
    EXPECT_EQ(m.subject, u"[Quorvin] 落札できず"_s);
    EXPECT_EQ(m.body, u"「時計」は落札できず。\r\n落札価格= 25,000 円\r\n価格= 20,000 円\r\n"
                      u"URL = http://aff.example.jp/x1\r\n"_s);
    m = ComposeAuctionResultMail(t, AuctionResult::Unknown, std::nullopt, false, false);
    EXPECT_EQ(m.subject, u"[Quorvin]「時計」結果不明"_s);
    EXPECT_TRUE(m.body.startsWith(u"YAHOO「時計」の落札結果を確認できませんでした。\r\n\r\n* 入札価格"_s));
}
