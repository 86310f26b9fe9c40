// The task grid's model: header, cell texts, colours, pictures, tooltips, and the batched
// remaining-time refresh.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "ui/ColourValues.h"
#include "ui/GridPictures.h"
#include "ui/TaskGridModel.h"
#include "util/PriceRules.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Checks the task grid's table model against a clock moved by hand and a task list held in memory,
// so remaining times come out the same on each run. Tests append or edit tasks in the list, call
// Rebuild, RenderRow, RefreshRemainingTimes or SetColours, and read texts, colours and icons back
// through the model's roles. Signal spies count what the model announced; they gather until
// cleared, so a spy is created or cleared before the call it has to judge. End times are set
// relative to kNow, which lets the expected texts be worked out by hand.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// The model is built on the list and the clock and follows later changes to both, so they must be
// declared before it: members are constructed in this order and destroyed in reverse. The helpers
// read cells through index().data() with a role, as a view does.
struct ModelFixture {
    ManualClock clock{kNow};
    TaskList list;
    TaskGridModel model{list, clock};
    QString Text(int row, int col) const { return model.index(row, col).data().toString(); }
    QString Tip(int row, int col) const {
        return model.index(row, col).data(Qt::ToolTipRole).toString();
    }
    // A cell without a brush yields a default QBrush, whose colour is black. An expected value of
    // black would therefore not tell a missing colour from a set one.
    QColor Fore(int row, int col) const {
        return model.index(row, col).data(Qt::ForegroundRole).value<QBrush>().color();
    }
    QColor Back(int row, int col) const {
        return model.index(row, col).data(Qt::BackgroundRole).value<QBrush>().color();
    }
    // The cache key identifies an icon's shared data, so two cells can be compared without
    // comparing pixels. A cell without a picture yields a null QIcon, whose key is 0.
    qint64 Icon(int row, int col) const {
        return model.index(row, col).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    }
};

// Rows of dataChanged signals of column 4 (every signal must cover only that column).
std::set<int> ChangedRows(const QSignalSpy& spy) {
    // The set merges signals that overlap, so it tells which rows were announced but not in how
    // many signals. Tests that care about the batching check the spy's count as well.
    std::set<int> rows;
    for (const QList<QVariant>& args : spy) {
        const QModelIndex tl = args[0].toModelIndex(), br = args[1].toModelIndex();
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a set.
        EXPECT_EQ(tl.column(), GridColumn::Remaining);
        EXPECT_EQ(br.column(), GridColumn::Remaining);
        // Both corners are inclusive: a signal from row 3 to row 4 adds rows 3 and 4.
        for (int r = tl.row(); r <= br.row(); ++r)
            rows.insert(r);
    }
    return rows;
}

} // namespace

TEST(TaskGridModel, HeaderFormatGivesSixteenColumnsWithTheirAlignment) {
    const auto columns = ParseGridHeaderFormat(QString::fromUtf16(kTaskGridHeaderFormat));
    // Must stop the test on a mismatch, because the loops below index the vector by column number.
    ASSERT_EQ(columns.size(), size_t(GridColumn::Count));
    const struct {
        int column;
        QString header;
        Qt::Alignment alignment;
    } expected[] = {
        {0, u"  "_s, Qt::AlignRight},
        {1, u"  "_s, Qt::AlignLeft},
        {2, u"SITE"_s, Qt::AlignLeft},
        {3, u"状態"_s, Qt::AlignHCenter},
        {4, u"\u3000 残り時間 \u3000"_s, Qt::AlignHCenter},
        {5, u"延長"_s, Qt::AlignHCenter},
        {6, u"商品名"_s, Qt::AlignLeft},
        {7, u"\u3000\u3000入札ID\u3000\u3000"_s, Qt::AlignLeft},
        {8, u"    出品者    "_s, Qt::AlignLeft},
        {9, u" 出品地域 "_s, Qt::AlignLeft},
        {10, u"入札"_s, Qt::AlignRight},
        {11, u" 現在価格 "_s, Qt::AlignRight},
        {12, u" 即決価格 "_s, Qt::AlignRight},
        {13, u"  入札額  "_s, Qt::AlignRight},
        {14, u" 入札時刻  "_s, Qt::AlignRight},
        {15, u"  個数   "_s, Qt::AlignRight},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(columns[size_t(e.column)].header, e.header) << e.column;
        EXPECT_EQ(columns[size_t(e.column)].alignment, e.alignment) << e.column;
    }

    // One row is enough here: alignment is asked per cell, so an index with row 0 has to exist for
    // each column.
    ModelFixture f;
    f.list.AppendTask(qvtest::GridTask(u"YAHOO"_s, u"a1"_s, u"t"_s, kNow.addSecs(60)));
    f.model.Rebuild();
    for (int c = 0; c < GridColumn::Count; ++c) {
        EXPECT_EQ(f.model.headerData(c, Qt::Horizontal).toString(), columns[size_t(c)].header);
        // Header captions are centred in each column, whatever alignment the format gives; that
        // alignment applies to the cells, where vertical centring is added to it.
        EXPECT_EQ(
            f.model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignCenter);
        EXPECT_EQ(f.model.index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  columns[size_t(c)].alignment | Qt::AlignVCenter);
    }
    // Column 0 has no header tooltip: the model returns an invalid variant, not an empty string.
    EXPECT_FALSE(f.model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(
        f.model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
        u"監視対象タスクです。チェックがあるタスクを監視します。チェックがないタスクは保留になっています。"_s);
    EXPECT_EQ(f.model.headerData(12, Qt::Horizontal, Qt::ToolTipRole).toString(),
              u"即決価格です。この価格に到達すると、その時点でオークションが終了します。"_s);
    EXPECT_EQ(f.model.headerData(15, Qt::Horizontal, Qt::ToolTipRole).toString(),
              u"入札する際の入札個数を示します。"_s);
}

TEST(TaskGridModel, EachStateHasItsPictureAndTooltip) {
    const struct {
        int state;
        QString tip;
    } cases[] = {
        {0, u"タスクは停止しています。"_s},
        {1, u"このタスクのオークションは終了しています。"_s},
        {2, u"現在入札待機中です。時間が来たら入札します。"_s},
        {3, u"現在入札処理中です。操作をせずにお待ち下さい。"_s},
        {4, u"このタスクのオークションに入札済です。"_s},
        {5, u"入札に成功しました。"_s},
        {6, u"入札処理に失敗しました。理由はログを参照してください。"_s},
        {7,
         u"入札処理に失敗しました。ログインに失敗した為です。パスワードなどが間違っていませんか？"_s},
        {8,
         u"入札処理に失敗しました。入札時のオークションの価格が入札価格を上回っていた為です。"_s},
        {9, u"入札自体は成功したものの、落札の可能性がまず無い状態です。"_s},
        // A damaged file may hold anything: no picture, no tooltip.
        {10, QString()},
        {-1, QString()},
    };
    ModelFixture f;
    // Tasks are appended in table order, so row n belongs to cases[n]. The state number also
    // serves as the auction key, which keeps the keys distinct.
    for (const auto& c : cases) {
        BidTask t = qvtest::GridTask(u"YAHOO"_s, QString::number(c.state), u"t"_s, kNow);
        t.State = qint16(c.state);
        f.list.AppendTask(t);
    }
    f.model.Rebuild();
    std::set<qint64> pictures;
    for (int row = 0; row < f.model.rowCount(); ++row) {
        const auto& c = cases[row];
        EXPECT_EQ(f.Tip(row, GridColumn::State), c.tip) << c.state;
        EXPECT_TRUE(f.Text(row, GridColumn::State).isEmpty());
        const QVariant picture = f.model.index(row, GridColumn::State).data(Qt::DecorationRole);
        // Skips the two out-of-range states before the icon checks, so they add nothing to the
        // picture count at the end.
        if (c.state < 0 || c.state > 9) {
            EXPECT_FALSE(picture.isValid()) << c.state;
            continue;
        }
        const QIcon icon = picture.value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << c.state;
        // Pictures of the states lie in one consecutive run: state 3 must show picture FirstState
        // + 3. Equal keys also require GridPictureIcon to hand out the same shared icon on
        // repeated calls.
        EXPECT_EQ(icon.cacheKey(), GridPictureIcon(GridPicture::FirstState + c.state).cacheKey());
        // Drawn at 16 and 32 pixels.
        EXPECT_FALSE(icon.pixmap(QSize(16, 16)).isNull());
        // With a device pixel ratio of 2, a 16 by 16 request must give 32 by 32 real pixels;
        // QPixmap::size() counts device pixels.
        EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32)) << c.state;
        pictures.insert(icon.cacheKey());
    }
    // Ten different keys for the states 0 to 9 mean that no two states share a picture.
    EXPECT_EQ(pictures.size(), 10u);
}

TEST(TaskGridModel, CellTextsAndTooltipsOfATask) {
    ModelFixture f;
    // Task a fills each optional field. It ends 6 days and 9.5 hours after kNow, hence "6日+09時間".
    // With BidTime 8 the bid falls 8 seconds before 21:30:00, hence 21:29:52 in the tooltip of
    // column 14.
    BidTask a = qvtest::GridTask(u"YAHOO"_s, u"x1"_s, u"ニコン F3 ボディ"_s,
                                 QDateTime(QDate(2026, 12, 20), QTime(21, 30, 0)));
    a.CurrentPrice = YenToCurrency(1234567);
    a.BuyNowPrice = YenToCurrency(25000);
    a.BidPrice = YenToCurrency(1500000);
    a.Bids = 12;
    a.BidTime = 8;
    a.AutoExtension = true;
    a.Quantity = 3;
    a.AllQuantity = true;
    a.Account = u"camera_lover"_s;
    a.Seller = u"seller_1"_s;
    a.SellerLocation = u"東京都"_s;
    // Task b is the opposite case: ended 5 seconds ago, on hold, watch only, with zero prices and
    // no bids. An unknown current price shows as "？", while a zero buy-now price and zero bids
    // leave their cells empty.
    BidTask b = qvtest::GridTask(u"RAKUTEN"_s, u"s:i:1"_s, u"ライカ"_s, kNow.addSecs(-5));
    b.Enabled = false;
    b.CurrentPrice = 0;
    b.BuyNowPrice = 0;
    b.BidPrice = YenToCurrency(999);
    b.Bids = 0;
    b.WatchOnly = true;
    b.Quantity = 1;
    // c and d differ from b in the quantity fields only. A quantity of 2 or 3 gets the suffix for
    // all or part of the lot; 1 and 0 are padded with wide spaces instead and have no tooltip.
    BidTask c = b;
    c.Quantity = 2;
    c.AllQuantity = false;
    c.Quantity = 2;
    BidTask d = b;
    d.Quantity = 0;
    f.list.AppendTask(a);
    f.list.AppendTask(b);
    f.list.AppendTask(c);
    f.list.AppendTask(d);
    f.model.Rebuild();

    const struct {
        int row, col;
        QString text, tip;
    } cells[] = {
        {0, 0, u"0"_s, QString()},
        {1, 0, u"1"_s, QString()},
        {0, 1, QString(), u"タスクは有効です。監視対象になっています。"_s},
        {1, 1, QString(),
         u"タスクは無効です。保留状態になっています。ここをクリックすると有効にする事ができます。"_s},
        {0, 2, QString(), u"ヤフオク!"_s},
        {1, 2, QString(), u"楽天オークション"_s},
        {0, 4, u"6日+09時間"_s, QString()},
        {1, 4, u"終了"_s, QString()},
        {0, 5, u"あり"_s,
         u"自動延長が設定されています。終了間際５分以内に入札すると、終了日時が自動的に５分間延長されます。"_s},
        {1, 5, u"なし"_s, u"自動延長は設定されていません。終了間際に入札しても延長しません。"_s},
        {0, 6, u"ニコン F3 ボディ"_s, u"ニコン F3 ボディ"_s},
        {0, 7, u"camera_lover"_s, u"camera_lover"_s},
        {1, 7, QString(), u"既定のアカウントで入札します。"_s},
        {0, 8, u"seller_1"_s, u"seller_1"_s},
        {0, 9, u"東京都"_s, u"東京都"_s},
        {0, 10, u"12"_s, QString()},
        {1, 10, QString(), QString()},
        {0, 11, u"1,234,567"_s, QString()},
        {1, 11, u"？"_s, QString()},
        {0, 12, u"25,000"_s, u"即決価格は、25,000 円です。"_s},
        {1, 12, QString(), u"即決価格は設定されていません。"_s},
        {0, 13, u"1,500,000"_s, u"1,500,000 円で入札します。"_s},
        {1, 13, u"999"_s, u"999 円で入札します。"_s},
        {0, 14, u"8 秒前"_s, u"12/20 21:29:52 に、入札します。"_s},
        {1, 14, QString(), u"このタスクは入札しません。ウォッチのみ行います。"_s},
        {0, 15, u"3/全部"_s, u"希望の個数がそろわなければ落札しません。"_s},
        {1, 15, u"1 \u3000\u3000"_s, QString()},
        {2, 15, u"2/一部"_s, u"一部の個数でも落札します。"_s},
        {3, 15, u"0 \u3000\u3000"_s, QString()},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(f.Text(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(f.Tip(c.row, c.col), c.tip) << c.row << "," << c.col;
    }
    // Pictures: active or on hold, and the site.
    EXPECT_EQ(f.Icon(0, 1), GridPictureIcon(GridPicture::TaskActive).cacheKey());
    EXPECT_EQ(f.Icon(1, 1), GridPictureIcon(GridPicture::TaskHold).cacheKey());
    EXPECT_EQ(f.Icon(0, 2), GridPictureIcon(GridPicture::FirstSite + 0).cacheKey());
    EXPECT_EQ(f.Icon(1, 2), GridPictureIcon(GridPicture::FirstSite + 1).cacheKey());
    // Guards the two checks on the hold column above: if both pictures were the same icon, they
    // would pass without telling active from held.
    EXPECT_NE(GridPictureIcon(GridPicture::TaskActive).cacheKey(),
              GridPictureIcon(GridPicture::TaskHold).cacheKey());
    // Typed values for sorting.
    EXPECT_EQ(f.model.index(0, 11).data(TaskGridModel::SortRole).toLongLong(),
              YenToCurrency(1234567));
    // A watch-only task has no bid time to show, so its sort value is -1 and it sorts below a real
    // time such as the 8 of task a.
    EXPECT_EQ(f.model.index(1, 14).data(TaskGridModel::SortRole).toInt(), -1);
}

TEST(TaskGridModel, ColourValuesFollowThePaletteForSystemColours) {
    // Each palette entry gets a colour of its own, so reading the wrong role or the wrong group
    // would show up. Grey text comes from the Disabled group, the other two from the Active group.
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Text, QColor(1, 2, 3));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(4, 5, 6));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(7, 8, 9));
    // Plain values hold red in the lowest byte, then green, then blue: 16711680 is 0xFF0000 and
    // gives blue, and 0x123456 gives red 0x56, green 0x34, blue 0x12. Values with the top bit set
    // are negative as qint32; those that match no system colour must give an invalid QColor, not
    // black.
    const struct {
        qint32 value;
        QColor colour;
    } cases[] = {
        {255, QColor(255, 0, 0)},
        {16711680, QColor(0, 0, 255)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
        {0, QColor(0, 0, 0)},
        {kSysColorWindowText, QColor(1, 2, 3)},
        {kSysColorWindow, QColor(4, 5, 6)},
        {kSysColorGrayText, QColor(7, 8, 9)},
        {qint32(0x800000FFu), QColor()}, // no such system colour
        {qint32(0x90000005u), QColor()}, // negative, but not a system colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourFromValue(c.value, pal), c.colour) << std::hex << c.value;
}

TEST(TaskGridModel, ActiveAndHeldRowsTakeTheirEightColours) {
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Text, QColor(10, 10, 10));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(250, 250, 250));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    ModelFixture f;
    BidTask active = qvtest::GridTask(u"YAHOO"_s, u"a"_s, u"t"_s, kNow.addSecs(99));
    // Row 1 is a copy of row 0 apart from its key and the hold flag, so a difference in colour can
    // only come from being on hold.
    BidTask held = active;
    held.AuctionKey = u"b"_s;
    held.Enabled = false;
    f.list.AppendTask(active);
    f.list.AppendTask(held);
    f.model.Rebuild();

    // The defaults: system colours through the palette, red time, blue price.
    f.model.SetColours(TaskGridColours{}, pal);
    const struct {
        int row, col;
        QColor fore, back;
    } defaults[] = {
        {0, 0, QColor(10, 10, 10), QColor(250, 250, 250)},
        {0, 4, QColor(255, 0, 0), QColor(250, 250, 250)},
        {0, 6, QColor(10, 10, 10), QColor(250, 250, 250)},
        {0, 11, QColor(0, 0, 255), QColor(250, 250, 250)},
        {0, 15, QColor(10, 10, 10), QColor(250, 250, 250)},
        {1, 0, QColor(128, 128, 128), QColor(250, 250, 250)},
        {1, 4, QColor(255, 127, 127), QColor(250, 250, 250)},
        {1, 11, QColor(127, 127, 255), QColor(250, 250, 250)},
        {1, 13, QColor(128, 128, 128), QColor(250, 250, 250)},
    };
    for (const auto& c : defaults) {
        EXPECT_EQ(f.Fore(c.row, c.col), c.fore) << c.row << "," << c.col;
        EXPECT_EQ(f.Back(c.row, c.col), c.back) << c.row << "," << c.col;
    }

    // Eight distinct colours of the user's own, announced as a colour change of every cell.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    TaskGridColours mine;
    // Packs red into the lowest byte, the order ColourFromValue reads. With green and blue at 0
    // the value equals the red part: rgb(4, 0, 0) is 4.
    const auto rgb = [](int r, int g, int b) { return qint32(r + 256 * g + 65536 * b); };
    mine.enableNormal = rgb(1, 0, 0);
    mine.enableTime = rgb(2, 0, 0);
    mine.enablePrice = rgb(3, 0, 0);
    mine.enableBack = rgb(4, 0, 0);
    mine.disableNormal = rgb(5, 0, 0);
    mine.disableTime = rgb(6, 0, 0);
    mine.disablePrice = rgb(7, 0, 0);
    mine.disableBack = rgb(8, 0, 0);
    f.model.SetColours(mine, pal);
    ASSERT_EQ(changed.count(), 1);
    // The bottom right corner must be the last column of the last row. A smaller range would leave
    // cells painted in the old colours.
    EXPECT_EQ(changed[0][1].toModelIndex(), f.model.index(1, GridColumn::Count - 1));
    for (int col = 0; col < GridColumn::Count; ++col) {
        // Only column 4 takes the time colour and only column 11 the price colour; the buy-now and
        // bid price columns use the normal one. Held colours were chosen 4 higher than active
        // ones, so column 11 expects 3 in row 0 and 7 in row 1.
        const int fore0 = col == 4 ? 2 : col == 11 ? 3 : 1;
        EXPECT_EQ(f.Fore(0, col), QColor(fore0, 0, 0)) << col;
        EXPECT_EQ(f.Fore(1, col), QColor(fore0 + 4, 0, 0)) << col;
        EXPECT_EQ(f.Back(0, col), QColor(4, 0, 0)) << col;
        EXPECT_EQ(f.Back(1, col), QColor(8, 0, 0)) << col;
    }
}

TEST(TaskGridModel, PassesTheModelTesterThroughRebuildsRendersAndRefreshes) {
    ModelFixture f;
    // Attached before the first Rebuild so that it sees each signal from the start, and declared
    // after the fixture so that it goes before the model does. In Fatal mode a broken model
    // contract aborts the run.
    QAbstractItemModelTester tester(&f.model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.model.Rebuild(); // empty
    qvtest::FillSampleList(f.list, kNow);
    f.model.Rebuild();
    EXPECT_EQ(f.model.rowCount(), f.list.Count());
    f.list.at(3).State = TaskState::Ended;
    f.model.RenderRow(3);
    // Moves past at least one full second, so remaining times that show seconds have something to
    // announce while the tester listens.
    f.clock.AdvanceMs(1500);
    f.model.RefreshRemainingTimes();
    f.list.DeleteTask(0, false);
    f.model.Rebuild();
    f.list.Clear();
    f.model.Rebuild();
    EXPECT_EQ(f.model.rowCount(), 0);
}

TEST(TaskGridModel, RebuildResetsOnlyWhenTheListItselfChanged) {
    ModelFixture f;
    qvtest::FillSampleList(f.list, kNow);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(f.model.Rebuild());
    EXPECT_EQ(reset.count(), 1);

    // Same tasks, new facts: every cell announced, no reset.
    f.list.at(2).Title = u"新しい商品名"_s;
    changed.clear();
    // Rebuild returns true when it reset the model. A reset costs a view its selection and current
    // cell, so a changed title must come as dataChanged instead.
    EXPECT_FALSE(f.model.Rebuild());
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(f.Text(2, GridColumn::Title), u"新しい商品名"_s);

    // Another order, another count, another auction: a reset each.
    std::swap(f.list.Tasks()[0], f.list.Tasks()[1]);
    EXPECT_TRUE(f.model.Rebuild());
    f.list.AppendTask(qvtest::GridTask(u"YAHOO"_s, u"new"_s, u"t"_s, kNow));
    EXPECT_TRUE(f.model.Rebuild());
    // Count and order stay the same here, so the model has to compare the auction keys to see that
    // row 0 is now another task.
    f.list.at(0).AuctionKey = u"other"_s;
    EXPECT_TRUE(f.model.Rebuild());
    // The first Rebuild and the three structural changes make 4; the title change added none.
    EXPECT_EQ(reset.count(), 4);
}

TEST(TaskGridModel, RenderRowRecomputesOneRowOnly) {
    ModelFixture f;
    qvtest::FillSampleList(f.list, kNow);
    f.model.Rebuild();
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.list.at(4).EndTime = kNow.addSecs(30);
    f.list.at(4).CurrentPrice = YenToCurrency(77777);
    EXPECT_TRUE(f.model.RenderRow(4));
    // One signal has to span the whole row, since a new end time and price touch several columns.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.model.index(4, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.model.index(4, GridColumn::Count - 1));
    EXPECT_EQ(f.Text(4, GridColumn::Remaining), u"--:--:30"_s);
    EXPECT_EQ(f.Text(4, GridColumn::CurrentPrice), u"77,777"_s);
    // Count() is one past the last row. Rows outside the list are reported with false instead of
    // being rendered.
    EXPECT_FALSE(f.model.RenderRow(f.list.Count()));
    EXPECT_FALSE(f.model.RenderRow(-1));
}

TEST(TaskGridModel, RefreshAnnouncesOnlyTheRowsWhoseTextChanged) {
    ModelFixture f;
    const qint64 left[] = {
        1800,              // 0: --:30:00, changes every second
        5 * 86400 + 1800,  // 1: 5日+00時間 for half an hour
        20 * 86400 + 3600, // 2: 20日 for an hour
        -10,               // 3: 終了 for good
        2700,              // 4: --:45:00, every second
        36 * 3600 + 2,     // 5: 1日+12時間 for two more seconds, then 35:59:59
    };
    for (qint64 s : left)
        f.list.AppendTask(
            qvtest::GridTask(u"YAHOO"_s, QString::number(s), u"t"_s, kNow.addSecs(s)));
    f.model.Rebuild();
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy batches(&f.model, &TaskGridModel::RemainingTimesChanged);

    f.clock.AdvanceMs(1500);
    // After 1.5 s row 0 has 1798.5 s left and shows 29:58, as fractions are cut off. Row 5 has 36
    // hours and half a second left and keeps its text, so only rows 0 and 4 count.
    EXPECT_EQ(f.model.RefreshRemainingTimes(), 2);
    EXPECT_EQ(ChangedRows(changed), (std::set<int>{0, 4}));
    EXPECT_EQ(changed.count(), 2); // rows 0 and 4 are not neighbours
    // Naming only the display role tells views that colours, icons and tooltips are still valid.
    for (const auto& args : changed)
        EXPECT_EQ(args[2].value<QList<int>>(), QList<int>{Qt::DisplayRole});
    EXPECT_EQ(batches.count(), 1);
    EXPECT_EQ(f.Text(0, 4), u"--:29:58"_s);
    EXPECT_EQ(f.Text(5, 4), u"1日+12時間"_s);

    // Less than a second later nothing changed: nothing announced.
    changed.clear();
    f.clock.AdvanceMs(400);
    // At 1.9 s row 0 has 1798.1 s left, which still reads 29:58. Without a changed text neither a
    // signal nor a count may result.
    EXPECT_EQ(f.model.RefreshRemainingTimes(), 0);
    EXPECT_EQ(changed.count(), 0);

    // Over the 36-hour line: row 5 changes form.
    f.clock.AdvanceMs(600);
    // At 2.5 s row 5 is half a second under 36 hours. Three of six rows is not more than half, so
    // they are still announced by row and not as a whole column.
    EXPECT_EQ(f.model.RefreshRemainingTimes(), 3);
    EXPECT_EQ(ChangedRows(changed), (std::set<int>{0, 4, 5}));
    EXPECT_EQ(f.Text(5, 4), u"35:59:59"_s);

    // More than half the rows changed: one announcement for the whole column.
    changed.clear();
    f.clock.AdvanceMs(3600 * 1000);
    // At 3602.5 s all rows but 3 have a new text. Row 1 is 1802.5 s below 5 days and row 2 is 2.5
    // s below 20 days, so both drop a day. The single signal covers row 3 too, although its text
    // is unchanged; the return value does not count it.
    EXPECT_EQ(f.model.RefreshRemainingTimes(), 5);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f.model.index(0, 4));
    EXPECT_EQ(changed[0][1].toModelIndex(), f.model.index(5, 4));
    EXPECT_EQ(f.Text(0, 4), u"終了"_s);
    EXPECT_EQ(f.Text(1, 4), u"4日+23時間"_s);
    EXPECT_EQ(f.Text(2, 4), u"19日"_s);
    EXPECT_EQ(f.Text(5, 4), u"34:59:59"_s);

    // One row only.
    changed.clear();
    f.clock.AdvanceMs(1000);
    // With a row number only that row is brought up to date.
    EXPECT_EQ(f.model.RefreshRemainingTimes(5), 1);
    EXPECT_EQ(ChangedRows(changed), (std::set<int>{5}));
    EXPECT_EQ(f.Text(5, 4), u"34:59:58"_s);
    EXPECT_EQ(f.model.RefreshRemainingTimes(6), 0); // no such row
}

TEST(TaskGridModel, RefreshAlwaysMatchesTheRemainingTimeRuleAndReportsEveryChange) {
    // End times around every boundary of the text, and a clock that moves by odd steps,
    // sometimes backwards (the system clock may be set back).
    ModelFixture f;
    // A fixed seed repeats the same sequence on each run, so a failing step and row can be
    // reproduced.
    QRandomGenerator rng(20261214);
    const qint64 anchors[] = {0, 59, 60, 3599, 3600, 36 * 3600, 10 * 86400, 12 * 86400};
    int n = 0;
    for (qint64 a : anchors)
        for (int k = 0; k < 6; ++k) {
            // Six tasks per anchor end up to 4 s before or after it, with odd milliseconds, so
            // both sides of a boundary are met. Around 60 s that means from 56.000 to 63.999 s
            // left.
            const qint64 ms = a * 1000 + rng.bounded(-4000, 4000);
            f.list.AppendTask(
                qvtest::GridTask(u"YAHOO"_s, QString::number(n++), u"t"_s, kNow.addMSecs(ms)));
        }
    f.model.Rebuild();
    std::vector<QString> before;
    for (int r = 0; r < f.model.rowCount(); ++r)
        before.push_back(f.Text(r, 4));
    for (int step = 0; step < 3000; ++step) {
        const int kind = rng.bounded(10);
        // About one step in ten goes back by up to 5 s, one in ten leaps ahead by whole seconds up
        // to just under 4 hours, and the rest move less than 2.5 s. Small steps test single text
        // changes, leaps test many at once.
        const qint64 move = kind == 0   ? -qint64(rng.bounded(5000))
                            : kind == 1 ? qint64(rng.bounded(4 * 3600)) * 1000
                                        : qint64(rng.bounded(1, 2500));
        f.clock.AdvanceMs(move);
        // A new spy for each step holds the signals of that step only.
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.model.RefreshRemainingTimes();
        const std::set<int> announced = ChangedRows(changed);
        const qint64 nowMs = f.clock.Now().toMSecsSinceEpoch();
        for (int r = 0; r < f.model.rowCount(); ++r) {
            // The expected text is computed from the list's own end time and the same clock
            // reading, independent of what the model stored at earlier steps.
            const QString expected =
                RemainingTimeTextMs(f.list.at(r).EndTime.toMSecsSinceEpoch() - nowMs);
            ASSERT_EQ(f.Text(r, 4), expected) << "step " << step << " row " << r;
            // Announced exactly when the text changed, unless the whole column was announced.
            if (announced.size() < size_t(f.model.rowCount()))
                ASSERT_EQ(announced.count(r) == 1, expected != before[size_t(r)])
                    << "step " << step << " row " << r;
            else
                ASSERT_TRUE(announced.count(r) == 1);
            // Must come after the comparison above, which needs the text of the previous step.
            before[size_t(r)] = expected;
        }
    }
}

TEST(TaskGridModel, TourTextsAreAnnouncedInOneBatch) {
    ModelFixture f;
    for (int i = 0; i < 10; ++i)
        f.list.AppendTask(
            qvtest::GridTask(u"YAHOO"_s, QString::number(i), u"t"_s, kNow.addSecs(100 + i)));
    f.model.Rebuild();
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy batches(&f.model, &TaskGridModel::RemainingTimesChanged);
    // Row 2 ends after 102 s, which already reads 01:42.
    f.model.SetRemainingTimeText(2, u"--:01:42"_s); // same text: nothing to announce
    f.model.SetRemainingTimeText(3, u"終了"_s);
    f.model.SetRemainingTimeText(4, u"--:00:01"_s);
    f.model.SetRemainingTimeText(8, u"--:00:02"_s);
    f.model.SetRemainingTimeText(99, u"x"_s); // no such row
    // The writes only queue their announcement. The new text can be read at once, but no view
    // hears of it before the event loop runs.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.Text(3, 4), u"終了"_s);
    // Announced once control returns to the event loop.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return batches.count() == 1; }));
    EXPECT_EQ(ChangedRows(changed), (std::set<int>{3, 4, 8}));
    EXPECT_EQ(changed.count(), 2); // rows 3-4 together, row 8 alone
    // The model's own refresh takes over the rows the tour wrote.
    changed.clear();
    // The clock has not moved, so the refresh finds three rows whose text differs from the
    // computed one and puts it back: row 3 ends after 103 s and reads 01:43 again.
    EXPECT_EQ(f.model.RefreshRemainingTimes(), 3);
    EXPECT_EQ(f.Text(3, 4), u"--:01:43"_s);
    // Gives a leftover queued announcement the chance to fire. The count must stay at 2: one batch
    // from the tour, one from the refresh.
    QCoreApplication::processEvents();
    EXPECT_EQ(batches.count(), 2);
}
