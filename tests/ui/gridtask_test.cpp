// The task grid view: column widths, uniform rows, hidden ended rows and the selection that
// skips them, row redraws, colours and pictures as painted, tooltips, the display refresh.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "store/Settings.h"
#include "ui/GridTask.h"

#include <QAbstractItemModelTester>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Drives a GridTask and checks view state such as widths, hidden rows and selection, then model
// signals, and finally pixels and tooltips. The usual order is to fill the list and settings, call
// RebuildTaskGrid so that the grid takes them over, and show it where geometry or painting
// matters. List and clock stay shared with the grid, so a test changes a task or advances time
// directly and then calls the redraw or refresh that has to pick it up. Since the clock starts at
// a fixed time and is moved by hand, countdown texts can be compared exactly.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// Member order matters: the grid is built from the list, settings and clock declared above it, and
// the tester needs the grid's model. Destruction runs in reverse, so the tester goes first and the
// grid goes before the data it was given.
struct GridFixture {
    ManualClock clock{kNow};
    TaskList list;
    Settings settings;
    GridTask grid{list, settings, clock};
    // Every test also checks the model's announcements against the view's use of them.
    QAbstractItemModelTester tester{grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
    // The width of 1000 is also the starting figure of the title width calculation in the column
    // test; change both together.
    GridFixture() { grid.resize(1000, 400); }
    // Appends one task per state straight to the list; the grid shows them only after a rebuild.
    // The list index n serves as the task's id and staggers the end times: task 0 ends 600 seconds
    // after kNow, task 1 after 601.
    void AddStates(std::initializer_list<int> states) {
        for (int s : states) {
            const int n = list.Count();
            BidTask t =
                qvtest::GridTask(u"YAHOO"_s, QString::number(n), u"商品"_s, kNow.addSecs(600 + n));
            t.State = qint16(s);
            list.AppendTask(t);
        }
    }
    void Show() {
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    std::vector<int> Selected() const { return grid.SelectedTaskRows(); }
};

// The limits leave a wide gap between the two matchers and the pale backgrounds, so washed-out
// edge pixels of a picture are not counted.
bool Reddish(QRgb c) {
    return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool Greenish(QRgb c) {
    return qGreen(c) > 110 && qRed(c) < 90 && qBlue(c) < 120;
}

} // namespace

TEST(GridTask, ColumnsAreAsWideAsTheirHeaderTexts) {
    GridFixture f;
    f.AddStates({0});
    f.grid.RebuildTaskGrid();
    const auto format = ParseGridHeaderFormat(QString::fromUtf16(kTaskGridHeaderFormat));
    const QFontMetrics metrics(f.grid.horizontalHeader()->font());
    // The first two columns have fixed widths in pixels, independent of their header texts and the
    // font.
    EXPECT_EQ(f.grid.columnWidth(0), 34);
    EXPECT_EQ(f.grid.columnWidth(1), 17);
    // Every other column: its header text (spaces included) plus the same cell padding.
    const int padding = f.grid.HeaderColumnWidth(2) - metrics.horizontalAdvance(u"SITE"_s);
    // The padding is measured on column 2, whose header is SITE, and not written as a number
    // because it can differ with the widget style. The loop below then proves that the other
    // columns use the same amount.
    EXPECT_GT(padding, 0);
    for (int c = 2; c < GridColumn::Count; ++c)
        EXPECT_EQ(f.grid.HeaderColumnWidth(c),
                  metrics.horizontalAdvance(format[size_t(c)].header) + padding)
            << c;
    // The loop above checks what HeaderColumnWidth returns; this one checks that the rebuild
    // really gave these columns that width.
    for (int c : {2, 3, 4, 5, 11, 12, 13, 14, 15})
        EXPECT_EQ(f.grid.columnWidth(c), f.grid.HeaderColumnWidth(c)) << c;
    // The ideographic and plain spaces count: the time column is wider than its four letters.
    EXPECT_GT(f.grid.columnWidth(4), metrics.horizontalAdvance(u"残り時間"_s) + padding);
    // The pictures fit their columns.
    for (int c : {1, 2, 3})
        EXPECT_GE(f.grid.columnWidth(c), 16) << c;
}

TEST(GridTask, DisplaySettingsHideColumnsAndTheTitleFillsTheRest) {
    const struct {
        bool id, seller, location, bids, buyNow;
    } cases[] = {
        {false, false, false, false, true}, // the defaults
        {true, true, true, true, true},
        {true, false, true, false, false},
        {false, true, false, true, false},
    };
    for (const auto& c : cases) {
        GridFixture f;
        f.settings.dispId = c.id;
        f.settings.dispSellerId = c.seller;
        f.settings.dispSellerLocation = c.location;
        f.settings.dispBids = c.bids;
        f.settings.dispBidOrBuy = c.buyNow;
        f.AddStates({0, 2});
        f.grid.RebuildTaskGrid();
        f.Show();
        const std::pair<int, bool> optional[] = {{GridColumn::Account, c.id},
                                                 {GridColumn::Seller, c.seller},
                                                 {GridColumn::Location, c.location},
                                                 {GridColumn::Bids, c.bids},
                                                 {GridColumn::BuyNowPrice, c.buyNow}};
        for (const auto& [column, shown] : optional) {
            EXPECT_EQ(f.grid.isColumnHidden(column), !shown) << column;
            if (!shown) {
                EXPECT_EQ(f.grid.columnWidth(column), 0) << column;
            }
            // Account is left out because its width is a share of the free space, not the width of
            // its header.
            if (shown && column != GridColumn::Account) {
                EXPECT_EQ(f.grid.columnWidth(column), f.grid.HeaderColumnWidth(column)) << column;
            }
        }
        // A hidden column keeps its texts.
        EXPECT_EQ(f.grid.model()->index(1, GridColumn::Seller).data().toString(), u""_s);
        // Sums the columns that do not stretch. Hidden ones can stay in the sum because their
        // width is 0.
        int others = 0;
        for (int col = 0; col < GridColumn::Count; ++col)
            if (col != GridColumn::Title && col != GridColumn::Account)
                others += f.grid.columnWidth(col);
        // What is left of the 1000 pixels goes to the title, or is split with the account column
        // when that is shown. The account gets the remainder, not a rounded fifth, so no pixel is
        // lost: a fill of 403 gives 1612 / 5 = 322 for the title and 81 for the account.
        const int fill = 1000 - GridTask::kTitleWidthReserve - others;
        if (c.id) {
            EXPECT_EQ(f.grid.columnWidth(GridColumn::Title), fill * 4 / 5);
            EXPECT_EQ(f.grid.columnWidth(GridColumn::Account), fill - fill * 4 / 5);
        } else {
            EXPECT_EQ(f.grid.columnWidth(GridColumn::Title), fill);
        }
        // A resize shares the new width out again.
        f.grid.resize(1200, 400);
        QCoreApplication::processEvents();
        // The sum works for both layouts, since a hidden account column adds 0. The 200 extra
        // pixels of the window must all arrive in these two columns.
        EXPECT_EQ(f.grid.columnWidth(GridColumn::Title) + f.grid.columnWidth(GridColumn::Account),
                  fill + 200);
    }
}

TEST(GridTask, ANarrowGridGivesTitleAndAccountNoWidth) {
    GridFixture f;
    f.settings.dispId = true;
    f.AddStates({0});
    // At 200 pixels the other columns and the reserve use up the whole width, so the share has to
    // stop at 0 and not go negative. Widening the grid afterwards must bring both columns back
    // without another rebuild.
    f.grid.resize(200, 300);
    f.Show();
    f.grid.RebuildTaskGrid();
    EXPECT_EQ(f.grid.columnWidth(GridColumn::Title), 0);
    EXPECT_EQ(f.grid.columnWidth(GridColumn::Account), 0);
    f.grid.resize(1000, 300);
    QCoreApplication::processEvents();
    EXPECT_GT(f.grid.columnWidth(GridColumn::Title), 0);
    EXPECT_GT(f.grid.columnWidth(GridColumn::Account), 0);
}

TEST(GridTask, RowsAreAsHighAsTheHeaderInTheJapaneseFont) {
    GridFixture f;
    qvtest::FillSampleList(f.list, kNow);
    f.grid.RebuildTaskGrid();
    f.Show();
    const int header = f.grid.horizontalHeader()->height();
    EXPECT_GT(header, QFontMetrics(f.grid.font()).height());
    for (int r = 0; r < f.list.Count(); ++r)
        EXPECT_EQ(f.grid.rowHeight(r), header) << r;
    // The family is checked only where the font is installed; elsewhere Qt substitutes another
    // one. The size of 9 points must hold either way.
    if (QFontDatabase::hasFamily(u"Noto Sans CJK JP"_s)) {
        EXPECT_EQ(QFontInfo(f.grid.font()).family(), u"Noto Sans CJK JP"_s);
    }
    EXPECT_DOUBLE_EQ(f.grid.font().pointSizeF(), 9.0);
}

TEST(GridTask, EndedRowsAreHiddenWhileTheSwitchIsDownAndSelectionSkipsThem) {
    GridFixture f;
    f.AddStates({0, 1, 1, 2, 1});
    f.grid.RebuildTaskGrid();
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE(f.grid.isRowHidden(r));

    f.grid.SetHideEnded(true);
    f.grid.RebuildTaskGrid();
    const bool hidden[] = {false, true, true, false, true};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(f.grid.isRowHidden(r), hidden[r]) << r;

    f.grid.SelectTaskRow(1); // hidden: the next visible row below
    EXPECT_EQ(f.Selected(), (std::vector<int>{3}));
    EXPECT_EQ(f.grid.SelectedTaskRow(), 3);
    // Row 4 is the last row and hidden, so the search downwards finds nothing and the earlier
    // selection of row 3 must survive.
    f.grid.SelectTaskRow(4); // hidden, none below: nothing happens
    EXPECT_EQ(f.Selected(), (std::vector<int>{3}));
    f.grid.SelectTaskRow(-7); // clamped to the first row
    EXPECT_EQ(f.Selected(), (std::vector<int>{0}));
    // The start moves from hidden row 2 to row 3, and 99 is cut to the last index, 4. Only the
    // start skips hidden rows: row 4 is hidden and still belongs to the range.
    f.grid.SelectTaskRows(2, 99); // from the next visible row to the last task
    EXPECT_EQ(f.Selected(), (std::vector<int>{3, 4}));
    // The start moves from hidden row 1 to row 3 while the end stays at 0, so the range runs
    // backwards and is taken as 0 to 3, with hidden rows 1 and 2 inside it.
    f.grid.SelectTaskRows(1, 0);
    EXPECT_EQ(f.Selected(), (std::vector<int>{0, 1, 2, 3}));

    // The arrow key steps over hidden rows.
    f.grid.SelectTaskRow(0);
    QTest::keyClick(&f.grid, Qt::Key_Down);
    EXPECT_EQ(f.grid.currentIndex().row(), 3);

    // A task that ends while the switch is down disappears with its row redraw.
    f.list.at(3).State = TaskState::Ended;
    // Redrawing the single row is enough to apply the hide switch to it; no rebuild is needed
    // after a state change.
    f.grid.RenderTaskRow(3);
    EXPECT_TRUE(f.grid.isRowHidden(3));
    f.list.at(3).State = TaskState::Stopped;
    // The second argument also selects the row, which is possible because the redraw has made it
    // visible again.
    f.grid.RenderTaskRow(3, true);
    EXPECT_FALSE(f.grid.isRowHidden(3));
    EXPECT_EQ(f.Selected(), (std::vector<int>{3}));

    // Switch up: every row again.
    f.grid.SetHideEnded(false);
    f.grid.RebuildTaskGrid();
    for (int r = 0; r < 5; ++r)
        EXPECT_FALSE(f.grid.isRowHidden(r)) << r;
    f.grid.SelectTaskRow(1);
    EXPECT_EQ(f.Selected(), (std::vector<int>{1}));
}

TEST(GridTask, RebuildSelectsThePreviouslySelectedTaskAgain) {
    GridFixture f;
    f.AddStates({0, 0, 0, 0});
    f.grid.RebuildTaskGrid();
    f.grid.SelectTaskRows(1, 2);
    // Same tasks: the selection stays as it was.
    f.grid.RebuildTaskGrid();
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2}));
    // Another list: the row of the same index.
    f.list.DeleteTask(0, false);
    f.grid.RebuildTaskGrid();
    EXPECT_EQ(f.Selected(), (std::vector<int>{1}));
    // The selected row became hidden: the next visible one.
    f.list.at(1).State = TaskState::Ended;
    f.grid.SetHideEnded(true);
    f.grid.RebuildTaskGrid();
    EXPECT_EQ(f.Selected(), (std::vector<int>{2}));
}

TEST(GridTask, AnEmptyListLeavesTheGridHidden) {
    GridFixture f;
    f.AddStates({0});
    f.grid.RebuildTaskGrid();
    f.Show();
    f.list.Clear();
    f.grid.RebuildTaskGrid();
    EXPECT_TRUE(f.grid.isHidden());
    EXPECT_EQ(f.grid.model()->rowCount(), 0);
    f.AddStates({2, 4});
    f.grid.RebuildTaskGrid();
    EXPECT_FALSE(f.grid.isHidden());
    EXPECT_EQ(f.grid.model()->rowCount(), 2);
}

TEST(GridTask, AnEmptyListAtStartKeepsTheGridHiddenWhenItsWindowOpens) {
    ManualClock clock{kNow};
    TaskList list;
    Settings settings;
    QWidget window;
    window.resize(800, 400);
    // The window owns the grid as its Qt parent, so the grid is not deleted here. The window is
    // declared after the list, settings and clock and therefore takes the grid down before they
    // go.
    auto* grid = new GridTask(list, settings, clock, &window);
    grid->RebuildTaskGrid();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing a window also shows its children unless they were explicitly hidden. The rebuild
    // with an empty list must therefore hide the grid explicitly even though it was not visible
    // yet.
    EXPECT_FALSE(grid->isVisible());
    list.AppendTask(qvtest::GridTask(u"YAHOO"_s, u"a"_s, u"t"_s, kNow.addSecs(60)));
    grid->RebuildTaskGrid();
    EXPECT_TRUE(grid->isVisible());
    // A grid the window hid itself stays hidden.
    grid->hide();
    list.Clear();
    grid->RebuildTaskGrid();
    list.AppendTask(qvtest::GridTask(u"YAHOO"_s, u"a"_s, u"t"_s, kNow.addSecs(60)));
    grid->RebuildTaskGrid();
    EXPECT_FALSE(grid->isVisible());
}

TEST(GridTask, RenderingARowOfAListThatGrewRebuildsTheGrid) {
    GridFixture f;
    f.AddStates({0, 0});
    f.grid.RebuildTaskGrid();
    QSignalSpy reset(f.grid.model(), &QAbstractItemModel::modelReset);
    f.AddStates({2});
    // Row 2 exists in the list but not yet in the model, which still has two rows. Announcing a
    // change for it would point outside the model, so the grid resets the model and then selects
    // the row.
    f.grid.RenderTaskRow(2, true);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(f.grid.model()->rowCount(), 3);
    EXPECT_EQ(f.Selected(), (std::vector<int>{2}));
    f.grid.RenderTaskRow(5); // no such task: nothing
    f.grid.RenderTaskRow(-1);
    EXPECT_EQ(reset.count(), 1);
    // Hidden while drawing: repainting comes back on afterwards.
    f.grid.RenderTaskRow(1, false, true);
    EXPECT_TRUE(f.grid.updatesEnabled());
}

TEST(GridTask, PaintsRowColoursAndCentredPictures) {
    GridFixture f;
    const auto rgb = [](int r, int g, int b) { return qint32(r + 256 * g + 65536 * b); };
    f.settings.gridColours.enableBack = rgb(255, 250, 220);
    f.settings.gridColours.disableBack = rgb(200, 225, 255);
    f.settings.dispBids = true; // an empty cell (no bids) to look at the background
    f.AddStates({6, 2});
    f.list.at(1).Enabled = false;
    f.grid.RebuildTaskGrid();
    f.Show();
    const QImage image = f.grid.grab().toImage();
    // The grab includes header and frame, while visualRect counts from the viewport's corner.
    // Without this offset the lookups would land in the wrong place.
    const QPoint offset = f.grid.viewport()->mapTo(&f.grid, QPoint(0, 0));
    const auto cell = [&](int row, int col) {
        return f.grid.visualRect(f.grid.model()->index(row, col)).translated(offset);
    };
    EXPECT_EQ(QColor(image.pixel(cell(0, GridColumn::Bids).center())), QColor(255, 250, 220));
    EXPECT_EQ(QColor(image.pixel(cell(1, GridColumn::Bids).center())), QColor(200, 225, 255));
    // Below the last row: the background of active tasks.
    const QPoint below(cell(1, GridColumn::Bids).center() + QPoint(0, 3 * f.grid.rowHeight(0)));
    EXPECT_EQ(QColor(image.pixel(below)), QColor(255, 250, 220));

    // State pictures: red for a failure, green for watching, centred in their cells.
    const auto pictureBox = [&](int row, bool (*match)(QRgb), int* count) {
        // Scans the cell and grows a box around the matching pixels. An empty QRect joined with a
        // 1 x 1 rectangle gives that rectangle, so the first match needs no special case.
        const QRect r = cell(row, GridColumn::State);
        QRect box;
        *count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (match(image.pixel(x, y))) {
                    ++*count;
                    box |= QRect(x, y, 1, 1);
                }
        return std::make_pair(r, box);
    };
    int reds = 0, greens = 0;
    const auto [failedCell, failedBox] = pictureBox(0, Reddish, &reds);
    const auto [watchCell, watchBox] = pictureBox(1, Greenish, &greens);
    // A minimum of 60 pixels makes sure that the box surrounds a picture and not a few stray
    // pixels, before its position is judged.
    EXPECT_GT(reds, 60);
    EXPECT_GT(greens, 60);
    for (const auto& [c, box] :
         {std::make_pair(failedCell, failedBox), std::make_pair(watchCell, watchBox)}) {
        // Compares the free space on opposite sides. Gaps of 3 and 5 pixels differ by 2 and pass,
        // which means the picture may sit one pixel off centre.
        EXPECT_LE(std::abs((box.left() - c.left()) - (c.right() - box.right())), 2);
        EXPECT_LE(std::abs((box.top() - c.top()) - (c.bottom() - box.bottom())), 2);
    }
}

TEST(GridTask, TooltipsFollowTheCellUnderThePointer) {
    GridFixture f;
    f.AddStates({7});
    f.list.at(0).BuyNowPrice = YenToCurrency(48000);
    f.grid.RebuildTaskGrid();
    f.Show();
    // A cell's tooltip event is accepted only when the cell has a tooltip.
    const auto tipAt = [&](QWidget* target, QPoint pos) {
        QHelpEvent help(QEvent::ToolTip, pos, target->mapToGlobal(pos));
        // Qt creates events as accepted, so the flag is cleared first; otherwise a cell without a
        // tooltip would look as if it had answered.
        help.setAccepted(false);
        QCoreApplication::sendEvent(target, &help);
        // Acceptance is checked as well as visibility because the tip of the previous cell may
        // still be on screen.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const auto cellCentre = [&](int col) {
        return f.grid.visualRect(f.grid.model()->index(0, col)).center();
    };
    EXPECT_EQ(
        tipAt(f.grid.viewport(), cellCentre(GridColumn::State)),
        u"入札処理に失敗しました。ログインに失敗した為です。パスワードなどが間違っていませんか？"_s);
    EXPECT_EQ(tipAt(f.grid.viewport(), cellCentre(GridColumn::BuyNowPrice)),
              u"即決価格は、48,000 円です。"_s);
    EXPECT_EQ(tipAt(f.grid.viewport(), cellCentre(GridColumn::Remaining)), QString());
    QHeaderView* header = f.grid.horizontalHeader();
    const QPoint headerPos(header->sectionViewportPosition(GridColumn::Remaining) + 5,
                           header->height() / 2);
    // The header has a viewport of its own, so the event goes there and not to the grid's. The
    // position lies 5 pixels inside the section, clear of its left edge.
    QHelpEvent help(QEvent::ToolTip, headerPos, header->viewport()->mapToGlobal(headerPos));
    QCoreApplication::sendEvent(header->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), u"オークション終了までの残り時間です。"_s);
}

TEST(GridTask, TheDisplayRefreshRunsItsPassOnlyWithTasks) {
    GridFixture f;
    // The return value is the state before the call: false on the first switch, true on the
    // second.
    EXPECT_FALSE(f.grid.SetDisplayRefreshRunning(true));
    EXPECT_TRUE(f.grid.IsDisplayRefreshRunning());
    EXPECT_TRUE(f.grid.SetDisplayRefreshRunning(false));
    EXPECT_FALSE(f.grid.IsDisplayRefreshRunning());

    // Without a pass of its own the grid recomputes its remaining times.
    f.grid.OnTimerCount(); // empty list: nothing
    f.AddStates({0});
    f.grid.RebuildTaskGrid();
    EXPECT_EQ(f.grid.Model().RemainingTimeText(0), u"--:10:00"_s);
    // 600 seconds less 61 leaves 539, which is 8 minutes and 59 seconds.
    f.clock.AdvanceMs(61000);
    f.grid.OnTimerCount();
    EXPECT_EQ(f.grid.Model().RemainingTimeText(0), u"--:08:59"_s);

    // With one (the main window's), the pass runs and what it wrote is announced at once.
    int passes = 0;
    f.grid.SetTimerCountPass([&] {
        ++passes;
        f.grid.SetRemainingTimeText(0, u"--:00:05"_s);
    });
    QSignalSpy changed(f.grid.model(), &QAbstractItemModel::dataChanged);
    f.grid.OnTimerCount();
    EXPECT_EQ(passes, 1);
    // Checked without running the event loop: a text written during the pass must be announced
    // before OnTimerCount returns.
    EXPECT_EQ(changed.count(), 1);
    // The grid is not rebuilt after the clearing, so its model still has a row. The pass must be
    // skipped because the list itself is empty.
    f.list.Clear();
    f.grid.OnTimerCount();
    EXPECT_EQ(passes, 1);

    // The timer itself drives it.
    f.AddStates({0});
    f.grid.RebuildTaskGrid();
    f.grid.StartTimerCount();
    // Asks for at least one more pass, not exactly one, because the timer may fire repeatedly
    // while waiting.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return passes >= 1 + 1; }, 5000));
}

// Records the region of every paint of a widget.
class PaintRegions : public QObject {
public:
    QRegion painted;
    // Adds up the regions, since Qt may deliver the repaint in several events. Returning false
    // lets the viewport paint as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST(GridTask, TheOneSecondRefreshRepaintsOnlyTheCellsThatChanged) {
    GridFixture f;
    f.AddStates({2, 0, 0, 0, 2});
    // Rows 1 and 2 end in whole days plus half an hour, so one second does not alter their texts,
    // and row 3 has already ended. That leaves rows 0 and 4, about ten minutes from their end, as
    // the two that change.
    f.list.at(1).EndTime = kNow.addDays(5).addSecs(1800);
    f.list.at(2).EndTime = kNow.addDays(20).addSecs(1800);
    f.list.at(3).EndTime = kNow.addSecs(-100);
    f.grid.RebuildTaskGrid();
    f.Show();
    QCoreApplication::processEvents();
    PaintRegions regions;
    // Installed after the first paints were handled, so that only the repaint caused by the
    // refresh is recorded.
    f.grid.viewport()->installEventFilter(&regions);
    f.clock.AdvanceMs(1000);
    EXPECT_EQ(f.grid.RefreshRemainingTimes(), 2);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !regions.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    const QRect first = f.grid.visualRect(f.grid.model()->index(0, GridColumn::Remaining));
    const QRect last = f.grid.visualRect(f.grid.model()->index(4, GridColumn::Remaining));
    // The regions must be equal, not just overlap: repainting a whole row or the span between the
    // two cells would fail.
    EXPECT_EQ(regions.painted, QRegion(first) + QRegion(last));
}

TEST(GridTask, ARowRedrawPaintsThatRowAndNothingWhenItIsOutOfView) {
    GridFixture f;
    for (int i = 0; i < 60; ++i) f.AddStates({2});
    f.grid.RebuildTaskGrid();
    f.Show();
    QCoreApplication::processEvents();
    const int last = f.list.Count() - 1;
    ASSERT_GT(f.grid.rowViewportPosition(last), f.grid.viewport()->height()) << "out of view";
    PaintRegions regions;
    f.grid.viewport()->installEventFilter(&regions);

    // The tour refreshed two tasks: the last one, out of view, and the second one. Only the
    // second one's row is drawn again (the item view alone would draw the whole view).
    f.list.at(last).CurrentPrice += 100;
    f.grid.RenderTaskRow(last);
    f.list.at(1).CurrentPrice += 100;
    f.grid.RenderTaskRow(1);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !regions.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    const QRect row(0, f.grid.rowViewportPosition(1), f.grid.viewport()->width(),
                    f.grid.rowHeight(1));
    const QRect painted = regions.painted.boundingRect();
    EXPECT_EQ(painted.top(), row.top());
    EXPECT_EQ(painted.bottom(), row.bottom());
    EXPECT_TRUE(row.contains(painted));
    EXPECT_EQ(f.grid.model()->index(1, GridColumn::CurrentPrice).data().toString(),
              GridCellText(f.list.at(1), 1, GridColumn::CurrentPrice));
}

TEST(GridTask, TheTourWritesTimesAndStatePicturesWithoutARowRedraw) {
    GridFixture f;
    f.AddStates({2, 2});
    f.grid.RebuildTaskGrid();
    QSignalSpy changed(f.grid.model(), &QAbstractItemModel::dataChanged);
    f.list.at(1).State = TaskState::Ended;
    f.grid.SetStatePicture(1, TaskState::Ended);
    // Must stop the test on failure, because the next lines read the first recorded signal. Equal
    // first and last indexes there mean that the announcement covers the state cell alone.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.grid.model()->index(1, GridColumn::State));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.grid.model()->index(1, GridColumn::State));
    f.grid.SetRemainingTimeText(1, u"終了"_s);
    // Outside a timer pass a written time is announced later, from the event loop, hence the wait;
    // the state picture above is announced within its call.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(f.grid.model()->index(1, GridColumn::Remaining).data().toString(), u"終了"_s);
}
