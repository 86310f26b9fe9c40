// The results window ("落札結果") and the task grid over results: rows of the open list and of
// another list file chosen with its button, newest first; the bar chart of the last 12 months
// and this month's total in the status bar; the CSV export; the grid's pictures, tips and
// price column for won, lost and unknown results. Pictures: build/screenshots/results-window.png,
// results-chart.png, grid-results.png.
#include "TestEnv.h"
#include "store/Settings.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "tour/ResultMail.h"
#include "ui/FormResults.h"
#include "ui/GridPictures.h"
#include "ui/GridTask.h"
#include "ui/TaskGridModel.h"
#include "ui/UiFileDialog.h"
#include "ui/UiMessageBox.h"
#include "util/Clock.h"
#include "util/Codec.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDate kToday(2026, 12, 14);

BidTask Result(const QString& title, const QDate& end, AuctionResult r, std::optional<qint64> price,
               qint64 maxBid, const QString& site = u"YAHOO"_s) {
    BidTask t;
    t.Site = site;
    t.Title = title;
    t.AuctionKey = site == u"YAHOO"_s ? u"x"_s + QString::number(qHash(title) % 900000000 + 100000000)
                                      : u"a:1:"_s + QString::number(qHash(title) % 1000);
    t.EndTime = QDateTime(end, QTime(21, 30));
    t.BidPrice = YenToCurrency(maxBid);
    SetTaskResult(t, r, price);
    return t;
}

QImage Save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

std::vector<BidTask> OpenList() {
    std::vector<BidTask> tasks = {
        Result(u"万年筆 モンテ"_s, QDate(2026, 12, 10), AuctionResult::Won, 12345, 15000),
        Result(u"インク瓶 青"_s, QDate(2026, 12, 12), AuctionResult::Lost, 15000, 12000),
        Result(u"楽天の時計"_s, QDate(2026, 11, 3), AuctionResult::Won, 8000, 9000, u"RAKUTEN"_s),
        Result(u"便箋セット"_s, QDate(2026, 12, 1), AuctionResult::Unknown, std::nullopt, 900),
        Result(u"古い切手"_s, QDate(2025, 12, 20), AuctionResult::Won, 4000, 5000), // 13 months ago
        Result(u"ノート"_s, QDate(2026, 6, 15), AuctionResult::Won, 2500, 3000),
    };
    BidTask running; // no result: not a row
    running.Title = u"監視中の品"_s;
    running.State = TaskState::Watching;
    tasks.push_back(running);
    return tasks;
}

} // namespace

TEST(ResultsWindow, RowsChartStatusAndExport) {
    qvtest::TempDir dir;
    FormResults w(OpenList(), kToday, dir.path());
    QAbstractItemModelTester tester(&w.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    w.resize(820, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), u"落札結果"_s);

    ResultTableModel& m = w.Model();
    ASSERT_EQ(m.rowCount(), 6);
    // Newest first, every column as shown.
    auto cell = [&](int r, int c) { return m.data(m.index(r, c), Qt::DisplayRole).toString(); };
    EXPECT_EQ(cell(0, ResultTableModel::Title), u"インク瓶 青"_s);
    EXPECT_EQ(cell(0, ResultTableModel::End), u"2026/12/12 21:30"_s);
    EXPECT_EQ(cell(0, ResultTableModel::Site), u"ヤフオク!"_s);
    EXPECT_EQ(cell(0, ResultTableModel::Result), u"落札できず"_s);
    EXPECT_EQ(cell(0, ResultTableModel::FinalPrice), u"15,000 円"_s);
    EXPECT_EQ(cell(0, ResultTableModel::MaxBid), u"12,000 円"_s);
    EXPECT_EQ(cell(1, ResultTableModel::Title), u"万年筆 モンテ"_s);
    EXPECT_EQ(cell(1, ResultTableModel::Result), u"落札"_s);
    EXPECT_EQ(cell(2, ResultTableModel::Result), u"結果不明"_s);
    EXPECT_EQ(cell(2, ResultTableModel::FinalPrice), QString());
    EXPECT_EQ(cell(3, ResultTableModel::Site), u"楽天オークション"_s);
    EXPECT_EQ(m.headerData(ResultTableModel::FinalPrice, Qt::Horizontal, Qt::DisplayRole).toString(),
              u"落札価格"_s);

    // The chart: the 12 months from January to December 2026; the old win is outside.
    const std::vector<MonthTotal>& months = w.Chart().Totals();
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front().year, 2026);
    EXPECT_EQ(months.front().month, 1);
    EXPECT_EQ(months.back().month, 12);
    EXPECT_EQ(months[11].wonYen, 12345); // December: the won pen only (the loss does not count)
    EXPECT_EQ(months[11].wonCount, 1);
    EXPECT_EQ(months[10].wonYen, 8000);  // November
    EXPECT_EQ(months[5].wonYen, 2500);   // June
    qint64 all = 0;
    for (const MonthTotal& t : months) all += t.wonYen;
    EXPECT_EQ(all, 12345 + 8000 + 2500);
    auto* status = w.findChild<QStatusBar*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->currentMessage(), u"2026年12月の落札合計: 12,345 円 (1 件)"_s);
    const QImage shot = Save(w, u"results-window.png"_s);
    EXPECT_FALSE(shot.isNull());
    const QImage chart = Save(w.Chart(), u"results-chart.png"_s);
    // The bars are drawn: December's bar in its own colour somewhere in the chart.
    bool gold = false;
    for (int y = 0; y < chart.height() && !gold; ++y)
        for (int x = 0; x < chart.width() && !gold; ++x)
            gold = chart.pixelColor(x, y) == QColor(215, 160, 10);
    EXPECT_TRUE(gold);

    // Another list file, chosen with the button; its rows join, this month's total grows.
    const QString other = dir.file(u"先月.qvtask"_s);
    ASSERT_TRUE(WriteTaskListFile(
        other, {Result(u"ペン先"_s, QDate(2026, 12, 13), AuctionResult::Won, 3000, 3500)}));
    UiFileDialog::SetNextAnswer(other);
    w.findChild<QPushButton*>(u"AddList"_s)->click();
    EXPECT_EQ(m.rowCount(), 7);
    EXPECT_EQ(cell(0, ResultTableModel::Title), u"ペン先"_s);
    EXPECT_EQ(status->currentMessage(), u"2026年12月の落札合計: 15,345 円 (2 件)"_s);
    // Chosen again, it is not counted twice.
    UiFileDialog::SetNextAnswer(other);
    w.findChild<QPushButton*>(u"AddList"_s)->click();
    EXPECT_EQ(m.rowCount(), 7);
    // A file that is no list: a message, nothing added.
    const QString bad = dir.file(u"bad.qvtask"_s);
    qvtest::WriteAll(bad, "not a list");
    UiMessageBox::ClearAnswered();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    UiFileDialog::SetNextAnswer(bad);
    w.findChild<QPushButton*>(u"AddList"_s)->click();
    EXPECT_EQ(m.rowCount(), 7);
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);

    // Export: Shift_JIS with CR LF, the rows as shown.
    const QString csv = dir.file(u"results.csv"_s);
    UiFileDialog::SetNextAnswer(csv);
    w.findChild<QPushButton*>(u"ExportCsv"_s)->click();
    const QString text = FromShiftJis(qvtest::ReadAll(csv));
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 9) << text.toStdString(); // header, 7 rows, the final line end
    EXPECT_EQ(lines[0], u"終了日時,サイト名,オークションID,商品名,結果,落札価格,最高入札額"_s);
    EXPECT_TRUE(lines[1].startsWith(u"2026/12/13 21:30:00,YAHOO,"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u",ペン先,落札,3000,3500"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].endsWith(u",万年筆 モンテ,落札,12345,15000"_s));
    EXPECT_TRUE(lines[4].endsWith(u",便箋セット,結果不明,,900"_s));
    EXPECT_EQ(lines[8], QString());
    // A cancelled export writes nothing.
    QFile::remove(csv);
    UiFileDialog::SetNextAnswer(QString());
    w.findChild<QPushButton*>(u"ExportCsv"_s)->click();
    EXPECT_FALSE(QFile::exists(csv));
}

TEST(ResultsWindow, TheGridShowsResultsWithPicturesTipsAndTheFinalPrice) {
    ManualClock clock{QDateTime(kToday, QTime(22, 0))};
    TaskList list;
    Settings settings;
    for (BidTask t : OpenList()) {
        if (!IsResultState(t.State)) continue;
        list.AppendTask(t);
    }
    BidTask placed = Result(u"入札済の品"_s, kToday, AuctionResult::None, std::nullopt, 7000);
    placed.EndTime = clock.Now().addSecs(600);
    list.AppendTask(placed);
    GridTask grid(list, settings, clock);
    grid.RebuildTaskGrid();
    const QAbstractItemModel* m = grid.model();
    for (int r = 0; r < list.Count(); ++r) {
        const BidTask& t = list.at(r);
        const QModelIndex state = m->index(r, GridColumn::State);
        const QIcon icon = m->data(state, Qt::DecorationRole).value<QIcon>();
        EXPECT_FALSE(icon.isNull()) << r;
        const QString tip = m->data(state, Qt::ToolTipRole).toString();
        switch (t.State) {
        case TaskState::ResultWon:
            EXPECT_EQ(tip, u"このタスクのオークションを落札しました。"_s);
            break;
        case TaskState::ResultLost:
            EXPECT_EQ(tip, u"このタスクのオークションは落札できませんでした。"_s);
            break;
        case TaskState::ResultUnknown:
            EXPECT_TRUE(tip.startsWith(u"このタスクのオークションの落札結果を確認できませんでした。"_s));
            break;
        default:
            EXPECT_EQ(tip, u"このタスクのオークションに入札済です。"_s);
        }
        // Each result has a picture of its own, none shared with the older states.
        if (IsResultState(t.State)) {
            EXPECT_EQ(StatePicturePosition(t.State), GridPicture::FirstResult + t.State - 11);
            for (int s = 0; s <= 9; ++s)
                EXPECT_NE(GridPictureIcon(StatePicturePosition(t.State)).pixmap(16).toImage(),
                          GridPictureIcon(StatePicturePosition(s)).pixmap(16).toImage())
                    << t.State << " " << s;
        }
        const std::optional<qint64> price = FinalPriceOf(t);
        if (price && t.State != TaskState::ResultUnknown) {
            EXPECT_EQ(m->data(m->index(r, GridColumn::CurrentPrice), Qt::DisplayRole).toString(),
                      GroupedYen(YenToCurrency(*price)));
            EXPECT_EQ(m->data(m->index(r, GridColumn::CurrentPrice), Qt::ToolTipRole).toString(),
                      u"落札価格は、"_s + GroupedYen(YenToCurrency(*price)) + u" 円です。"_s);
        }
    }
    grid.resize(960, 260);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    Save(grid, u"grid-results.png"_s);
    // "表示切替" hides the results with the ended tasks; the running one stays.
    grid.SetHideEnded(true);
    grid.RebuildTaskGrid();
    for (int r = 0; r < list.Count(); ++r)
        EXPECT_EQ(grid.isRowHidden(r), IsResultState(list.at(r).State)) << r;
}
