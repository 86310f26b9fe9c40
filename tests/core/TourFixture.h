#pragma once
// The tour on a clock the test moves, with engines that answer as scripted, a refresh that
// only records (or does what the test says), a recording mail transport and the headless
// window, tray, sound and keep-awake.
#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/TourDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "report/MailMessage.h"
#include "sites/BidEngine.h"
#include "tour/Tour.h"

#include <QCoreApplication>
#include <QDir>
#include <deque>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>

namespace qvtest {

using namespace Qt::Literals::StringLiterals;

class FakeEngine final : public qv::BidEngine {
public:
    struct Answer {
        int result = 0;
        int state = 6;
        QString reason;
    };
    explicit FakeEngine(QString site) : BidEngine(qv::EngineDeps{}), m_site(std::move(site)) {
        m_env.releaseBidPage = [this](const QString& taskKey) { released.push_back(taskKey); };
    }
    QString SiteId() const override { return m_site; }
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) override {
        if (message == qv::PreDisplayMessage()) {
            preDisplays.push_back(taskIndex);
            return 0;
        }
        EXPECT_FALSE(test);
        bids.push_back(taskIndex);
        if (onBid) onBid(taskIndex);
        Answer a = answer;
        if (const auto it = answerFor.find(taskIndex); it != answerFor.end()) {
            a = it->second;
        } else if (!script.empty()) {
            a = script.front();
            script.pop_front();
        }
        message = a.reason;
        stateCode = a.state;
        return a.result;
    }
    bool Login(qv::LoginMode, const QString&, const QString&, QString*) override { return true; }
    // The submission of the bid in progress goes out at `at`.
    void Sent(const QDateTime& at) { NoteSubmissionAt(at); }
    bool LoginAhead(int taskIndex) override {
        loginsAhead.push_back(taskIndex);
        return loginAheadWorks;
    }
    std::vector<int> loginsAhead;
    bool loginAheadWorks = true;
    bool ConfirmOnItemPage(int taskIndex) override {
        confirmations.push_back(taskIndex);
        return itemPageShowsTheBid;
    }

    bool itemPageShowsTheBid = false; // what ConfirmOnItemPage finds
    std::vector<int> confirmations;
    // How many bids may run at once (a real engine: as many as it has pages for).
    int MaxParallelBids() const override { return maxParallel; }
    int maxParallel = 1;
    std::map<int, Answer> answerFor; // by the task index the bid was called with, before the script
    Answer answer;              // when the script is empty
    std::deque<Answer> script;  // one answer per bid
    std::function<void(int)> onBid;
    std::vector<int> bids;
    std::vector<int> preDisplays;
    // Preparations ahead of a bid (only with canPrepare), by the task index each was called
    // with; onPrepare runs inside one (on its fiber).
    bool CanPrepareBids() const override { return canPrepare; }
    bool PrepareBid(int taskIndex) override {
        preparations.push_back(taskIndex);
        if (onPrepare) onPrepare(taskIndex);
        return true;
    }
    bool canPrepare = false;
    std::vector<int> preparations;
    std::function<void(int)> onPrepare;
    std::vector<QString> released; // the task keys whose bid page was let go

private:
    QString m_site;
};

class FakeMail final : public qv::MailTransport {
public:
    struct Sent {
        QString server, recipients, sender, subject, body;
    };
    // The mail is recorded even when error makes the call report a failure. The last argument is
    // not kept.
    QString SendMail(const QString& server, const QString& recipients, const QString& sender,
                     const QString& subject, const QString& body, const QString&) override {
        sent.push_back({server, recipients, sender, subject, body});
        return error;
    }
    std::vector<Sent> sent;
    QString error;
};

class TourFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s); // made by the start-up
        ctx.settings.tourStyle = 0;
        ctx.settings.sound = u"/sounds/alarm.wav"_s;
        ctx.settings.soundError = u"/sounds/error.wav"_s;
        ctx.settings.smtpServer = u"smtp.example.jp"_s;
        ctx.settings.mailAddressFrom = u"<from@example.jp>"_s;
        ctx.settings.mailAddressTo = u"to@example.jp"_s;
        qv::TourDeps d = qv::MakeTourDeps(
            ctx, window, tray, sound, &awake,
            [this](const QString& site) -> qv::BidEngine* {
                if (site == u"YAHOO"_s) return &yahoo;
                if (site == u"RAKUTEN"_s) return &rakuten;
                return nullptr;
            },
            nullptr, nullptr, &mail, [this] { return others; });
        // Replaces the refresh that MakeTourDeps supplied, so it must happen before the Tour is
        // built from d. The index is recorded first and readResult is asked last, which lets
        // onRefresh decide the outcome.
        d.refreshTask = [this](int i) {
            refreshed.push_back(i);
            if (onRefresh) onRefresh(i);
            return readResult ? readResult(i) : true;
        };
        tour = std::make_unique<qv::Tour>(d);
    }

    QDateTime Now() const { return clock.Now(); }
    // A Yahoo! task ending `endsIn` seconds from now.
    qv::BidTask& Add(const QString& title, qint64 endsIn, qint32 bidTime = 15) {
        qv::BidTask t;
        t.Site = u"YAHOO"_s;
        t.Title = title;
        // The key follows the task count: the first task gets x100000000, the second x100000001.
        // Keys stay distinct as long as no task is removed between two calls.
        t.AuctionKey = u"x"_s + QString::number(100000000 + ctx.tasks.Count());
        t.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/"_s + t.AuctionKey;
        t.Url[1] = u"http://aff.example.jp/"_s + t.AuctionKey;
        t.BidPrice = qv::YenToCurrency(1500);
        t.BidTime = bidTime;
        t.EndTime = Now().addSecs(endsIn);
        t.Alarm = false;
        ctx.tasks.AppendTask(t);
        // Returns the task in the list rather than the local copy, so a test can adjust it after
        // adding.
        return ctx.tasks.at(ctx.tasks.Count() - 1);
    }
    // Console lines without their time stamps, from the mark on.
    QStringList ConsoleLines() const {
        QStringList out;
        for (const QString& l : ctx.console.Text().split(u"\r\n"_s)) {
            // Cuts 11 characters, the width of a stamp like "[12:00:00] ". Lines without the
            // bracket or with nothing after the stamp are dropped.
            if (l.startsWith(u'[') && l.size() > 11) out << l.mid(11);
        }
        return out;
    }
    int CountLines(const QString& prefix) const {
        int n = 0;
        for (const QString& l : ConsoleLines())
            if (l.startsWith(prefix)) ++n;
        return n;
    }
    // Moves the clock and runs one step.
    void Step(qint64 ms = 1000) {
        // The clock moves first, so the step already sees the new time; Step(0) repeats a step at
        // the same moment.
        clock.AdvanceMs(ms);
        tour->TourStep();
    }

    TempDir dir;
    qv::ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0))};
    qv::HeadlessHost host;
    qv::AppContext ctx{clock, host};
    qv::HeadlessTourWindow window;
    qv::HeadlessTray tray;
    qv::HeadlessSound sound;
    qv::HeadlessKeepAwake awake;
    FakeEngine yahoo{u"YAHOO"_s};
    FakeEngine rakuten{u"RAKUTEN"_s};
    FakeMail mail;
    std::vector<int> refreshed;
    std::function<void(int)> onRefresh;
    // Whether a refresh could read the item (absent: always).
    std::function<bool(int)> readResult;
    int others = 0;
    // Declared last, so it is destroyed first, while the objects it was given still exist.
    std::unique_ptr<qv::Tour> tour;
};

} // namespace qvtest
