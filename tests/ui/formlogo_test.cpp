// The splash window: its texts and the cancel (button or a click on the window), and its
// progress mode for loading a task-list file into the running program, with the real main
// window: centred over it while it loads, a merge that keeps the list's own file, a file that
// fails. Picture: build/screenshots/splash-loading.png.
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "app/Lifecycle.h"
#include "ports/RelayHost.h"
#include "app/TaskListCommands.h"
#include "ui/FormLogo.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/UiMessageBox.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Every time in these tests derives from this fixed instant: the fixture's ManualClock starts here
// and Task() adds its hours to it, so the results don't depend on the day the tests run.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

BidTask Task(const QString& key, int hoursLeft) {
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = key;
    t.Title = u"出品 "_s + key;
    t.BidPrice = 100000;
    // Whole hours turned into seconds: hoursLeft 2 gives 7200 s, an end at 14:00 on the same day.
    // A positive value keeps the auction in the future by the fixture's clock.
    t.EndTime = kNow.addSecs(hoursLeft * 3600);
    return t;
}

// The program's context whose screen is the main window (through a relay, as in the program).
struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost first;
    RelayHost relay{first};
    AppContext ctx{clock, relay};
    std::unique_ptr<FormMain> form;
    Fixture() {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(ctx.startup.BackupFolder());
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        form->SetCaptionSource([this] { return MainWindowCaption(ctx); });
        relay.SetTarget(form->Ports());
        form->setGeometry(100, 80, 1000, 640);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString WriteList(const QString& name, const std::vector<BidTask>& tasks) {
        const QString path = ctx.startup.TaskListFolder() + u"/"_s + name;
        EXPECT_TRUE(WriteTaskListFile(path, tasks));
        return path;
    }
};

} // namespace

TEST(FormLogo, ButtonOrAClickOnTheWindowCancels) {
    FormLogo splash;
    int cancels = 0;
    splash.SetCancelHandler([&] { ++cancels; });
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.CancelButton()->text(), u"入札タスクのオークション情報更新をキャンセル"_s);
    QTest::mouseClick(splash.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    QTest::mouseClick(splash.findChild<QLabel*>(u"PictureLogo"_s), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    auto* pane = splash.findChild<QPlainTextEdit*>(u"TextMessage"_s);
    // A text edit is a scroll area whose viewport receives the mouse, so the click has to be sent
    // there.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton);
    EXPECT_EQ(cancels, 3);
    // The picture is the drawn one, not an empty label.
    EXPECT_FALSE(splash.findChild<QLabel*>(u"PictureLogo"_s)->pixmap().isNull());
    splash.SetText(u"一行目\r\n二行目"_s);
    EXPECT_EQ(splash.Text(), u"一行目\n二行目"_s);
}

TEST(LoadThroughSplash, CentredOverTheWindowWhileItLoadsThenTheGridShowsTheList) {
    Fixture f;
    const QString path = f.WriteList(u"追加.qvtask"_s, {Task(u"b"_s, 5), Task(u"a"_s, 2)});
    bool splashVisible = false;
    QPoint splashCentre;
    // This hook runs in the middle of the load, the test's one chance to see the splash. What it
    // sees is copied out, because the splash is gone once the call returns. A failed ASSERT here
    // leaves only the lambda; splashVisible then stays false and the check after the load fails
    // too.
    f.ctx.refreshAllTasks = [&] {
        // Inside the load: the progress window is up.
        auto* splash = f.form->findChild<FormLogo*>();
        ASSERT_NE(splash, nullptr);
        splashVisible = splash->isVisible();
        splashCentre = splash->frameGeometry().center();
        QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
        EXPECT_TRUE(splash->grab().save(QStringLiteral(QUORVIN_SCREENSHOT_DIR "/splash-loading.png")));
    };
    ASSERT_TRUE(LoadTaskListThroughSplash(*f.form, f.ctx, path, false));
    EXPECT_TRUE(splashVisible);
    // The horizontal and vertical offsets are added: 2 and 2 pixels pass, 3 and 2 don't.
    EXPECT_LE((splashCentre - f.form->frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(f.form->findChild<FormLogo*>(), nullptr); // closed afterwards
    EXPECT_EQ(f.form->Grid().model()->rowCount(), 2);
    EXPECT_TRUE(f.form->windowTitle().endsWith(u" [ 追加.qvtask ]"_s));
    EXPECT_EQ(f.ctx.splashPane.split(u"\r\n"_s, Qt::SkipEmptyParts),
              (QStringList{u"\"追加.qvtask\" を読み込みます。"_s, u"タスクリストの情報を更新します。"_s,
                           u"残り時間の更新をしています。"_s}));
}

TEST(LoadThroughSplash, MergeKeepsTheCaptionOfTheListsOwnFile) {
    Fixture f;
    const QString mine = f.WriteList(u"mine.qvtask"_s, {Task(u"m"_s, 3)});
    const QString other = f.WriteList(u"other.qvtask"_s, {Task(u"o"_s, 1)});
    // Loaded directly first, so that the list already has a file of its own when the second one is
    // merged in.
    ASSERT_TRUE(LoadTaskListFile(f.ctx, mine, false, true, true));
    ASSERT_TRUE(LoadTaskListThroughSplash(*f.form, f.ctx, other, true));
    EXPECT_EQ(f.form->Grid().model()->rowCount(), 2);
    EXPECT_TRUE(f.form->windowTitle().endsWith(u" [ mine.qvtask ]"_s)) << f.form->windowTitle().toStdString();
    // The merged task isn't in mine.qvtask, so the list now differs from its file and must count
    // as modified.
    EXPECT_TRUE(f.ctx.tasks.IsModified());
}

TEST(LoadThroughSplash, AFileThatFailsKeepsTheGridAndSaysSo) {
    Fixture f;
    const QString mine = f.WriteList(u"mine.qvtask"_s, {Task(u"m"_s, 3)});
    ASSERT_TRUE(LoadTaskListFile(f.ctx, mine, false, true, true));
    const QString broken = f.ctx.startup.TaskListFolder() + u"/broken.qvtask"_s;
    qvtest::WriteAll(broken, "no list here");
    UiMessageBox::ClearAnswered();
    // The answer has to be queued before the load, as the failure box opens inside that call.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    EXPECT_FALSE(LoadTaskListThroughSplash(*f.form, f.ctx, broken, false));
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{kLoadFailedText});
    // The one row is the task from mine.qvtask: although this load was not a merge, the failure
    // left the earlier list in place.
    EXPECT_EQ(f.form->Grid().model()->rowCount(), 1);
    EXPECT_TRUE(f.form->windowTitle().endsWith(u" [ mine.qvtask ]"_s));
    EXPECT_EQ(f.form->StatusText(), u"\""_s + broken + u"\" の読込に失敗しました。"_s);
}

TEST(FormMainClose, ARequestIsPassedOnOrRefusedWhileDisabled) {
    Fixture f;
    int requests = 0, refusals = 0;
    QObject::connect(f.form.get(), &FormMain::CloseRequested, [&] { ++requests; });
    QObject::connect(f.form.get(), &FormMain::OperationRefusedWhileBusy, [&] { ++refusals; });
    // close() returns false because the window only signals the request and stays open;
    // CloseFinally below is what really closes it, without a further request.
    EXPECT_FALSE(f.form->close()); // the program decides
    EXPECT_EQ(requests, 1);
    f.form->SetMainWindowEnabled(false);
    EXPECT_FALSE(f.form->close());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(f.form->isVisible());
    f.form->SetMainWindowEnabled(true);
    f.form->CloseFinally();
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_EQ(requests, 1);
}

TEST(FormMainWebPane, APaneFromTheSourceIsMadeOnceWhenThePlaceholderIsFirstOnScreen) {
    Fixture f;
    auto pane = std::make_unique<QLabel>(u"web"_s);
    int asked = 0;
    const auto settle = [] { QCoreApplication::processEvents(); };
    // The console in the pane's place: the placeholder is not on screen, nothing is made.
    f.form->ShowConsole(true);
    f.form->SetWebPaneSource([&]() -> QWidget* {
        ++asked;
        return pane.get();
    });
    settle();
    EXPECT_EQ(asked, 0);
    // Shown and put away again at once (as a tour's compact layout does at its start): the
    // pane was never on screen, nothing is made.
    f.form->ShowConsole(false);
    f.form->ShowConsole(true);
    settle();
    EXPECT_EQ(asked, 0);
    EXPECT_NE(f.form->WebPane(), pane.get());
    // On screen: made and shown in the pane's place.
    f.form->ShowConsole(false);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return asked == 1; }, 5000));
    EXPECT_EQ(f.form->WebPane(), pane.get());
    EXPECT_TRUE(f.form->IsWebPaneShown());
    EXPECT_TRUE(pane->isVisible());
    // Made once: hidden and shown again, the same pane, the source not asked again.
    f.form->ShowConsole(true);
    f.form->ShowConsole(false);
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.form->WebPane(), pane.get());
    f.form->SetWebPane(nullptr);
    EXPECT_EQ(pane->parent(), nullptr);
}

TEST(FormMainWebPane, APaneHandedInIsShownAndGivenBackUndeleted) {
    Fixture f;
    auto pane = std::make_unique<QLabel>(u"web"_s);
    // A QPointer turns null when its object is deleted, which makes a deletion by the window
    // visible at the end.
    QPointer<QLabel> watch = pane.get();
    f.form->SetWebPane(pane.get());
    EXPECT_EQ(f.form->WebPane(), pane.get());
    EXPECT_TRUE(f.form->IsWebPaneShown());
    EXPECT_TRUE(pane->isVisible());
    // The pane must be taken back before the form is destroyed: a Qt parent deletes its children,
    // and the unique_ptr would then delete the label a second time.
    f.form->SetWebPane(nullptr);
    EXPECT_NE(f.form->WebPane(), pane.get());
    EXPECT_EQ(pane->parent(), nullptr);
    f.form.reset();
    EXPECT_FALSE(watch.isNull()); // the window did not delete it
}
