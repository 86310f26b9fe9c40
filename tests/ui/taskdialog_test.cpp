// The task dialog as the program opens it: the options dialog with the task page as its first
// tab, on the real widgets, with items read from the simulator. Registration and change of a
// task, the settings tabs applied after the task is saved (restart questions in their order,
// the restart only once the task is on disk), the Apply buttons, the mail and alarm buttons,
// the emptied quantity and bid-time fields, line breaks pasted into single-line fields, and
// pictures of every tab in both modes (build/screenshots/taskdialog-*.png).
#include "ItemSim.h"
#include "UiTestUtil.h"
#include "store/IniFile.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskListFile.h"
#include "app/Registration.h"
#include "ui/FormOption.h"
#include "ui/TaskPage.h"
#include "ui/UiMessageBox.h"
#include "util/Currency.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kYahooItem = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s;
const QString kYahooSeveral = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000003"_s;
const QString kRakutenItem = u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s;

class TaskDialogTest : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計 セイコー", "price": 1000, "startPrice": 800,
                           "bids": 3, "seller": "watchA", "endsInSeconds": 7200},
            "x400000003": {"title": "置時計", "price": 2000, "bids": 1, "startPrice": 100,
                           "quantity": 5, "endsInSeconds": 3600},
            "a:12345678:87654321": {"title": "湯呑 五客組", "price": 2000, "startPrice": 1500,
                           "bids": 2, "quantity": 4, "endsInSeconds": 5400}}})");
        ctx.startup.dataFolder = dir.path();
        ctx.startup.programFolder = dir.path();
        ctx.startup.programExecutable = u"quorvin"_s;
        // The engine as its configuration found it: no engine question unless asked for.
        ctx.startup.engineVersion = u"11.0"_s;
        ctx.startup.browserEmulation = 11000;
        ctx.startup.documentMode = 110000;
        ctx.settings.browserMode = ctx.settings.documentMode = 11;
        UiMessageBox::ClearAnswered();
    }

    FormOptionHooks Hooks() {
        FormOptionHooks h;
        h.launch.startProgram = [](const QString&, const QStringList&, const QString&) {
            return true;
        };
        h.launch.openWithDesktop = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        h.restart = [this] {
            ++restarts;
            // What a new start would find: the list file on disk and the settings file.
            tasksOnDiskAtRestart =
                int(ReadTaskListFile(DefaultTaskListPath(ctx.startup)).tasks.size());
            settingsOnDiskAtRestart = QFile::exists(ctx.startup.SettingsFile());
        };
        h.openAccountManager = [this](int siteRow) {
            if (accountWindow) accountWindow(siteRow);
        };
        h.pauseReminder = [this] { reminder << u"pause"_s; };
        h.resumeReminder = [this] { reminder << u"resume"_s; };
        return h;
    }

    // Opens the dialog (taskIndex < 0: a new task from the item in slot 0) and runs `drive`
    // on it once it is up; whatever `drive` leaves open is cancelled. The dialog's result.
    // (The dialog reads the item first, in an event loop of its own: it is watched for
    // instead of waited for.)
    bool Open(int taskIndex, const std::function<void(FormOption&, TaskPage&)>& drive) {
        bool driven = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* form = qobject_cast<FormOption*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible()) return;
            poll.stop();
            driven = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
            auto* page = form->findChild<TaskPage*>();
            EXPECT_NE(page, nullptr);
            if (page) drive(*form, *page);
            if (form->isVisible()) form->reject();
        });
        poll.start();
        const bool accepted = OpenTaskDialog(ctx, Hooks(), taskIndex, nullptr, [this](TaskPage& p) {
            p.Hooks().loadImage = [this](const QString&) { return picture; };
            p.Hooks().openExternal = [this](const QString& a) { opened << a; };
        });
        EXPECT_TRUE(driven) << "the dialog did not open";
        return accepted;
    }

    QString Stored(const QString& key) {
        IniFile ini;
        ini.Load(ctx.startup.SettingsFile());
        return ini.Value(u"OPTION"_s, key).value_or(u"<absent>"_s);
    }
    int ChangeTaskFor(const QString& address) {
        EXPECT_TRUE(ResolveItem(ctx, address, {}));
        ctx.items[3] = ctx.items[0];
        return RegisterTaskFromItem(ctx, 3, false);
    }

    qvtest::TempDir dir;
    QPixmap picture;
    QStringList opened, reminder;
    std::function<void(int siteRow)> accountWindow; // what the account window changes
    int restarts = 0;
    int tasksOnDiskAtRestart = -1;
    bool settingsOnDiskAtRestart = false;
};

template <class T> T* Child(QWidget& parent, const QString& name) {
    T* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Clicks a check box on its box (its clickable part is the box and its text, not its whole
// width).
void ClickCheck(QCheckBox* check) {
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
}

// Clicks "登録" with the next message box answered by Ok; the message asked, or "".
QString ClickRegister(TaskPage& page) {
    UiMessageBox::ClearAnswered();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(Child<QPushButton>(page, u"RegisterButton"_s), Qt::LeftButton);
    const QStringList asked = UiMessageBox::Answered();
    if (asked.isEmpty()) {
        // The queued answer was not used: take it back.
        UiMessageBox::Show(nullptr, {}, {}, MsgIcon::Information, MsgButtons::Ok);
        UiMessageBox::ClearAnswered();
        return {};
    }
    UiMessageBox::ClearAnswered();
    return asked.last();
}

// Every visible control of the shown frame lies wholly inside the dialog.
void ExpectFrameFits(FormOption& form) {
    QWidget* frame = Child<QWidget>(form, u"FrameOption%1"_s.arg(form.CurrentFrame()));
    if (!frame) return;
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(form.rect().contains(r))
            << "frame " << form.CurrentFrame() << " " << w->objectName().toStdString() << " at "
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
}

} // namespace

TEST_F(TaskDialogTest, RegistrationSavesTheTaskBeforeTheSettingsAndTheRestart) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    const QString proxy = ctx.settings.proxy;
    ctx.settings.multiplex = 0;
    const bool accepted = Open(-1, [&](FormOption& form, TaskPage& page) {
        EXPECT_EQ(form.windowTitle(), u"  商品をタスクに登録"_s);
        EXPECT_EQ(form.DialogMode(), FormOption::Mode::Registration);
        EXPECT_EQ(form.CurrentFrame(), 1);
        EXPECT_TRUE(page.isVisible());
        EXPECT_TRUE(TaskDialogIsOpen());
        EXPECT_TRUE(Child<QTabBar>(form, u"TabS0"_s)->isVisible());
        EXPECT_FALSE(Child<QTabBar>(form, u"TabS1"_s)->isVisible());
        EXPECT_EQ(Child<QTabBar>(form, u"TabSite"_s)->currentIndex(), 0); // a Yahoo! item
        EXPECT_EQ(reminder, QStringList{u"pause"_s});
        // Two changes that ask for a restart and one that does not, on three tabs.
        form.SelectTab(1);
        ClickCheck(Child<QCheckBox>(form, u"CheckMultiplex"_s));
        form.SelectTab(3);
        ClickCheck(Child<QCheckBox>(form, u"CheckProxyUse"_s));
        form.SelectTab(2);
        Child<QLineEdit>(form, u"TextMailSMTP"_s)->setText(u"smtp.example.jp"_s);
        for (int n = 2; n <= 4; ++n) {
            EXPECT_TRUE(Child<QPushButton>(form, u"CommandApply%1"_s.arg(n))->isEnabled());
            EXPECT_FALSE(Child<QPushButton>(form, u"CommandOK%1"_s.arg(n))->isEnabled());
            EXPECT_FALSE(Child<QPushButton>(form, u"CommandCancel%1"_s.arg(n))->isEnabled());
        }
        form.SelectTab(0);
        UiMessageBox::ClearAnswered();
        UiMessageBox::SetNextAnswer(MsgAnswer::Yes); // proxy: restart
        UiMessageBox::SetNextAnswer(MsgAnswer::No);  // multiplex: asked all the same
        QTest::mouseClick(Child<QPushButton>(page, u"RegisterButton"_s), Qt::LeftButton);
    });
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(TaskDialogIsOpen());
    const QStringList asked = UiMessageBox::Answered();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(u"プロキシサーバーの設定が変更されたので"_s));
    EXPECT_TRUE(asked[1].startsWith(u"多重起動設定が変更されたので"_s));
    // One restart, and by then the new task and the settings were on disk.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(tasksOnDiskAtRestart, 1);
    EXPECT_TRUE(settingsOnDiskAtRestart);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    EXPECT_EQ(ctx.tasks.at(0).AuctionKey, u"x400000001"_s);
    EXPECT_EQ(Stored(u"MULTIPLEX"_s), u"1"_s);
    EXPECT_EQ(Stored(u"PROXY"_s), u"*"_s + proxy);
    EXPECT_EQ(Stored(u"SMTP SERVER"_s), u"smtp.example.jp"_s);
    EXPECT_EQ(reminder, (QStringList{u"pause"_s, u"resume"_s}));
}

TEST_F(TaskDialogTest, ChangeOfATaskWithTheApplyButtonOnTheWay) {
    const int index = ChangeTaskFor(kRakutenItem);
    ASSERT_GE(index, 0);
    ctx.tasks.at(index).BidTime = 40;
    const bool accepted = Open(index, [&](FormOption& form, TaskPage& page) {
        EXPECT_EQ(form.windowTitle(), u"  タスク情報の変更"_s);
        EXPECT_EQ(Child<QTabBar>(form, u"TabSite"_s)->currentIndex(), 1); // a Rakuten item
        EXPECT_EQ(Child<QLineEdit>(page, u"BidTimeField"_s)->text(), u"40"_s);
        EXPECT_TRUE(Child<QPushButton>(page, u"DeleteButton"_s)->isEnabled());
        // Apply on a settings tab applies at once; the dialog stays open.
        form.SelectTab(2);
        auto* name = Child<QLineEdit>(form, u"TextMailToName"_s);
        name->setText(u"山田太郎"_s);
        auto* apply = Child<QPushButton>(form, u"CommandApply3"_s);
        ASSERT_TRUE(apply->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_EQ(Stored(u"MAIL NAME TO"_s), u"山田太郎"_s);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_TRUE(form.isVisible());
        form.SelectTab(0);
        Child<QLineEdit>(page, u"BidTimeField"_s)->setText(u"120"_s);
        EXPECT_EQ(ClickRegister(page), QString());
    });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(ctx.tasks.Count(), 1); // replaced, not added
    EXPECT_EQ(ctx.tasks.at(0).BidTime, 120);
    EXPECT_EQ(ctx.tasks.at(0).AuctionKey, u"a:12345678:87654321"_s);
    EXPECT_EQ(restarts, 0);
}

TEST_F(TaskDialogTest, TheGroupFieldOffersTheListsGroupsAndRegistersTheGroupAndItsCount) {
    // A task of the list already belongs to a group.
    const int other = ChangeTaskFor(kRakutenItem);
    ASSERT_GE(other, 0);
    SetTaskGroup(ctx.tasks.at(other), u"時計, 置き型"_s, 2);
    ASSERT_TRUE(ResolveItem(ctx, kYahooSeveral, {}));
    const bool accepted = Open(-1, [&](FormOption& form, TaskPage& page) {
        auto* group = Child<QComboBox>(page, u"Group"_s);
        auto* want = Child<QSpinBox>(page, u"GroupWant"_s);
        ASSERT_TRUE(group && want);
        EXPECT_TRUE(group->isVisible());
        EXPECT_TRUE(group->isEditable());
        EXPECT_EQ(group->count(), 1);
        EXPECT_EQ(group->itemText(0), u"時計, 置き型"_s);
        EXPECT_EQ(group->currentText(), QString()); // a new task belongs to no group
        EXPECT_EQ(want->value(), 1);
        // The list's group is chosen from the list, the count typed.
        group->setFocus();
        group->setCurrentIndex(0);
        want->setFocus();
        want->selectAll();
        QTest::keyClicks(want, u"2"_s);
        QTest::keyClick(want, Qt::Key_Tab);
        EXPECT_EQ(want->value(), 2);
        ExpectFrameFits(form);
        QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
        EXPECT_TRUE(form.grab().save(QStringLiteral(QUORVIN_SCREENSHOT_DIR "/taskdialog-group.png")));
        EXPECT_EQ(ClickRegister(page), QString());
    });
    EXPECT_TRUE(accepted);
    const int index = ctx.tasks.FindTask(u"YAHOO"_s, u"x400000003"_s);
    ASSERT_GE(index, 0);
    EXPECT_EQ(GroupNameOf(ctx.tasks.at(index)), u"時計, 置き型"_s);
    EXPECT_EQ(GroupWantOf(ctx.tasks.at(index)), 2);
    // The saved list keeps it.
    const TaskFileData saved = ReadTaskListFile(DefaultTaskListPath(ctx.startup));
    ASSERT_EQ(saved.status, TaskFileStatus::Ok);
    const auto it = std::find_if(saved.tasks.begin(), saved.tasks.end(),
                                 [](const BidTask& t) { return t.AuctionKey == u"x400000003"_s; });
    ASSERT_NE(it, saved.tasks.end());
    EXPECT_EQ(GroupNameOf(*it), u"時計, 置き型"_s);

    // Changed: the field shows the task's group; a new name typed in and the count back to 1.
    const bool changed = Open(index, [&](FormOption&, TaskPage& page) {
        auto* group = Child<QComboBox>(page, u"Group"_s);
        auto* want = Child<QSpinBox>(page, u"GroupWant"_s);
        ASSERT_TRUE(group && want);
        EXPECT_EQ(group->currentText(), u"時計, 置き型"_s);
        EXPECT_EQ(want->value(), 2);
        group->setFocus();
        group->lineEdit()->selectAll();
        for (const QChar c : u"掛け時計"_s)
            QTest::sendKeyEvent(QTest::Click, group->lineEdit(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        want->setValue(1);
        EXPECT_EQ(ClickRegister(page), QString());
    });
    EXPECT_TRUE(changed);
    const int again = ctx.tasks.FindTask(u"YAHOO"_s, u"x400000003"_s);
    ASSERT_GE(again, 0);
    EXPECT_EQ(GroupNameOf(ctx.tasks.at(again)), u"掛け時計"_s);
    EXPECT_EQ(GroupWantOf(ctx.tasks.at(again)), 1);
}

TEST_F(TaskDialogTest, DeleteAppliesAndRemovesTheTask) {
    const int index = ChangeTaskFor(kYahooItem);
    ASSERT_GE(index, 0);
    const bool accepted = Open(index, [&](FormOption& form, TaskPage& page) {
        form.SelectTab(1);
        Child<QLineEdit>(form, u"TextRakutenEMail"_s)->setText(u"taro@example.jp"_s);
        form.SelectTab(0);
        QTest::mouseClick(Child<QPushButton>(page, u"DeleteButton"_s), Qt::LeftButton);
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(ctx.tasks.Count(), 0);
    EXPECT_EQ(Stored(u"RAKUTEN EMAIL"_s), u"taro@example.jp"_s);
}

TEST_F(TaskDialogTest, CancelAndEscChangeNothing) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    const QList<std::function<void(FormOption&, TaskPage&)>> ways = {
        [](FormOption&, TaskPage& page) {
            QTest::mouseClick(Child<QPushButton>(page, u"CancelButton"_s), Qt::LeftButton);
        },
        [](FormOption& form, TaskPage&) { QTest::keyClick(&form, Qt::Key_Escape); },
    };
    for (const auto& way : ways) {
        bool closed = false;
        EXPECT_FALSE(Open(-1, [&](FormOption& form, TaskPage& page) {
            Child<QLineEdit>(form, u"TextMailSMTP"_s)->setText(u"smtp.example.jp"_s);
            way(form, page);
            closed = !form.isVisible();
        }));
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(ctx.tasks.Count(), 0);
    EXPECT_FALSE(QFile::exists(ctx.startup.SettingsFile()));
}

TEST_F(TaskDialogTest, AlarmAndMailButtonsAndTheMailCheckUseTheTabsFields) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    const bool accepted = Open(-1, [&](FormOption& form, TaskPage& page) {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const struct {
            QString check, button, field;
        } buttons[] = {{u"Alarm"_s, u"AlarmSettings"_s, u"TextSound0"_s},
                       {u"Mail"_s, u"MailSettings"_s, u"TextMailSMTP"_s}};
        for (const auto& b : buttons) {
            form.SelectTab(0);
            auto* check = Child<QCheckBox>(page, b.check);
            if (!check->isChecked()) ClickCheck(check);
            QTest::mouseClick(Child<QPushButton>(page, b.button), Qt::LeftButton);
            EXPECT_EQ(form.CurrentFrame(), 3) << b.button.toStdString();
            auto* field = Child<QLineEdit>(form, b.field);
            EXPECT_TRUE(qvtest::WaitUntil([field] { return field->hasFocus(); }))
                << b.field.toStdString();
        }
        form.SelectTab(0);
        // Mail is ticked and the mail fields are empty: refused.
        EXPECT_EQ(
            ClickRegister(page),
            u"メール送信が選択されましたが、メールの設定がされていません。「メール設定」ボタンを押して設定してください。"_s);
        // Filled on the tab, not applied yet: registered, and the fields applied with it.
        Child<QLineEdit>(form, u"TextMailSMTP"_s)->setText(u"smtp.example.jp"_s);
        Child<QLineEdit>(form, u"TextMailToAddress"_s)->setText(u"taro@example.jp"_s);
        EXPECT_FALSE(ClickRegister(page).isEmpty()); // the sender is still missing
        Child<QLineEdit>(form, u"TextMailFrAddress"_s)->setText(u"quorvin@example.jp"_s);
        EXPECT_EQ(ClickRegister(page), QString());
    });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    EXPECT_TRUE(ctx.tasks.at(0).Mail);
    EXPECT_EQ(Stored(u"SMTP SERVER"_s), u"smtp.example.jp"_s);
}

// After the account window the task tab lists the accounts as they are now, keeping the
// chosen one while it is still there.
TEST_F(TaskDialogTest, TheAccountWindowRefreshesTheTaskTabsAccounts) {
    ctx.accounts.ForRow(0) = {{u"first"_s, u"pw1"_s, {}}, {u"second"_s, u"pw2"_s, {}}};
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    const struct {
        QList<AccountEntry> after;
        QStringList listed;
        QString chosen;
    } rounds[] = {
        {{{u"second"_s, u"pw2"_s, {}}, {u"third"_s, u"pw3"_s, {}}},
         {u"既定のアカウント"_s, u"second"_s, u"third"_s},
         u"second"_s},
        {{{u"third"_s, u"pw3"_s, {}}}, {u"既定のアカウント"_s, u"third"_s}, u"既定のアカウント"_s},
    };
    Open(-1, [&](FormOption& form, TaskPage& page) {
        auto* account = Child<QComboBox>(page, u"Account"_s);
        account->setCurrentIndex(account->findText(u"second"_s));
        for (const auto& r : rounds) {
            accountWindow = [&](int siteRow) {
                EXPECT_EQ(siteRow, 0);
                ctx.accounts.ForRow(0) = AccountList(r.after.begin(), r.after.end());
            };
            form.SelectTab(1);
            QTest::mouseClick(Child<QPushButton>(form, u"CommandMultiAccount0"_s), Qt::LeftButton);
            QStringList listed;
            for (int i = 0; i < account->count(); ++i) listed << account->itemText(i);
            EXPECT_EQ(listed, r.listed);
            EXPECT_EQ(account->currentText(), r.chosen);
        }
    });
}

// An emptied quantity or bid-time field reads 0: the dialog refuses it and stays open.
TEST_F(TaskDialogTest, EmptiedQuantityOrBidTimeRegistersNothing) {
    const struct {
        QString item, field, message;
    } cases[] = {
        {kYahooSeveral, u"Quantity"_s, u"個数が0になっています。個数は1以上に設定してください。"_s},
        {kYahooItem, u"BidTimeField"_s,
         u"入札時刻が0秒前になっています。入札時刻は1秒前以上に設定してください。"_s},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ResolveItem(ctx, c.item, {}));
        EXPECT_FALSE(Open(-1, [&](FormOption& form, TaskPage& page) {
            auto* field = Child<QLineEdit>(page, c.field);
            ASSERT_TRUE(field->isEnabled()) << c.field.toStdString();
            field->clear();
            EXPECT_EQ(field->text(), u"0"_s);
            EXPECT_EQ(ClickRegister(page), c.message);
            EXPECT_TRUE(form.isVisible());
        }));
        EXPECT_EQ(ctx.tasks.Count(), 0) << c.field.toStdString();
    }
    EXPECT_EQ(restarts, 0);
}

// Line breaks and tabs pasted into the single-line fields of the dialog never reach the
// settings or the task.
TEST_F(TaskDialogTest, LineBreaksNeverReachTheSettingsOrTheTask) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    const QList<std::pair<QString, QString>> fields = {
        {u"TextMailSMTP"_s, u"SMTP SERVER"_s},     {u"TextMailToName"_s, u"MAIL NAME TO"_s},
        {u"TextRakutenEMail"_s, u"RAKUTEN EMAIL"_s}, {u"TextBrowser"_s, u"BROWSER"_s},
        {u"TextSound0"_s, u"SOUND"_s},
    };
    const bool accepted = Open(-1, [&](FormOption& form, TaskPage& page) {
        for (const auto& [name, key] : fields) {
            auto* e = Child<QLineEdit>(form, name);
            e->setText(u"ab\r\ncd\tef\n[X]\rg"_s); // as a paste sets it
            EXPECT_EQ(e->text(), u"abcdef[X]g"_s) << name.toStdString();
        }
        // A pasted bid time keeps its digits only.
        auto* bidTime = Child<QLineEdit>(page, u"BidTimeField"_s);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        bidTime->setFocus();
        bidTime->selectAll();
        QGuiApplication::clipboard()->setText(u"1\r\n2\t0"_s);
        QTest::keyClick(bidTime, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(bidTime->text(), u"120"_s);
        EXPECT_EQ(ClickRegister(page), QString());
    });
    EXPECT_TRUE(accepted);
    for (const auto& [name, key] : fields) EXPECT_EQ(Stored(key), u"abcdef[X]g"_s) << key.toStdString();
    EXPECT_FALSE(qvtest::ReadAll(ctx.startup.SettingsFile()).contains("\r\n[X]"));
    ASSERT_EQ(ctx.tasks.Count(), 1);
    EXPECT_EQ(ctx.tasks.at(0).BidTime, 120);
}

// Every tab of both modes, filled with sample values, as PNG files; each fits the dialog,
// which lies wholly on the screen.
TEST_F(TaskDialogTest, PicturesOfEveryTabInBothModes) {
    picture = QPixmap(600, 450);
    picture.fill(QColor(70, 110, 160));
    {
        QPainter painter(&picture);
        painter.setBrush(QColor(240, 200, 80));
        painter.drawEllipse(QPoint(430, 120), 60, 60);
    }
    Settings& s = ctx.settings;
    s.yahooEmail = u"quorvin_taro"_s;
    s.yahooPassword = u"secret"_s;
    s.rakutenEmail = u"taro@example.jp"_s;
    s.smtpServer = u"smtp.example.jp:587"_s;
    s.mailAddressTo = u"taro@example.jp"_s;
    s.mailNameTo = u"山田太郎"_s;
    s.mailAddressFrom = u"<quorvin@example.jp>,taro:pw,LOGIN"_s;
    s.sound = u"/usr/share/sounds/alarm.wav"_s;
    s.reminderEnabled = true;
    ctx.accounts.ForRow(0) = {{u"first"_s, u"pw1"_s, {}}, {u"second"_s, u"pw2"_s, {}}};
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QStringList tabs = {u"task"_s, u"account"_s, u"option"_s, u"advanced"_s};
    const auto shoot = [&](const QString& mode) {
        return [&, mode](FormOption& form, TaskPage&) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_TRUE(screen.contains(form.frameGeometry()))
                << form.width() << "x" << form.height();
            for (int i = 0; i < tabs.size(); ++i) {
                form.SelectTab(i);
                QCoreApplication::processEvents();
                ExpectFrameFits(form);
                const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/taskdialog-") + mode +
                                     u"-"_s + tabs[i] + u".png"_s;
                EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
            }
        };
    };
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    EXPECT_FALSE(Open(-1, shoot(u"register"_s)));
    const int index = ChangeTaskFor(kRakutenItem);
    ASSERT_GE(index, 0);
    ctx.tasks.at(index).Enabled = false;
    ctx.tasks.at(index).BidTime = 3;
    EXPECT_FALSE(Open(index, shoot(u"change"_s)));
}
