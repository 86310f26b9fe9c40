// CTray: lamp pictures, tip, balloons, the lamp animation, clicks, and the fallback when the
// desktop has no notification area. The offscreen platform has none: tests that need one say
// so by giving the object their own answer, and check the QSystemTrayIcon it then drives.
#include "notify/desktop/Tray.h"

#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs nested event loops in short slices, so timers and signals of the object under test are
// delivered while the test waits. The condition is tried before the clock, so one that already
// holds returns true at once. A timeout only returns false; the caller has to assert on it.
bool WaitFor(const std::function<bool()>& done, int deadlineMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > deadlineMs) return false;
        QEventLoop loop;
        // This timer is what ends the slice: without it exec() would block and the deadline would
        // not be looked at again.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// QIcon has no equality operator, so icons are compared as pixels. Both sides must be rendered at
// the same size for that to mean anything.
QImage Picture(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

// Lamps 0 to 7 form a ring, 8 and 9 alternate, as do 10 and 11, and 12 stays put. Values that are
// not lamps, including 13 just past the end, come back unchanged.
TEST(Tray, NextLampFollowsTheAnimation) {
    const std::vector<std::pair<int, int>> cases = {{0, 1},
                                                    {1, 2},
                                                    {5, 6},
                                                    {6, 7},
                                                    {7, 0},
                                                    {8, 9},
                                                    {9, 8},
                                                    {10, 11},
                                                    {11, 10},
                                                    {12, 12},
                                                    {CTray::kOtherPicture, CTray::kOtherPicture},
                                                    {CTray::kNoPicture, CTray::kNoPicture},
                                                    {13, 13}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(CTray::NextLamp(from), to) << from;
}

TEST(Tray, ThirteenDistinctLampPicturesAreCompiledIn) {
    std::vector<QImage> seen;
    for (int i = 0; i < CTray::kLampCount; ++i) {
        const QIcon icon = CTray::LampIcon(i);
        ASSERT_FALSE(icon.isNull()) << i;
        const QImage img = Picture(icon);
        ASSERT_FALSE(img.isNull()) << i;
        for (const QImage& other : seen)
            EXPECT_NE(img, other) << "lamp " << i << " repeats";
        // Added after the comparison, so a picture is held against the earlier ones and not
        // against itself.
        seen.push_back(img);
    }
    // The numbers on either side of the range 0 to 12 give a null icon; they are not clamped to
    // the nearest lamp.
    EXPECT_TRUE(CTray::LampIcon(-1).isNull());
    EXPECT_TRUE(CTray::LampIcon(13).isNull());
}

TEST(Tray, AddIconNeedsAPicture) {
    // With the area reported as present, the lack of a picture is the one reason left for AddIcon
    // to fail.
    CTray tray(nullptr, [] { return true; });
    EXPECT_FALSE(tray.HasPicture());
    EXPECT_FALSE(tray.AddIcon());
    EXPECT_FALSE(tray.Visible());
    EXPECT_EQ(tray.SystemIcon(), nullptr);
    tray.SetPicture(13); // not a lamp: ignored
    EXPECT_FALSE(tray.HasPicture());
    tray.SetPicture(0);
    EXPECT_TRUE(tray.AddIcon());
    EXPECT_TRUE(tray.Visible());
    ASSERT_NE(tray.SystemIcon(), nullptr);
    EXPECT_TRUE(tray.SystemIcon()->isVisible());
    // DeleteIcon hides the QSystemTrayIcon but keeps the object, which is why its visibility can
    // still be read through SystemIcon below.
    tray.DeleteIcon();
    EXPECT_FALSE(tray.Visible());
    EXPECT_FALSE(tray.SystemIcon()->isVisible());
}

TEST(Tray, TipAndPictureChangeTheShownIconAtOnce) {
    CTray tray(nullptr, [] { return true; });
    tray.SetPicture(0);
    tray.SetToolTip(QStringLiteral("Quorvin[入札タイマー作動中] 3 個の入札タスクを監視中。"));
    ASSERT_TRUE(tray.AddIcon());
    // The pointer is fetched once and used to the end of the test, so later changes must reach
    // this same object, not a replacement.
    QSystemTrayIcon* icon = tray.SystemIcon();
    EXPECT_EQ(icon->toolTip(),
              QStringLiteral("Quorvin[入札タイマー作動中] 3 個の入札タスクを監視中。"));
    EXPECT_EQ(Picture(icon->icon()), Picture(CTray::LampIcon(0)));

    const QString afterBid = QStringLiteral("Quorvin[タスク.2 の入札成功]\r\n残り、1 個。");
    tray.SetPicture(8);
    tray.SetToolTip(afterBid);
    // CTray hands back the text as it was set, with "\r\n", while the system icon receives a plain
    // "\n".
    EXPECT_EQ(tray.ToolTipText(), afterBid);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Quorvin[タスク.2 の入札成功]\n残り、1 個。"));
    EXPECT_EQ(Picture(icon->icon()), Picture(CTray::LampIcon(8)));

    // A picture that is not a lamp.
    QPixmap red(16, 16);
    // A new QPixmap has undefined contents, so it needs filling before its pixels can be compared.
    red.fill(Qt::red);
    tray.SetIcon(QIcon(red));
    EXPECT_EQ(tray.Picture(), CTray::kOtherPicture);
    EXPECT_TRUE(tray.HasPicture());
    EXPECT_EQ(icon->icon().pixmap(16, 16).toImage(), red.toImage());
}

TEST(Tray, TipKeepsAtMost127Characters) {
    CTray tray(nullptr, [] { return false; });
    tray.SetToolTip(QString(200, QLatin1Char('a')));
    EXPECT_EQ(tray.ToolTipText().size(), 127);
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x94");
    // 126 letters plus a surrogate pair make 128 UTF-16 units. Cutting at 127 would leave half the
    // pair, so the whole character goes and 126 units remain.
    tray.SetToolTip(QString(126, QLatin1Char('a')) + emoji);
    EXPECT_EQ(tray.ToolTipText(), QString(126, QLatin1Char('a')));
    tray.SetToolTip(QStringLiteral("短い"));
    EXPECT_EQ(tray.ToolTipText(), QStringLiteral("短い"));
}

TEST(Tray, BalloonsCarryTheIconKindTitleAndText) {
    CTray tray(nullptr, [] { return true; });
    tray.SetPicture(0);
    ASSERT_TRUE(tray.AddIcon());
    tray.ShowBalloon(QStringLiteral("i"), QStringLiteral("Quorvin"),
                     QStringLiteral("タスクトレイに格納して、自動入札を継続します。"));
    EXPECT_EQ(tray.BalloonCount(), 1);
    EXPECT_TRUE(tray.LastBalloon().shown);
    EXPECT_EQ(tray.LastBalloon().icon, QStringLiteral("i"));
    EXPECT_EQ(tray.LastBalloon().title, QStringLiteral("Quorvin"));
    EXPECT_EQ(tray.LastBalloon().text,
              QStringLiteral("タスクトレイに格納して、自動入札を継続します。"));
    EXPECT_EQ(tray.LastBalloon().timeoutMs, 5000);
    // Both texts are over their limits: the title is cut from 80 to 63 characters and the message
    // from 300 to 255.
    tray.ShowBalloon(QStringLiteral("x"), QString(80, QLatin1Char('T')),
                     QString(300, QLatin1Char('m')));
    EXPECT_EQ(tray.LastBalloon().title.size(), 63);
    EXPECT_EQ(tray.LastBalloon().text.size(), 255);
    tray.DeleteIcon();
    // The request is still recorded when there is no icon, with shown set to false.
    tray.ShowBalloon(QStringLiteral("!"), QStringLiteral("t"), QStringLiteral("m"));
    EXPECT_FALSE(tray.LastBalloon().shown); // no icon to show it on
}

TEST(Tray, AnimationSequence) {
    // No notification area is needed here, since the animation moves the stored picture whether or
    // not an icon is visible.
    CTray tray(nullptr, [] { return false; });
    tray.AnimateStep(); // no picture: nothing happens
    EXPECT_EQ(tray.Picture(), CTray::kNoPicture);
    tray.SetPicture(0);
    std::vector<int> frames;
    // Nine steps are one more than the ring of eight, so the wrap from 7 to 0 and the restart at 1
    // are both seen.
    for (int i = 0; i < 9; ++i) {
        tray.AnimateStep();
        frames.push_back(tray.Picture());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    for (const auto& [start, expected] : std::vector<std::pair<int, std::vector<int>>>{
             {8, {9, 8, 9}}, {10, {11, 10, 11}}, {12, {12, 12, 12}}}) {
        tray.SetPicture(start);
        std::vector<int> got;
        for (int i = 0; i < 3; ++i) {
            tray.AnimateStep();
            got.push_back(tray.Picture());
        }
        EXPECT_EQ(got, expected) << start;
    }
    QPixmap other(8, 8);
    other.fill(Qt::blue);
    tray.SetIcon(QIcon(other));
    tray.AnimateStep();
    EXPECT_EQ(tray.Picture(), CTray::kOtherPicture);
}

TEST(Tray, AnimationTimerAdvancesTheLamp) {
    CTray tray(nullptr, [] { return false; });
    tray.SetPicture(3);
    tray.StartAnimation(20);
    EXPECT_TRUE(tray.AnimationRunning());
    // Going from 3 to 5 takes two ticks, which shows that the timer repeats. If a poll misses lamp
    // 5, the ring brings it round again eight steps later.
    ASSERT_TRUE(WaitFor([&] { return tray.Picture() == 5; }));
    tray.StopAnimation();
    EXPECT_FALSE(tray.AnimationRunning());
}

TEST(Tray, ClicksAndDoubleClicks) {
    CTray tray(nullptr, [] { return true; });
    QSignalSpy click(&tray, &CTray::Click);
    QSignalSpy dbl(&tray, &CTray::DblClick);
    QSignalSpy restore(&tray, &CTray::RestoreRequested);
    QSignalSpy menu(&tray, &CTray::ContextMenu);
    tray.HandleActivation(QSystemTrayIcon::Trigger);
    EXPECT_EQ(click.count(), 1);
    EXPECT_EQ(restore.count(), 1);
    // A double click, reported with the release that ends it as one more click.
    tray.HandleActivation(QSystemTrayIcon::DoubleClick);
    // This trigger is swallowed: the click count stays at 1, and restore reaches 2 from the single
    // click and the double click.
    tray.HandleActivation(QSystemTrayIcon::Trigger);
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_EQ(click.count(), 1);
    EXPECT_EQ(restore.count(), 2);
    tray.HandleActivation(QSystemTrayIcon::Context);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(restore.count(), 2);
}

TEST(Tray, MenuDefaultItemIsBold) {
    CTray tray(nullptr, [] { return true; });
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("表示"));
    QAction* quit = menu.addAction(QStringLiteral("終了"));
    // The menu is set before an icon exists, so CTray has to keep it and hand it over in AddIcon.
    tray.SetMenu(&menu, show);
    EXPECT_TRUE(show->font().bold());
    EXPECT_FALSE(quit->font().bold());
    EXPECT_EQ(menu.defaultAction(), show);
    tray.SetPicture(0);
    ASSERT_TRUE(tray.AddIcon());
    EXPECT_EQ(tray.SystemIcon()->contextMenu(), &menu);
}

TEST(Tray, WithoutNotificationAreaTheWindowMinimisesInstead) {
    bool available = false;
    // The answer is captured by reference, so changing the variable later changes what CTray is
    // told.
    CTray tray(nullptr, [&] { return available; });
    EXPECT_FALSE(tray.CanHide());
    tray.SetPicture(0);
    tray.SetToolTip(QStringLiteral("tip"));
    QSignalSpy visible(&tray, &CTray::VisibleChanged);
    // The tour's "show the icon, then hide the window": no icon, and the window is told not
    // to hide.
    tray.Show();
    EXPECT_FALSE(tray.Visible());
    EXPECT_EQ(tray.SystemIcon(), nullptr);
    tray.ShowBalloon(QStringLiteral("i"), QStringLiteral("Quorvin"), QStringLiteral("text"));
    EXPECT_FALSE(tray.LastBalloon().shown);
    // A notification area that appears later takes the icon by itself.
    available = true;
    EXPECT_TRUE(tray.CanHide());
    // CanHide sees the change immediately, but the icon appears only on a later retry, so events
    // must run first.
    ASSERT_TRUE(WaitFor([&] { return tray.Visible(); }));
    // One signal in total: the failed Show emitted none.
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(tray.SystemIcon()->toolTip(), QStringLiteral("tip"));
}

TEST(Tray, DeletedIconDoesNotComeBackByItself) {
    bool available = false;
    CTray tray(nullptr, [&] { return available; });
    tray.SetPicture(0);
    tray.Show();
    // Show left a retry pending and DeleteIcon has to cancel it. The area becomes available only
    // afterwards, so a surviving retry would succeed and fail the test.
    tray.DeleteIcon();
    available = true;
    // Longer than the retry interval: the icon stays away.
    QEventLoop loop;
    // A fixed wait, because there is no condition to poll for when nothing should happen.
    QTimer::singleShot(3500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(tray.Visible());
}

TEST(Tray, TwoIconsAreIndependent) {
    CTray a(nullptr, [] { return true; });
    CTray b(nullptr, [] { return true; });
    a.SetPicture(0);
    b.SetPicture(12);
    ASSERT_TRUE(a.AddIcon());
    ASSERT_TRUE(b.AddIcon());
    QSignalSpy clickB(&b, &CTray::Click);
    a.DeleteIcon();
    EXPECT_FALSE(a.Visible());
    EXPECT_TRUE(b.Visible());
    EXPECT_TRUE(b.SystemIcon()->isVisible());
    // Emitted on the real icon rather than through HandleActivation, so the connection from
    // QSystemTrayIcon to CTray is covered too.
    Q_EMIT b.SystemIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clickB.count(), 1);
}

TEST(Tray, DefaultAnswerIsTheSystemsOwn) {
    CTray tray;
    // Compared with Qt's own answer instead of a fixed value, so the test holds on desktops with
    // and without a notification area.
    EXPECT_EQ(tray.CanHide(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.SetPicture(0);
    EXPECT_EQ(tray.AddIcon(), QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(tray.Visible(), QSystemTrayIcon::isSystemTrayAvailable());
}

