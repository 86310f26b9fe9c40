// What a new user meets in the first hour at the window, on the real widgets offscreen: a
// readable grid at the first start's size, the console kept readable by the compact tour and the
// user's own size back after it, the notice when the window is minimised without a tray, the
// warning when no browser can be started, labelled account fields, the whole search
// placeholder, the hint beside (not over) the preview, toolbar buttons that stay in place.
// Pictures go to build/screenshots/first-hour-*.png.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "app/TourDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "store/Settings.h"
#include "system/SystemIntegration.h"
#include "notify/desktop/Desktop.h"
#include "notify/desktop/Tray.h"
#include "tour/Tour.h"
#include "ui/FormAccount.h"
#include "ui/FormMain.h"
#include "ui/FormOption.h"
#include "ui/GridTask.h"
#include "ui/ItemPreviewPane.h"
#include "ui/MainTimers.h"
#include "ui/SearchBox.h"
#include "ui/UiMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

QImage Save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    HeadlessTray tray;
    HeadlessSound sound;
    HeadlessKeepAwake awake;
    std::unique_ptr<FormMain> form;
    std::unique_ptr<Tour> tour;

    explicit Fixture(CTray* ctray = nullptr) {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        qvtest::FillSampleList(ctx.tasks, kNow);
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock, ctray);
        UiMessageBox::ClearAnswered();
    }
    ~Fixture() {
        tour.reset();
        form.reset();
        while (!UiMessageBox::Answered().isEmpty()) UiMessageBox::ClearAnswered();
    }
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    Tour& MakeTour(int style) {
        ctx.settings.tourStyle = style;
        TourDeps d = MakeTourDeps(
            ctx, *form, tray, sound, &awake, [](const QString&) -> BidEngine* { return nullptr; },
            nullptr, nullptr, nullptr, [] { return 0; });
        d.host = &form->Ports();
        d.refreshTask = [](int) {};
        tour = std::make_unique<Tour>(d);
        return *tour;
    }
    QWidget* ToolButton(const QString& caption) {
        auto* bar = form->findChild<QToolBar*>(u"TBar"_s);
        return bar->widgetForAction(form->Action(caption));
    }
};

} // namespace

TEST(FirstHour, TheFirstStartSizeShowsTitlesOnASmallLaptopScreen) {
    // The size the settings give a first start on a 1366 x 768 screen.
    Fixture f;
    HeadlessHost screenHost;
    screenHost.screen = QRect(0, 0, 1366, 768);
    AppContext first{f.clock, screenHost};
    first.startup.dataFolder = f.dir.path() + u"/first"_s;
    LoadSettings(first);
    const WindowGeometry g = screenHost.geometry;
    ASSERT_GT(g.width, 0);
    const QSize size(g.width / FormMain::kTwipsPerPixel, g.height / FormMain::kTwipsPerPixel);
    EXPECT_LE(size.width(), 1366);
    EXPECT_LE(size.height(), 768);
    f.form->resize(size);
    f.Show();
    f.form->RebuildTaskGrid();
    GridTask& grid = f.form->Grid();
    // The header reads "商品名" whole, and a title of 20 characters shows whole.
    const QFontMetrics header(grid.horizontalHeader()->font());
    const QFontMetrics cells(grid.font());
    const int title = grid.columnWidth(GridColumn::Title);
    EXPECT_GT(title, header.horizontalAdvance(u"商品名"_s) + 10);
    EXPECT_GT(title, cells.horizontalAdvance(u"ニコン F3 ボディ 中古 美品 ファインダー"_s));
    // The other columns keep their header widths; the title takes what is left of the grid.
    for (int c = 0; c < GridColumn::Count; ++c)
        if (c != GridColumn::Title && c != GridColumn::Account && !grid.isColumnHidden(c)) {
            EXPECT_EQ(grid.columnWidth(c), grid.HeaderColumnWidth(c)) << c;
        }
    int used = 0;
    for (int c = 0; c < GridColumn::Count; ++c)
        if (!grid.isColumnHidden(c)) used += grid.columnWidth(c);
    EXPECT_GE(used, grid.width() - GridTask::kTitleWidthReserve - 1);
    // The search box (placeholder included) has its place on the toolbar at this size.
    auto* search = f.form->findChild<SearchBox*>(u"ComboSearch"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    Save(*f.form, u"first-hour-grid-at-first-start-size.png"_s);
}

TEST(FirstHour, TheWholeSearchPlaceholderShows) {
    Fixture f;
    f.form->resize(1200, 700);
    f.Show();
    auto* search = f.form->findChild<SearchBox*>(u"ComboSearch"_s);
    ASSERT_NE(search, nullptr);
    QLineEdit* edit = search->lineEdit();
    EXPECT_EQ(edit->text(), u"ここに商品検索文字列または、URLを入力してスタート！"_s);
    // The text fits its box: nothing is scrolled out of view at either end.
    const int textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
    EXPECT_GT(edit->contentsRect().width(), textWidth) << edit->width() << " " << textWidth;
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    Save(*bar, u"first-hour-search-placeholder.png"_s);
}

TEST(FirstHour, TheToolbarButtonsStayInPlaceWhenTheShutdownButtonAppears) {
    Fixture f;
    f.form->resize(1200, 700);
    f.Show();
    QList<QPoint> before;
    const QStringList captions = FormMain::ToolbarCaptions();
    for (const QString& caption : captions)
        if (caption != u"シャットダウン"_s) before << f.ToolButton(caption)->pos();
    EXPECT_FALSE(f.form->Action(u"シャットダウン"_s)->isVisible());
    f.form->SetShutdownButton(true, false, true); // as a tour starts
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.ToolButton(u"シャットダウン"_s)->isVisible());
    QList<QPoint> during;
    for (const QString& caption : captions)
        if (caption != u"シャットダウン"_s) during << f.ToolButton(caption)->pos();
    EXPECT_EQ(during, before);
    // Where the shutdown button stands, its space was kept.
    const QPoint shutdownAt = f.ToolButton(u"シャットダウン"_s)->pos();
    EXPECT_GT(shutdownAt.x(), f.ToolButton(u"タイマー"_s)->pos().x());
    EXPECT_LT(shutdownAt.x(), f.ToolButton(u"コンソール"_s)->pos().x());
    f.form->SetShutdownButton(false, false, false); // as it stops
    QCoreApplication::processEvents();
    QList<QPoint> after;
    for (const QString& caption : captions)
        if (caption != u"シャットダウン"_s) after << f.ToolButton(caption)->pos();
    EXPECT_EQ(after, before);
}

TEST(FirstHour, TheCompactTourKeepsTheConsoleReadableAndGivesBackTheUsersSize) {
    Fixture f;
    f.Show();
    // The user's own size, and the console the user opened.
    f.form->resize(1010, 610);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->size() == QSize(1010, 610); }));
    QTest::mouseClick(f.ToolButton(u"コンソール"_s), Qt::LeftButton);
    ASSERT_TRUE(f.form->IsConsoleShown());
    QStringList lines;
    for (int i = 0; i < 12; ++i) lines << u"[12:00:%1] 巡回のログ %2 行目"_s.arg(i, 2, 10, QChar(u'0')).arg(i);
    f.form->SetConsoleText(lines.join(u"\r\n"_s));

    Tour& tour = f.MakeTour(1); // compact display
    ASSERT_TRUE(tour.StartTour(false));
    QCoreApplication::processEvents();
    QPlainTextEdit* console = f.form->ConsolePane();
    EXPECT_TRUE(console->isVisible());
    // At least five lines of the console in view, the grid still there above it.
    const int lineHeight = QFontMetrics(console->font()).lineSpacing();
    EXPECT_TRUE(qvtest::WaitUntil([&] {
        return console->viewport()->height() >= FormMain::kConsoleMinimumLines * lineHeight;
    })) << console->viewport()->height() << " < 5 x " << lineHeight;
    EXPECT_GE(f.form->Grid().height(), FormMain::kPaneMinimumHeight);
    EXPECT_LT(f.form->height(), 610); // still a compact window
    // What the settings would save meanwhile is the user's size, not the tour's.
    EXPECT_EQ(f.form->Geometry().height, 610 * FormMain::kTwipsPerPixel);
    Save(*f.form, u"first-hour-compact-tour-with-console.png"_s);

    tour.StopTour();
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->size() == QSize(1010, 610); }))
        << f.form->width() << "x" << f.form->height();
    EXPECT_TRUE(f.form->IsConsoleShown());

    // Without the console the compact window is as short as before.
    f.form->ShowConsole(false);
    ASSERT_TRUE(tour.StartTour(false));
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 225; })) << f.form->height();
    // Opening the console during the tour makes room for its lines.
    f.form->ShowConsole(true);
    EXPECT_TRUE(qvtest::WaitUntil([&] {
        return console->viewport()->height() >= FormMain::kConsoleMinimumLines * lineHeight;
    })) << console->viewport()->height();
    tour.StopTour();
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->size() == QSize(1010, 610); }))
        << f.form->width() << "x" << f.form->height();
}

TEST(FirstHour, PuttingTheWindowAwayWithoutATrayTellsOnceThatTheTourGoesOn) {
    CTray noTray(nullptr, [] { return false; });
    Fixture f(&noTray);
    f.Show();
    EXPECT_EQ(f.form->NoTrayNotice(), nullptr);
    f.form->HideWindow(); // a close during the tour, or TOUR STYLE 5
    EXPECT_EQ(f.form->WindowState(), 1);
    EXPECT_FALSE(f.form->isHidden());
    auto* notice = qobject_cast<QMessageBox*>(f.form->NoTrayNotice());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Not modal: the tour's timers and the window's events go on under it.
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(notice->text(), FormMain::NoTrayNoticeText());
    EXPECT_TRUE(notice->text().startsWith(u"巡回（自動入札）は続いています。"_s));
    EXPECT_TRUE(notice->text().contains(u"元に戻すには"_s));
    Save(*notice, u"first-hour-no-tray-notice.png"_s);
    QTest::mouseClick(notice->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->NoTrayNotice() == nullptr; }));

    // Back and away again: the notice is not repeated.
    f.form->SetWindowState(0);
    f.form->HideWindow();
    EXPECT_EQ(f.form->WindowState(), 1);
    EXPECT_EQ(f.form->NoTrayNotice(), nullptr);
}

TEST(FirstHour, NoBrowserToStartShowsTheWarningAndWhatToSet) {
    // The first run opens the manual's page in the desktop's browser; the desktop has none.
    Fixture f;
    QStringList asked;
    FormOptionHooks hooks;
    hooks.launch.openWithDesktop = [&](const QUrl& url) {
        asked << url.toString();
        return false;
    };
    hooks.launch.startProgram = [](const QString&, const QStringList&, const QString&) {
        return false;
    };
    FormOption form(f.ctx, hooks, FormOption::Mode::Settings);
    form.show();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok); // the welcome
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok); // the warning
    form.PrepareFirstRun();
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(UiMessageBox::Answered().size(), 2);
    const QString warning = UiMessageBox::Answered()[1];
    EXPECT_TRUE(warning.startsWith(
        u"外部ブラウザを起動できませんでした。パスが間違っているなどの可能性が考えられるのでもう一度確認して下さい。"_s))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(u"環境設定の「外部ブラウザ」"_s));
    EXPECT_TRUE(warning.contains(u"BROWSER"_s));
    // The same in the sidebar's help of the dialog (any help link of the window).
    UiMessageBox::ClearAnswered();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    form.OpenHelp(u"Page_6_Option.htm"_s);
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{DefaultBrowserMissingText()});
}

TEST(FirstHour, TheAccountFieldsHaveVisibleLabels) {
    Fixture f;
    f.ctx.settings.yahooEmail = u"default_id"_s;
    FormAccount w(f.ctx, u"YAHOO"_s);
    w.resize(580, 384);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* label;
        const char* field;
        QString text;
    } expected[] = {{"IdLabel", "IdField", u"ID"_s},
                    {"PasswordLabel", "PasswordField", u"パスワード"_s},
                    {"MemoLabel", "MemoField", u"メモ"_s}};
    for (const auto& e : expected) {
        auto* label = w.findChild<QLabel*>(QString::fromLatin1(e.label));
        auto* field = w.findChild<QLineEdit*>(QString::fromLatin1(e.field));
        ASSERT_NE(label, nullptr) << e.label;
        ASSERT_NE(field, nullptr) << e.field;
        EXPECT_EQ(label->text(), e.text);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->buddy(), field);
        // Beside its field, on the same row, to its left, not covering it.
        const QRect l(label->mapTo(&w, QPoint(0, 0)), label->size());
        const QRect r(field->mapTo(&w, QPoint(0, 0)), field->size());
        EXPECT_LE(l.right(), r.left()) << e.label;
        EXPECT_TRUE(l.top() < r.bottom() && r.top() < l.bottom()) << e.label;
        // The whole label text shows.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(e.text));
    }
    Save(w, u"first-hour-account-fields.png"_s);
}

TEST(FirstHour, TheFirstRegistrationHintStaysBesideThePreview) {
    Fixture f;
    f.form->resize(1200, 700);
    f.Show();
    f.form->RebuildTaskGrid();
    f.form->Timers().ShowMemorandum();
    for (int k = 0; k < 6; ++k) f.form->Timers().MemorandumTick();
    QWidget& preview = f.form->ItemPreview();
    ASSERT_TRUE(preview.isVisible());
    const QRect previewRect(preview.mapTo(f.form.get(), QPoint(0, 0)), preview.size());
    QLabel* note = f.form->Timers().MemorandumLabel(1);
    ASSERT_TRUE(note->isVisible());
    EXPECT_FALSE(note->geometry().intersects(previewRect))
        << note->geometry().x() << " " << previewRect.right();
    // Still next to the timer button's row, below the toolbar.
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    EXPECT_GE(note->y(), bar->geometry().bottom());
    Save(*f.form, u"first-hour-registration-hint.png"_s);
}

TEST(FirstHour, ThePlaceholderShowsAfterTheHistoryIsLoaded) {
    // At start the settings hand the box its history (the addresses searched before): the
    // placeholder stays, in grey, until the user goes there.
    Fixture f;
    f.ctx.settings.searchHistory = {u"http://page.auctions.yahoo.co.jp/jp/auction/x100000002"_s,
                                    u"http://page.auctions.yahoo.co.jp/jp/auction/x100000001"_s};
    f.form->ReloadSearchHistory();
    f.form->resize(1200, 700);
    f.Show();
    auto* search = f.form->findChild<SearchBox*>(u"ComboSearch"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->currentText(), u"ここに商品検索文字列または、URLを入力してスタート！"_s);
    EXPECT_EQ(search->History().size(), 2);
    EXPECT_FALSE(search->hasFocus());
}

TEST(FirstHour, ALongOperationAtStartLeavesThePlaceholderInTheSearchBox) {
    // The start-up refresh disables the window before it is shown; the focus that Qt moves on
    // to the search box meanwhile goes back to the window, so the placeholder stays.
    Fixture f;
    f.form->setEnabled(false);
    f.form->setEnabled(true);
    auto* search = f.form->findChild<SearchBox*>(u"ComboSearch"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_NE(f.form->focusWidget(), search->lineEdit());
    f.form->resize(1200, 700);
    f.Show();
    f.form->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->IsShowingPlaceholder());
    EXPECT_EQ(search->currentText(), u"ここに商品検索文字列または、URLを入力してスタート！"_s);
    // What the user typed stays the user's: a long operation does not take the focus away.
    QTest::mouseClick(search->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(search->lineEdit(), u"x100000001"_s);
    f.form->setEnabled(false);
    f.form->setEnabled(true);
    EXPECT_EQ(search->currentText(), u"x100000001"_s);
}
