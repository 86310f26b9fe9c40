// The task commands apart from the window: ranges visited from the higher index down, counts
// and messages, the clipboard file, the close questions.
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "app/TaskCommands.h"
#include "tasks/TaskListFile.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The clock and the host come before ctx because members are built in the order they are declared,
// and ctx is given both. The data folder is set inside the temporary one, so the clipboard file is
// written there. Task i is titled 品物i, which shows which tasks are left after a cut.
struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    HeadlessHost host;
    AppContext ctx{clock, host};
    explicit Fixture(int n = 5) {
        ctx.startup.dataFolder = dir.path();
        for (int i = 0; i < n; ++i) {
            BidTask t;
            t.Site = u"YAHOO"_s;
            t.AuctionKey = u"k%1"_s.arg(i);
            t.Title = u"品物%1"_s.arg(i);
            t.State = 2;
            ctx.tasks.AppendTask(t);
        }
    }
};

TEST(TaskCommands, SelectionBounds) {
    EXPECT_FALSE((TaskSelection{3, 3}).IsRange());
    const TaskSelection r{5, 2};
    EXPECT_TRUE(r.IsRange());
    EXPECT_EQ(r.Low(), 2);
    EXPECT_EQ(r.High(), 5);
    EXPECT_EQ(r.Count(), 4);
    // An end past the last task is pulled back to 6, but a current index past it becomes -1: no
    // selection, rather than a different task.
    EXPECT_EQ((TaskSelection{5, 9}).Within(7).end, 6);
    EXPECT_EQ((TaskSelection{8, 2}).Within(7).current, -1);
}

TEST(TaskCommands, EnabledEntriesByState) {
    for (int state = 0; state <= 9; ++state) {
        // States 1, 4 and 5 switch the two bid entries off; login and bid history stay available
        // in all ten states.
        const bool bids = state != 1 && state != 4 && state != 5;
        EXPECT_EQ(SingleEntryEnabled(SingleEntry::BidTest, state), bids) << state;
        EXPECT_EQ(SingleEntryEnabled(SingleEntry::BidNow, state), bids) << state;
        EXPECT_TRUE(SingleEntryEnabled(SingleEntry::Login, state));
        EXPECT_TRUE(SingleEntryEnabled(SingleEntry::BidHistory, state));
    }
}

TEST(TaskCommands, RangeCountsAndMessages) {
    Fixture f(6);
    EXPECT_EQ(CopyRange(f.ctx, {4, 2}), 3);
    EXPECT_EQ(f.host.statusText, u"3 個のタスクをコピーしました。"_s);
    const auto copied = ReadTaskListFile(ClipboardFilePath(f.ctx.startup)).tasks;
    ASSERT_EQ(copied.size(), 3u);
    // The file keeps the order of the list, although the range was given from 4 down to 2.
    EXPECT_EQ(copied.front().Title, u"品物2"_s);

    f.ctx.tasks.at(4).Enabled = false; // only the last of the range on hold
    // A mixed range moves one way as a whole: with task 4 on hold, all three are released, and the
    // count is 3 although one changed. The next call finds none on hold and holds all three.
    EXPECT_EQ(ToggleHoldRange(f.ctx, {2, 4}), 3);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(f.ctx.tasks.at(i).Enabled) << i;
    EXPECT_EQ(f.host.statusText, u"3 個のタスクの保留を解除しました。"_s);
    EXPECT_EQ(ToggleHoldRange(f.ctx, {2, 4}), 3);
    EXPECT_FALSE(f.ctx.tasks.at(3).Enabled);
    EXPECT_TRUE(f.ctx.tasks.at(5).Enabled);

    EXPECT_EQ(CutRange(f.ctx, {1, 2}), 2);
    EXPECT_EQ(f.ctx.tasks.Count(), 4);
    // Tasks 0, 3, 4 and 5 remain, so index 1 is now 品物3.
    EXPECT_EQ(f.ctx.tasks.at(1).Title, u"品物3"_s);
    EXPECT_EQ(f.host.statusText, u"2 個のタスクを切り取りました。"_s);
    EXPECT_EQ(DeleteRange(f.ctx, {3, 0}), 4);
    EXPECT_EQ(f.host.statusText, u"4 個のタスクを削除しました。"_s);
    EXPECT_EQ(f.ctx.tasks.Count(), 0);
}

TEST(TaskCommands, CutWithoutAWritableClipboardFileKeepsTheTasks) {
    Fixture f(3);
    f.ctx.startup.dataFolder = f.dir.path() + u"/missing/folder"_s;
    // Creates just the parent, so the name "folder" is still free for the blocking file.
    QDir().mkpath(f.dir.path() + u"/missing"_s);
    // The clipboard file's folder is a file: nothing can be written there.
    QFile blocker(f.dir.path() + u"/missing/folder"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A cut has to write its copy before it removes anything; otherwise a failed write would lose
    // the tasks.
    EXPECT_FALSE(CutOneTask(f.ctx, 1));
    EXPECT_EQ(CutRange(f.ctx, {0, 2}), 0);
    EXPECT_EQ(f.ctx.tasks.Count(), 3);
}

TEST(TaskCommands, SingleTaskMessages) {
    Fixture f(3);
    EXPECT_TRUE(ToggleHoldTask(f.ctx, 1));
    // This message has no blank after the closing quote, while the copy and delete messages do.
    EXPECT_EQ(f.host.statusText, u"\"品物1\"を保留にしました。"_s);
    EXPECT_TRUE(CopyOneTask(f.ctx, 1));
    EXPECT_EQ(f.host.statusText, u"\"品物1\" をコピーしました。"_s);
    EXPECT_TRUE(DeleteOneTask(f.ctx, 0));
    EXPECT_EQ(f.host.statusText, u"\"品物0\" を削除しました。"_s);
    // An index past the end is refused and leaves the count at 2.
    EXPECT_FALSE(DeleteOneTask(f.ctx, 7));
    EXPECT_EQ(f.ctx.tasks.Count(), 2);
}

TEST(TaskCommands, CloseQuestions) {
    struct Case {
        bool timerDown;
        int confirm;
        int state;
        bool enabled;
        QString file;
        // Answers are handed out from the front. An empty queue marks a row where no question is
        // expected.
        std::deque<MsgAnswer> answers;
        std::deque<QString> saveName;
        CloseDecision want;
        size_t questions;
    };
    // With the timer down the window goes to the tray unasked. Otherwise the question needs
    // confirm set and a task that is enabled and not ended. In the last row the list has no file
    // name, and an empty answer to the save dialog cancels the close. That dialog is not counted
    // as a question.
    const Case cases[] = {
        {true, 1, 2, true, u"x"_s, {}, {}, CloseDecision::ToTray, 0},
        {false, 1, 2, true, u"x"_s, {MsgAnswer::No}, {}, CloseDecision::Cancelled, 1},
        {false, 1, 2, true, u"x"_s, {MsgAnswer::Yes}, {}, CloseDecision::Close, 1},
        {false, 1, 1, true, u"x"_s, {}, {}, CloseDecision::Close, 0},  // ended tasks only
        {false, 1, 2, false, u"x"_s, {}, {}, CloseDecision::Close, 0}, // on hold
        {false, 0, 2, true, u"x"_s, {}, {}, CloseDecision::Close, 0},  // no confirmation
        {false, 0, 2, true, QString(), {}, {QString()}, CloseDecision::Cancelled, 0},
    };
    for (const Case& c : cases) {
        // A new fixture per row, so messages and answers from the row before cannot leak in.
        Fixture f(2);
        f.ctx.settings.confirmTimer = c.confirm;
        for (BidTask& t : f.ctx.tasks.Tasks()) {
            t.State = qint16(c.state);
            t.Enabled = c.enabled;
        }
        f.ctx.tasks.SetCurrentFile(c.file);
        f.host.answers = c.answers;
        f.host.saveDialogAnswers = c.saveName;
        EXPECT_EQ(DecideWindowClose(f.ctx, c.timerDown), c.want);
        EXPECT_EQ(f.host.messages.size(), c.questions);
        // front() on an empty list is undefined, so the text is read just where a question was
        // expected.
        if (c.questions) {
            EXPECT_EQ(f.host.messages.front().text,
                      u"タイマーを動作させずに終了しようとしていますが、本当に終了してもよいですか？"_s);
        }
    }
    // A list never saved: the name asked for, the list saved there, then the close.
    Fixture f(2);
    const QString path = f.dir.path() + u"/named.qvtask"_s;
    f.host.saveDialogAnswers = {path};
    EXPECT_EQ(DecideWindowClose(f.ctx, false), CloseDecision::Close);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), path);
    EXPECT_EQ(ReadTaskListFile(path).tasks.size(), 2u);
    EXPECT_EQ(TrayWatchingTip(3), u"Quorvin[入札タイマー作動中] 3 個の入札タスクを監視中。"_s);
}

} // namespace
