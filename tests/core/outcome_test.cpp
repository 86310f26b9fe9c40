// What happens to a due task: the bid and its outcome, the retry rule, the watch-only end,
// sounds, console lines, the benchmark record, the tray, the result mail and the shutdown
// command.
#include "TourFixture.h"

#include "store/Settings.h"
#include "tour/ResultMail.h"
#include "tour/Shutdown.h"
#include "util/Codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

using namespace qv;
using namespace qvtest;

namespace {

// Follows the reason on the line of a final failure. A failure that will be retried ends with the
// retry text instead, so this tail tells the two apart.
const QString kFinalFailureTail =
    u"→ ツールバーの？ボタンのプルダウンメニューの\"入札失敗時の対処方法\"をご覧下さい。"_s;

// Shared base of the tests that run due tasks through the tour. The time, the site's engine, the
// sounds, the mail and the tray are doubles of the fixture, so a test sets their answers and reads
// back what the tour did with them.
class Outcome : public TourFixture {
protected:
    // A tour with one task due now and one far away (so that the tour goes on).
    BidTask& StartWithDueTask(qint64 endsIn = 10, qint32 bidTime = 10) {
        // A task is due when the end is no more than BidTime seconds away. The defaults, an end in
        // 10 s and a bid time of 10 s, make that moment exactly now.
        Add(u"腕時計"_s, endsIn, bidTime);
        Add(u"far"_s, 900000);
        EXPECT_TRUE(tour->StartTour(false));
        // The reference is taken after both tasks are added and the tour has started, so later
        // additions can't invalidate it. The far task stays at index 1, where some tests make it
        // due later.
        return ctx.tasks.at(0);
    }
    // Gives one entry per file with its whole text, so the size of the result is the number of
    // benchmark files and not of records.
    QStringList BenchLines() const {
        QStringList out;
        for (const QString& f : QDir(dir.path() + u"/Bench"_s).entryList(QDir::Files))
            out << FromShiftJis(ReadAll(dir.path() + u"/Bench/"_s + f));
        return out;
    }
};

TEST_F(Outcome, SuccessWithAlarmMailTrayAndBenchmark) {
    BidTask& t = StartWithDueTask();
    t.Alarm = true;
    t.Mail = true;
    tray.picture = 0;
    clock.SetTick(5000);
    // Makes each bid take 1.2 s of clock time. The hook stays installed for the second bid below.
    yahoo.onBid = [this](int) { clock.AdvanceMs(1200); };
    tour->TourStep();
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    const QStringList lines = ConsoleLines();
    // Asserted because the line before the last is indexed next.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 2], u"腕時計 に、1500 円で入札します。"_s);
    // The bid was placed when the engine came back (it said nothing of its submission): 1.2 s
    // after its moment 10 s before the end.
    EXPECT_EQ(lines.last(), u"↑成功！(＋メール送信)（終了 8.8 秒前）"_s);
    EXPECT_EQ(sound.played, QStringList{u"alarm /sounds/alarm.wav"_s});
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].subject, u"[Quorvin]「腕時計」入札成功"_s);
    // The shown picture changes from 0 to 8 after a bid that succeeded. A failed bid or an ended
    // watch gives 10.
    EXPECT_EQ(tray.picture, 8);
    EXPECT_EQ(tray.toolTip, u"Quorvin[タスク.0 の入札成功]\r\n残り、1 個。"_s);
    // Due at the step: the bid opens its page itself, with no pre-display first; the flag
    // stays cleared for the next bid.
    EXPECT_TRUE(yahoo.preDisplays.empty());
    EXPECT_FALSE(tour->PreDisplayDone());
    // The state picture of "processing" while the bid ran, the row redrawn afterwards, the
    // task refreshed, and the window enabled again at the end.
    EXPECT_EQ(window.statePictures.front(), (std::pair<int, int>{0, TaskState::Processing}));
    EXPECT_EQ(host.renderedRows.back(), 0);
    EXPECT_EQ(refreshed.back(), 0);
    EXPECT_EQ(host.windowEnabledHistory.back(), true);
    const QStringList bench = BenchLines();
    ASSERT_EQ(bench.size(), 1);
    EXPECT_TRUE(bench[0].contains(u",YAHOO,BID,"_s)) << bench[0].toStdString();
    EXPECT_TRUE(bench[0].contains(t.Url[0]));

    // Without the mail flag only "↑成功！".
    ctx.tasks.at(1).EndTime = Now().addSecs(5);
    // With the end moved to 5 s from now, this bid time makes the far task due at once.
    ctx.tasks.at(1).BidTime = 5;
    tour->TourStep();
    EXPECT_EQ(ConsoleLines().count(u"↑成功！（終了 3.8 秒前）"_s), 1); // 1.2 s of the 5 s taken
    // The count is still the one mail of the first task.
    EXPECT_EQ(mail.sent.size(), 1u);
    // Nothing left to watch: the tour ended.
    EXPECT_FALSE(tour->IsRunning());
}

TEST_F(Outcome, RetriedThreeTimesThenFinal) {
    ctx.settings.retry = 1;
    ctx.settings.retryInterval = 30;
    ctx.settings.retryTimes = 3;
    ctx.settings.failureSound = 1;
    // The same answer is given to each bid. An uncertain result is the kind that may be retried; a
    // definite failure is not.
    yahoo.answer = {kBidUncertain, TaskState::Failed, u"混雑"_s};
    BidTask& t = StartWithDueTask(600, 600);
    const QDateTime end = t.EndTime;
    tour->TourStep();
    // Due again RETRY INTERVAL seconds from the failure.
    EXPECT_EQ(ctx.tasks.at(0).BidTime, 570);
    EXPECT_EQ(ctx.tasks.at(0).RetryCount, 1);
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Watching);
    // Each pass moves the tour on until the fourth bid has been made. The limit of 200 keeps a
    // tour that stops bidding from looping forever.
    for (int i = 0; i < 200 && yahoo.bids.size() < 4; ++i) Step();
    ASSERT_EQ(yahoo.bids.size(), 4u);
    // The bids fall 600, 570, 540 and 510 seconds before the end, so three intervals of 30 s have
    // passed at the fourth.
    EXPECT_EQ(Now(), end.addSecs(-600 + 90));
    EXPECT_EQ(CountLines(u"↑失敗：混雑→ 一定時間後にリトライ(1回目)します。"_s), 1);
    EXPECT_EQ(CountLines(u"↑失敗：混雑→ 一定時間後にリトライ(2回目)します。"_s), 1);
    EXPECT_EQ(CountLines(u"↑失敗：混雑→ 一定時間後にリトライ(3回目)します。"_s), 1);
    EXPECT_EQ(ConsoleLines().last(), u"↑失敗：混雑"_s + kFinalFailureTail);
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Failed);
    // The final failure does not raise the count: it stays at the three retries that were made.
    EXPECT_EQ(ctx.tasks.at(0).RetryCount, 3);
    // The error sound belongs to each failed attempt, the three that are retried included.
    EXPECT_EQ(sound.played.count(u"error /sounds/error.wav"_s), 4);
    // Further steps must not bring the task back once it has failed for good.
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(yahoo.bids.size(), 4u);
    // The tray icon has no picture in this tour: it is left alone.
    EXPECT_EQ(tray.picture, -1);
}

TEST_F(Outcome, FinalOrRetry) {
    // For a final row finalState applies, for a retried one newBidTime; the other of the two is
    // unused and left at 0. The times count from the failure, as the clock stands still during the
    // bid.
    struct Case {
        const char* what;
        int retry, retryTimes, retryInterval;
        qint16 retryCount;
        int result, state;
        qint64 endsInMs; // from the failure
        bool final;
        qint16 finalState;
        qint32 newBidTime; // when retried
    };
    // About 3.16 billion seconds, beyond the 2147483647 that the 32-bit bid time can hold, so the
    // row using it checks that the value is capped instead of wrapping round.
    const qint64 years = qint64(100) * 366 * 86400 * 1000;
    // A retry needs the setting on, an uncertain result, a count below the limit, an auction not
    // reported as ended and a whole second left. The new bid time is the remaining time less the
    // interval, but at least 1: 600 - 30 = 570, while 20 - 30 gives 1. An interval of 0 still
    // waits one second, hence 599. A count of 32767 is final even with 100000 retries allowed,
    // because the 16-bit field can't go higher.
    const Case cases[] = {
        {"retry off", 0, 3, 30, 0, kBidUncertain, 6, 600000, true, 6, 0},
        {"definite failure", 1, 3, 30, 0, kBidFailed, 7, 600000, true, 7, 0},
        {"outbid", 1, 3, 30, 0, kBidUncertain, 9, 600000, false, 0, 570},
        {"retries used up", 1, 3, 30, 3, kBidUncertain, 6, 600000, true, 6, 0},
        {"site says ended", 1, 3, 30, 0, kBidUncertain, kStateAuctionEnded, 600000, true, 6, 0},
        {"20 s before the end", 1, 3, 30, 0, kBidUncertain, 6, 20000, false, 0, 1},
        {"1.5 s before the end", 1, 3, 30, 0, kBidUncertain, 6, 1500, false, 0, 1},
        {"no second left", 1, 3, 30, 0, kBidUncertain, 6, 900, true, 6, 0},
        {"count at its limit", 1, 100000, 30, 32767, kBidUncertain, 6, 600000, true, 6, 0},
        {"interval 0", 1, 3, 0, 0, kBidUncertain, 6, 600000, false, 0, 599},
        {"far end", 1, 3, 30, 0, kBidUncertain, 6, years, false, 0, 2147483647},
        {"unknown result", 1, 3, 30, 0, 1, 6, 600000, true, 6, 0},
        {"another auction's page", 1, 3, 30, 0, kBidOtherAuction, 6, 600000, true, 6, 0},
    };
    for (const Case& c : cases) {
        ctx.settings.retry = c.retry;
        ctx.settings.retryTimes = c.retryTimes;
        ctx.settings.retryInterval = c.retryInterval;
        // The list starts empty for each row, so the task under test is at index 0.
        ctx.tasks.Clear();
        BidTask& t = Add(QString::fromUtf8(c.what), 0, 0);
        t.EndTime = Now().addMSecs(c.endsInMs);
        // Whole seconds, rounded down, so that the task is due now: 1500 ms gives 1 and 900 ms
        // gives 0. The cap applies before the value is narrowed to 32 bits.
        t.BidTime = qint32(std::min<qint64>(c.endsInMs / 1000, 2147483647));
        t.State = TaskState::Watching;
        t.RetryCount = c.retryCount;
        yahoo.answer = {c.result, c.state, u"理由"_s};
        yahoo.bids.clear();
        // Called directly, without a tour step, which is why the state was set to Watching by hand
        // above.
        tour->HandleDueTask(0);
        const BidTask& u = ctx.tasks.at(0);
        ASSERT_EQ(yahoo.bids.size(), 1u) << c.what;
        if (c.final) {
            EXPECT_EQ(u.State, c.finalState) << c.what;
            EXPECT_EQ(u.RetryCount, c.retryCount) << c.what;
            EXPECT_EQ(ConsoleLines().last(), u"↑失敗：理由"_s + kFinalFailureTail) << c.what;
        } else {
            EXPECT_EQ(u.State, TaskState::Watching) << c.what;
            EXPECT_EQ(u.BidTime, c.newBidTime) << c.what;
            EXPECT_EQ(u.RetryCount, c.retryCount + 1) << c.what;
            // The new moment has to lie ahead. At or before the present, the task would be due
            // again at once and bids would follow each other without a pause.
            EXPECT_GT(BidMoment(u.EndTime, u.BidTime), Now()) << c.what;
        }
    }
}

TEST_F(Outcome, RetryMovedToOneSecondBeforeTheEndHappensThere) {
    ctx.settings.retry = 1;
    ctx.settings.retryInterval = 30;
    // Answers are used in order: the first bid is uncertain and the second one is placed.
    yahoo.script = {{kBidUncertain, 6, u"混雑"_s}, {kBidPlaced, 6, {}}};
    BidTask& t = StartWithDueTask(20, 20);
    const QDateTime end = t.EndTime;
    tour->TourStep();
    // An interval of 30 s would pass the end, which is 20 s away, so the retry is set to the last
    // whole second before it.
    EXPECT_EQ(ctx.tasks.at(0).BidTime, 1);
    std::vector<QDateTime> bidTimes;
    // Installed after the first bid, so the list records the retry alone.
    yahoo.onBid = [&](int) { bidTimes.push_back(Now()); };
    // Enough steps to pass the end, which the check of the state below needs.
    for (int i = 0; i < 30; ++i) Step();
    ASSERT_EQ(bidTimes.size(), 1u);
    EXPECT_EQ(bidTimes[0], end.addSecs(-1));
    EXPECT_EQ(CountLines(u"↑成功！"_s), 1);
    // After its end the task is recorded as ended, and never bid on again.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Ended);
}

TEST_F(Outcome, WatchOnlyTaskEndsItsWatchAtItsMoment) {
    // Failure sound and retry are both switched on to show that the end of a watch is not treated
    // as a failed bid: just the alarm is played and no second attempt follows.
    ctx.settings.failureSound = 1;
    ctx.settings.retry = 1;
    BidTask& t = StartWithDueTask();
    t.WatchOnly = true;
    t.Alarm = true;
    t.Mail = true;
    // The mail about an ended watch reports the current price, with its digits grouped, and not
    // the bid price.
    t.CurrentPrice = YenToCurrency(12345);
    tray.picture = 1;
    tour->TourStep();
    EXPECT_TRUE(yahoo.bids.empty());
    EXPECT_TRUE(yahoo.preDisplays.empty());
    // An ended watch has no state of its own and is stored as Failed; the console line and the
    // mail say what really happened.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Failed);
    EXPECT_EQ(ConsoleLines().last(), u"腕時計 のウォッチを終了しました。"_s);
    EXPECT_EQ(sound.played, QStringList{u"alarm /sounds/alarm.wav"_s});
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].subject, u"[Quorvin]「腕時計」ウォッチ終了"_s);
    EXPECT_FALSE(mail.sent[0].body.contains(u"入札しました"_s));
    EXPECT_TRUE(mail.sent[0].body.contains(u"12,345 円"_s));
    EXPECT_TRUE(BenchLines().isEmpty());
    EXPECT_EQ(tray.picture, 10);
    // The task must leave the watched state, or each further step would report its end again.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(CountLines(u"腕時計 のウォッチを終了しました。"_s), 1);
}

TEST_F(Outcome, FailureSoundOnlyWhenSet) {
    for (int failureSound : {0, 1}) {
        ctx.settings.failureSound = failureSound;
        sound.played.clear();
        ctx.tasks.Clear();
        BidTask& t = Add(u"x"_s, 10, 10);
        t.State = TaskState::Watching;
        t.Alarm = true;
        yahoo.answer = {kBidFailed, 8, u"価格"_s};
        tour->HandleDueTask(0);
        // The alarm belongs to the task and sounds for a failure as well. The error sound depends
        // on the setting and comes after it.
        QStringList expected{u"alarm /sounds/alarm.wav"_s};
        if (failureSound) expected << u"error /sounds/error.wav"_s;
        EXPECT_EQ(sound.played, expected);
        EXPECT_EQ(ctx.tasks.at(0).State, TaskState::FailedPrice);
    }
}

TEST_F(Outcome, MailErrorGivesExactlyOneLineAndLeavesTheTaskAlone) {
    // The line break inside the error would split the console entry, so it is turned into a single
    // blank.
    mail.error = u"550 rejected\r\nsecond line"_s;
    BidTask& t = StartWithDueTask();
    t.Mail = true;
    tour->TourStep();
    // The outcome of the bid is kept even though the mail about it failed.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(CountLines(u"MAIL ERROR : "_s), 1);
    EXPECT_TRUE(ConsoleLines().contains(u"MAIL ERROR : 550 rejected second line"_s));
    // The mail is dealt with before the outcome is written, so the error line stands above this
    // one. The clock did not move during the bid, which gives the full 10.0 s.
    EXPECT_EQ(ConsoleLines().last(), u"↑成功！(＋メール送信)（終了 10.0 秒前）"_s);
}

TEST_F(Outcome, MailParametersFromTheSettings) {
    // The stored form separates address, account and method by commas. The transport gets them
    // separated by tabs, as checked below.
    ctx.settings.mailAddressFrom = u"<from@example.jp>,user:secret,LOGIN"_s;
    ctx.settings.mailAddressTo = u"a@example.jp,b@example.jp"_s;
    ctx.settings.patchGarbled = 1;
    BidTask& t = StartWithDueTask();
    t.Mail = true;
    // A mail is sent for a failed bid too, with its own subject.
    yahoo.answer = {kBidFailed, 7, u"ログイン失敗"_s};
    tour->TourStep();
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].server, u"smtp.example.jp"_s);
    EXPECT_EQ(mail.sent[0].sender, u"<from@example.jp>\tuser:secret\tLOGIN"_s);
    EXPECT_EQ(mail.sent[0].recipients,
              u">Content-Type: text/plain; charset=Shift_JIS\t<a@example.jp>\t<b@example.jp>"_s);
    EXPECT_EQ(mail.sent[0].subject, u"[Quorvin]「腕時計」入札失敗"_s);
    // The password is in no console line.
    EXPECT_FALSE(ctx.console.Text().contains(u"secret"_s));
}

TEST_F(Outcome, TheMarginIsCountedFromTheSubmissionAndTheBidIsLoggedWithItsMoment) {
    ctx.startup.debugLogName = u"debug.log"_s;
    // The end 5 s ahead, the moment 10 s before it: 5 s ago.
    const QString key = StartWithDueTask(5, 10).AuctionKey;
    // Splits the bid into 200 ms before the submission and 900 ms after it. Counted from the
    // engine's return the margin would be 3.9 s; the expected 4.8 s shows that the reported
    // submission time is used.
    yahoo.onBid = [&](int) {
        clock.AdvanceMs(200);
        yahoo.Sent(Now()); // the submission goes out 4.8 s before the end
        clock.AdvanceMs(900);
    };
    tour->TourStep();
    EXPECT_EQ(ConsoleLines().last(), u"↑成功！（終了 4.8 秒前）"_s);
    const QString log = FromShiftJis(ReadAll(ctx.console.DebugLogPath()));
    // The planned moment is the end less the bid time: 12:00:05 - 10 s = 11:59:55. The bid starts
    // at 12:00:00, so it is 5000 ms late.
    EXPECT_TRUE(log.contains(u"o Bid planned at 11:59:55.000 (end 12:00:05.000), started +5000 ms "
                             u"after it - "_s + key))
        << log.toStdString();
    // The same submission measured both ways: 5000 + 200 = 5200 ms after the planned moment and
    // 5000 - 200 = 4800 ms before the end.
    EXPECT_TRUE(log.contains(u"o Submission sent at 12:00:00.200, +5200 ms after the planned "
                             u"moment, 4800 ms before the end - "_s + key))
        << log.toStdString();

    // An engine that sent nothing says so.
    ctx.tasks.at(1).EndTime = Now().addSecs(5);
    ctx.tasks.at(1).BidTime = 5;
    // Without removing the hook this bid would report a submission as well.
    yahoo.onBid = nullptr;
    yahoo.answer = {kBidFailed, 6, u"理由"_s};
    tour->TourStep();
    EXPECT_TRUE(FromShiftJis(ReadAll(ctx.console.DebugLogPath()))
                    .contains(u"x No submission sent - "_s + ctx.tasks.at(1).AuctionKey));
}

TEST(MarginTextTest, TenthsBeforeOrAfterTheEnd) {
    const QDateTime end(QDate(2026, 12, 14), QTime(22, 0, 0));
    // Milliseconds before the end, negative when the moment lies after it. The text is rounded to
    // tenths, so 123460 ms gives 123.5. Exactly 0 still counts as before the end, and after it the
    // wording changes while the sign is dropped.
    const std::pair<qint64, QString> cases[] = {
        {4800, u"（終了 4.8 秒前）"_s},   {0, u"（終了 0.0 秒前）"_s},
        {10000, u"（終了 10.0 秒前）"_s}, {123460, u"（終了 123.5 秒前）"_s},
        {-300, u"（終了 0.3 秒後）"_s},
    };
    for (const auto& [beforeMs, text] : cases)
        EXPECT_EQ(MarginText(end.addMSecs(-beforeMs), end), text) << beforeMs;
}

TEST(ResultMailText, NormalAndShortForms) {
    // One task serves all forms. Both addresses are filled to show that the second one is used in
    // the mail, and the retry count is set to show that just the normal failure form mentions it.
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.Title = u"腕時計"_s;
    t.BidPrice = YenToCurrency(1234567);
    t.CurrentPrice = YenToCurrency(800);
    t.RetryCount = 2;
    t.Url[0] = u"http://item"_s;
    t.Url[1] = u"http://aff/x"_s;

    // The false at the end asks for the normal form. The two retries are not mentioned when the
    // bid succeeded.
    const ResultMail ok = ComposeResultMail(t, MailOutcome::Success, {}, false);
    EXPECT_EQ(ok.subject, u"[Quorvin]「腕時計」入札成功"_s);
    EXPECT_EQ(ok.body, u"YAHOO「腕時計」に入札しました。\r\n\r\n* 入札価格\r\n1,234,567 円\r\n\r\n"
                       u"* 確認URL\r\nhttp://aff/x\r\n"_s);

    const ResultMail ng = ComposeResultMail(t, MailOutcome::Failure, u"ログイン失敗"_s, false);
    EXPECT_EQ(ng.subject, u"[Quorvin]「腕時計」入札失敗"_s);
    EXPECT_EQ(ng.body, u"YAHOO「腕時計」に入札失敗しました。\r\n理由：ログイン失敗\r\nリトライ：2 回\r\n"
                       u"\r\n* 入札価格\r\n1,234,567 円\r\n\r\n* 確認URL\r\nhttp://aff/x\r\n"_s);
    // A failure without a reason is still a failure.
    EXPECT_EQ(ComposeResultMail(t, MailOutcome::Failure, {}, false).subject,
              u"[Quorvin]「腕時計」入札失敗"_s);

    // A watch has no bid to report, so the current price of 800 takes the place of the bid price.
    const ResultMail watch = ComposeResultMail(t, MailOutcome::WatchEnded, {}, false);
    EXPECT_EQ(watch.subject, u"[Quorvin]「腕時計」ウォッチ終了"_s);
    EXPECT_EQ(watch.body, u"YAHOO「腕時計」のウォッチを終了しました。\r\n\r\n* 現在価格\r\n800 円\r\n"
                          u"\r\n* 確認URL\r\nhttp://aff/x\r\n"_s);

    // The short form leaves the title out of the subject and puts it on the first line of the
    // body. Reason, price and address take one line each, and the reason line is missing when the
    // bid succeeded.
    const ResultMail phone = ComposeResultMail(t, MailOutcome::Failure, u"価格"_s, true);
    EXPECT_EQ(phone.subject, u"[Quorvin] 入札失敗"_s);
    EXPECT_EQ(phone.body, u"「腕時計」に入札。\r\n失敗：価格\r\n価格= 1,234,567 円\r\nURL = http://aff/x\r\n"_s);
    EXPECT_EQ(ComposeResultMail(t, MailOutcome::Success, {}, true).body,
              u"「腕時計」に入札。\r\n価格= 1,234,567 円\r\nURL = http://aff/x\r\n"_s);
    EXPECT_EQ(ComposeResultMail(t, MailOutcome::WatchEnded, {}, true).subject,
              u"[Quorvin] ウォッチ終了"_s);

    // Commas are set from the right, and a minus sign stays in front without counting as a digit.
    const std::pair<qint64, const char*> prices[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234, "-1,234"}, {100000000, "100,000,000"}};
    for (const auto& [yen, text] : prices)
        EXPECT_EQ(GroupedYen(YenToCurrency(yen)), QString::fromUtf8(text));
    // One yen is 10000 units of the currency value, so adding 5000 makes 10.5 yen, which is shown
    // as 11.
    EXPECT_EQ(GroupedYen(YenToCurrency(10) + 5000), u"11"_s); // rounded half away from zero
}

TEST_F(Outcome, TrayAfterABid) {
    Add(u"a"_s, 10, 10).State = TaskState::Watching;
    Add(u"b"_s, 10, 10).State = TaskState::Watching;
    // No picture: nothing changes.
    ctx.tasks.at(0).State = TaskState::FailedLogin;
    // The tray still has the picture value -1, meaning that no icon is shown, so neither picture
    // nor tip may change.
    tour->UpdateTrayAfterBid(0);
    EXPECT_EQ(tray.picture, -1);
    EXPECT_TRUE(tray.toolTip.isEmpty());
    // Stands for an icon that is shown. The new picture depends on the outcome and not on this
    // value.
    tray.picture = 4;
    tour->UpdateTrayAfterBid(0);
    EXPECT_EQ(tray.picture, 10);
    // The count of 1 is the second task, which is still being watched; the failed one no longer
    // counts.
    EXPECT_EQ(tray.toolTip, u"Quorvin[タスク.0 の入札失敗]\r\n残り、1 個。"_s);
    ctx.tasks.at(1).State = TaskState::BidPlaced;
    tour->UpdateTrayAfterBid(1);
    EXPECT_EQ(tray.picture, 8);
    // With no watched task left, the tip says that all are finished instead of giving a count.
    EXPECT_EQ(tray.toolTip, u"Quorvin[タスク.1 の入札成功]\r\n全ての入札タスクが終了しています。"_s);
}

TEST(ShutdownCommandTest, SplitWithoutAShell) {
    struct Case {
        const char* setting;
        const char* program;
        QStringList args;
    };
    // Blanks separate the words and quotes keep a word with blanks together. No shell is involved,
    // so a semicolon is an ordinary character: c;rm stays one argument. An empty or blank setting
    // gives an empty program.
    const Case cases[] = {
        {"systemctl poweroff", "systemctl", {u"poweroff"_s}},
        {"  /sbin/shutdown -h now ", "/sbin/shutdown", {u"-h"_s, u"now"_s}},
        {"\"/opt/my tools/off\" \"a b\" c;rm", "/opt/my tools/off", {u"a b"_s, u"c;rm"_s}},
        {"", "", {}},
        {"   ", "", {}},
    };
    for (const Case& c : cases) {
        const ShutdownCommand s = SplitShutdownCommand(QString::fromUtf8(c.setting));
        EXPECT_EQ(s.program, QString::fromUtf8(c.program)) << c.setting;
        EXPECT_EQ(s.arguments, c.args) << c.setting;
    }
    EXPECT_EQ(Settings().shutdownCommand, u"systemctl poweroff"_s);
}

TEST(ShutdownCommandTest, RunsOnlyTheConfiguredHarmlessProgramInTests) {
    // The test environment lets nothing outside the temporary folder run: the default
    // command (and any program on the search path) is refused.
    Settings s;
    EXPECT_FALSE(RunShutdownCommand(s));
    s.shutdownCommand = u"true"_s;
    EXPECT_FALSE(RunShutdownCommand(s));
    s.shutdownCommand.clear();
    // A setting without a program is refused as well, before anything could be started.
    EXPECT_FALSE(RunShutdownCommand(s));

    TempDir dir;
    const QString script = dir.file(u"off.sh"_s);
    const QString marker = dir.file(u"ran.txt"_s);
    {
        // The inner block closes the file before the script is run. Linux refuses to execute a
        // file that is still open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes each argument followed by a bar. The text goes to a second file that is then
        // renamed, so the marker never exists half written and its presence means that the output
        // is complete.
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
    }
    // A newly written file has no execute permission, and without it the script could not be
    // started directly.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    // Both paths are quoted in case the temporary folder has blanks in its name. The script
    // receives three arguments: the marker path, "two words" and ";x".
    s.shutdownCommand = u"\""_s + script + u"\" \""_s + marker + u"\" \"two words\" ;x"_s;
    ASSERT_TRUE(RunShutdownCommand(s));
    // Started detached: wait (without a time assertion) for its file.
    QElapsedTimer waited;
    waited.start();
    // Waits in short rounds of the event loop and gives up after 20 seconds. If the marker is
    // still missing then, the comparison below fails.
    while (!QFile::exists(marker) && waited.elapsed() < 20000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(QString::fromUtf8(ReadAll(marker)), marker + u"|two words|;x|"_s);
}

} // namespace

TEST_F(Outcome, AnUncertainBidTheItemPageShowsIsPlacedAndNotSubmittedAgain) {
    struct Case {
        const char* what;
        int result;
        // What the item page would answer. It is true in the two rows of definite failures, so
        // those would turn into a placed bid if the page were asked after all.
        bool pageShowsIt;
        bool asked;       // the item page was read
        qint16 state;     // afterwards
        qint16 retries;
        QString console;  // the outcome's console line
    };
    // Just the uncertain result leads to a look at the item page. If the page shows the bid, the
    // task counts as placed and is not retried; if not, the normal retry rule applies and the
    // count becomes 1. The clock stands still, so the margin is the full 600.0 s.
    const Case cases[] = {
        {"uncertain, shown as the high bidder", kBidUncertain, true, true, TaskState::BidPlaced, 0,
         u"↑成功！（終了 600.0 秒前）"_s},
        {"uncertain, not shown", kBidUncertain, false, true, TaskState::Watching, 1,
         u"↑失敗：理由→ 一定時間後にリトライ(1回目)します。"_s},
        {"definite failure: not asked", kBidFailed, true, false, TaskState::Failed, 0,
         u"↑失敗：理由"_s + kFinalFailureTail},
        {"another auction: not asked", kBidOtherAuction, true, false, TaskState::Failed, 0,
         u"↑失敗：理由"_s + kFinalFailureTail},
        {"placed: not asked", kBidPlaced, false, false, TaskState::BidPlaced, 0,
         u"↑成功！（終了 600.0 秒前）"_s},
    };
    for (const Case& c : cases) {
        ctx.settings.retry = 1;
        ctx.settings.retryTimes = 3;
        ctx.settings.retryInterval = 30;
        ctx.tasks.Clear();
        BidTask& t = Add(QString::fromUtf8(c.what), 0, 0);
        t.EndTime = Now().addSecs(600);
        t.BidTime = 600;
        t.State = TaskState::Watching;
        yahoo.answer = {c.result, 6, c.result == kBidPlaced ? QString() : u"理由"_s};
        yahoo.itemPageShowsTheBid = c.pageShowsIt;
        // The engine is shared by all rows, so its records are emptied to make the counts below
        // belong to this row.
        yahoo.bids.clear();
        yahoo.confirmations.clear();
        tour->HandleDueTask(0);
        const BidTask& u = ctx.tasks.at(0);
        // One submission in each row, whatever the page shows: the confirmation reads the page and
        // does not bid again.
        EXPECT_EQ(yahoo.bids.size(), 1u) << c.what;
        EXPECT_EQ(yahoo.confirmations.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(u.State, c.state) << c.what;
        EXPECT_EQ(u.RetryCount, c.retries) << c.what;
        EXPECT_EQ(ConsoleLines().last(), c.console) << c.what;
    }
}
