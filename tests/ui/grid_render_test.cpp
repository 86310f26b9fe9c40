// Renders the task grid with a sample list (every state, both sites, tasks on hold, ended
// tasks, long Japanese titles) to build/screenshots/grid-*.png, so that a reviewer sees it
// as a user would.
#include "GridSamples.h"
#include "TestEnv.h"
#include "store/Settings.h"
#include "tasks/TaskGroup.h"
#include "ui/GridTask.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Draws the grid from a list filled relative to a fixed time and saves what the widget looks like.
// Each test sets up a fixture, changes settings before the grid is built over them, rebuilds, and
// then calls Render, which shows, grabs and saves. No reference picture is compared: the checks
// cover size, colour count, and which rows or columns are visible.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// Renders, saves and returns the picture.
QImage Render(GridTask& grid, const QString& name, QSize size) {
    grid.resize(size);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Handles what is still queued after the exposure, so that pending layout and paint work is
    // done before the grab.
    QCoreApplication::processEvents();
    const QImage image = grid.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

// Samples every second pixel of every second row, about a quarter of the picture, so the result is
// a lower bound for the real number of colours.
int DistinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

struct RenderFixture {
    ManualClock clock{kNow};
    TaskList list;
    Settings settings;
    RenderFixture() { qvtest::FillSampleList(list, kNow); }
};

} // namespace

TEST(GridRender, DefaultColumns) {
    RenderFixture f;
    GridTask grid(f.list, f.settings, f.clock);
    grid.RebuildTaskGrid();
    grid.SelectTaskRow(2);
    const QImage image = Render(grid, u"grid-default.png"_s, QSize(960, 380));
    // The grab is in device pixels: at a ratio of 2 the picture is 1920 x 760.
    EXPECT_EQ(image.size(), QSize(960, 380) * image.devicePixelRatio());
    EXPECT_GT(DistinctColours(image), 50);
    // Every sample row is on screen.
    for (int r = 0; r < f.list.Count(); ++r)
        EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(r, 0))))
            << r;
}

TEST(GridRender, EveryColumnShown) {
    RenderFixture f;
    f.settings.dispId = f.settings.dispSellerId = f.settings.dispSellerLocation =
        f.settings.dispBids = f.settings.dispBidOrBuy = f.settings.dispGroup = true;
    GridTask grid(f.list, f.settings, f.clock);
    grid.RebuildTaskGrid();
    Render(grid, u"grid-all-columns.png"_s, QSize(1280, 380));
    for (int c = 0; c < GridColumn::Count; ++c)
        EXPECT_FALSE(grid.isColumnHidden(c)) << c;
}

TEST(GridRender, GroupColumnShownLikeTheOtherOptionalColumns) {
    RenderFixture f;
    SetTaskGroup(f.list.at(0), u"レンズ"_s, 1);
    SetTaskGroup(f.list.at(1), u"レンズ"_s, 1);
    SetTaskGroup(f.list.at(3), u"カメラ本体"_s, 2);
    {
        GridTask hidden(f.list, f.settings, f.clock);
        hidden.RebuildTaskGrid();
        EXPECT_TRUE(hidden.isColumnHidden(GridColumn::Group)); // off by default
    }
    f.settings.dispGroup = true;
    GridTask grid(f.list, f.settings, f.clock);
    grid.RebuildTaskGrid();
    ASSERT_FALSE(grid.isColumnHidden(GridColumn::Group));
    EXPECT_GE(grid.columnWidth(GridColumn::Group), grid.HeaderColumnWidth(GridColumn::Group));
    const QAbstractItemModel& m = *grid.model();
    EXPECT_EQ(m.headerData(GridColumn::Group, Qt::Horizontal).toString(), u"      グループ      "_s);
    EXPECT_EQ(m.index(0, GridColumn::Group).data().toString(), u"レンズ"_s);
    EXPECT_EQ(m.index(3, GridColumn::Group).data().toString(), u"カメラ本体 (2)"_s);
    EXPECT_EQ(m.index(2, GridColumn::Group).data().toString(), QString());
    EXPECT_EQ(m.index(3, GridColumn::Group).data(Qt::ToolTipRole).toString(),
              u"グループ「カメラ本体」: 2 件落札すると、残りのタスクには入札しません。"_s);
    Render(grid, u"grid-group-column.png"_s, QSize(1100, 380));
    // The column lies on screen.
    EXPECT_LT(grid.columnViewportPosition(GridColumn::Group), grid.viewport()->width());
}

TEST(GridRender, EndedTasksHiddenAndColoursOfTheUser) {
    RenderFixture f;
    // Red goes into the lowest byte, the reverse of QRgb: rgb(20, 40, 90) gives 20 + 10240 +
    // 5898240 = 5908500.
    const auto rgb = [](int r, int g, int b) { return qint32(r + 256 * g + 65536 * b); };
    f.settings.gridColours.enableNormal = rgb(20, 40, 90);
    f.settings.gridColours.enableBack = rgb(255, 252, 235);
    f.settings.gridColours.disableBack = rgb(228, 228, 228);
    f.settings.gridColours.enableTime = rgb(200, 0, 120);
    GridTask grid(f.list, f.settings, f.clock);
    grid.SetHideEnded(true);
    grid.RebuildTaskGrid();
    grid.SelectTaskRow(9); // ended and hidden: the next visible row is selected
    EXPECT_EQ(grid.SelectedTaskRow(), 11);
    Render(grid, u"grid-ended-hidden.png"_s, QSize(960, 380));
    int hidden = 0;
    for (int r = 0; r < f.list.Count(); ++r)
        hidden += grid.isRowHidden(r) ? 1 : 0;
    EXPECT_EQ(hidden, 3);
}
