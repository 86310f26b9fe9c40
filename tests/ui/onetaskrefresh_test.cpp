// The refresh of one task (the tour reads one a second) on the real main window, against the
// simulator: the window is not disabled (nothing is redrawn for it) and its grid stays usable,
// while every command that could change the list or cut the read short is refused until the
// read is over, and works again afterwards.
#include "SimServer.h"
#include "SimContext.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "ports/RelayHost.h"
#include "sites/ApiCallLimiter.h"
#include "app/Registration.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/TaskGridModel.h"
#include "ui/TaskMenus.h"
#include "util/Clock.h"
#include "util/Currency.h"
#include "web/PageFetcher.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));
const QString kRefused = u"データ更新中は操作できません。"_s;

// Counts the window's enabled-state changes (a disable and an enable redraw every widget).
class EnabledChanges final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) ++count;
        return false;
    }
};

class OneTaskRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
        // Task 1's pages come slowly: the test acts while its read waits for them.
        const QByteArray scenario = R"({"items": {
            "x500000000": {"title": "万年筆", "price": 1000, "endsInSeconds": 7200},
            "x500000001": {"title": "腕時計", "price": 2000, "endsInSeconds": 7200,
                           "delayMs": 700},
            "x500000002": {"title": "置時計", "price": 3000, "endsInSeconds": 7200}}})";
        server.Scenario().Merge(QJsonDocument::fromJson(scenario).object());
        ctx.startup.dataFolder = dir.path();
        qvtest::WireContextToProxy(ctx, u"127.0.0.1:%1"_s.arg(server.Port()));
        const QStringList titles{u"万年筆"_s, u"腕時計"_s, u"置時計"_s};
        for (int i = 0; i < 3; ++i) {
            BidTask t;
            t.Site = u"YAHOO"_s;
            t.AuctionKey = u"x50000000%1"_s.arg(i);
            t.Title = titles[i];
            t.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/"_s + t.AuctionKey;
            t.Url[1] = t.Url[0];
            t.EndTime = kNow.addSecs(3600);
            t.BidPrice = YenToCurrency(9000);
            t.CurrentPrice = YenToCurrency(1);
            t.Enabled = true;
            ctx.tasks.AppendTask(t);
        }
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        relay.SetTarget(form->Ports());
        menus = new TaskMenus(*form, ctx);
        menus->hooks.openTaskDialog = [this](int) { ++dialogsOpened; };
        form->resize(1000, 640);
        form->RebuildTaskGrid();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->installEventFilter(&enabledChanges);
    }
    void TearDown() override {
        relay.SetTarget(headless);
        form.reset();
    }

    GridTask& Grid() { return form->Grid(); }
    QPoint CellCentre(int row, int column = GridColumn::Title) {
        return Grid().visualRect(Grid().model()->index(row, column)).center();
    }
    QWidget* ConsoleButton() {
        auto* bar = form->findChild<QToolBar*>(u"TBar"_s);
        return bar ? bar->widgetForAction(form->Action(u"コンソール"_s)) : nullptr;
    }

    qvtest::TempDir dir;
    ManualClock clock{kNow};
    sim::SimServer server{clock};
    HeadlessHost headless;
    RelayHost relay{headless};
    AppContext ctx{clock, relay};
    std::unique_ptr<FormMain> form;
    TaskMenus* menus = nullptr;
    EnabledChanges enabledChanges;
    int dialogsOpened = 0;
};

TEST_F(OneTaskRefresh, KeepsTheWindowEnabledAndRefusesCommandsUntilTheReadIsOver) {
    QWidget* consoleButton = ConsoleButton();
    ASSERT_NE(consoleButton, nullptr);
    QSignalSpy consoleClicks(form->Action(u"コンソール"_s), &QAction::triggered);
    QSignalSpy closes(form.get(), &FormMain::CloseRequested);
    QSignalSpy refusedCloses(form.get(), &FormMain::OperationRefusedWhileBusy);
    Grid().SelectTaskRows(1);

    bool ran = false;
    QTimer::singleShot(0, form.get(), [&] {
        // Task 1's read is waiting for its page.
        ran = true;
        EXPECT_TRUE(form->IsBusy());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(Grid().isEnabled());

        // The grid stays usable: another row is selected by a click.
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, CellCentre(2));
        EXPECT_EQ(Grid().SelectedTaskRow(), 2);

        // Commands are refused: the Delete key (with the status line's word), a double click
        // (the task dialog), the context menu, a toolbar button, the close.
        Grid().setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&Grid(), Qt::Key_Delete);
        EXPECT_EQ(ctx.tasks.Count(), 3);
        EXPECT_EQ(form->StatusText(), kRefused);
        QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, CellCentre(1));
        EXPECT_EQ(dialogsOpened, 0);
        EXPECT_EQ(menus->OpenMenuAt(CellCentre(1)), nullptr);
        QTest::mouseClick(consoleButton, Qt::LeftButton);
        EXPECT_EQ(consoleClicks.count(), 0);
        form->close();
        EXPECT_EQ(closes.count(), 0);
        EXPECT_EQ(refusedCloses.count(), 1);
        EXPECT_TRUE(form->isVisible());

        QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
        EXPECT_TRUE(form->grab().save(QStringLiteral(QUORVIN_SCREENSHOT_DIR) +
                                      u"/onetaskrefresh_busy.png"_s));
    });
    EXPECT_TRUE(RefreshTask(ctx, 1, false));
    ASSERT_TRUE(ran) << "the read did not wait";

    // The read's facts went to its own task, in a list that did not change meanwhile; the
    // window was never disabled.
    ASSERT_EQ(ctx.tasks.Count(), 3);
    EXPECT_EQ(ctx.tasks.at(1).AuctionKey, u"x500000001"_s);
    EXPECT_EQ(ctx.tasks.at(1).CurrentPrice, YenToCurrency(2000));
    EXPECT_EQ(ctx.tasks.at(0).CurrentPrice, YenToCurrency(1));
    EXPECT_EQ(enabledChanges.count, 0);
    EXPECT_FALSE(form->IsBusy());

    // Afterwards the same commands work again.
    QTest::mouseClick(consoleButton, Qt::LeftButton);
    EXPECT_EQ(consoleClicks.count(), 1);
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, CellCentre(1));
    EXPECT_EQ(dialogsOpened, 1);
    Grid().SelectTaskRows(2);
    Grid().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&Grid(), Qt::Key_Delete);
    EXPECT_EQ(ctx.tasks.Count(), 2);
}

TEST_F(OneTaskRefresh, BusyCallsNestAndTheRefreshOfEveryTaskStillDisablesTheWindow) {
    form->SetMainWindowBusy(true);
    form->SetMainWindowBusy(true);
    form->SetMainWindowBusy(false);
    EXPECT_TRUE(form->IsBusy()); // one true is still open
    QWidget* consoleButton = ConsoleButton();
    ASSERT_NE(consoleButton, nullptr);
    QSignalSpy consoleClicks(form->Action(u"コンソール"_s), &QAction::triggered);
    QTest::mouseClick(consoleButton, Qt::LeftButton);
    EXPECT_EQ(consoleClicks.count(), 0);
    form->SetMainWindowBusy(false);
    EXPECT_FALSE(form->IsBusy());
    QTest::mouseClick(consoleButton, Qt::LeftButton);
    EXPECT_EQ(consoleClicks.count(), 1);

    // Every task: a long wait, the window is disabled and enabled again as before.
    EXPECT_TRUE(RefreshTask(ctx, -1, false));
    EXPECT_EQ(enabledChanges.count, 2);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(ctx.tasks.at(0).CurrentPrice, YenToCurrency(1000));
    EXPECT_EQ(ctx.tasks.at(2).CurrentPrice, YenToCurrency(3000));
}

} // namespace
