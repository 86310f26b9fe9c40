// The grid's task commands on the real main window: the two context menus, their entries on
// one task and on a range, the keys by focus and the mouse on the grid.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/SiteTable.h"
#include "tasks/TaskListFile.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/SearchBox.h"
#include "ui/TaskMenus.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Drives the grid's context menus, keys, mouse actions and drops, and the toolbar's drop-down
// menus, on a real main window. A fixture builds a temporary data folder, a sample list of 14
// tasks, a host with scripted answers and the window around one shared context. Tests select rows,
// trigger an action or send an event, and then compare the task list, the status line and the
// host's messages. Answers and hooks have to be set before the action that uses them. The checked
// timer button stands for a running tour, during which the list must not change.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// Order matters: ctx is built on clock and host, and the form on the context's tasks and settings,
// so the form comes later and is destroyed first. The fixture never deletes menus itself.
struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    std::unique_ptr<FormMain> form;
    TaskMenus* menus = nullptr;

    explicit Fixture(bool samples = true) {
        // Files such as the one behind copy and cut then go to the temporary folder and not to the
        // user's own data.
        ctx.startup.dataFolder = dir.path();
        if (samples) qvtest::FillSampleList(ctx.tasks, kNow);
        for (int i = 0; i < ctx.tasks.Count(); ++i)
            ctx.tasks.at(i).Url[1] = u"https://aff.example/go?i=%1"_s.arg(i);
        // Gives the list a name that tests can check after merges and pastes. Nothing is written
        // to this path here.
        ctx.tasks.SetCurrentFile(dir.path() + u"/タスクリスト/main.qvtask"_s);
        // Marks the present state as unmodified, so a later IsModified() reflects what the test
        // did.
        ctx.tasks.TakeSnapshot();
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        form->resize(1000, 640);
        menus = new TaskMenus(*form, ctx);
        form->RebuildTaskGrid();
        form->show();
        // Focus, mouse and key events need a window that is really shown. EXPECT is used because
        // the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Runs before the members are destroyed, so no popup is left open while the window goes away,
    // even if a test ended early.
    ~Fixture() {
        for (QMenu* m : {menus->SingleMenu(), menus->RangeMenu()}) m->hide();
    }
    GridTask& Grid() { return form->Grid(); }
    // Scrolls first, because visualRect is relative to the viewport and a row further down could
    // otherwise give a point outside it. The result fits calls that take viewport coordinates.
    QPoint CellCentre(int row, int column = GridColumn::Title) {
        Grid().scrollTo(Grid().model()->index(row, column));
        return Grid().visualRect(Grid().model()->index(row, column)).center();
    }
    QStringList Titles() const {
        QStringList t;
        for (const BidTask& b : ctx.tasks.Tasks()) t << b.Title;
        return t;
    }
    std::vector<bool> Enabled() const {
        std::vector<bool> e;
        for (const BidTask& b : ctx.tasks.Tasks()) e.push_back(b.Enabled);
        return e;
    }
    // With an empty history the index is -1, for which value() returns an empty string instead of
    // failing.
    QString LastStatus() const { return host.statusHistory.value(host.statusHistory.size() - 1); }
    // Moves the focus first, since the commands under test depend on which control has it, then
    // sends the key to the same widget.
    void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        w->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w, Qt::Key(key), mods);
    }
};

// Separators become "-", so positions in the result match those in menu->actions(), which counts
// separators too.
QStringList Captions(const QMenu* menu) {
    QStringList c;
    for (const QAction* a : menu->actions()) c << (a->isSeparator() ? u"-"_s : a->text());
    return c;
}

// The window with an open menu in one picture: a menu is a window of its own, drawn where it
// pops up; the picture grows where the menu reaches beyond the window.
void SaveWithMenu(FormMain& form, QMenu* menu, const QString& name) {
    // Lets pending layout and paint work finish before the window and the menu are grabbed.
    QCoreApplication::processEvents();
    const QImage formImage = form.grab().toImage();
    const QImage menuImage = menu->grab().toImage();
    const QRect formRect(form.mapToGlobal(QPoint(0, 0)), formImage.size());
    const QRect menuRect(menu->pos(), menuImage.size());
    // The union also covers a menu that sticks out to the left or above. With the window at x 100
    // and the menu at x 80 the picture starts at 80, and the window is drawn at x 20.
    const QRect all = formRect.united(menuRect);
    QImage image(all.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(formRect.topLeft() - all.topLeft(), formImage);
    p.drawImage(menuRect.topLeft() - all.topLeft(), menuImage);
    p.end();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name));
}

TEST(TaskMenus, CaptionsSeparatorsAndBoldDefaults) {
    Fixture f;
    EXPECT_EQ(Captions(f.menus->SingleMenu()), SingleTaskMenuCaptions());
    EXPECT_EQ(Captions(f.menus->RangeMenu()), RangeMenuCaptions());
    // The count includes the separators, because the list above equals Captions(), which contains
    // them. Index 21 is therefore the last entry.
    EXPECT_EQ(SingleTaskMenuCaptions().size(), 22);
    EXPECT_EQ(SingleTaskMenuCaptions().value(21), u"入札を確認"_s);
    EXPECT_EQ(RangeMenuCaptions().value(8), u"今すぐ一括入札"_s);
    EXPECT_EQ(f.menus->SingleMenu()->defaultAction()->text(), u"詳細確認 [DblClick]"_s);
    EXPECT_EQ(f.menus->RangeMenu()->defaultAction()->text(), u"保留にする [Space]"_s);
}

TEST(TaskMenus, BidEntriesDisabledForEndedBidAndWonTasks) {
    Fixture f;
    for (int state = 0; state <= 9; ++state) {
        f.ctx.tasks.at(0).State = qint16(state);
        QMenu* menu = f.menus->OpenMenuAt(f.CellCentre(0));
        ASSERT_EQ(menu, f.menus->SingleMenu()) << state;
        // States 1, 4 and 5 rule out a bid; the failed states 6 to 8 still allow one. The menu is
        // opened anew for each state, so the entries have to follow the task's state at that
        // moment.
        const bool bids = state != 1 && state != 4 && state != 5;
        EXPECT_EQ(f.menus->SingleAction(SingleEntry::BidTest)->isEnabled(), bids) << state;
        EXPECT_EQ(f.menus->SingleAction(SingleEntry::BidNow)->isEnabled(), bids) << state;
        for (int e : {0, 1, 3, 5, 6, 7, 9, 10, 12, 14, 16, 21})
            EXPECT_TRUE(f.menus->SingleAction(e)->isEnabled()) << state << " " << e;
        // Closes the popup so that the next round opens the menu again.
        menu->hide();
    }
}

TEST(TaskMenus, RightClickPicksTheMenuAndTheSelection) {
    Fixture f;
    // One row selected: the clicked row becomes the selection, single menu.
    f.Grid().SelectTaskRows(2);
    // The click moves the selection from row 2 to row 5 before the menu opens, so the commands act
    // on the row under the mouse.
    EXPECT_EQ(f.menus->OpenMenuAt(f.CellCentre(5)), f.menus->SingleMenu());
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{5});
    f.menus->SingleMenu()->hide();
    // Inside a range: the range menu, the range kept.
    f.Grid().SelectTaskRows(4, 2);
    EXPECT_EQ(f.menus->OpenMenuAt(f.CellCentre(3)), f.menus->RangeMenu());
    // Selected from 4 up to 2, yet the rows are reported in rising order.
    EXPECT_EQ(f.Grid().SelectedTaskRows(), (std::vector<int>{2, 3, 4}));
    f.menus->RangeMenu()->hide();
    // Outside the range: the clicked row alone, single menu.
    EXPECT_EQ(f.menus->OpenMenuAt(f.CellCentre(8)), f.menus->SingleMenu());
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{8});
    f.menus->SingleMenu()->hide();
    // Below the last row: nothing.
    f.Grid().resize(f.Grid().width(), 2000);
    // Row 13 is the last of the 14. Stretching the grid leaves blank space below it, and the point
    // tested lies three row heights down in that space.
    const QRect last = f.Grid().visualRect(f.Grid().model()->index(13, GridColumn::Title));
    EXPECT_EQ(f.menus->OpenMenuAt(last.center() + QPoint(0, 3 * last.height())), nullptr);
    // While the timer button is down: nothing.
    f.form->Action(u"タイマー"_s)->setChecked(true);
    EXPECT_EQ(f.menus->OpenMenuAt(f.CellCentre(1)), nullptr);
    EXPECT_FALSE(f.menus->MenusAvailable());
}

TEST(TaskMenus, NoMenuOnAnEmptyList) {
    Fixture f(false);
    EXPECT_FALSE(f.menus->MenusAvailable());
    EXPECT_EQ(f.menus->OpenMenuAt(QPoint(10, 10)), nullptr);
}

TEST(TaskMenus, SingleTaskCommandsChangeOnlyTheirTask) {
    Fixture f;
    const QStringList titles = f.Titles();
    // A local copy that is changed along with each command. Comparing the whole vector also
    // catches a command that touches another task.
    std::vector<bool> enabled = f.Enabled();

    f.Grid().SelectTaskRows(1);
    f.menus->SingleAction(SingleEntry::ToggleHold)->trigger();
    enabled[1] = false;
    EXPECT_EQ(f.Enabled(), enabled);
    EXPECT_EQ(f.LastStatus(), u"\""_s + titles[1] + u"\"を保留にしました。"_s);
    f.menus->SingleAction(SingleEntry::ToggleHold)->trigger();
    enabled[1] = true;
    EXPECT_EQ(f.Enabled(), enabled);
    EXPECT_EQ(f.LastStatus(), u"\""_s + titles[1] + u"\"の保留を解除しました。"_s);

    f.menus->SingleAction(SingleEntry::Copy)->trigger();
    EXPECT_EQ(f.LastStatus(), u"\""_s + titles[1] + u"\" をコピーしました。"_s);
    EXPECT_EQ(f.Titles(), titles);
    // Copy works through a task list file, not the system clipboard, so reading that file shows
    // what a paste would bring in.
    std::vector<BidTask> copied = ReadTaskListFile(ClipboardFilePath(f.ctx.startup)).tasks;
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].Title, titles[1]);

    f.Grid().SelectTaskRows(3);
    f.menus->SingleAction(SingleEntry::Delete)->trigger();
    QStringList expected = titles;
    expected.removeAt(3);
    EXPECT_EQ(f.Titles(), expected);
    EXPECT_EQ(f.LastStatus(), u"\""_s + titles[3] + u"\" を削除しました。"_s);
    // The row number stays selected, not the task: row 3 now holds what used to be task 4, and the
    // cut below acts on that one.
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{3});

    f.menus->SingleAction(SingleEntry::Cut)->trigger(); // now the former task 4
    expected.removeAt(3);
    EXPECT_EQ(f.Titles(), expected);
    EXPECT_EQ(f.LastStatus(), u"\""_s + titles[4] + u"\" を切り取りました。"_s);
    copied = ReadTaskListFile(ClipboardFilePath(f.ctx.startup)).tasks;
    // A single task again: the cut replaced the copied task in the file and did not add to it.
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].Title, titles[4]);
}

TEST(TaskMenus, BrowserEntriesAndEngineHooks) {
    Fixture f;
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    QSignalSpy external(f.form.get(), &FormMain::ExternalPageRequested);
    std::vector<std::pair<QString, int>> calls;
    f.menus->hooks.loginNow = [&](int i) { calls.push_back({u"login"_s, i}); };
    f.menus->hooks.bidTest = [&](int i) { calls.push_back({u"test"_s, i}); };
    // A single bid must ask for dialogs, while the range command passes false. Recording the flag
    // as part of the name checks both at once.
    f.menus->hooks.bidNow = [&](int i, bool dialogs) {
        calls.push_back({dialogs ? u"bid+dialogs"_s : u"bid"_s, i});
    };
    f.menus->hooks.showReportText = [&](int i) { calls.push_back({u"report"_s, i}); };
    f.menus->hooks.openTaskDialog = [&](int i) {
        // The window must be disabled for as long as the dialog hook runs; the check after the
        // loop makes sure it was enabled again.
        EXPECT_FALSE(f.form->isEnabled());
        calls.push_back({u"dialog"_s, i});
    };
    f.Grid().SelectTaskRows(2);
    for (int e : {SingleEntry::Browser, SingleEntry::ExternalBrowser, SingleEntry::Login,
                  SingleEntry::ReportText, SingleEntry::BidTest, SingleEntry::BidNow,
                  SingleEntry::Details})
        f.menus->SingleAction(e)->trigger();
    ASSERT_EQ(navigate.size(), 1);
    // The fixture wrote the row number into each task's address, so i=2 proves that the address
    // came from the selected row.
    EXPECT_EQ(navigate[0][0].toString(), u"https://aff.example/go?i=2"_s);
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external[0][0].toString(), u"https://aff.example/go?i=2"_s);
    const std::vector<std::pair<QString, int>> want = {
        {u"login"_s, 2}, {u"report"_s, 2}, {u"test"_s, 2}, {u"bid+dialogs"_s, 2}, {u"dialog"_s, 2}};
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(f.form->isEnabled());
    // A task that was bid on: the bid entries do nothing even when triggered.
    calls.clear();
    // The state changes without the menu being opened again, so this does not depend on OpenMenuAt
    // having greyed the entries.
    f.ctx.tasks.at(2).State = 4;
    f.menus->SingleAction(SingleEntry::BidNow)->trigger();
    f.menus->SingleAction(SingleEntry::BidTest)->trigger();
    EXPECT_TRUE(calls.empty());
}

TEST(TaskMenus, RangeCommandsActOnTheRangeOnly) {
    Fixture f;
    const QStringList titles = f.Titles();
    const std::vector<bool> before = f.Enabled();
    f.Grid().SelectTaskRows(4, 2); // current row 4, the selection ends at 2
    f.menus->RangeAction(RangeEntry::Hold)->trigger();
    std::vector<bool> e = before;
    // Release sets tasks 2 to 4 to active outright and does not bring back earlier values, so the
    // same three entries are simply set in both steps.
    e[2] = e[3] = e[4] = false;
    EXPECT_EQ(f.Enabled(), e);
    EXPECT_EQ(f.LastStatus(), u"3 個のタスクを保留にしました。"_s);
    EXPECT_EQ(f.Grid().SelectedTaskRows(), (std::vector<int>{2, 3, 4}));

    f.menus->RangeAction(RangeEntry::Release)->trigger();
    e[2] = e[3] = e[4] = true;
    EXPECT_EQ(f.Enabled(), e);
    EXPECT_EQ(f.LastStatus(), u"3 個のタスクの保留を解除しました。"_s);

    f.menus->RangeAction(RangeEntry::Copy)->trigger();
    EXPECT_EQ(f.LastStatus(), u"3 個のタスクをコピーしました。"_s);
    std::vector<BidTask> copied = ReadTaskListFile(ClipboardFilePath(f.ctx.startup)).tasks;
    ASSERT_EQ(copied.size(), 3u);
    // The tasks are stored in list order although the range was selected from the bottom up.
    EXPECT_EQ(copied[0].Title, titles[2]);
    EXPECT_EQ(copied[2].Title, titles[4]);
    EXPECT_EQ(f.Titles(), titles);

    f.menus->RangeAction(RangeEntry::Delete)->trigger();
    QStringList expected = titles;
    // Removes three titles from position 2, which leaves 11, so the old current row 4 still exists
    // and can stay selected.
    expected.remove(2, 3);
    EXPECT_EQ(f.Titles(), expected);
    EXPECT_EQ(f.LastStatus(), u"3 個のタスクを削除しました。"_s);
    // The selection collapses to the former current row.
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{4});

    f.Grid().SelectTaskRows(0, 1);
    f.menus->RangeAction(RangeEntry::Cut)->trigger();
    expected.remove(0, 2);
    EXPECT_EQ(f.Titles(), expected);
    EXPECT_EQ(f.LastStatus(), u"2 個のタスクを切り取りました。"_s);
    copied = ReadTaskListFile(ClipboardFilePath(f.ctx.startup)).tasks;
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].Title, titles[0]);
}

TEST(TaskMenus, RangeBidVisitsFromTheHigherIndexDownAfterYes) {
    Fixture f;
    std::vector<int> order;
    f.menus->hooks.bidNow = [&](int i, bool dialogs) {
        // A bulk bid must not open a dialog for each task, so the hook has to receive false.
        EXPECT_FALSE(dialogs);
        order.push_back(i);
    };
    f.Grid().SelectTaskRows(5, 7);
    // Without the confirmation no bid may start. Each trigger gets its own scripted answer.
    f.host.answers = {MsgAnswer::No};
    f.menus->RangeAction(RangeEntry::BidNowAll)->trigger();
    EXPECT_TRUE(order.empty());
    f.host.answers = {MsgAnswer::Yes};
    f.menus->RangeAction(RangeEntry::BidNowAll)->trigger();
    // Going from the highest index down keeps the numbers still to be visited valid even if a
    // visited task left the list.
    EXPECT_EQ(order, (std::vector<int>{7, 6, 5}));
    EXPECT_EQ(f.host.messages.back().text,
              u"選択したタスクを今すぐ一括入札します。本当に実行しますか？"_s);
    EXPECT_TRUE(f.ctx.console.Text().contains(u"一括入札を開始します。"_s));
    EXPECT_EQ(f.LastStatus(), u"3 個のタスクに入札しました。"_s);
}

TEST(TaskMenus, SpaceOnARange) {
    struct Case {
        std::vector<bool> range; // tasks 0..2
        bool after;
    };
    // Space treats the range as one: if all tasks are active they all go on hold, otherwise they
    // all become active. Flipping each task would turn true, true, false into false, false, true;
    // the rule gives three times true.
    const Case cases[] = {
        {{true, true, false}, true},   // only the last on hold: all active
        {{false, true, true}, true},   // the first on hold
        {{true, true, true}, false},   // all active: all on hold
        {{false, false, false}, true}, // all on hold: all active
    };
    for (const Case& c : cases) {
        // A new window for each case, so no selection or hold flag carries over.
        Fixture f;
        for (int i = 0; i < 3; ++i) f.ctx.tasks.at(i).Enabled = c.range[size_t(i)];
        // Task 3 lies just outside the range and shows whether the command reaches one row too
        // far.
        const bool fourth = f.ctx.tasks.at(3).Enabled;
        f.Grid().SelectTaskRows(0, 2);
        f.Key(&f.Grid(), Qt::Key_Space);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.ctx.tasks.at(i).Enabled, c.after) << i;
        EXPECT_EQ(f.ctx.tasks.at(3).Enabled, fourth);
    }
}

TEST(TaskMenus, KeysByFocus) {
    Fixture f;
    const QStringList titles = f.Titles();
    f.Grid().SelectTaskRows(0);
    // Grid focus: Space toggles, Delete deletes, Ctrl+A selects every row.
    f.Key(&f.Grid(), Qt::Key_Space);
    EXPECT_FALSE(f.ctx.tasks.at(0).Enabled);
    f.Key(&f.Grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.Grid().SelectedTaskRows().size(), size_t(titles.size()));
    // Reduces the selection to the last row first; otherwise Delete would act on all the rows that
    // Ctrl+A selected.
    f.Grid().SelectTaskRows(13);
    f.Key(&f.Grid(), Qt::Key_Delete);
    EXPECT_EQ(f.ctx.tasks.Count(), 13);
    // Shift or Alt with Delete: nothing.
    f.Key(&f.Grid(), Qt::Key_Delete, Qt::ShiftModifier);
    f.Key(&f.Grid(), Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(f.ctx.tasks.Count(), 13);

    // Search box: Space types, Ctrl+A selects its own text, not the grid's rows.
    QLineEdit* edit = f.form->SearchBoxWidget()->lineEdit();
    f.Grid().SelectTaskRows(1);
    edit->setFocus();
    // setText leaves the cursor at the end, so Space appends and Delete finds nothing to its
    // right. The field then holds "abc " with the blank.
    edit->setText(u"abc"_s);
    QTest::keyClick(edit, Qt::Key_Space);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), u"abc "_s);
    // Row 1 is still selected, so a Space or Delete that reached the grid would have changed or
    // removed that task. The console check below relies on the same selection.
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{1});
    EXPECT_TRUE(f.ctx.tasks.at(1).Enabled);
    EXPECT_EQ(f.ctx.tasks.Count(), 13);

    // Console: Delete and Space do nothing to the list.
    f.form->ShowConsole(true);
    f.Key(f.form->ConsolePane(), Qt::Key_Delete);
    f.Key(f.form->ConsolePane(), Qt::Key_Space);
    EXPECT_EQ(f.ctx.tasks.Count(), 13);
    EXPECT_TRUE(f.ctx.tasks.at(1).Enabled);
    f.form->ShowConsole(false);

    // Ctrl+H, Ctrl+N, Ctrl+T only with the grid focused.
    int reports = 0;
    f.menus->hooks.showReportText = [&](int) { ++reports; };
    QSignalSpy external(f.form.get(), &FormMain::ExternalPageRequested);
    // The same two keys are sent first from the search box and then from the grid. The counters
    // may rise only with the second pair.
    f.Key(edit, Qt::Key_H, Qt::ControlModifier);
    f.Key(edit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(external.size(), 0);
    f.Key(&f.Grid(), Qt::Key_H, Qt::ControlModifier);
    f.Key(&f.Grid(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(external.size(), 1);
}

TEST(TaskMenus, KeysDuringTheTourOnlyShowTheMessage) {
    Fixture f;
    f.Grid().SelectTaskRows(0);
    f.form->Action(u"タイマー"_s)->setChecked(true);
    f.Key(&f.Grid(), Qt::Key_Delete);
    f.Key(&f.Grid(), Qt::Key_Space);
    // Neither key may get through: the list keeps its 14 tasks and task 0 stays active.
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    EXPECT_TRUE(f.ctx.tasks.at(0).Enabled);
    EXPECT_EQ(f.LastStatus(), u"監視中はタスク操作はできません。"_s);
    EXPECT_EQ(f.host.statusPicture, 5); // "！"
    // Esc from any control: the stop request, even in the search box.
    f.Key(f.form->SearchBoxWidget()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(f.form->StopRequested());

    // A disabled window (a long operation runs): its own message.
    f.form->Action(u"タイマー"_s)->setChecked(false);
    // QWidget::event drops key presses of a disabled widget, so the message below cannot come from
    // the grid's own key handler. The key is sent directly, because a disabled widget does not
    // take the focus.
    f.form->setEnabled(false);
    QTest::keyClick(&f.Grid(), Qt::Key_Delete);
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    EXPECT_EQ(f.LastStatus(), u"データ更新中は操作できません。"_s);
    f.form->setEnabled(true);
}

TEST(TaskMenus, GridMouse) {
    Fixture f;
    // A click on the hold column toggles that task only.
    const std::vector<bool> before = f.Enabled();
    // Sent to the viewport, which receives a scroll area's mouse events and whose coordinates
    // CellCentre returns.
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, f.CellCentre(6, GridColumn::Hold));
    std::vector<bool> e = before;
    e[6] = !e[6];
    EXPECT_EQ(f.Enabled(), e);
    // A click elsewhere changes nothing.
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, f.CellCentre(7));
    EXPECT_EQ(f.Enabled(), e);

    std::vector<int> dialogs;
    f.menus->hooks.openTaskDialog = [&](int i) { dialogs.push_back(i); };
    QSignalSpy external(f.form.get(), &FormMain::ExternalPageRequested);
    QTest::mouseDClick(f.Grid().viewport(), Qt::LeftButton, {}, f.CellCentre(3));
    // Outside a tour a double click opens the task dialog and no page. During a tour it is the
    // other way round, so the dialog list keeps its single entry further down.
    EXPECT_EQ(dialogs, std::vector<int>{3});
    EXPECT_EQ(external.size(), 0);
    f.form->Action(u"タイマー"_s)->setChecked(true);
    QTest::mouseDClick(f.Grid().viewport(), Qt::LeftButton, {}, f.CellCentre(9));
    EXPECT_EQ(dialogs, std::vector<int>{3});
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external[0][0].toString(), u"https://aff.example/go?i=9"_s);
}

TEST(TaskMenus, CutAndPasteKeepTheListsName) {
    Fixture f;
    // The paste merges tasks from a file, and the list must not take over that file's name.
    const QString name = f.ctx.tasks.CurrentFile();
    const QStringList titles = f.Titles();
    f.Grid().SelectTaskRows(5, 6);
    f.Key(&f.Grid(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.ctx.tasks.Count(), 12);
    f.Key(&f.Grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    EXPECT_EQ(f.LastStatus(), u"コピーしたタスクをペーストしました。"_s);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), name);
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    // The pasted tasks need not return to rows 5 and 6, so sorted titles are compared: nothing
    // lost, nothing doubled.
    QStringList sortedBefore = titles, sortedAfter = f.Titles();
    sortedBefore.sort();
    sortedAfter.sort();
    EXPECT_EQ(sortedAfter, sortedBefore);
    EXPECT_EQ(f.Grid().SelectedTaskRows(), std::vector<int>{0});
    // A paste without the clipboard file does nothing.
    QFile::remove(ClipboardFilePath(f.ctx.startup));
    // An unchanged count shows that the paste also says nothing; comparing only the last text
    // would miss the same message sent again.
    const int statuses = int(f.host.statusHistory.size());
    f.menus->Paste();
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    EXPECT_EQ(int(f.host.statusHistory.size()), statuses);
}

TEST(TaskMenus, PicturesWithEachMenuOpen) {
    Fixture f;
    // With state 5 the picture shows the menu with its bid entries greyed out.
    f.ctx.tasks.at(4).State = 5;
    QMenu* single = f.menus->OpenMenuAt(f.CellCentre(4));
    ASSERT_EQ(single, f.menus->SingleMenu());
    // The popup has to be on screen before it is grabbed, as its position decides where it is
    // drawn in the picture.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return single->isVisible(); }));
    SaveWithMenu(*f.form, single, u"taskmenu_single.png"_s);
    single->hide();
    f.Grid().SelectTaskRows(2, 6);
    QMenu* range = f.menus->OpenMenuAt(f.CellCentre(3));
    ASSERT_EQ(range, f.menus->RangeMenu());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return range->isVisible(); }));
    SaveWithMenu(*f.form, range, u"taskmenu_range.png"_s);
}

} // namespace

namespace {

TEST(TaskMenus, DropOfAListFileMergesAndKeepsTheName) {
    Fixture f;
    const QString name = f.ctx.tasks.CurrentFile();
    // New keys that the sample list should not hold, so both tasks count as additions: 14 + 2 =
    // 16.
    std::vector<BidTask> extra = {qvtest::GridTask(u"YAHOO"_s, u"z100"_s, u"新しい品 一"_s, kNow.addDays(2)),
                                  qvtest::GridTask(u"YAHOO"_s, u"z101"_s, u"新しい品 二"_s, kNow.addDays(3))};
    const QString file = f.dir.path() + u"/dropped.qvtask"_s;
    ASSERT_TRUE(WriteTaskListFile(file, extra));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_EQ(f.menus->Drop(data), DropOutcome::ListOpened);
    EXPECT_EQ(f.ctx.tasks.Count(), 16);
    EXPECT_TRUE(f.Titles().contains(u"新しい品 二"_s));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), name);
    // The grid has to be rebuilt along with the list, or it would still show 14 rows.
    EXPECT_EQ(f.Grid().model()->rowCount(), 16);
}

TEST(TaskMenus, DropsOfLinksAndTextAndDuringTheTour) {
    Fixture f;
    int dialogs = 0;
    f.menus->hooks.openItemDialog = [&] { ++dialogs; };
    const QString notFound = u"ドロップされたＵＲＬには、有効なオークションIDは含まれていませんでした。"_s;
    QMimeData link;
    link.setUrls({QUrl(u"https://www.example.org/page"_s)});
    EXPECT_EQ(f.menus->Drop(link), DropOutcome::ItemNotFound);
    ASSERT_FALSE(f.host.messages.empty());
    EXPECT_EQ(f.host.messages.back().text, notFound);
    // The window was disabled around the look-up.
    EXPECT_EQ(f.host.windowEnabledHistory, (std::vector<bool>{false, true}));
    QMimeData text;
    text.setText(u"no auction here"_s);
    // Plain text takes the same look-up as a link, so it ends in the same message and the count
    // goes to 2.
    EXPECT_EQ(f.menus->Drop(text), DropOutcome::ItemNotFound);
    EXPECT_EQ(f.host.messages.size(), 2u);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(f.ctx.tasks.Count(), 14);

    f.form->Action(u"タイマー"_s)->setChecked(true);
    // During a tour the drop is refused before any look-up. The message count stays at 2, and only
    // the status line gives the reason.
    EXPECT_EQ(f.menus->Drop(text), DropOutcome::Refused);
    EXPECT_EQ(f.LastStatus(), u"巡回中はタスクリストの内容を変更できません。"_s);
    EXPECT_EQ(f.host.messages.size(), 2u);
}

// A drop as the window system delivers it: enter, then the drop, at a point of the target.
bool DropOn(QWidget* target, const QMimeData& data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A window system sends no drop to a target that refused the enter event, so a refusal ends
    // here as false. Both events only point to the data, which the caller must keep alive.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(TaskMenus, RealDropsOnTheGridAndTheWindow) {
    Fixture f;
    const QString name = f.ctx.tasks.CurrentFile();
    const QString file = f.dir.path() + u"/落とした.qvtask"_s;
    ASSERT_TRUE(WriteTaskListFile(
        file, {qvtest::GridTask(u"YAHOO"_s, u"z200"_s, u"落とした品"_s, kNow.addDays(1))}));
    // A list file on the grid: merged, the list keeps its name and counts as modified.
    QMimeData listFile;
    listFile.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(DropOn(f.Grid().viewport(), listFile, f.CellCentre(2)));
    EXPECT_EQ(f.ctx.tasks.Count(), 15);
    EXPECT_TRUE(f.Titles().contains(u"落とした品"_s));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), name);
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    EXPECT_EQ(f.Grid().model()->rowCount(), 15);

    // Text and a link of another scheme on the window: looked up, never navigated to.
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    int dialogs = 0;
    f.menus->hooks.openItemDialog = [&] { ++dialogs; };
    // None of the three texts holds an auction ID. The last two look like addresses, and they must
    // end in the not-found message and never reach the browser pane.
    for (const QString& text : {u"ただの文字"_s, u"javascript:alert(1)"_s, u"file:///etc/passwd"_s}) {
        QMimeData dropped;
        dropped.setText(text);
        // Counted anew for each text, so each drop has to bring exactly one message.
        const size_t messages = f.host.messages.size();
        ASSERT_TRUE(DropOn(f.form.get(), dropped, QPoint(400, 300))) << text.toStdString();
        ASSERT_EQ(f.host.messages.size(), messages + 1) << text.toStdString();
        EXPECT_EQ(f.host.messages.back().text,
                  u"ドロップされたＵＲＬには、有効なオークションIDは含まれていませんでした。"_s);
    }
    EXPECT_EQ(navigate.size(), 0);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(f.ctx.tasks.Count(), 15);

    // During the tour: refused with its status line, the list unchanged.
    f.form->Action(u"タイマー"_s)->setChecked(true);
    // The drop event itself is still accepted. The refusal shows in the status line and in the
    // unchanged count.
    ASSERT_TRUE(DropOn(f.Grid().viewport(), listFile, f.CellCentre(2)));
    EXPECT_EQ(f.LastStatus(), u"巡回中はタスクリストの内容を変更できません。"_s);
    EXPECT_EQ(f.ctx.tasks.Count(), 15);
}

TEST(TaskMenus, PasteFromTheMenuEntriesKeepsTheListsName) {
    // Entry 7 and entry 14 (its key command is the paste of the copied tasks).
    for (const int entry : {int(SingleEntry::Paste), int(SingleEntry::RegisterFromClipboard)}) {
        // A new fixture for each entry, so the second one starts from 14 tasks again and not from
        // the first one's result.
        Fixture f;
        const QString name = f.ctx.tasks.CurrentFile();
        f.Grid().SelectTaskRows(3);
        f.menus->SingleAction(SingleEntry::Cut)->trigger();
        EXPECT_EQ(f.ctx.tasks.Count(), 13);
        // The cut has already modified the list. Taking the snapshot here means that IsModified()
        // below can only be due to the paste.
        f.ctx.tasks.TakeSnapshot();
        f.Grid().SelectTaskRows(0);
        f.menus->SingleAction(entry)->trigger();
        EXPECT_EQ(f.ctx.tasks.Count(), 14) << entry;
        EXPECT_EQ(f.ctx.tasks.CurrentFile(), name) << entry;
        EXPECT_TRUE(f.ctx.tasks.IsModified()) << entry;
        EXPECT_EQ(f.LastStatus(), u"コピーしたタスクをペーストしました。"_s) << entry;
    }
}

} // namespace

#include "ui/FormResults.h"
#include "ui/ToolbarCommands.h"

namespace {

// The menus hang on the toolbar actions once ToolbarCommands has been constructed, so a test must
// create that object first.
QStringList MenuCaptions(FormMain& form, const QString& button) {
    return Captions(form.Action(button)->menu());
}

TEST(ToolbarCommands, TaskMenuEntries) {
    Fixture f;
    auto* commands = new ToolbarCommands(*f.form, f.ctx);
    EXPECT_EQ(MenuCaptions(*f.form, u"タスク"_s),
              (QStringList{u"終了済のオークションのみ削除"_s, u"-"_s, u"全タスクを保留解除(有効に)する"_s,
                           u"全タスクを保留にする"_s, u"-"_s, u"落札結果"_s}));
    QMenu* menu = f.form->Action(u"タスク"_s)->menu();
    menu->actions().at(3)->trigger();
    EXPECT_EQ(f.Enabled(), std::vector<bool>(14, false));
    EXPECT_EQ(f.LastStatus(), u"全タスクを保留にしました。"_s);
    menu->actions().at(2)->trigger();
    EXPECT_EQ(f.Enabled(), std::vector<bool>(14, true));
    EXPECT_EQ(f.LastStatus(), u"全タスクの保留を解除し、有効化しました。"_s);
    // Delete ended tasks: Cancel keeps them, OK removes the three ended ones.
    f.host.answers = {MsgAnswer::Cancel};
    menu->actions().at(0)->trigger();
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    f.host.answers = {MsgAnswer::Ok};
    menu->actions().at(0)->trigger();
    EXPECT_EQ(f.ctx.tasks.Count(), 11);
    EXPECT_EQ(f.host.messages.back().text,
              u"オークション終了済の入札タスクのみをを全て削除します。よろしいですか？"_s);
    EXPECT_EQ(f.LastStatus(), u"オークション終了済の入札タスクを削除しました。"_s);
    EXPECT_EQ(f.Grid().model()->rowCount(), 11);
    // "落札結果": the results window over the open list, beside the main window.
    BidTask won;
    won.Site = u"YAHOO"_s;
    won.Title = u"落札した品"_s;
    SetTaskResult(won, AuctionResult::Won, 1000);
    f.ctx.tasks.AppendTask(won);
    menu->actions().at(5)->trigger();
    auto* results = f.form->findChild<FormResults*>();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(results->isModal());
    EXPECT_EQ(results->windowTitle(), u"落札結果"_s);
    int withResult = 0;
    for (const BidTask& t : f.ctx.tasks.Tasks()) withResult += IsResultState(t.State) ? 1 : 0;
    EXPECT_EQ(withResult, 1);
    EXPECT_EQ(results->Model().rowCount(), 1);
    results->close();
    (void)commands;
}

TEST(ToolbarCommands, PicturesWithEachDropDownOpen) {
    Fixture f;
    QDir().mkpath(f.dir.path() + u"/タスクリスト"_s);
    for (const char16_t* name : {u"週末の出品", u"カメラ関係", u"予備"})
        ASSERT_TRUE(WriteTaskListFile(
            f.dir.path() + u"/タスクリスト/"_s + QString::fromUtf16(name) + u".qvtask"_s, {}));
    f.ctx.settings.savedSearches = {{u"フィルムカメラ 一眼レフ"_s, u"https://auctions.yahoo.co.jp/search?p=1"_s},
                                    {u"万年筆 14金"_s, u"https://auctions.yahoo.co.jp/search?p=2"_s}};
    f.ctx.siteTable = BuildSiteTable(f.ctx.siteHosts); // the sites' menus, as the program's
    new ToolbarCommands(*f.form, f.ctx);
    f.form->RebuildSavedSearchMenu();
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    ASSERT_NE(bar, nullptr);
    // "保存" is a plain button: it has no drop-down to show.
    EXPECT_EQ(f.form->Action(u"保存"_s)->menu(), nullptr);
    const struct {
        const char16_t* button;
        const char* file;
        int entries; // at least
    } menus[] = {
        {u"ファイル", "mainwindow_menu_file.png", 7},     {u"タスク", "mainwindow_menu_task.png", 4},
        {u"ヘルプ", "mainwindow_menu_help.png", 20},      {u"アカウント", "mainwindow_menu_account.png", 10},
        {u"サイト選択", "mainwindow_menu_site.png", 2}, {u"商品検索", "mainwindow_menu_search.png", 4},
    };
    for (const auto& m : menus) {
        const QString caption = QString::fromUtf16(m.button);
        QAction* action = f.form->Action(caption);
        QMenu* menu = action->menu();
        ASSERT_NE(menu, nullptr) << caption.toStdString();
        EXPECT_GE(menu->actions().size(), m.entries) << caption.toStdString();
        // Opened under its button, as the button's arrow opens it.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        ASSERT_TRUE(qvtest::WaitUntil([&] { return menu->isVisible(); })) << caption.toStdString();
        // The whole menu is on the screen, below its button.
        EXPECT_GE(menu->pos().y(), button->mapToGlobal(QPoint(0, 0)).y());
        SaveWithMenu(*f.form, menu, QString::fromLatin1(m.file));
        menu->hide();
    }
}

TEST(ToolbarCommands, AddingAListFileKeepsTheListsNameAndAFailedOneTheList) {
    Fixture f;
    new ToolbarCommands(*f.form, f.ctx);
    const QString name = f.ctx.tasks.CurrentFile();
    const QString added = f.dir.path() + u"/追加.qvtask"_s;
    ASSERT_TRUE(WriteTaskListFile(
        added, {qvtest::GridTask(u"YAHOO"_s, u"z300"_s, u"追加した品"_s, kNow.addDays(1))}));
    const QString broken = f.dir.path() + u"/壊れた.qvtask"_s;
    qvtest::WriteAll(broken, "not a list");
    QAction* add = nullptr;
    // Looks the entry up by its caption, so the test does not depend on its position in the menu.
    for (QAction* a : f.form->Action(u"ファイル"_s)->menu()->actions())
        if (a->text() == u"追加読込"_s) add = a;
    ASSERT_NE(add, nullptr);

    f.host.openDialogAnswers = {added};
    add->trigger();
    EXPECT_EQ(f.ctx.tasks.Count(), 15);
    EXPECT_TRUE(f.Titles().contains(u"追加した品"_s));
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), name);
    // Merging changes the list under its old name, so it has to count as modified. That is why the
    // second call meets the question whether to save first.
    EXPECT_TRUE(f.ctx.tasks.IsModified());
    EXPECT_EQ(f.Grid().model()->rowCount(), 15);

    // Taken after the first file was added, so the failed load has to leave all 15 tasks in place
    // and not only the original ones.
    const QStringList before = f.Titles();
    f.host.answers = {MsgAnswer::No}; // the modified list: not saved first
    f.host.openDialogAnswers = {broken};
    add->trigger();
    EXPECT_EQ(f.Titles(), before);
    EXPECT_EQ(f.ctx.tasks.CurrentFile(), name);
    EXPECT_EQ(f.LastStatus(), u"\""_s + broken + u"\" の読込に失敗しました。"_s);
}

TEST(ToolbarCommands, FileHelpAndSiteMenus) {
    Fixture f;
    // A list in a subfolder must not appear in the file menu: of the two files written here only
    // "週末" is listed, without its extension.
    QDir().mkpath(f.dir.path() + u"/タスクリスト/バックアップ"_s);
    ASSERT_TRUE(WriteTaskListFile(f.dir.path() + u"/タスクリスト/週末.qvtask"_s, {}));
    ASSERT_TRUE(WriteTaskListFile(f.dir.path() + u"/タスクリスト/バックアップ/古い.qvtask"_s, {}));
    new ToolbarCommands(*f.form, f.ctx);
    EXPECT_EQ(MenuCaptions(*f.form, u"ファイル"_s),
              (QStringList{u"新しい入札タスクリスト"_s, u"追加読込"_s, u"分割保存"_s, u"-"_s, u"週末"_s}));
    QStringList help;
    for (const auto& [caption, page] : ToolbarCommands::HelpEntries()) help << caption;
    EXPECT_EQ(MenuCaptions(*f.form, u"ヘルプ"_s), help);
    // In a menu text a single "&" marks the shortcut letter, so it has to be doubled for the user
    // to see "Q&A".
    EXPECT_EQ(f.form->Action(u"ヘルプ"_s)->menu()->actions().at(6)->text(), u"5 - Q&&A"_s);
    EXPECT_EQ(MenuCaptions(*f.form, u"サイト選択"_s),
              (QStringList{u"ヤフオク!"_s, u"楽天オークション"_s}));

    // New list: Cancel keeps the list; OK empties it.
    QAction* newList = f.form->Action(u"ファイル"_s)->menu()->actions().at(0);
    f.host.answers = {MsgAnswer::Cancel};
    // The list has no undo for this, so Cancel must leave all 14 tasks. The message is checked
    // after this first call, which shows that the question came before anything was removed.
    newList->trigger();
    EXPECT_EQ(f.ctx.tasks.Count(), 14);
    EXPECT_EQ(f.host.messages.back().text,
              u"全ての入札タスクを削除します。復帰できませんが、よろしいですか？"_s);
    f.host.answers = {MsgAnswer::Ok};
    newList->trigger();
    EXPECT_EQ(f.ctx.tasks.Count(), 0);
    EXPECT_EQ(f.LastStatus(), u"全ての入札タスクを削除しました。"_s);

    // Help folders open through the window.
    QSignalSpy external(f.form.get(), &FormMain::ExternalPageRequested);
    // The page address is passed on by a signal of the window, so the test can check it without a
    // browser being started.
    f.form->Action(u"ヘルプ"_s)->menu()->actions().at(2)->trigger();
    ASSERT_EQ(external.size(), 1);
    EXPECT_TRUE(external[0][0].toString().endsWith(u"Page_0_HowTo.htm"_s));
}

} // namespace
