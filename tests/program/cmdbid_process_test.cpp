// "quorvin /bid ..." run as a process, as a script runs it: a fresh user's data folder whose
// "SiteHosts.INI" and PROXY setting point at the simulator executable, the real browser
// engine, and only the exit status, standard output and the "/log" file to learn from.
#include "../integration/SimPeer.h"
#include "../startup/ProgramSandbox.h"
#include "TestEnv.h"
#include "util/Codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each test gets its own sandbox and simulator from the fixture, then runs the program with the
// arguments under test. Run is Start followed by Finish, which gathers the exit status, both
// outputs and the log into one RunResult; the test with two processes at a time calls the two
// halves itself. A result the program claims is checked against the simulator's side: the bids
// stored for an item and the requests made to a path. The item keys and accounts used by the tests
// come from the scenario posted in SetUp.
const QString kPassword = u"Zx9-pass"_s;
const QString kItemUrl = u"http://page.auctions.yahoo.co.jp/jp/auction/"_s;

struct RunResult {
    int exitCode = -1; // -1: crashed or did not end in time
    QString out;
    QString err;
    QString log; // the "/log" file
};

class CommandLineBidProgram : public ::testing::Test {
protected:
    // The order matters: the host table must exist before the simulator is started with its path,
    // and the proxy setting is known only from the started simulator. A failed assertion here
    // makes GoogleTest skip the test body.
    void SetUp() override {
        // The simulator reads the same host table as the program.
        const QString data = box.DataFolder();
        ASSERT_TRUE(QDir().mkpath(data));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        QString error;
        ASSERT_TRUE(sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s}))
            << error.toStdString();
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");
        // Ends are relative to the moment of posting: two minutes away, ten minutes away, and one
        // minute ago for x600000003. The first password has to equal kPassword.
        sim.Post(u"/_sim/scenario"_s, R"({
            "accounts": {"YAHOO": {"bidder1": "Zx9-pass"}, "RAKUTEN": {"me@example.jp": "Rk-pass"}},
            "items": {
              "x600000001": {"title": "万年筆", "price": 1000, "startPrice": 800, "bids": 2,
                             "endsInSeconds": 120},
              "x600000002": {"title": "インク", "price": 500, "bids": 0, "endsInSeconds": 600},
              "x600000003": {"title": "便箋", "price": 300, "bids": 1, "endsInSeconds": -60},
              "a:12345678:87654321": {"title": "湯呑", "price": 2000, "startPrice": 1500,
                             "bids": 2, "endsInSeconds": 120}}})");
    }

    // Starts the program in bid mode with the "/log" file `logName` in the sandbox.
    std::unique_ptr<QProcess> Start(QStringList args, bool withoutDisplay = false,
                                    const QString& logName = u"bid.log"_s) {
        // The mode switch goes first and the log file last, so a test lists only the arguments it
        // is about.
        args.prepend(u"/bid"_s);
        args << u"/log="_s + LogFile(logName);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = box.Env();
        // The program has to find out by itself that there is no screen.
        if (withoutDisplay) env.remove(u"QT_QPA_PLATFORM"_s);
        p->setProcessEnvironment(env);
        // Returns without waiting for the end, which lets a test look at the simulator, or start a
        // second process, while this one runs.
        p->start(box.Program(), args);
        return p;
    }
    QString LogFile(const QString& name) const { return box.Root() + u'/' + name; }
    // Waits up to four minutes. A process that is still running then is killed and waited for
    // again, so that it is gone before its output is read; it keeps the status -1, as does one
    // that crashed. The log name must be the one given to Start.
    RunResult Finish(QProcess& p, const QString& logName = u"bid.log"_s) {
        RunResult r;
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
        } else if (p.exitStatus() == QProcess::NormalExit) {
            r.exitCode = p.exitCode();
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // The program writes its log in Shift-JIS, unlike the two outputs, which are read as
        // UTF-8.
        r.log = qv::FromShiftJis(qvtest::ReadAll(LogFile(logName)));
        return r;
    }
    RunResult Run(const QStringList& args, bool withoutDisplay = false) {
        const auto p = Start(args, withoutDisplay);
        return Finish(*p);
    }

    // Reads the simulator's current state. An unknown key also gives an empty array, because
    // QJsonObject answers a missing value with an empty one at every level.
    QJsonArray BidsReceived(const QString& key) {
        const QJsonObject state = QJsonDocument::fromJson(sim.Get(u"/_sim/state"_s)).object();
        return state.value("items"_L1)
            .toObject()
            .value(key)
            .toObject()
            .value("bidsReceived"_L1)
            .toArray();
    }
    int RequestsTo(const QString& path) { return int(sim.RequestsFor(path).size()); }
    static QStringList Login(const QString& account, const QString& password) {
        return {u"/account="_s + account, u"/pw="_s + password};
    }
    // Text for failure messages; of stderr only the last 3000 characters are kept.
    static std::string Show(const RunResult& r) {
        return ("stdout: " + r.out + "\nstderr: " + r.err.right(3000) + "\nlog:\n" + r.log)
            .toStdString();
    }

    // Declared before the simulator and therefore destroyed after it: the folder object with the
    // host table outlives the process that was given the table.
    qvstart::Sandbox box;
    qvtest::SimPeer sim;
};

} // namespace

TEST_F(CommandLineBidProgram, BidPlacedAtOnce) {
    const RunResult r = Run(QStringList{u"/url="_s + kItemUrl + u"x600000001"_s, u"/price=1500"_s} +
                            Login(u"bidder1"_s, kPassword));
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, u"0\n"_s);
    EXPECT_TRUE(r.log.contains(u"]成功！\r\n"_s)) << Show(r);
    const QJsonArray bids = BidsReceived(u"x600000001"_s);
    // Exactly one entry, so a bid submitted twice would fail here even though the program reported
    // success.
    ASSERT_EQ(bids.size(), 1) << Show(r);
    EXPECT_EQ(bids[0].toObject().value("price"_L1).toDouble(), 1500.0);
    EXPECT_EQ(bids[0].toObject().value("account"_L1).toString(), u"bidder1"_s);
    // The password reaches neither the log nor the outputs.
    for (const QString* text : {&r.out, &r.err, &r.log})
        EXPECT_FALSE(text->contains(kPassword)) << Show(r);
    // Nothing was saved: no task list was written.
    EXPECT_TRUE(QDir(box.DataFolder() + u"/タスクリスト"_s)
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(CommandLineBidProgram, RakutenBidPlacedWithItsOwnAccount) {
    // The comma in the price has to be accepted as a thousands separator: 2,500 arrives as 2500.
    // The account is listed under RAKUTEN only.
    const RunResult r = Run(QStringList{u"/id=a:12345678:87654321"_s, u"/price=2,500"_s} +
                            Login(u"me@example.jp"_s, u"Rk-pass"_s));
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, u"0\n"_s);
    EXPECT_TRUE(r.log.contains(u"]成功！\r\n"_s)) << Show(r);
    const QJsonArray bids = BidsReceived(u"a:12345678:87654321"_s);
    ASSERT_EQ(bids.size(), 1) << Show(r);
    EXPECT_EQ(bids[0].toObject().value("price"_L1).toDouble(), 2500.0);
    EXPECT_EQ(bids[0].toObject().value("account"_L1).toString(), u"me@example.jp"_s);
    EXPECT_FALSE(r.log.contains(u"Rk-pass"_s));
}

TEST_F(CommandLineBidProgram, TestRunNeverSubmits) {
    const RunResult r =
        Run(QStringList{u"/id=x600000001"_s, u"/test"_s} + Login(u"bidder1"_s, kPassword));
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, u"0\n"_s);
    EXPECT_TRUE(r.log.contains(u"]成功！\r\n"_s)) << Show(r);
    // A test run reports success just as a real bid does, so only the site's side can show that
    // nothing was submitted.
    EXPECT_EQ(RequestsTo(u"/jp/config/placebid"_s), 0);
    EXPECT_TRUE(BidsReceived(u"x600000001"_s).isEmpty());
}

TEST_F(CommandLineBidProgram, StartedTooEarlyOpensNoPageForBidding) {
    // The item ends in 600 seconds, so with /time=30 the bid moment is about 570 seconds away,
    // beyond the 300 that the message allows.
    const RunResult r =
        Run(QStringList{u"/id=x600000002"_s, u"/time=30"_s} + Login(u"bidder1"_s, kPassword));
    // An exit status on Unix holds only 0 to 255, so the negative result number is printed on
    // standard output and the status is a separate small number: 40 for -2000.
    ASSERT_EQ(r.exitCode, 40) << Show(r);
    EXPECT_EQ(r.out, u"-2000\n"_s);
    EXPECT_TRUE(r.log.contains(
        u"]起動が早すぎる(コマンドラインでの起動は入札予定時刻の５分以内である必要があります)\r\n"_s))
        << Show(r);
    EXPECT_EQ(RequestsTo(u"/jp/auction/x600000002"_s), 0);
    EXPECT_EQ(RequestsTo(u"/config/login"_s), 0);
    EXPECT_EQ(RequestsTo(u"/jp/show/bidpreview"_s), 0);
    EXPECT_EQ(RequestsTo(u"/jp/config/placebid"_s), 0);
}

TEST_F(CommandLineBidProgram, ItemPageOpensInAdvanceThenTheBidAtItsMoment) {
    // The bid moment about 25 seconds away (less the program's own start, which a busy machine
    // may slow down): the page opens at once, the bid follows at the moment.
    sim.Post(u"/_sim/scenario"_s, R"({"items": {"x600000001": {"endsInSeconds": 45}}})");
    // The end is read back from the simulator, which also stamps the requests, so the times
    // compared below come from the same source.
    const QDateTime end = QDateTime::fromString(QJsonDocument::fromJson(sim.Get(u"/_sim/state"_s))
                                                    .object()
                                                    .value("items"_L1)
                                                    .toObject()
                                                    .value("x600000001"_L1)
                                                    .toObject()
                                                    .value("end"_L1)
                                                    .toString(),
                                                Qt::ISODateWithMs);
    ASSERT_TRUE(end.isValid());
    const RunResult r =
        Run(QStringList{u"/id=x600000001"_s, u"/time=20"_s} + Login(u"bidder1"_s, kPassword));
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    const QList<QJsonObject> pages = sim.RequestsFor(u"/jp/auction/x600000001"_s);
    const QList<QJsonObject> bids = sim.RequestsFor(u"/jp/config/placebid"_s);
    ASSERT_FALSE(pages.isEmpty());
    ASSERT_EQ(bids.size(), 1);
    const auto timeOf = [](const QJsonObject& o) {
        return QDateTime::fromString(o.value("time"_L1).toString(), Qt::ISODateWithMs);
    };
    // The first page came well before the bid (15 seconds or more before the moment)...
    EXPECT_GE(timeOf(pages.first()).msecsTo(timeOf(bids.first())), 10000);
    // ...which reached the site about 20 seconds before the end: not before the moment, and
    // within the few seconds a login and the bid's pages take.
    const qint64 beforeEnd = timeOf(bids.first()).msecsTo(end);
    // The moment lies 20000 ms before the end. The upper limit leaves one second of tolerance for
    // an early bid and the lower one ten seconds for a late one: 18500 passes, 22000 would be too
    // early.
    EXPECT_LE(beforeEnd, 21000) << beforeEnd;
    EXPECT_GE(beforeEnd, 10000) << beforeEnd;
    EXPECT_EQ(BidsReceived(u"x600000001"_s).size(), 1);
}

TEST_F(CommandLineBidProgram, WrongPasswordIsALoginFailure) {
    const RunResult r = Run(QStringList{u"/id=x600000001"_s} + Login(u"bidder1"_s, u"wrong-one"_s));
    ASSERT_EQ(r.exitCode, 11) << Show(r);
    EXPECT_EQ(r.out, u"-101\n"_s);
    EXPECT_TRUE(r.log.contains(u"]失敗：ログイン失敗\r\n"_s)) << Show(r);
    // A rejected password must stay out of the log as well.
    EXPECT_FALSE(r.log.contains(u"wrong-one"_s));
    EXPECT_TRUE(BidsReceived(u"x600000001"_s).isEmpty());
}

TEST_F(CommandLineBidProgram, EndedAuction) {
    // This item ended a minute before the scenario was posted. The login is correct, so the
    // failure comes from the auction alone.
    const RunResult r = Run(QStringList{u"/id=x600000003"_s} + Login(u"bidder1"_s, kPassword));
    ASSERT_EQ(r.exitCode, 14) << Show(r);
    EXPECT_EQ(r.out, u"-104\n"_s);
    EXPECT_TRUE(r.log.contains(u"]失敗：オークション終了済み\r\n"_s)) << Show(r);
    EXPECT_EQ(RequestsTo(u"/jp/config/placebid"_s), 0);
}

TEST_F(CommandLineBidProgram, ArgumentFaultsNeedNoSite) {
    struct Case {
        QStringList args;
        int status;
        const char* out;
    };
    // In turn: no arguments beyond the mode and the log, a price that is no number, an empty time,
    // and a missing account. Each fault has its own status and result number.
    const Case cases[] = {
        {{}, 32, "-1002\n"},
        {QStringList{u"/id=x600000001"_s, u"/price=abc"_s} + Login(u"bidder1"_s, kPassword), 21,
         "-511\n"},
        {QStringList{u"/id=x600000001"_s, u"/time="_s} + Login(u"bidder1"_s, kPassword), 20,
         "-500\n"},
        {{u"/id=x600000001"_s}, 30, "-1000\n"}, // a fresh user has no default account
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.status) << Show(r);
        EXPECT_EQ(r.out, QString::fromLatin1(c.out)) << Show(r);
    }
    // The simulator is shared by all the runs of the loop, so one check at the end covers them
    // together.
    EXPECT_EQ(RequestsTo(u"/jp/config/placebid"_s), 0);
}

TEST_F(CommandLineBidProgram, RunsWithoutAnyDisplay) {
    // The last argument removes the platform setting from the child's environment; a test run is
    // enough, as the browser engine still has to start.
    const RunResult r =
        Run(QStringList{u"/id=x600000001"_s, u"/test"_s} + Login(u"bidder1"_s, kPassword), true);
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.out, u"0\n"_s);
}

TEST_F(CommandLineBidProgram, SecondInstanceRefusedAndSignalEndsTheWaitWithoutBidding) {
    // One instance at a time, and a first run that waits some 40 seconds for its moment.
    const QString data = box.DataFolder();
    // WriteAll replaces the file, so the proxy line is repeated beside the new setting. This has
    // to happen before the first program starts.
    qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                     "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\nMULTIPLEX=0\r\n");
    sim.Post(u"/_sim/scenario"_s, R"({"items": {"x600000001": {"endsInSeconds": 60}}})");
    const auto first =
        Start(QStringList{u"/id=x600000001"_s, u"/time=20"_s} + Login(u"bidder1"_s, kPassword));
    // Its item page opened in advance: it is waiting now.
    QElapsedTimer t;
    t.start();
    // The wait doubles as a pause of 200 ms that ends early if the program dies. The two
    // assertions that follow tell a dead program from one that never opened the page.
    while (RequestsTo(u"/jp/auction/x600000001"_s) == 0 && t.elapsed() < 30000)
        first->waitForFinished(200);
    ASSERT_EQ(first->state(), QProcess::Running);
    ASSERT_GT(RequestsTo(u"/jp/auction/x600000001"_s), 0);

    // A log of its own keeps the two programs from sharing a file, and as a test run it would not
    // bid even if it were let in.
    const auto second =
        Start(QStringList{u"/id=x600000001"_s, u"/test"_s} + Login(u"bidder1"_s, kPassword), false,
              u"second.log"_s);
    const RunResult refused = Finish(*second, u"second.log"_s);
    // The refusal has a status but prints no result number; its message goes to stderr.
    EXPECT_EQ(refused.exitCode, 70) << Show(refused);
    EXPECT_TRUE(refused.out.isEmpty()) << Show(refused);
    EXPECT_TRUE(refused.err.contains(u"本アプリケーションは、既に起動しています。"_s))
        << Show(refused);

    // Stopped during its wait, the first run ends without bidding.
    ASSERT_EQ(first->state(), QProcess::Running);
    ::kill(pid_t(first->processId()), SIGTERM);
    // Ten seconds are far less than the wait for the bid moment, so an end within them comes from
    // the signal.
    ASSERT_TRUE(first->waitForFinished(10000));
    // QProcess reports a process ended by a signal as CrashExit; a program that caught SIGTERM and
    // returned normally would fail here.
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(first->readAllStandardOutput().isEmpty());
    // The process is gone by now, so no bid can follow after this check.
    EXPECT_EQ(RequestsTo(u"/jp/config/placebid"_s), 0);
    EXPECT_TRUE(BidsReceived(u"x600000001"_s).isEmpty());
}

int main(int argc, char** argv) {
    // No widgets are used in this process; the browser engine runs in the child, so a core
    // application is enough.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
