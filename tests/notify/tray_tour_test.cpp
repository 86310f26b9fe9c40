// The tray's three moments as the real tour drives them through CTray: the start that hides
// the window (lamp 0, tip, balloon), a bid outcome (lamp 8 and the tip with the tasks left),
// and the end of the tour (lamp 12), with the lamp animation in between.
#include "notify/desktop/Tray.h"

#include "TourFixture.h"

#include <QApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

class TrayTour : public qvtest::TourFixture {
protected:
    void UseTray(CTray& tray) {
        TourDeps d = tour->Deps();
        d.tray = &tray;
        tour = std::make_unique<Tour>(d);
    }
};

} // namespace

TEST_F(TrayTour, StartBidAndEndThroughTheTrayIcon) {
    CTray ctray(nullptr, [] { return true; });
    UseTray(ctray);
    Add(u"due now"_s, 10, 10);
    Add(u"later"_s, 90000);
    ctx.settings.tourStyle = 5;
    ASSERT_TRUE(tour->StartTour(false));

    EXPECT_EQ(ctray.Picture(), 0);
    EXPECT_EQ(ctray.ToolTipText(), u"Quorvin[入札タイマー作動中] 2 個の入札タスクを監視中。"_s);
    ASSERT_TRUE(ctray.Visible());
    EXPECT_TRUE(ctray.LastBalloon().shown);
    EXPECT_EQ(ctray.LastBalloon().icon, u"i"_s);
    EXPECT_EQ(ctray.LastBalloon().title, u"Quorvin"_s);
    EXPECT_EQ(ctray.LastBalloon().text, u"タスクトレイに格納して、自動入札を継続します。"_s);
    EXPECT_TRUE(window.hidden);
    EXPECT_TRUE(ctray.CanHide());

    for (int i = 0; i < 3; ++i)
        ctray.AnimateStep();
    EXPECT_EQ(ctray.Picture(), 3);

    tour->TourStep(); // the first task's bid
    ASSERT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(ctray.Picture(), 8);
    EXPECT_EQ(ctray.ToolTipText(), u"Quorvin[タスク.0 の入札成功]\r\n残り、1 個。"_s);
    EXPECT_EQ(ctray.SystemIcon()->toolTip(), u"Quorvin[タスク.0 の入札成功]\n残り、1 個。"_s);
    ctray.AnimateStep();
    EXPECT_EQ(ctray.Picture(), 9);

    tour->CompleteTour();
    EXPECT_EQ(ctray.Picture(), 12);
    EXPECT_EQ(ctray.ToolTipText(), u"Quorvin[全タスク終了]ダブルクリックで結果確認できます。"_s);
    ctray.AnimateStep();
    EXPECT_EQ(ctray.Picture(), 12);
}

TEST_F(TrayTour, WithoutNotificationAreaTheWindowIsToldNotToHide) {
    CTray ctray(nullptr, [] { return false; });
    UseTray(ctray);
    Add(u"later"_s, 90000);
    ctx.settings.tourStyle = 5;
    ASSERT_TRUE(tour->StartTour(false));
    // The tour asked for the icon and the hide; the icon could not be shown, and the window
    // (which asks CanHide) minimises instead.
    EXPECT_EQ(ctray.Picture(), 0);
    EXPECT_FALSE(ctray.Visible());
    EXPECT_FALSE(ctray.CanHide());
    EXPECT_FALSE(ctray.LastBalloon().shown);
}

