// "quorvin /headless /auto LIST" run as a process, as a script runs it without windows: the
// tour watches the list against the simulator executable with the real browser engine, bids at
// each task's moment, and the program closes when the tour has ended, saving what it recorded.
#include "../integration/SimPeer.h"
#include "../startup/ProgramSandbox.h"
#include "TestEnv.h"
#include "tasks/TaskListFile.h"
#include "util/Currency.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct RunResult {
    int exitCode = -1; // -1: crashed or did not end in time
    QString out;
    QString err;
};

class HeadlessTour : public ::testing::Test {
protected:
    void SetUp() override {
        const QString data = DataFolder();
        ASSERT_TRUE(QDir().mkpath(data));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        QString error;
        ASSERT_TRUE(sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s}))
            << error.toStdString();
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");
    }

    QString DataFolder() const { return box.DataFolder(); }
    QString List() const { return DataFolder() + u"/snipe.qvtask"_s; }

    RunResult RunProcess(const QString& program, const QStringList& args,
                         const QByteArray& input = {}) {
        QProcess p;
        p.setProcessEnvironment(box.Env());
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        RunResult r;
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
        } else if (p.exitStatus() == QProcess::NormalExit) {
            r.exitCode = p.exitCode();
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    RunResult Tool(const QStringList& args, const QByteArray& input = {}) {
        return RunProcess(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), args, input);
    }
    RunResult Quorvin(const QStringList& args) { return RunProcess(box.Program(), args); }
    QJsonObject SimItem(const QString& key) {
        return QJsonDocument::fromJson(sim.Get(u"/_sim/state"_s))
            .object()
            .value("items"_L1)
            .toObject()
            .value(key)
            .toObject();
    }

    qvstart::Sandbox box;
    qvtest::SimPeer sim;
};

} // namespace

TEST_F(HeadlessTour, BidsAtTheMomentEndsTheWatchAndSavesTheOutcomes) {
    sim.Post(u"/_sim/scenario"_s, R"({
        "accounts": {"YAHOO": {"bidder1": "Zx9 pass"}},
        "items": {
          "x700000001": {"title": "万年筆", "price": 1000, "bids": 2, "endsInSeconds": 40},
          "x700000002": {"title": "インク", "price": 500, "bids": 0, "endsInSeconds": 60}}})");
    ASSERT_EQ(Tool({u"account"_s, u"yahoo"_s, u"bidder1"_s}, "Zx9 pass\n").exitCode, 0);
    RunResult r = Tool({u"add"_s, List(), u"x700000001"_s, u"--price"_s, u"1500"_s,
                        u"--bid-time"_s, u"4"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The watch ends first (30 s before its end), the bid follows (4 s before its end); the
    // tour then waits for the bid's result, read from the item page after the end.
    r = Tool({u"add"_s, List(), u"x700000002"_s, u"--bid-time"_s, u"30"_s, u"--watch-only"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = Quorvin({u"/headless"_s, u"/auto"_s, List()});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.right(3000).toStdString();
    const QStringList lines = r.out.split(u'\n');
    auto lineWith = [&](const QString& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text)) return i;
        return -1;
    };
    const int start = lineWith(u"全タスクの巡回を開始します。"_s);
    const int bid = lineWith(u"万年筆 に、1500 円で入札します。"_s);
    const int watched = lineWith(u"インク のウォッチを終了しました。"_s);
    const int stop = lineWith(u"全タスクの巡回を停止しました。"_s);
    ASSERT_GE(start, 0) << r.out.toStdString();
    EXPECT_GT(watched, start) << r.out.toStdString();
    EXPECT_GT(bid, watched) << r.out.toStdString();
    EXPECT_TRUE(lines.value(bid + 1).contains(u"↑成功！"_s)) << r.out.toStdString();
    EXPECT_GT(stop, bid) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u"Zx9 pass"_s));

    // One bid, before the end, with the task's price; none for the watched auction.
    const QJsonObject bought = SimItem(u"x700000001"_s);
    const QJsonArray bids = bought.value("bidsReceived"_L1).toArray();
    ASSERT_EQ(bids.size(), 1) << QJsonDocument(bought).toJson().constData();
    EXPECT_EQ(bids[0].toObject().value("price"_L1).toInt(), 1500);
    EXPECT_EQ(bids[0].toObject().value("outcome"_L1).toString(), u"success"_s);
    EXPECT_TRUE(SimItem(u"x700000002"_s).value("bidsReceived"_L1).toArray().isEmpty());

    // The close saved the outcomes into the list.
    const qv::TaskFileData saved = qv::ReadTaskListFile(List());
    ASSERT_EQ(saved.status, qv::TaskFileStatus::Ok);
    ASSERT_EQ(saved.tasks.size(), 2u);
    EXPECT_EQ(saved.tasks[0].AuctionKey, u"x700000001"_s);
    // Won: the account holds the high bid on the ended page (the result's own tests:
    // results_process_test.cpp).
    EXPECT_EQ(saved.tasks[0].State, 11);
    EXPECT_EQ(saved.tasks[0].BidPrice, qv::YenToCurrency(1500));
    EXPECT_EQ(saved.tasks[1].AuctionKey, u"x700000002"_s);
    EXPECT_EQ(saved.tasks[1].State, 6);
    // The benchmark record of the bid.
    EXPECT_FALSE(QDir(DataFolder() + u"/Bench"_s).entryList({u"*.csv"_s}).isEmpty());
}

TEST_F(HeadlessTour, NothingToWatchEndsAtOnceWithoutAMessage) {
    sim.Post(u"/_sim/scenario"_s, R"({"items": {
        "x700000003": {"title": "便箋", "price": 300, "bids": 1, "endsInSeconds": 3600}}})");
    ASSERT_EQ(Tool({u"add"_s, List(), u"x700000003"_s, u"--hold"_s}).exitCode, 0);
    // The only task is on hold: nothing to watch.
    const RunResult r = Quorvin({u"/headless"_s, u"/auto"_s, List()});
    EXPECT_EQ(r.exitCode, 0) << r.err.right(3000).toStdString();
    EXPECT_FALSE(r.out.contains(u"巡回を開始"_s)) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(u"巡回の必要が有りません"_s)) << r.err.right(3000).toStdString();
    EXPECT_FALSE(r.err.contains(u"登録してください"_s)) << r.err.right(3000).toStdString();
    const qv::TaskFileData saved = qv::ReadTaskListFile(List());
    ASSERT_EQ(saved.status, qv::TaskFileStatus::Ok);
    ASSERT_EQ(saved.tasks.size(), 1u);
    EXPECT_FALSE(saved.tasks[0].Enabled);
    EXPECT_EQ(saved.tasks[0].State, 0);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
