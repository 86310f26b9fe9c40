// "quorvin-tasks item" run as a process, as a new user runs it: a data folder whose
// "SiteHosts.INI" and PROXY setting point at the simulator executable.
#include "../integration/SimPeer.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class ItemTool : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        // A fresh user: only the simulator's hosts and the proxy are configured.
        const QString data = home.path() + u"/data/Quorvin"_s;
        ASSERT_TRUE(QDir().mkpath(data));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");
        sim.Post(u"/_sim/scenario"_s, R"({"items": {
            "x300000001": {"title": "万年筆", "price": 4800, "startPrice": 3000, "bids": 6,
                           "seller": "penshop", "buyNowPrice": 20000, "endsInSeconds": 5400,
                           "autoExtension": true},
            "a:11112222:33334444": {"title": "急須", "price": 2200, "startPrice": 2000,
                           "bids": 1, "seller": "茶舗", "quantity": 2,
                           "endsInSeconds": 86400}}})");
    }

    RunResult Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVIN_TOOLS_DIR "/quorvin-tasks"), QStringList{u"item"_s} + args);
        RunResult r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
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
    EXPECT_EQ(o.value("quantity"_L1).toInt(), 1);
    EXPECT_TRUE(o.value("autoExtension"_L1).toBool());
    EXPECT_EQ(o.value("url"_L1).toString(), u"http://page.auctions.yahoo.co.jp/jp/auction/x300000001"_s);
    const QDateTime end = QDateTime::fromString(o.value("endTime"_L1).toString(), Qt::ISODate);
    ASSERT_TRUE(end.isValid()) << r.out.toStdString();
    EXPECT_NEAR(double(before.secsTo(end)), 5401.0, 10.0);
    EXPECT_NEAR(o.value("remainingSeconds"_L1).toDouble(), 5400.0, 10.0);
    // Everything went through the proxy.
    bool proxied = false;
    for (const QJsonValue& v : sim.Requests())
        proxied = proxied || v.toObject().value("proxied"_L1).toBool();
    EXPECT_TRUE(proxied);
}

TEST_F(ItemTool, RakutenItemReadably) {
    const RunResult r = Run({u"http://auction.rakuten.co.jp/item/11112222/a/33334444/"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"site            RAKUTEN"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"auction key     a:11112222:33334444"_s));
    EXPECT_TRUE(r.out.contains(u"title           急須"_s));
    EXPECT_TRUE(r.out.contains(u"current price   2200 yen"_s));
    EXPECT_TRUE(r.out.contains(u"quantity        2"_s));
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
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u"quorvin-tasks: "_s)) << r.err.toStdString();
    }
    EXPECT_EQ(Run({}).exitCode, 64);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
