// "quorvin /headless /auto LIST" as a process with the real browser engine against the
// simulator executable: four auctions bid on, two won and two on which another bidder goes
// above the account after its bid (the simulator's control moves the high bid), on both sites.
// The program stays until every result is read, then closes; the console, the saved list and
// "quorvin-tasks show --json" say the same.
#include "../integration/SimPeer.h"
#include "../startup/ProgramSandbox.h"
#include "TestEnv.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "util/Currency.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs one long test across several processes: a simulator, the command-line tool and the program
// itself, joined by files in a sandbox folder. The fixture starts the simulator and points the
// program's proxy at it; the test then seeds auctions, stores accounts, adds tasks and launches
// the program. While that runs, the test polls the simulator's state and raises the high bid on
// two items as soon as the account's bid shows there. After the exit, the simulator's final prices
// are the reference for the saved list, the tool's JSON and the console text. Accounts and tasks
// must be in place before the launch.
struct RunResult {
    int exitCode = -1;
    QString out, err;
};

class ResultsProcess : public ::testing::Test {
protected:
    // The order is fixed by what each step needs: the hosts file must exist before the simulator
    // is started with its path, and the proxy setting can only be asked of a simulator that has
    // started. A failed assertion here makes GoogleTest skip the test body.
    void SetUp() override {
        const QString data = box.DataFolder();
        ASSERT_TRUE(QDir().mkpath(data));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        QString error;
        ASSERT_TRUE(sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s}))
            << error.toStdString();
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");
    }
    QString List() const { return box.DataFolder() + u"/results.qvtask"_s; }
    // Closing the write channel gives the tool an end of input, so it cannot wait for more. The
    // exit code stays -1 when the tool fails to start, crashes or runs past two minutes, so a
    // check against 0 catches all three.
    RunResult Tool(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.setProcessEnvironment(box.Env());
        p.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), args);
        p.write(input);
        p.closeWriteChannel();
        RunResult r;
        if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Takes a new snapshot on each call. An unknown key or an unreadable answer falls through the
    // chain to an empty object, which callers see as no bids and a price of 0.
    QJsonObject SimItem(const QString& key) {
        return QJsonDocument::fromJson(sim.Get(u"/_sim/state"_s))
            .object().value("items"_L1).toObject().value(key).toObject();
    }
    // True once the item holds an accepted bid of `account`.
    bool HasBidOf(const QString& key, const QString& account) {
        for (const QJsonValue& v : SimItem(key).value("bidsReceived"_L1).toArray()) {
            const QJsonObject b = v.toObject();
            if (b.value("account"_L1).toString() == account &&
                b.value("outcome"_L1).toString() == u"success"_s)
                return true;
        }
        return false;
    }

    // Declared before the simulator and therefore destroyed after it, as the simulator was started
    // with a hosts file that lies in this sandbox.
    qvstart::Sandbox box;
    qvtest::SimPeer sim;
};

} // namespace

TEST_F(ResultsProcess, WonAndOutbidOnBothSitesAreReadAfterTheEndAndSaved) {
    // The ends lie ten seconds apart. With a bid time of 6 seconds the bids fall due about 39, 49,
    // 59 and 69 seconds in, so each auction has its own moment.
    sim.Post(u"/_sim/scenario"_s, R"({
        "accounts": {"YAHOO": {"bidder1": "Zx9 pass"}, "RAKUTEN": {"me@example.jp": "Rk7 pass"}},
        "items": {
          "x710000001": {"title": "万年筆", "price": 1000, "bids": 2, "endsInSeconds": 45},
          "x710000002": {"title": "インク瓶", "price": 800, "bids": 1, "endsInSeconds": 55},
          "a:71000000:10000003": {"title": "楽天の時計", "price": 2000, "bids": 1, "endsInSeconds": 65},
          "b:71000000:10000004": {"title": "楽天の鞄", "price": 3000, "bids": 1, "endsInSeconds": 75}}})");
    // The password travels on standard input, ended by a newline, and must equal the one in the
    // scenario for the login to succeed.
    ASSERT_EQ(Tool({u"account"_s, u"yahoo"_s, u"bidder1"_s}, "Zx9 pass\n").exitCode, 0);
    ASSERT_EQ(Tool({u"account"_s, u"rakuten"_s, u"me@example.jp"_s}, "Rk7 pass\n").exitCode, 0);
    // The second and fourth prices lie below the rival's later bids (1200 under 1300, 3600 under
    // 3800), which is what turns those two into losses.
    const std::pair<const char*, int> tasks[] = {{"x710000001", 1500},
                                                 {"x710000002", 1200},
                                                 {"a:71000000:10000003", 2600},
                                                 {"b:71000000:10000004", 3600}};
    for (const auto& [key, yen] : tasks) {
        // The test writes no list of its own, so the first add also has to create the file.
        const RunResult r = Tool({u"add"_s, List(), QString::fromLatin1(key), u"--price"_s,
                                  QString::number(yen), u"--bid-time"_s, u"6"_s});
        ASSERT_EQ(r.exitCode, 0) << key << r.err.toStdString();
    }

    QProcess p;
    p.setProcessEnvironment(box.Env());
    p.start(box.Program(), {u"/headless"_s, u"/auto"_s, List()});
    ASSERT_TRUE(p.waitForStarted(30000));
    // After the account's bid, another bidder goes above it on the second auction of each site.
    bool yahooOutbid = false, rakutenOutbid = false;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 300000) {
        // Serves as the half-second poll interval and also lets QProcess notice the exit and take
        // in output, as no event loop runs in this function.
        p.waitForFinished(500);
        // The rival may come only after the account's bid was accepted and before the auction
        // ends, a window of about 6 seconds. The flag keeps the post to a single time.
        if (!yahooOutbid && HasBidOf(u"x710000002"_s, u"bidder1"_s)) {
            sim.Post(u"/_sim/highbidder"_s, R"({"item": "x710000002", "bidder": "rival_y", "price": 1300})");
            yahooOutbid = true;
        }
        if (!rakutenOutbid && HasBidOf(u"b:71000000:10000004"_s, u"me@example.jp"_s)) {
            sim.Post(u"/_sim/highbidder"_s,
                     R"({"item": "b:71000000:10000004", "bidder": "rival_r", "price": 3800})");
            rakutenOutbid = true;
        }
    }
    // Reached only when the 300 seconds ran out. A killed process does not count as a normal exit,
    // so the assertion below fails and prints what was collected.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString() << err.right(3000).toStdString();
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << err.right(3000).toStdString();
    EXPECT_TRUE(yahooOutbid);
    EXPECT_TRUE(rakutenOutbid);

    struct Expect {
        const char* key;
        qint16 state;
        const char* word;
        // Compared as it stands for state 12 only; for state 11 the expected line is built from
        // the saved title and the simulator's price.
        const char16_t* line;
    };
    const Expect expected[] = {
        {"x710000001", 11, "won", u"で落札しました。"},
        {"x710000002", 12, "lost", u"「インク瓶」は 1,300 円で他の入札者が落札しました。"},
        {"a:71000000:10000003", 11, "won", u"で落札しました。"},
        {"b:71000000:10000004", 12, "lost", u"「楽天の鞄」は 3,800 円で他の入札者が落札しました。"},
    };
    const qv::TaskFileData saved = qv::ReadTaskListFile(List());
    ASSERT_EQ(saved.status, qv::TaskFileStatus::Ok);
    ASSERT_EQ(saved.tasks.size(), 4u);
    const RunResult shown = Tool({u"show"_s, List(), u"--json"_s});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    const QJsonArray json = QJsonDocument::fromJson(shown.out.toUtf8()).array();
    ASSERT_EQ(json.size(), 4);
    for (const Expect& e : expected) {
        const QString key = QString::fromLatin1(e.key);
        const auto task = std::find_if(saved.tasks.begin(), saved.tasks.end(),
                                       [&](const qv::BidTask& x) { return x.AuctionKey == key; });
        ASSERT_NE(task, saved.tasks.end()) << e.key;
        const qint64 simPrice = qint64(SimItem(key).value("price"_L1).toDouble());
        EXPECT_EQ(task->State, e.state) << e.key << "\n" << out.toStdString();
        EXPECT_EQ(qv::FinalPriceOf(*task), simPrice) << e.key;
        // The console line, with the title and the site's final price.
        QString price = QString::number(simPrice);
        // Inserts separators from the right, so positions further left stay valid: "1300" gets its
        // comma at index 1 and becomes "1,300", while a three-digit price starts at 0 and stays as
        // it is.
        for (qsizetype k = price.size() - 3; k > 0; k -= 3) price.insert(k, u',');
        const QString line = e.state == 11
                                 ? u"「"_s + task->Title + u"」を "_s + QString(price) + u" 円で落札しました。"_s
                                 : QString::fromUtf16(e.line);
        EXPECT_TRUE(out.contains(line)) << e.key << " " << line.toStdString() << "\n" << out.toStdString();
        // The task's position in the saved list is used as the index into the JSON, so the tool
        // must print tasks in file order. Both sizes were asserted to be 4, which keeps the index
        // in range.
        const QJsonObject o = json[int(task - saved.tasks.begin())].toObject();
        EXPECT_EQ(o.value("key"_L1).toString(), key);
        EXPECT_EQ(o.value("state"_L1).toInt(), e.state) << e.key;
        EXPECT_EQ(o.value("result"_L1).toString(), QString::fromLatin1(e.word)) << e.key;
        EXPECT_EQ(o.value("finalPrice"_L1).toInteger(), simPrice) << e.key;
    }
    // The program ended only after the last result: the stop comes after every result line.
    const qsizetype stop = out.lastIndexOf(u"全タスクの巡回を停止しました。"_s);
    // Won and lost lines share this ending, so the last match is the last result of either kind. A
    // stop line that never appeared gives -1 and fails too.
    EXPECT_GT(stop, out.lastIndexOf(u"落札しました。"_s));
    EXPECT_FALSE(out.contains(u"Zx9 pass"_s));
    EXPECT_FALSE(out.contains(u"Rk7 pass"_s));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
