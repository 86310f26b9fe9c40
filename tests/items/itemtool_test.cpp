// "quorvin-tasks item", "add" and "account" run as processes, as a new user runs them: a data
// folder whose "SiteHosts.INI" and PROXY setting point at the simulator executable.
#include "../integration/SimPeer.h"
#include "TestEnv.h"
#include "store/Settings.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"
#include "util/Currency.h"
#include "util/SecretBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What one run of the tool left behind. An exitCode of -1 means it did not finish normally, and it
// matches none of the codes the tests expect (0, 4, 5, 6 and 64).
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets its own home folder and its own simulator process. SetUp writes the settings and
// the auctions; the tests then start the real executable and judge it by its exit status, its
// output and the files it leaves.
class ItemTool : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // Start comes first because the proxy setting written below and the posted scenario both
        // need the running simulator.
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        // A fresh user: only the simulator's hosts and the proxy are configured.
        const QString data = home.path() + u"/data/Quorvin"_s;
        // This folder must match the XDG_DATA_HOME that RunTool sets, home/data, plus "Quorvin";
        // otherwise the tool would not find the settings written here.
        ASSERT_TRUE(QDir().mkpath(data));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");
        // The simulator is another process, so the scenario is posted to it. Time passes for real
        // during a run, which is why the tests allow some seconds on end times.
        sim.Post(u"/_sim/scenario"_s, R"({"items": {
            "x300000001": {"title": "万年筆", "price": 4800, "startPrice": 3000, "bids": 6,
                           "seller": "penshop", "buyNowPrice": 20000, "endsInSeconds": 5400,
                           "autoExtension": true},
            "a:11112222:33334444": {"title": "急須", "price": 2200, "startPrice": 2000,
                           "bids": 1, "seller": "茶舗", "quantity": 2,
                           "endsInSeconds": 86400}}})");
    }

    // Puts "item" in front of the arguments, so Run({}) calls the subcommand with no input at all.
    RunResult Run(const QStringList& args) { return RunTool(QStringList{u"item"_s} + args); }

    // Starts the tool with its data, configuration and runtime folders moved under home, feeds it
    // the input, and collects status and output once it has ended. The rest of the environment is
    // inherited.
    RunResult RunTool(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s); // the key stays in the private key file
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), args);
        p.write(input);
        // Closing the channel gives the tool an end of input after the written bytes. A tool
        // reading to the end would otherwise wait until the time limit.
        p.closeWriteChannel();
        RunResult r;
        // False after two minutes, and also when the program could not be started. In both cases
        // the untouched result with -1 and empty texts is returned.
        if (!p.waitForFinished(120000)) {
            p.kill();
            // The killed process is waited for, so that p is not destroyed while it still runs.
            p.waitForFinished();
            return r;
        }
        // After a crash exitCode() means nothing, so -1 is reported instead.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    qvtest::TempDir home;
    qvtest::SimPeer sim;
};

} // namespace

TEST_F(ItemTool, YahooAuctionAsJsonThroughTheProxy) {
    // Taken before the tool starts, so the end time is measured from a moment no later than the
    // tool's own reading.
    const QDateTime before = QDateTime::currentDateTime();
    const RunResult r =
        Run({u"http://page.auctions.yahoo.co.jp/jp/auction/x300000001"_s, u"--json"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value("site"_L1).toString(), u"YAHOO"_s);
    EXPECT_EQ(o.value("auctionKey"_L1).toString(), u"x300000001"_s);
    EXPECT_EQ(o.value("title"_L1).toString(), u"万年筆"_s);
    EXPECT_EQ(o.value("seller"_L1).toString(), u"penshop"_s);
    EXPECT_EQ(o.value("currentPrice"_L1).toInt(), 4800);
    EXPECT_EQ(o.value("startPrice"_L1).toInt(), 3000);
    EXPECT_EQ(o.value("buyItNowPrice"_L1).toInt(), 20000);
    EXPECT_EQ(o.value("bids"_L1).toInt(), 6);
    // The scenario gives this auction no quantity; one piece is expected then.
    EXPECT_EQ(o.value("quantity"_L1).toInt(), 1);
    EXPECT_TRUE(o.value("autoExtension"_L1).toBool());
    EXPECT_EQ(o.value("url"_L1).toString(), u"http://page.auctions.yahoo.co.jp/jp/auction/x300000001"_s);
    const QDateTime end = QDateTime::fromString(o.value("endTime"_L1).toString(), Qt::ISODate);
    ASSERT_TRUE(end.isValid()) << r.out.toStdString();
    // One second more than the scenario's 5400 is expected, give or take 10: 5391 to 5411 s pass.
    EXPECT_NEAR(double(before.secsTo(end)), 5401.0, 10.0);
    EXPECT_NEAR(o.value("remainingSeconds"_L1).toDouble(), 5400.0, 10.0);
    // Everything went through the proxy.
    bool proxied = false;
    // Becomes true as soon as one logged request is marked as proxied. An empty log leaves it
    // false, so a tool that never reached the simulator fails here.
    for (const QJsonValue& v : sim.Requests())
        proxied = proxied || v.toObject().value("proxied"_L1).toBool();
    EXPECT_TRUE(proxied);
}

TEST_F(ItemTool, RakutenItemReadably) {
    const RunResult r = Run({u"http://auction.rakuten.co.jp/item/11112222/a/33334444/"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Labels are padded to 16 columns: "site" is followed by 12 spaces, "auction key" by 5. A
    // change of the layout breaks these checks.
    EXPECT_TRUE(r.out.contains(u"site            RAKUTEN"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"auction key     a:11112222:33334444"_s));
    EXPECT_TRUE(r.out.contains(u"title           急須"_s));
    EXPECT_TRUE(r.out.contains(u"current price   2200 yen"_s));
    EXPECT_TRUE(r.out.contains(u"quantity        2"_s));
    // Only the end of the remaining time is compared, as the number of seconds differs from run to
    // run.
    EXPECT_TRUE(r.out.contains(u"s left)"_s));
    // The key alone gives the same item.
    const RunResult byKey = Run({u"a:11112222:33334444"_s, u"--json"_s});
    ASSERT_EQ(byKey.exitCode, 0) << byKey.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(byKey.out.toUtf8()).object().value("title"_L1).toString(),
              u"急須"_s);
}

TEST_F(ItemTool, UnknownInputAndFailedReadsGiveOneLineAndAnExitStatus) {
    struct Case {
        QString input;
        int exitCode;
    };
    // Status 4 is for input not recognized as an auction, 5 for a recognized auction that could
    // not be read.
    const Case cases[] = {
        {u"hello"_s, 4},
        {u"http://example.com/item/1"_s, 4},
        {u"x399999999"_s, 5}, // no such auction
        {u"http://page.auctions.yahoo.co.jp/jp/auction/x399999999"_s, 5},
    };
    for (const Case& c : cases) {
        const RunResult r = Run({c.input});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.input.toStdString();
        // Exactly one line break means one message line, with nothing before or after it.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u"quorvin-tasks: "_s)) << r.err.toStdString();
    }
    // No input is a usage error with its own status, apart from unrecognized input.
    EXPECT_EQ(Run({}).exitCode, 64);
}

TEST_F(ItemTool, AddRegistersTasksAsTheTaskDialogDoes) {
    const QString list = home.path() + u"/lists/snipe.qvtask"_s;
    QDir().mkpath(home.path() + u"/lists"_s);
    RunResult r = RunTool({u"add"_s, list, u"x300000001"_s, u"--price"_s, u"5500"_s,
                           u"--bid-time"_s, u"7"_s, u"--quantity"_s, u"2"_s, u"--all"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"万年筆"_s)) << r.out.toStdString();
    // Without options: the lowest acceptable price, 15 s, one piece.
    r = RunTool({u"add"_s, list, u"a:11112222:33334444"_s, u"--watch-only"_s, u"--hold"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Read back with the program's own reader, so the file must be valid as well as hold the right
    // values.
    const qv::TaskFileData data = qv::ReadTaskListFile(list);
    ASSERT_EQ(data.status, qv::TaskFileStatus::Ok);
    ASSERT_EQ(data.tasks.size(), 2u);
    // Sorted by end time: the Yahoo! auction ends first.
    const qv::BidTask& y = data.tasks[0];
    EXPECT_EQ(y.Site, u"YAHOO"_s);
    EXPECT_EQ(y.AuctionKey, u"x300000001"_s);
    EXPECT_EQ(y.BidPrice, qv::YenToCurrency(5500));
    EXPECT_EQ(y.BidTime, 7);
    EXPECT_EQ(y.Quantity, 2);
    EXPECT_TRUE(y.AllQuantity);
    EXPECT_TRUE(y.Enabled);
    EXPECT_FALSE(y.WatchOnly);
    const qv::BidTask& k = data.tasks[1];
    EXPECT_EQ(k.Site, u"RAKUTEN"_s);
    // The exact lowest bid is left open; it only has to be above the current price of 2200 yen.
    EXPECT_GT(k.BidPrice, qv::YenToCurrency(2200));
    EXPECT_EQ(k.BidTime, 15);
    EXPECT_EQ(k.Quantity, 1);
    EXPECT_FALSE(k.AllQuantity);
    EXPECT_FALSE(k.Enabled);
    EXPECT_TRUE(k.WatchOnly);

    // Refusals leave the list as it was.
    const QByteArray before = qvtest::ReadAll(list);
    struct Case {
        QStringList args;
        int exitCode;
    };
    // x300000002 is not in the scenario, so reading it would give 5. The expected 6 shows that bad
    // option values are refused before that. 99999999999 does not fit a 32-bit integer, and the
    // zero price is written with a full-width digit.
    const Case cases[] = {
        {{u"x300000001"_s}, 6}, // already in the list
        {{u"x300000002"_s, u"--price"_s, u"-5"_s}, 6},
        {{u"x300000002"_s, u"--price"_s, u"０"_s}, 6},
        {{u"x300000002"_s, u"--price"_s, u"1e9"_s}, 6},
        {{u"x300000002"_s, u"--quantity"_s, u"0"_s}, 6},
        {{u"x300000002"_s, u"--bid-time"_s, u"99999999999"_s}, 6},
        {{u"x399999999"_s}, 5},
        {{u"hello"_s}, 4},
        {{u"x300000002"_s, u"--price"_s}, 64},
    };
    for (const Case& c : cases) {
        r = RunTool(QStringList{u"add"_s, list} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        // The file is compared byte for byte, so even rewriting it with other bytes would count as
        // a change.
        EXPECT_EQ(qvtest::ReadAll(list), before) << c.args.join(u' ').toStdString();
    }
    // A failed read creates no list.
    r = RunTool({u"add"_s, home.path() + u"/lists/other.qvtask"_s, u"x399999999"_s});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/lists/other.qvtask"_s));
}

TEST_F(ItemTool, AddPutsTheTaskIntoABidGroup) {
    const QString list = home.path() + u"/lists/groups.qvtask"_s;
    QDir().mkpath(home.path() + u"/lists"_s);
    // Refusals first: nothing is written.
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{u"x300000001"_s, u"--want"_s, u"2"_s}, 6}, // no group
        {{u"x300000001"_s, u"--group"_s, u"g"_s, u"--want"_s, u"0"_s}, 6},
        {{u"x300000001"_s, u"--group"_s, u"g"_s, u"--want"_s, u"10000"_s}, 6},
        {{u"x300000001"_s, u"--group"_s, u"g"_s, u"--want"_s, u"２"_s}, 6},
        {{u"x300000001"_s, u"--group"_s, u"  "_s}, 6},
        {{u"x300000001"_s, u"--group"_s}, 64},
    };
    for (const Case& c : cases) {
        const RunResult r = RunTool(QStringList{u"add"_s, list} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(list)) << c.args.join(u' ').toStdString();
    }
    RunResult r = RunTool({u"add"_s, list, u"x300000001"_s, u"--group"_s, u"ペン, 万年筆"_s,
                           u"--want"_s, u"2"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"group ペン, 万年筆 (wanted 2)"_s)) << r.out.toStdString();
    r = RunTool({u"add"_s, list, u"a:11112222:33334444"_s, u"--group"_s, u"ペン, 万年筆"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qv::TaskFileData data = qv::ReadTaskListFile(list);
    ASSERT_EQ(data.status, qv::TaskFileStatus::Ok);
    ASSERT_EQ(data.tasks.size(), 2u);
    for (const qv::BidTask& t : data.tasks) EXPECT_EQ(qv::GroupNameOf(t), u"ペン, 万年筆"_s);
    EXPECT_EQ(data.tasks[0].AuctionKey, u"x300000001"_s); // sorted by end
    EXPECT_EQ(qv::GroupWantOf(data.tasks[0]), 2);
    EXPECT_EQ(qv::GroupWantOf(data.tasks[1]), 1);
}

TEST_F(ItemTool, AccountStoresTheDefaultLoginWithThePasswordSealed) {
    // A space, an equals sign, quotation marks and Japanese text: characters that an INI line or a
    // change of encoding could damage.
    const QString password = u"pa ss=\"日本語\""_s;
    // The password goes in through standard input, not the arguments. The line break ends it and
    // is not part of it, as the last comparison shows.
    RunResult r =
        RunTool({u"account"_s, u"yahoo"_s, u"bidder1"_s}, password.toUtf8() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(password));
    const QByteArray ini = qvtest::ReadAll(home.path() + u"/data/Quorvin/SYSTEM.INI"_s);
    EXPECT_TRUE(ini.contains("YAHOO EMAIL=bidder1\r\n")) << ini.constData();
    // The plain ASCII beginning is searched for, since it has the same bytes in UTF-8 and
    // Shift_JIS.
    EXPECT_FALSE(ini.contains("pa ss")) << ini.constData();
    EXPECT_TRUE(ini.contains("PROXY=")) << "the other settings stay";
    const int at = ini.indexOf("YAHOO PASSWORD=");
    ASSERT_GE(at, 0);
    const int end = ini.indexOf("\r\n", at);
    // 15 is the length of "YAHOO PASSWORD=", so this cuts out the value up to the line's end. The
    // ASSERT above keeps at from being -1 here.
    const QString stored = qv::FromShiftJis(ini.mid(at + 15, end - at - 15));
    // This is the key file under the XDG_CONFIG_HOME given to the tool; the password can be opened
    // only with the same key.
    qv::SecretBox box(home.path() + u"/config/Quorvin/secret.key"_s);
    // If it cannot be opened, "?" is compared instead, which differs from the password and fails
    // the test.
    EXPECT_EQ(qv::UnprotectPassword(stored, qv::DefaultScramblerConfig().yahooPasswordKey, box).value_or(u"?"_s), password);

    // No password, an unknown site, no id: nothing written.
    EXPECT_EQ(RunTool({u"account"_s, u"rakuten"_s, u"me@example.jp"_s}, "\n").exitCode, 6);
    EXPECT_EQ(RunTool({u"account"_s, u"ebay"_s, u"me"_s}, "x\n").exitCode, 64);
    EXPECT_EQ(RunTool({u"account"_s, u"rakuten"_s, u" "_s}, "x\n").exitCode, 64);
    EXPECT_FALSE(qvtest::ReadAll(home.path() + u"/data/Quorvin/SYSTEM.INI"_s).contains("RAKUTEN"));
}

