// The options dialog on the real widgets, offscreen: the tabs of both modes, the Apply
// buttons' rule, every control's way into the settings file and back, the restart questions,
// the colour presets, first run and portable mode; pictures of each tab go to
// build/screenshots/options-*.png.
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "ports/HeadlessHost.h"
#include "store/IniFile.h"
#include "store/Settings.h"
#include "web/PageFetcher.h"
#include "ui/FormOption.h"
#include "ui/OptionBindings.h"
#include "ui/UiMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// One options dialog over a context in a temporary folder. A test first changes the context, then
// calls Open, works on the widgets by their object names and reads the result from the settings in
// memory or from the file. Whatever would leave the program, such as opening an address, playing a
// sound or restarting, is recorded in the members instead.
struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    QStringList opened;    // addresses handed to the desktop
    int restarts = 0;
    // Whether the settings file existed when the restart hook ran. It means something only when
    // restarts is above 0.
    bool savedBeforeRestart = false;
    // The paths handed to the sound hook, in the order of the calls.
    QStringList played;
    std::unique_ptr<FormOption> form;

    // Creates no dialog yet, so a test can still change the startup values and settings before
    // Open.
    Fixture() {
        ctx.startup.dataFolder = dir.path();
        ctx.startup.programFolder = dir.path();
        ctx.startup.programExecutable = u"quorvin"_s;
        ctx.startup.engineVersion = u"11.0"_s;
        // What the engine configuration found: the automatic modes of this engine.
        ctx.startup.browserEmulation = 11000;
        ctx.startup.documentMode = 110000;
        // Matches the engine values above for version 11, so a dialog opened and applied without a
        // change finds no difference in the engine's modes and asks no restart question.
        ctx.settings.browserMode = ctx.settings.documentMode = 11;
        // The message box keeps its record for the whole process, so what an earlier test was
        // asked has to go before a test counts its own questions.
        UiMessageBox::ClearAnswered();
    }
    ~Fixture() {
        // The dialog goes first, while the context and the members that its hooks write to are
        // still there.
        form.reset();
        // Answers a test queued but did not use must not reach the next test.
        while (!UiMessageBox::Answered().isEmpty()) UiMessageBox::ClearAnswered();
    }
    // The hooks capture this fixture, so it must outlive the dialog that gets them. Both launch
    // functions report success, as if the desktop had done its part.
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
            // Looks for the file at the moment of the restart. A test can tell from this that the
            // settings were saved first, which a look after the call could not show.
            savedBeforeRestart = QFile::exists(ctx.startup.SettingsFile());
        };
        h.playSound = [this](const QString& path) { played << path; };
        return h;
    }
    // Replaces the dialog of an earlier call, so widgets found in that one must not be used any
    // more. The context is kept: a second dialog shows the settings as the first left them.
    FormOption& Open(FormOption::Mode mode = FormOption::Mode::Settings) {
        form = std::make_unique<FormOption>(ctx, Hooks(), mode);
        return *form;
    }
    // Looks a widget up by its object name and type. If there is none, the failure names the
    // widget that was sought.
    template <class T> T* Find(const QString& name) {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // The three settings tabs have an Apply button each, and the three must always agree. Every
    // call checks this, whatever the calling test is about.
    bool ApplyEnabled() {
        const bool a = Find<QPushButton>(u"CommandApply2"_s)->isEnabled();
        EXPECT_EQ(a, Find<QPushButton>(u"CommandApply3"_s)->isEnabled());
        EXPECT_EQ(a, Find<QPushButton>(u"CommandApply4"_s)->isEnabled());
        return a;
    }
    // Loads the file anew at each call, so it shows what was saved and not what is in memory. The
    // text <absent> tells a missing key from one stored with an empty value.
    QString Stored(const QString& section, const QString& key) {
        IniFile ini;
        ini.Load(ctx.startup.SettingsFile());
        return ini.Value(section, key).value_or(u"<absent>"_s);
    }
};

// Types text into a field as a user would (key presses), replacing what it held.
void Type(QLineEdit* edit, const QString& text) {
    // Emptying the field first means that typing an empty text clears it, which the Apply test
    // uses to go back to the start value.
    edit->selectAll();
    edit->del();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text); // keys of other scripts come through an input method

}

} // namespace

TEST(FormOption, WindowCaptionSizeAndButtons) {
    Fixture f;
    FormOption& form = f.Open();
    EXPECT_EQ(form.windowTitle(), u"　環境設定"_s);
    // The designed 430 x 508, grown only where a page needs more (FitsEveryTab), never beyond
    // a small screen.
    EXPECT_GE(form.width(), 430);
    EXPECT_GE(form.height(), 508);
    EXPECT_LE(form.width(), 480);
    EXPECT_LE(form.height(), 600);
    // Equal minimum and maximum sizes mean that the user cannot resize the window. This is why
    // every page has to fit without scrolling.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // 2 to 4 are the numbers of the settings frames. Frame 1 holds the task page and has no such
    // buttons among those checked here.
    for (int n = 2; n <= 4; ++n) {
        auto* ok = f.Find<QPushButton>(u"CommandOK%1"_s.arg(n));
        auto* cancel = f.Find<QPushButton>(u"CommandCancel%1"_s.arg(n));
        auto* apply = f.Find<QPushButton>(u"CommandApply%1"_s.arg(n));
        EXPECT_EQ(ok->text(), u"OK"_s);
        EXPECT_EQ(ok->toolTip(), u"設定を終了したら押してください。"_s);
        EXPECT_EQ(cancel->text(), u"キャンセル"_s);
        EXPECT_EQ(cancel->toolTip(), u"設定を破棄してウィンドウを閉じます。"_s);
        EXPECT_EQ(apply->text(), u"適用"_s);
        EXPECT_EQ(apply->toolTip(), u"この場で設定の変更を適用します。"_s);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(f.Find<QLabel>(u"ImageHelp%1"_s.arg(n))->toolTip(),
                  u"設定項目左側のサイドバーをクリックするとヘルプを表示します。"_s);
    }
    // Opening and closing without a change writes nothing.
    form.reject();
    EXPECT_FALSE(QFile::exists(f.ctx.startup.SettingsFile()));
}

// Every control of every tab lies wholly inside the window: nothing is cut off at the right
// or the bottom, and no page scrolls.
TEST(FormOption, FitsEveryTab) {
    Fixture f;
    // The sender is stored as one text: the address in angle brackets, then account and password,
    // then the login method. With it and a proxy set, the fields of both groups are measured with
    // contents.
    f.ctx.settings.mailAddressFrom = u"<quorvin@example.jp>,taro:pw,CRAM-MD5"_s;
    f.ctx.settings.proxy = u"proxy.example.jp:8080"_s;
    FormOption& form = f.Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.findChildren<QScrollArea*>().isEmpty());
    // The account page has a part for each of the two auction sites. Walking the tabs once for
    // each site lets the widgets of both parts be visible at some time.
    for (int site = 0; site < 2; ++site) {
        f.Find<QTabBar>(u"TabSite"_s)->setCurrentIndex(site);
        for (int tab = 0; tab < 3; ++tab) {
            form.SelectTab(tab);
            QCoreApplication::processEvents();
            // The first tab of the settings mode shows frame 2, so tab 0 belongs to FrameOption2
            // and tab 2 to FrameOption4.
            QWidget* frame = f.Find<QWidget>(u"FrameOption%1"_s.arg(tab + 2));
            int checked = 0;
            for (QWidget* w : frame->findChildren<QWidget*>()) {
                // Skips the widgets of the site that is not chosen, and popups such as a combo
                // box's list, which are windows of their own and not bound to the form's area.
                if (!w->isVisible() || w->isWindow()) continue;
                // Widgets are nested to different depths, so each position is mapped to the dialog
                // before the rectangles are compared.
                const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
                EXPECT_TRUE(form.rect().contains(r))
                    << "tab " << tab << " " << w->metaObject()->className() << " "
                    << w->objectName().toStdString() << " at " << r.x() << "," << r.y() << " "
                    << r.width() << "x" << r.height();
                // A field keeps room for its text.
                if (qobject_cast<QLineEdit*>(w)) {
                    EXPECT_GE(w->width(), 40) << w->objectName().toStdString();
                }
                ++checked;
            }
            // Guards against a loop that skipped everything: a page with 20 visible widgets or
            // fewer counts as not really tested.
            EXPECT_GT(checked, 20);
        }
    }
}

TEST(FormOption, TabsOfEachMode) {
    struct Case {
        FormOption::Mode mode;
        QString strip, hidden;
        QStringList captions, keys;
        QString optionTip;
        // The frame of the strip's first tab: 2 in settings mode, 1 in registration mode. Tab i
        // shows frame firstFrame + i, so in registration mode the last tab, i = 3, shows frame 4.
        int firstFrame;
    };
    const QList<Case> cases = {
        {FormOption::Mode::Settings, u"TabS1"_s, u"TabS0"_s,
         {u"アカウント設定"_s, u"環境設定"_s, u"高度な設定"_s},
         {u"ACCOUNT"_s, u"OPTION"_s, u"ADVANCED"_s},
         u"本ソフトの基本的な動作環境を設定します。"_s, 2},
        {FormOption::Mode::Registration, u"TabS0"_s, u"TabS1"_s,
         {u"タスク登録"_s, u"アカウント設定"_s, u"環境設定"_s, u"高度な設定"_s},
         {u"TASK_ADD"_s, u"ACCOUNT"_s, u"OPTION"_s, u"ADVANCED"_s},
         u"クオルヴィンの基本的な動作環境を設定します。"_s, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        FormOption& form = f.Open(c.mode);
        auto* page = new QLabel(u"task page"_s);
        // The page is handed over in both modes, but only registration mode may show it.
        form.SetTaskPage(page);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        auto* strip = f.Find<QTabBar>(c.strip);
        EXPECT_TRUE(strip->isVisible());
        EXPECT_FALSE(f.Find<QTabBar>(c.hidden)->isVisible());
        ASSERT_EQ(strip->count(), c.captions.size());
        for (int i = 0; i < strip->count(); ++i) {
            EXPECT_EQ(strip->tabText(i), c.captions[i]);
            EXPECT_EQ(strip->tabData(i).toString(), c.keys[i]);
        }
        // The options tab is the last but one in both modes: index 1 of 3 tabs or index 2 of 4.
        EXPECT_EQ(strip->tabToolTip(strip->count() - 2), c.optionTip);
        EXPECT_EQ(form.CurrentFrame(), c.firstFrame);
        EXPECT_EQ(page->isVisible(), c.mode == FormOption::Mode::Registration);
        // Each tab shows its frame at the left edge 24 pixels down, the others hidden.
        for (int i = 0; i < strip->count(); ++i) {
            // A real click in the middle of the tab, so that the strip's own signal switches the
            // frame and not a call from the test.
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(i).center());
            const int frame = c.firstFrame + i;
            EXPECT_EQ(form.CurrentFrame(), frame);
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(f.Find<QWidget>(u"FrameOption%1"_s.arg(n))->isVisible(), n == frame);
            EXPECT_EQ(f.Find<QWidget>(u"FrameOption%1"_s.arg(frame))->pos(), QPoint(0, 24));
        }
        // Registration mode: the settings tabs' OK and Cancel are the task page's business.
        for (int n = 2; n <= 4; ++n) {
            EXPECT_EQ(f.Find<QPushButton>(u"CommandOK%1"_s.arg(n))->isEnabled(),
                      c.mode == FormOption::Mode::Settings);
            EXPECT_EQ(f.Find<QPushButton>(u"CommandCancel%1"_s.arg(n))->isEnabled(),
                      c.mode == FormOption::Mode::Settings);
        }
    }
}

// Apply is enabled when the fields differ from the settings, not when they were merely touched:
// typing a server and clearing it again, or ticking a box twice, switches it off again.
TEST(FormOption, ApplyButtonsFollowTheFields) {
    Fixture f;
    f.Open();
    EXPECT_FALSE(f.ApplyEnabled());
    auto* smtp = f.Find<QLineEdit>(u"TextMailSMTP"_s);
    Type(smtp, u"smtp.example.jp"_s);
    EXPECT_TRUE(f.ApplyEnabled());
    Type(smtp, QString());
    EXPECT_FALSE(f.ApplyEnabled()); // changed back
    auto* retry = f.Find<QCheckBox>(u"CheckRetry"_s);
    retry->click();
    EXPECT_TRUE(f.ApplyEnabled());
    retry->click();
    EXPECT_FALSE(f.ApplyEnabled());
    // A mode list alone is not compared.
    f.Find<QComboBox>(u"ComboBrowserMode"_s)->setCurrentIndex(2);
    // The changed mode list leaves Apply off, yet its value is not lost: it is taken along by the
    // next apply, as the question below shows.
    EXPECT_FALSE(f.ApplyEnabled());
    // The colour presets count as a change; Apply disables the buttons again.
    f.Find<QPushButton>(u"CommandColor1"_s)->click();
    EXPECT_TRUE(f.ApplyEnabled());
    UiMessageBox::SetNextAnswer(MsgAnswer::No); // the mode list is applied with the rest
    f.Find<QPushButton>(u"CommandApply3"_s)->click();
    // The single question belongs to the mode list chosen earlier. The colours, which enabled
    // Apply, ask nothing.
    EXPECT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_FALSE(f.ApplyEnabled());
}

// Every control: set in the dialog, applied, the stored text of the settings file, and the
// dialog of a fresh load from that file shows it again (no change, Apply disabled).
TEST(FormOption, EveryControlRoundTripsThroughTheSettingsFile) {
    // One row is one setting: set works on the open dialog, key and expected describe the stored
    // text, and check looks at a second dialog that was filled from the file.
    struct Row {
        const char* what;
        std::function<void(Fixture&)> set;
        QString key;      // in [OPTION]
        QString expected; // stored text; empty: only checked for presence
        std::function<void(Fixture&)> check; // on the reloaded dialog
    };
    // These helpers return functions that run only later, when the row's turn comes. They
    // therefore hold copies of the name and the value, not references to the helper's arguments.
    const auto edit = [](const char* name, QString text) {
        return [n = QString::fromLatin1(name), text](Fixture& f) { Type(f.Find<QLineEdit>(n), text); };
    };
    const auto tick = [](const char* name) {
        // A click toggles the box, so the expected text depends on the default. Most boxes here
        // start clear and are stored as set, but the one for launch refresh and the one for bid or
        // buy start ticked and end cleared.
        return [n = QString::fromLatin1(name)](Fixture& f) { f.Find<QCheckBox>(n)->click(); };
    };
    const auto spin = [](const char* name, int v) {
        return [n = QString::fromLatin1(name), v](Fixture& f) { f.Find<QSpinBox>(n)->setValue(v); };
    };
    const auto shows = [](const char* name, QString text) {
        return [n = QString::fromLatin1(name), text](Fixture& f) {
            EXPECT_EQ(f.Find<QLineEdit>(n)->text(), text) << n.toStdString();
        };
    };
    const auto ticked = [](const char* name, bool on) {
        return [n = QString::fromLatin1(name), on](Fixture& f) {
            EXPECT_EQ(f.Find<QCheckBox>(n)->isChecked(), on) << n.toStdString();
        };
    };
    const auto spins = [](const char* name, int v) {
        return [n = QString::fromLatin1(name), v](Fixture& f) {
            EXPECT_EQ(f.Find<QSpinBox>(n)->value(), v) << n.toStdString();
        };
    };
    // The site timeouts are typed in seconds and stored in milliseconds: 999 becomes 999000. A
    // value under the lowest of 5 seconds is raised to it, so 2 gives 5000, and so do letters.
    // Flags are stored as 1 and 0 for some keys and as True and False for others, and the rows fix
    // which.
    const QList<Row> rows = {
        {"smtp", edit("TextMailSMTP", u"smtp.example.jp:587"_s), u"SMTP SERVER"_s,
         u"smtp.example.jp:587"_s, shows("TextMailSMTP", u"smtp.example.jp:587"_s)},
        {"to", edit("TextMailToAddress", u"a@x.jp,b@y.jp"_s), u"MAIL ADDRESS TO"_s,
         u"a@x.jp,b@y.jp"_s, shows("TextMailToAddress", u"a@x.jp,b@y.jp"_s)},
        {"to name", edit("TextMailToName", u"山田"_s), u"MAIL NAME TO"_s, u"山田"_s,
         shows("TextMailToName", u"山田"_s)},
        {"from name", edit("TextMailFrName", u"送信者"_s), u"MAIL NAME FROM"_s, u"送信者"_s,
         shows("TextMailFrName", u"送信者"_s)},
        {"sender",
         [](Fixture& f) {
             Type(f.Find<QLineEdit>(u"TextMailFrAddress"_s), u"me@example.jp"_s);
             // Entry 2 is CRAM-MD5. It has to be chosen before the account and the password are
             // typed, because both fields are disabled while no login method is set. The four
             // widgets end up in one key, which is checked only for being present, as it holds the
             // password.
             f.Find<QComboBox>(u"ComboAuth"_s)->setCurrentIndex(2);
             Type(f.Find<QLineEdit>(u"TextAuthAccount"_s), u"user"_s);
             Type(f.Find<QLineEdit>(u"TextAuthPassword"_s), u"s3cret"_s);
         },
         u"MAIL ADDRESS FROM"_s, QString(),
         [](Fixture& f) {
             EXPECT_EQ(f.Find<QLineEdit>(u"TextMailFrAddress"_s)->text(), u"me@example.jp"_s);
             EXPECT_EQ(f.Find<QComboBox>(u"ComboAuth"_s)->currentText(), u"CRAM-MD5"_s);
             EXPECT_EQ(f.Find<QLineEdit>(u"TextAuthAccount"_s)->text(), u"user"_s);
             EXPECT_EQ(f.Find<QLineEdit>(u"TextAuthPassword"_s)->text(), u"s3cret"_s);
             EXPECT_EQ(f.Find<QLineEdit>(u"TextAuthPassword"_s)->echoMode(), QLineEdit::Password);
         }},
        {"to phone", tick("CheckToPhone"), u"TO PHONE"_s, u"1"_s, ticked("CheckToPhone", true)},
        {"patch", tick("CheckPatchMisconversion"), u"PATCH GARBLED"_s, u"1"_s,
         ticked("CheckPatchMisconversion", true)},
        {"yahoo id", edit("TextYahooEMail", u"yid"_s), u"YAHOO EMAIL"_s, u"yid"_s,
         shows("TextYahooEMail", u"yid"_s)},
        {"yahoo pw", edit("TextYahooPassword", u"Yp4ss"_s), u"YAHOO PASSWORD"_s, QString(),
         shows("TextYahooPassword", u"Yp4ss"_s)},
        {"yahoo restore", tick("CheckYahooRestore"), u"YAHOO RESTORE"_s, u"1"_s,
         ticked("CheckYahooRestore", true)},
        {"yahoo timeout", edit("TextYahooTimeOut", u"999"_s), u"YAHOO TIMEOUT"_s, u"999000"_s,
         shows("TextYahooTimeOut", u"999"_s)},
        {"yahoo timeout letters", edit("TextYahooTimeOut", u"abc"_s), u"YAHOO TIMEOUT"_s,
         u"5000"_s, shows("TextYahooTimeOut", u"5"_s)},
        {"rakuten id", edit("TextRakutenEMail", u"r@example.jp"_s), u"RAKUTEN EMAIL"_s,
         u"r@example.jp"_s, shows("TextRakutenEMail", u"r@example.jp"_s)},
        {"rakuten pw", edit("TextRakutenPassword", u"Rp4ss"_s), u"RAKUTEN PASSWORD"_s,
         QString(), shows("TextRakutenPassword", u"Rp4ss"_s)},
        {"rakuten restore", tick("CheckRakutenRestore"), u"RAKUTEN RESTORE"_s, u"1"_s,
         ticked("CheckRakutenRestore", true)},
        {"rakuten timeout", edit("TextRakutenTimeOut", u"2"_s), u"RAKUTEN TIMEOUT"_s,
         u"5000"_s, shows("TextRakutenTimeOut", u"5"_s)},
        {"tour style", [](Fixture& f) { f.Find<QRadioButton>(u"OptionTourStyle5"_s)->click(); },
         u"TOUR STYLE"_s, u"5"_s,
         [](Fixture& f) { EXPECT_TRUE(f.Find<QRadioButton>(u"OptionTourStyle5"_s)->isChecked()); }},
        {"sound", edit("TextSound0", u"/snd/a.wav"_s), u"SOUND"_s, u"/snd/a.wav"_s,
         shows("TextSound0", u"/snd/a.wav"_s)},
        {"sound error",
         [](Fixture& f) {
             // The error sound's field is disabled until this box is ticked, and a disabled field
             // takes no key presses.
             f.Find<QCheckBox>(u"CheckFailureSound"_s)->click();
             Type(f.Find<QLineEdit>(u"TextSound1"_s), u"/snd/e.mp3"_s);
         },
         u"SOUND ERROR"_s, u"/snd/e.mp3"_s, shows("TextSound1", u"/snd/e.mp3"_s)},
        {"sound reminder",
         [](Fixture& f) {
             // The reminder's sound field likewise opens only with the reminder switched on.
             f.Find<QCheckBox>(u"CheckReminder"_s)->click();
             Type(f.Find<QLineEdit>(u"TextSound2"_s), u"/snd/r.wav"_s);
         },
         u"SOUND REMINDER"_s, u"/snd/r.wav"_s, shows("TextSound2", u"/snd/r.wav"_s)},
        {"browser", edit("TextBrowser", u"/usr/bin/firefox"_s), u"BROWSER"_s,
         u"/usr/bin/firefox"_s, shows("TextBrowser", u"/usr/bin/firefox"_s)},
        {"launch refresh",
         [](Fixture& f) {
             // Clearing this box asks for confirmation at once, so the answer must be queued
             // before the click.
             UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
             f.Find<QCheckBox>(u"CheckLaunchRefresh"_s)->click();
         },
         u"LAUNCH REFRESH"_s, u"0"_s, ticked("CheckLaunchRefresh", false)},
        {"my shortcut", tick("CheckLaunchMyShortCut"), u"LAUNCH MY SHORTCUT"_s, u"1"_s,
         ticked("CheckLaunchMyShortCut", true)},
        {"failure sound", tick("CheckFailureSound"), u"FAILURE SOUND"_s, u"1"_s,
         ticked("CheckFailureSound", true)},
        {"retry", tick("CheckRetry"), u"RETRY"_s, u"1"_s, ticked("CheckRetry", true)},
        {"retry interval", spin("TextRetryInterval", 120), u"RETRY INTERVAL"_s, u"120"_s,
         spins("TextRetryInterval", 120)},
        {"retry times", spin("TextRetryTimes", 7), u"RETRY TIMES"_s, u"7"_s,
         spins("TextRetryTimes", 7)},
        {"disp id", tick("CheckDispID"), u"DISP ID"_s, u"True"_s, ticked("CheckDispID", true)},
        {"disp seller", tick("CheckDispSellerID"), u"DISP SELLER ID"_s, u"True"_s,
         ticked("CheckDispSellerID", true)},
        {"disp location", tick("CheckDispSellerLocation"), u"DISP SELLER LOCATION"_s, u"True"_s,
         ticked("CheckDispSellerLocation", true)},
        {"disp bids", tick("CheckDispBids"), u"DISP BIDS"_s, u"True"_s,
         ticked("CheckDispBids", true)},
        {"disp buy", tick("CheckDispBidOrBuy"), u"DISP BID OR BUY"_s, u"False"_s,
         ticked("CheckDispBidOrBuy", false)},
        {"disp group", tick("CheckDispGroup"), u"DISP GROUP"_s, u"True"_s,
         ticked("CheckDispGroup", true)},
        {"budget typed",
         [](Fixture& f) {
             auto* budget = f.Find<QSpinBox>(u"TextBudget"_s);
             budget->setFocus();
             // Without the selection the digits would be put into the text already there, and a
             // different number would result.
             budget->selectAll();
             QTest::keyClicks(budget, u"30000"_s);
             // Tab leaves the field, which ends the editing, as a user would do it, before the
             // value is applied.
             QTest::keyClick(budget, Qt::Key_Tab);
         },
         u"BUDGET"_s, u"30000"_s, spins("TextBudget", 30000)},
        {"reminder", tick("CheckReminder"), u"REMINDER ENABLED"_s, u"True"_s,
         ticked("CheckReminder", true)},
        {"reminder limit", spin("TextReminder", 45), u"REMINDER LIMIT"_s, u"45"_s,
         spins("TextReminder", 45)},
        {"reminder alarm",
         [](Fixture& f) {
             // The alarm box can be clicked only while the reminder is on, so that goes first. The
             // alarm is on by default, and the second click clears it.
             f.Find<QCheckBox>(u"CheckReminder"_s)->click();
             f.Find<QCheckBox>(u"CheckReminderAlarm"_s)->click();
         },
         u"REMINDER ALARM"_s, u"False"_s, ticked("CheckReminderAlarm", false)},
        {"reminder timer",
         [](Fixture& f) {
             f.Find<QCheckBox>(u"CheckReminder"_s)->click();
             f.Find<QCheckBox>(u"CheckReminderTimer"_s)->click();
         },
         u"REMINDER TIMER"_s, u"True"_s, ticked("CheckReminderTimer", true)},
        {"multiplex",
         [](Fixture& f) {
             // This answer is not for the click but for the restart question that comes later,
             // when the row's change is applied.
             UiMessageBox::SetNextAnswer(MsgAnswer::No);
             f.Find<QCheckBox>(u"CheckMultiplex"_s)->click();
         },
         u"MULTIPLEX"_s, u"0"_s, ticked("CheckMultiplex", false)},
        {"large icon", tick("CheckLargeIcon"), u"LARGE ICON"_s, u"1"_s,
         ticked("CheckLargeIcon", true)},
        {"confirm timer", tick("CheckConfirmTimer"), u"CONFIRM TIMER"_s, u"1"_s,
         ticked("CheckConfirmTimer", true)},
        {"api", [](Fixture& f) { f.Find<QComboBox>(u"ComboAPI"_s)->setCurrentIndex(0); },
         u"YAHOO API"_s, u"1"_s,
         [](Fixture& f) { EXPECT_EQ(f.Find<QComboBox>(u"ComboAPI"_s)->currentText(), u"Version 1"_s); }},
        {"play time", spin("TextPlayTime", 120), u"TUNING PLAY TIME"_s, u"120"_s,
         spins("TextPlayTime", 120)},
        {"connections",
         [](Fixture& f) {
             // The number of connections belongs to the built-in browser, whose changes ask for a
             // restart on applying. No keeps the run in this dialog.
             UiMessageBox::SetNextAnswer(MsgAnswer::No);
             f.Find<QSpinBox>(u"TextMaxConnections"_s)->setValue(10);
         },
         u"MAX CONNECTIONS"_s, u"10"_s, spins("TextMaxConnections", 10)},
        {"proxy on",
         [](Fixture& f) {
             UiMessageBox::SetNextAnswer(MsgAnswer::No);
             f.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
             // The blanks around the host are there on purpose: the stored text is proxy:8080,
             // with the host trimmed and joined to the port by a colon.
             Type(f.Find<QLineEdit>(u"TextProxyAdrs"_s), u" proxy "_s);
             Type(f.Find<QLineEdit>(u"TextProxyPort"_s), u"8080"_s);
         },
         u"PROXY"_s, u"proxy:8080"_s,
         [](Fixture& f) {
             EXPECT_TRUE(f.Find<QCheckBox>(u"CheckProxyUse"_s)->isChecked());
             EXPECT_EQ(f.Find<QLineEdit>(u"TextProxyAdrs"_s)->text(), u"proxy"_s);
             EXPECT_EQ(f.Find<QLineEdit>(u"TextProxyPort"_s)->text(), u"8080"_s);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row gets a fresh context and an empty folder, so no row depends on what another
        // one stored.
        Fixture f;
        f.Open();
        row.set(f);
        EXPECT_TRUE(f.ApplyEnabled());
        // Answers for questions the row did not queue: none are expected.
        f.form->ApplyOptions();
        // Once applied, the fields and the settings agree again, so Apply must be off without
        // closing the dialog.
        EXPECT_FALSE(f.ApplyEnabled());
        const QString stored = f.Stored(u"OPTION"_s, row.key);
        if (!row.expected.isEmpty())
            EXPECT_EQ(stored, row.expected);
        else
            EXPECT_NE(stored, u"<absent>"_s);
        // Passwords never in the clear.
        for (const char* secret : {"Yp4ss", "Rp4ss", "s3cret"})
            EXPECT_FALSE(qvtest::ReadAll(f.ctx.startup.SettingsFile()).contains(secret));
        // A fresh program reads the file and the dialog shows the same.
        Fixture again;
        // QFile::copy does not overwrite, which is no problem here because the second fixture's
        // folder has no settings file yet.
        QFile::copy(f.ctx.startup.SettingsFile(), again.ctx.startup.SettingsFile());
        // Has to come before Open, as the dialog is to show what was loaded from the file.
        LoadSettings(again.ctx);
        again.Open();
        row.check(again);
        // The loaded values shown in the widgets must not count as a change. A value that altered
        // on its way through the file and the widget would be noticed here.
        EXPECT_FALSE(again.ApplyEnabled());
    }
}

TEST(FormOption, LineBreaksAndTabsNeverReachTheSettings) {
    Fixture f;
    f.Open();
    // Pairs of a field's name and its key in the file. The password has an empty key because it is
    // not stored as readable text; it is compared in memory instead.
    const QList<std::pair<QString, QString>> fields = {
        {u"TextYahooEMail"_s, u"YAHOO EMAIL"_s},     {u"TextYahooPassword"_s, u""_s},
        {u"TextRakutenEMail"_s, u"RAKUTEN EMAIL"_s}, {u"TextMailSMTP"_s, u"SMTP SERVER"_s},
        {u"TextMailToAddress"_s, u"MAIL ADDRESS TO"_s}, {u"TextMailFrName"_s, u"MAIL NAME FROM"_s},
        {u"TextBrowser"_s, u"BROWSER"_s},            {u"TextSound0"_s, u"SOUND"_s},
    };
    for (const auto& [name, key] : fields) {
        auto* e = f.Find<QLineEdit>(name);
        // setText takes a text with control characters as it comes, unlike typing. All line breaks
        // and the tab must vanish and the rest must close up, which gives abcdef[X]g. If a line
        // break were kept, [X] would start a line of the file and read as a section.
        e->setText(u"ab\r\ncd\tef\n[X]\rg"_s); // as a paste sets it
        EXPECT_EQ(e->text(), u"abcdef[X]g"_s) << name.toStdString();
    }
    f.form->ApplyOptions();
    EXPECT_EQ(f.ctx.settings.yahooPassword, u"abcdef[X]g"_s);
    for (const auto& [name, key] : fields)
        if (!key.isEmpty()) {
            EXPECT_EQ(f.Stored(u"OPTION"_s, key), u"abcdef[X]g"_s) << key.toStdString();
        }
    // No line of the file starts a section or key of its own.
    EXPECT_FALSE(qvtest::ReadAll(f.ctx.startup.SettingsFile()).contains("\r\n[X]"));
}

// Switching the proxy off keeps its address: the stored text only gets a star in front,
// *proxy:8080, and loses it when the proxy is switched on again. Both directions change the
// connection, so both ask about a restart.
TEST(FormOption, ProxyCheckStoresTheStarAndAsksEachTime) {
    Fixture f;
    f.ctx.settings.proxy = u"proxy:8080"_s;
    f.Open();
    EXPECT_TRUE(f.Find<QLineEdit>(u"TextProxyAdrs"_s)->isEnabled());
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
    EXPECT_FALSE(f.Find<QLineEdit>(u"TextProxyAdrs"_s)->isEnabled());
    EXPECT_FALSE(f.Find<QPushButton>(u"CommandGetProxyIE"_s)->isEnabled());
    f.form->ApplyOptions();
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"PROXY"_s), u"*proxy:8080"_s);
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_TRUE(UiMessageBox::Answered()[0].startsWith(u"プロキシサーバーの設定が変更されたので"_s));
    // Empties the record, so that the count at the end is that of the second apply alone.
    UiMessageBox::ClearAnswered();
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
    f.form->ApplyOptions();
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"PROXY"_s), u"proxy:8080"_s);
    EXPECT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_EQ(f.restarts, 0);
}

TEST(FormOption, RestartQuestionsInOrderAndOneRestartAfterSaving) {
    const QString proxyText =
        u"プロキシサーバーの設定が変更されたので、Quorvin を再起動して下さい。\r\n"_s
        u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度プロキシサーバーを使用しない設定に戻して下さい。\r\n\r\n"_s
        u"今すぐ再起動しますか？"_s;
    const QString multiplexText =
        u"多重起動設定が変更されたので、Quorvin を再起動して下さい。\r\n"_s
        u"また、うまくデータ取得できなくなった場合は\"多重起動を許可する\"チェックを外して下さい。\r\n\r\n"_s
        u"今すぐ再起動しますか？"_s;
    const QString engineText =
        u"内蔵ブラウザの設定が変更されたので、Quorvin を再起動して下さい。\r\n"_s
        u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度同時接続数を6に戻して下さい。\r\n\r\n"_s
        u"今すぐ再起動しますか？"_s;
    struct Case {
        // One answer for each question, in the order proxy, multiplex, built-in browser.
        QList<MsgAnswer> answers;
        int restarts;
    };
    // All No means no restart. A single Yes at the end is enough for one, and two Yes answers
    // still give one restart and not two.
    for (const Case& c : {Case{{MsgAnswer::No, MsgAnswer::No, MsgAnswer::No}, 0},
                          Case{{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes}, 1},
                          Case{{MsgAnswer::No, MsgAnswer::No, MsgAnswer::Yes}, 1}}) {
        Fixture f;
        f.Open();
        f.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
        Type(f.Find<QLineEdit>(u"TextProxyAdrs"_s), u"127.0.0.1"_s);
        Type(f.Find<QLineEdit>(u"TextProxyPort"_s), u"3128"_s);
        f.Find<QCheckBox>(u"CheckMultiplex"_s)->click();
        f.Find<QSpinBox>(u"TextMaxConnections"_s)->setValue(8);
        for (MsgAnswer a : c.answers) UiMessageBox::SetNextAnswer(a);
        f.Find<QPushButton>(u"CommandApply2"_s)->click();
        // All three questions are put in each case. In the second case the first answer is already
        // Yes, and the other two questions still follow.
        EXPECT_EQ(UiMessageBox::Answered(), (QStringList{proxyText, multiplexText, engineText}));
        EXPECT_EQ(f.restarts, c.restarts);
        // The flag is set by the restart hook, so there is nothing to check in the case without a
        // restart.
        if (c.restarts) {
            EXPECT_TRUE(f.savedBeforeRestart);
        }
        EXPECT_EQ(f.Stored(u"OPTION"_s, u"MULTIPLEX"_s), u"0"_s);
        EXPECT_EQ(f.Stored(u"OPTION"_s, u"MAX CONNECTIONS"_s), u"8"_s);
    }
}

TEST(FormOption, EngineModeListAloneIsAppliedByOkWithTheQuestion) {
    Fixture f;
    f.Open();
    auto* mode = f.Find<QComboBox>(u"ComboDocumentMode"_s);
    EXPECT_EQ(mode->count(), 5); // 自動, IE 11 ... IE 8
    mode->setCurrentIndex(mode->findText(u"IE 9"_s));
    // The mode lists are left out of the comparison that drives Apply, so OK is the way to apply a
    // change of such a list alone.
    EXPECT_FALSE(f.ApplyEnabled());
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QPushButton>(u"CommandOK4"_s)->click();
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_TRUE(UiMessageBox::Answered()[0].startsWith(u"内蔵ブラウザの設定が変更されたので"_s));
    // Choosing a numbered mode has two effects in the settings: the automatic flag is cleared and
    // the number is stored.
    EXPECT_FALSE(f.ctx.settings.documentModeAuto);
    EXPECT_EQ(f.ctx.settings.documentMode, 9);
    EXPECT_EQ(f.form->result(), QDialog::Accepted);

    // An engine of version 9 offers 自動, IE 9 and IE 8 only.
    Fixture old;
    // The list goes no higher than the engine's version: 9.0 leaves out IE 11 and IE 10, where
    // version 11 offers all four numbers and the automatic entry.
    old.ctx.startup.engineVersion = u"9.0"_s;
    old.Open();
    auto* list = old.Find<QComboBox>(u"ComboBrowserMode"_s);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{u"自動"_s, u"IE 9"_s, u"IE 8"_s}));
}

// What the engine configuration of a start holds for the settings in memory (the start-up
// computes these values from the settings file before the window opens).
void StartEngineAs(Fixture& f, const QString& engineVersion) {
    // Must run after the test has set or loaded the mode settings and before Open, because the
    // values are worked out from the settings as they are at this moment.
    f.ctx.startup.engineVersion = engineVersion;
    BrowserEngineOptions o;
    o.browserModeAuto = f.ctx.settings.browserModeAuto;
    o.browserMode = f.ctx.settings.browserMode;
    o.documentModeAuto = f.ctx.settings.documentModeAuto;
    o.documentMode = f.ctx.settings.documentMode;
    // The engine's major version and the four mode settings yield the two numbers that the fixture
    // otherwise fills with 11000 and 110000.
    const BrowserEngineValues v = BrowserEngineTargets(IeMajorVersion(engineVersion), o);
    f.ctx.startup.browserEmulation = v.browserEmulation;
    f.ctx.startup.documentMode = v.documentCompatibleMode;
}

// Presses OK three times for each case without touching a field: twice in one session and once
// after loading the saved file into a new one. No press may bring a question or a restart.
TEST(FormOption, OkWithNothingChangedAsksNoRestartInAnySession) {
    // The embedded engine reports a browser version (here 108); the engine modes of the
    // settings are capped by its default. Stored automatic, stored numbers of an earlier run,
    // and stored modes above what the engine takes: none of them is a change.
    struct Case {
        const char* name;
        // With this flag set, the number beside it must not matter: 8 in the first case and 108 in
        // the second are both to be taken as no change.
        bool browserAuto;
        int browserMode;
        bool documentAuto;
        int documentMode;
    };
    for (const Case& c : {Case{"automatic", true, 8, true, 8},
                          Case{"automatic, stored as the engine's number", true, 108, true, 108},
                          Case{"IE 11 chosen", false, 11, false, 11},
                          Case{"IE 8 chosen", false, 8, false, 8}}) {
        SCOPED_TRACE(c.name);
        Fixture first;
        first.ctx.settings.browserModeAuto = c.browserAuto;
        first.ctx.settings.browserMode = c.browserMode;
        first.ctx.settings.documentModeAuto = c.documentAuto;
        first.ctx.settings.documentMode = c.documentMode;
        // Comes after the four settings above, since the engine's values are computed from them.
        StartEngineAs(first, u"108.0.5359.220"_s);
        first.Open();
        first.form->show();
        first.Find<QPushButton>(u"CommandOK2"_s)->click();
        EXPECT_EQ(UiMessageBox::Answered(), QStringList()) << c.name;
        EXPECT_EQ(first.restarts, 0);
        // A second OK in the same session.
        first.Open();
        first.Find<QPushButton>(u"CommandOK3"_s)->click();
        EXPECT_EQ(UiMessageBox::Answered(), QStringList());

        // The next session: the settings from the file the OK wrote, the engine configured
        // from them again.
        Fixture next;
        // Points the new session at the first one's folder, so it reads the very file that the OK
        // wrote and no copy is needed.
        next.ctx.startup.dataFolder = first.ctx.startup.dataFolder;
        LoadSettings(next.ctx);
        // The same order as at a real start: load the settings, configure the engine from them,
        // then open the dialog.
        StartEngineAs(next, u"108.0.5359.220"_s);
        next.Open();
        next.form->show();
        next.Find<QPushButton>(u"CommandOK4"_s)->click();
        EXPECT_EQ(UiMessageBox::Answered(), QStringList());
        EXPECT_EQ(next.restarts, 0);
    }
}

TEST(FormOption, FirstRunProxyAsksOnlyTheProxyQuestion) {
    Fixture f;
    // Puts the plain defaults in place of the modes the fixture had set, as on a first run without
    // a settings file.
    f.ctx.settings = Settings();
    StartEngineAs(f, u"108.0.5359.220"_s);
    f.Open();
    // Answers the welcome message that PrepareFirstRun shows.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    f.form->PrepareFirstRun();
    // Removes the welcome message from the record, so that the count after OK covers only the
    // questions that OK puts.
    UiMessageBox::ClearAnswered();
    f.form->show();
    f.Find<QCheckBox>(u"CheckProxyUse"_s)->click();
    Type(f.Find<QLineEdit>(u"TextProxyAdrs"_s), u"127.0.0.1"_s);
    Type(f.Find<QLineEdit>(u"TextProxyPort"_s), u"8901"_s);
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QPushButton>(u"CommandOK2"_s)->click();
    // Exactly one question: the first run's automatic engine modes must not be taken for a change
    // and add the browser's question to that of the proxy.
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_TRUE(UiMessageBox::Answered()[0].startsWith(u"プロキシサーバーの設定が変更されたので"_s));
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"PROXY"_s), u"127.0.0.1:8901"_s);
    EXPECT_EQ(f.restarts, 0);
}

TEST(FormOption, ColourPresetsAndThePicker) {
    Fixture f;
    FormOptionHooks hooks = f.Hooks();
    // The colour the picker will return. The hook reads it by reference, so each new value counts
    // for the next pick, and an empty one stands for a cancelled picker.
    std::optional<QColor> next = QColor(10, 20, 30);
    QColor offered;
    // The fixture's own hooks have no colour picker, so the dialog is made here with an extended
    // copy instead of through Open. The hook also notes the colour the dialog offers as the
    // starting point.
    hooks.pickColour = [&](const QColor& initial) {
        offered = initial;
        return next;
    };
    f.form = std::make_unique<FormOption>(f.ctx, hooks, FormOption::Mode::Settings);
    f.Find<QPushButton>(u"CommandColor1"_s)->click();
    EXPECT_EQ(f.Find<QPushButton>(u"CommandColor1"_s)->toolTip(),
              u"タスクリストの配色をビビッドな配色にします。"_s);
    f.form->ApplyOptions();
    // Colours are stored as decimal numbers with red in the lowest byte: 255 is pure red, 16711680
    // = 255 x 65536 pure blue, 16777215 white, and 12566463 = 191 x (1 + 256 + 65536) a light
    // grey.
    const QList<std::pair<QString, QString>> vivid = {
        {u"ENABLE NORMAL"_s, u"0"_s},        {u"ENABLE TIME"_s, u"255"_s},
        {u"ENABLE PRICE"_s, u"16711680"_s},  {u"ENABLE BACK"_s, u"16777215"_s},
        {u"DISABLE NORMAL"_s, u"0"_s},       {u"DISABLE TIME"_s, u"0"_s},
        {u"DISABLE PRICE"_s, u"0"_s},        {u"DISABLE BACK"_s, u"12566463"_s}};
    for (const auto& [key, value] : vivid)
        EXPECT_EQ(f.Stored(u"GRID COLOR"_s, key), value) << key.toStdString();

    // A background pick colours columns 1 to 4 of its row; a text pick only its cell.
    f.form->EditGridColour(1, 4);
    // The picker starts from the cell's present colour, here the grey of the vivid preset's
    // disabled background, 12566463 taken apart into its three bytes.
    EXPECT_EQ(offered, QColor(191, 191, 191));
    // 10 + 5120 + 1966080 = 1971210. Row 1 is for disabled tasks and column 4 is the background.
    EXPECT_EQ(f.form->GridColours().disableBack, 10 + 256 * 20 + 65536 * 30);
    auto* grid = f.Find<QTableWidget>(u"GridColor"_s);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(grid->item(1, c)->background().color(), QColor(10, 20, 30));
    next = QColor(200, 0, 0);
    f.form->EditGridColour(0, 2);
    EXPECT_EQ(offered, QColor(255, 0, 0));
    // Row 0 is for enabled tasks and column 2 the time. With green and blue at 0, the number is
    // the red value alone.
    EXPECT_EQ(f.form->GridColours().enableTime, 200);
    EXPECT_TRUE(f.ApplyEnabled());
    next.reset(); // cancelled: nothing changes
    f.form->EditGridColour(0, 1);
    // The cancelled pick leaves the preset's black in place, and not the colour of the pick
    // before.
    EXPECT_EQ(f.form->GridColours().enableNormal, 0);
    EXPECT_EQ(grid->item(1, 3)->toolTip(),
              u"このセルをダブルクリックすると、無効なタスクの現在価格の文字色を変更できます。"_s);

    // "標準" brings the defaults back, system colours as their encodings.
    f.Find<QPushButton>(u"CommandColor0"_s)->click();
    f.form->ApplyOptions();
    EXPECT_TRUE(f.ctx.settings.gridColours == TaskGridColours{});
    // The default works out as 255 + 32512 + 8323072 = 8355839, which is red 255 with green and
    // blue at 127.
    EXPECT_EQ(f.Stored(u"GRID COLOR"_s, u"DISABLE TIME"_s), QString::number(255 + 256 * 127 + 65536 * 127));
}

TEST(FormOption, LaunchRefreshAsksBeforeClearing) {
    Fixture f;
    f.Open();
    auto* check = f.Find<QCheckBox>(u"CheckLaunchRefresh"_s);
    ASSERT_TRUE(check->isChecked());
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    check->click();
    // After No the box must be ticked again although the click had cleared it. The next check
    // shows that this detour does not count as a change.
    EXPECT_TRUE(check->isChecked());
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_TRUE(UiMessageBox::Answered()[0].endsWith(
        u"チェックを解除しますか？\r\n※よくわかる方のみ変更して下さい｡ "_s));
    EXPECT_FALSE(f.ApplyEnabled());
    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    check->click();
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(f.ApplyEnabled());
    check->click(); // ticking asks nothing
    // Still two questions after three clicks: only clearing the box asks, ticking it does not.
    EXPECT_EQ(UiMessageBox::Answered().size(), 2);
}

TEST(FormOption, EnableRulesOfTheChecks) {
    Fixture f;
    f.Open();
    EXPECT_FALSE(f.Find<QLineEdit>(u"TextAuthAccount"_s)->isEnabled());
    // Any entry after the first means that a login is used, so the account and password fields
    // open.
    f.Find<QComboBox>(u"ComboAuth"_s)->setCurrentIndex(1);
    EXPECT_TRUE(f.Find<QLineEdit>(u"TextAuthAccount"_s)->isEnabled());
    EXPECT_TRUE(f.Find<QLineEdit>(u"TextAuthPassword"_s)->isEnabled());
    EXPECT_FALSE(f.Find<QLineEdit>(u"TextSound1"_s)->isEnabled());
    f.Find<QCheckBox>(u"CheckFailureSound"_s)->click();
    EXPECT_TRUE(f.Find<QLineEdit>(u"TextSound1"_s)->isEnabled());
    EXPECT_FALSE(f.Find<QSpinBox>(u"TextRetryTimes"_s)->isEnabled());
    f.Find<QCheckBox>(u"CheckRetry"_s)->click();
    EXPECT_TRUE(f.Find<QSpinBox>(u"TextRetryTimes"_s)->isEnabled());
    EXPECT_FALSE(f.Find<QCheckBox>(u"CheckReminderAlarm"_s)->isEnabled());
    f.Find<QCheckBox>(u"CheckReminder"_s)->click();
    EXPECT_TRUE(f.Find<QCheckBox>(u"CheckReminderAlarm"_s)->isEnabled());
    EXPECT_TRUE(f.Find<QLineEdit>(u"TextSound2"_s)->isEnabled());
    // The reminder's sound field needs both boxes: the reminder itself and its alarm, which is on
    // from the start. Clearing the alarm closes the field again.
    f.Find<QCheckBox>(u"CheckReminderAlarm"_s)->click();
    EXPECT_FALSE(f.Find<QLineEdit>(u"TextSound2"_s)->isEnabled());
}

TEST(FormOption, PortableModeFixesMultiplex) {
    Fixture f;
    // The run mode must be known before Open. The dialog then disables the box, shows the stored
    // value and adds to the label that it cannot be changed in the portable version.
    f.ctx.startup.runMode = RunMode::Portable;
    f.ctx.settings.multiplex = 0;
    f.Open();
    auto* check = f.Find<QCheckBox>(u"CheckMultiplex"_s);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(check->text(), u"多重起動を許可する(※要再起動)(ポータブル版では変更不可)"_s);
}

TEST(FormOption, FirstRunSavesAtOnceAndOpensTheManual) {
    Fixture f;
    f.ctx.siteHosts = SiteHosts();
    f.Open();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    f.form->PrepareFirstRun();
    // The file is there before the user has pressed a button. In keeping with that, the Cancel
    // buttons are off: on a first run there is nothing to go back to.
    EXPECT_TRUE(QFile::exists(f.ctx.startup.SettingsFile()));
    for (int n = 2; n <= 4; ++n)
        EXPECT_FALSE(f.Find<QPushButton>(u"CommandCancel%1"_s.arg(n))->isEnabled());
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_EQ(UiMessageBox::Answered()[0],
              u"ようこそQuorvinへ！\r\n初回起動なので、環境設定をします。\r\nよくわからない場合は、オンラインマニュアルを参照してください。"_s);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(f.opened[0].endsWith(u"Page_0_HowTo.htm#Option"_s)) << f.opened[0].toStdString();
    EXPECT_TRUE(f.opened[0].startsWith(u"http"_s));
}

TEST(FormOption, RestoreAdvancedAsksAndApplies) {
    Fixture f;
    // None of the four values is the default, so the reset has to change each of them in the file.
    f.ctx.settings.proxy = u"proxy:8080"_s;
    f.ctx.settings.maxConnections = 10;
    f.ctx.settings.tuningPlayTime = 45;
    f.ctx.settings.yahooApi = 1;
    f.Open();
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QPushButton>(u"CommandRestore"_s)->click();
    // After No the settings stay as they were, without even a part of the reset done.
    EXPECT_EQ(f.ctx.settings.maxConnections, 10);
    UiMessageBox::ClearAnswered();
    // Three answers in the order of the questions: Yes to the reset, then No to the restart for
    // the proxy and No to the one for the built-in browser. Both follow because the reset changes
    // the proxy and the number of connections and applies them at once.
    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    f.Find<QPushButton>(u"CommandRestore"_s)->click();
    ASSERT_EQ(UiMessageBox::Answered().size(), 3);
    EXPECT_EQ(UiMessageBox::Answered()[0], u"高度な設定を初期化します(それ以外はそのまま)。よろしいですか？"_s);
    EXPECT_TRUE(UiMessageBox::Answered()[1].startsWith(u"プロキシ"_s));
    EXPECT_TRUE(UiMessageBox::Answered()[2].startsWith(u"内蔵ブラウザ"_s));
    // The star marks the proxy as switched off, and only the colon is left between an empty host
    // and an empty port.
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"PROXY"_s), u"*:"_s);
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"TUNING PLAY TIME"_s), u"15"_s);
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"MAX CONNECTIONS"_s), u"6"_s);
    EXPECT_EQ(f.Stored(u"OPTION"_s, u"YAHOO API"_s), u"2"_s);
}

TEST(FormOption, PlayButtonsAndHelpLinks) {
    Fixture f;
    f.ctx.settings.sound = u"/a.wav"_s;
    f.ctx.settings.soundError = u"/e.wav"_s;
    // The error sound is one of the controls that depend on this setting: its field is enabled
    // only while it is on.
    f.ctx.settings.failureSound = 1;
    f.Open();
    f.Find<QPushButton>(u"CommandPlay0"_s)->click();
    f.Find<QPushButton>(u"CommandPlay1"_s)->click();
    EXPECT_EQ(f.played, (QStringList{u"/a.wav"_s, u"/e.wav"_s}));
    // Sends the label's signal directly, as a click on the link would, so the test need not find
    // the link's place in the text.
    f.Find<QLabel>(u"LabelHelp6"_s)->linkActivated(u"#"_s);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(f.opened[0].endsWith(u"Page_6_Option.htm#Advanced_PlayTime"_s));
    // The sidebar beside the proxy group opens the proxy page.
    f.form->show();
    // The click further down is aimed by the widgets' positions, which are settled only once the
    // window has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->SelectTab(2);
    auto* bar = f.Find<QLabel>(u"ImageHelp4"_s);
    auto* proxy = f.Find<QCheckBox>(u"CheckProxyUse"_s);
    // The sidebar is one picture for the whole page, and the height of the click decides which
    // help opens. Both widgets are mapped to the window, and the difference is the height inside
    // the bar that lies level with the proxy box.
    const QPoint at(bar->width() / 2, proxy->mapTo(bar->window(), QPoint(0, 2)).y() -
                                         bar->mapTo(bar->window(), QPoint(0, 0)).y());
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    ASSERT_EQ(f.opened.size(), 2);
    EXPECT_TRUE(f.opened[1].endsWith(u"Page_6_Option.htm#ProxyServer"_s)) << f.opened[1].toStdString();
}

TEST(FormOption, PicturesOfEachTab) {
    Fixture f;
    Settings& s = f.ctx.settings;
    s.yahooEmail = u"quorvin_taro"_s;
    s.yahooPassword = u"secret"_s;
    s.rakutenEmail = u"taro@example.jp"_s;
    s.smtpServer = u"smtp.example.jp:587"_s;
    s.mailAddressTo = u"taro@example.jp"_s;
    s.mailNameTo = u"山田太郎"_s;
    // Address, account with password, and login method in one text, so that all the fields of the
    // sender are filled in the picture.
    s.mailAddressFrom = u"<quorvin@example.jp>,taro:pw,LOGIN"_s;
    s.mailNameFrom = u"クオルヴィン"_s;
    s.sound = u"/usr/share/sounds/alarm.wav"_s;
    s.failureSound = 1;
    s.retry = 1;
    s.reminderEnabled = true;
    s.proxy = u"proxy.example.jp:8080"_s;
    // The vivid preset makes the colour table in the picture differ from the default one.
    s.gridColours = VividGridColours();
    f.Open();
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QStringList names = {u"account"_s, u"option"_s, u"advanced"_s};
    for (int i = 0; i < 3; ++i) {
        f.form->SelectTab(i);
        // Lets the newly chosen page be laid out and drawn before it is grabbed.
        QCoreApplication::processEvents();
        const QImage image = f.form->grab().toImage();
        const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/options-") + names[i] + u".png"_s;
        EXPECT_TRUE(image.save(file));
    }
    f.Find<QTabBar>(u"TabSite"_s)->setCurrentIndex(1);
    // The loop ended on the advanced tab, so the account tab has to be brought back for the
    // picture of the second site.
    f.form->SelectTab(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.form->grab().toImage().save(
        QStringLiteral(QUORVIN_SCREENSHOT_DIR "/options-account-rakuten.png")));
}

// Every field of the binding table, one at a time: the working settings' value shows in its
// widget, a change on the widget enables Apply, Apply writes the setting (asking the field's
// restart question, if any) and the settings file gives it back to a fresh program. And every
// input control of the settings tabs is in the table or one of the few the dialog composes by
// hand, so that a control left out of the table fails here.
TEST(FormOption, EveryBoundFieldRoundTripsAndNoControlIsLeftOut) {
    // The controls that have no row of their own in the binding table. Several of them share one
    // setting, as the sender's four do, or are compared in a way of their own, like the mode
    // lists. Any other input control has to be in the table.
    const QStringList byHand = {
        u"TextMailFrAddress"_s, u"ComboAuth"_s,     u"TextAuthAccount"_s,   u"TextAuthPassword"_s,
        u"CheckProxyUse"_s,     u"TextProxyAdrs"_s, u"TextProxyPort"_s,     u"ComboBrowserMode"_s,
        u"ComboDocumentMode"_s, u"CheckContextMenu"_s};
    QStringList bound;
    for (const OptionBinding& b : OptionBindings()) bound << QString::fromUtf16(b.widget);
    {
        Fixture f;
        f.Open();
        int inputs = 0;
        for (int n = 2; n <= 4; ++n) {
            for (QWidget* w : f.Find<QWidget>(u"FrameOption%1"_s.arg(n))->findChildren<QWidget*>()) {
                // A spin box contains a line edit of its own. Counted separately, it would appear
                // as an unknown control and spoil the total.
                const bool spinField = qobject_cast<QAbstractSpinBox*>(w->parentWidget());
                const bool input = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                                   qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                                   (qobject_cast<QLineEdit*>(w) && !spinField);
                if (!input) continue;
                ++inputs;
                QString name = w->objectName();
                // Option buttons carry their number at the end of the name, while the table has
                // one row for the group: OptionTourStyle5 is looked up as OptionTourStyle.
                if (qobject_cast<QRadioButton*>(w)) name.remove(QRegularExpression(u"\\d+$"_s));
                EXPECT_TRUE(bound.contains(name) || byHand.contains(name)) << name.toStdString();
            }
        }
        // The total works in the other direction too: a row of the table or a name in the list
        // above whose control does not exist makes the count come out too low.
        EXPECT_EQ(inputs, int(bound.size()) + 5 + int(byHand.size())); // 6 option buttons, one row
    }

    const QString questions[] = {u"多重起動設定が変更されたので"_s, u"内蔵ブラウザの設定が変更されたので"_s};
    // Each row of the table goes through up to three dialogs: a probe for the widget's range, one
    // that starts from a loaded value and gets another one set, and finally a new context that
    // loads the saved file.
    for (const OptionBinding& b : OptionBindings()) {
        SCOPED_TRACE(b.key);
        const QString name = QString::fromUtf16(b.widget);
        const bool isBool = std::holds_alternative<bool Settings::*>(b.setting);
        // The setting is a pointer to a member of one of several types. Only the matching branch
        // writes, and for a text setting the call does nothing.
        const auto setNumber = [&b](Settings& s, int v) {
            if (const auto* m = std::get_if<int Settings::*>(&b.setting)) s.**m = v;
            if (const auto* m = std::get_if<bool Settings::*>(&b.setting)) s.**m = v != 0;
        };
        // Gives a flag as 1 or 0. The -1 is for text settings, which have no number.
        const auto number = [&b](const Settings& s) {
            if (const auto* m = std::get_if<int Settings::*>(&b.setting)) return s.**m;
            if (const auto* m = std::get_if<bool Settings::*>(&b.setting)) return s.**m ? 1 : 0;
            return -1;
        };
        const auto text = [&b](const Settings& s) {
            const auto* m = std::get_if<QString Settings::*>(&b.setting);
            return m ? s.**m : QString();
        };
        // The widget's range, from a dialog with the defaults.
        int low = 0, high = 1;
        {
            Fixture probe;
            probe.Open();
            // The range comes from the widget where it has one. Combo boxes store their entry
            // counted from 1, so the range is 1 to the count. Option buttons are counted from 0:
            // six buttons give 0 to 5. Check boxes and texts keep the 0 and 1 set above.
            if (auto* spin = probe.form->findChild<QSpinBox*>(name)) {
                low = spin->minimum();
                high = spin->maximum();
            } else if (auto* list = probe.form->findChild<QComboBox*>(name)) {
                low = 1;
                high = list->count();
            } else if (b.shown == FieldShown::Option) {
                high = int(probe.form->findChildren<QRadioButton*>(
                           QRegularExpression(u"^"_s + name + u"\\d+$"_s)).size()) - 1;
            } else if (b.shown == FieldShown::Seconds) {
                // A field in seconds is a plain line edit without a range, so its limits are taken
                // from the table.
                low = b.low;
                high = b.high;
            }
        }
        // With only one possible value there would be no second one to change to.
        ASSERT_LT(low, high);
        // Loaded: a value other than the default; typed or chosen: another again.
        int loaded = low + 1, chosen = high - 1;
        if (b.shown == FieldShown::Check) {
            // A box has only two states, so the opposite of the default is loaded and the default
            // is then chosen.
            chosen = number(Settings());
            loaded = chosen == 0 ? 1 : 0;
        } else if (b.shown == FieldShown::Entry || b.shown == FieldShown::Option) {
            // Short lists need the two ends. With entries 1 and 2, low + 1 and high - 1 would load
            // 2, which may be the default. Here a default of 2 loads 1 and chooses 2, and a
            // default of 1 does the reverse.
            loaded = number(Settings()) == low ? high : low;
            chosen = loaded == low ? high : low;
        }
        // Loading the default would prove nothing, because the widget would show it even if the
        // setting never reached it. Text rows pass this trivially, as their number is -1; they
        // have their own texts below.
        ASSERT_NE(loaded, number(Settings()));
        // The texts are made from the key, SMTP SERVER giving loaded-SMTP-SERVER, so two fields
        // that were mixed up would show each other's text and fail.
        const QString loadedText = u"loaded-"_s + QString::fromLatin1(b.key).replace(u' ', u'-');
        const QString chosenText = u"typed-"_s + QString::fromLatin1(b.key).replace(u' ', u'-');

        Fixture f;
        // A time field shows seconds, but its setting is in milliseconds, so the loaded number is
        // multiplied by 1000 before it goes into the settings.
        if (b.shown == FieldShown::Text)
            f.ctx.settings.*std::get<QString Settings::*>(b.setting) = loadedText;
        else
            setNumber(f.ctx.settings, b.shown == FieldShown::Seconds ? loaded * 1000 : loaded);
        f.Open();
        // A value other than the default is no change by itself: what counts is the difference
        // from the settings the dialog was opened with.
        EXPECT_FALSE(f.ApplyEnabled());
        switch (b.shown) {
        case FieldShown::Check: {
            auto* check = f.Find<QCheckBox>(name);
            EXPECT_EQ(check->isChecked(), loaded != 0);
            check->setChecked(chosen != 0); // disabled or not
            break;
        }
        case FieldShown::Text:
        case FieldShown::Seconds: {
            auto* edit = f.Find<QLineEdit>(name);
            EXPECT_EQ(edit->text(), b.shown == FieldShown::Text ? loadedText : QString::number(loaded));
            // Sets the text directly and not by key presses, so fields that are disabled at the
            // default settings can be changed as well.
            edit->setText(b.shown == FieldShown::Text ? chosenText : QString::number(chosen));
            break;
        }
        case FieldShown::Number:
        case FieldShown::Amount: {
            auto* spin = f.Find<QSpinBox>(name);
            EXPECT_EQ(spin->value(), loaded);
            spin->setValue(chosen);
            break;
        }
        case FieldShown::Entry: {
            auto* list = f.Find<QComboBox>(name);
            // The setting counts the entries from 1 and the combo box from 0.
            EXPECT_EQ(list->currentIndex(), loaded - 1);
            list->setCurrentIndex(chosen - 1);
            break;
        }
        case FieldShown::Option:
            // Looks at every button of the group, so that a second one shown as checked would be
            // noticed too.
            for (int i = 0; i <= high; ++i)
                EXPECT_EQ(f.Find<QRadioButton>(name + QString::number(i))->isChecked(), i == loaded);
            f.Find<QRadioButton>(name + QString::number(chosen))->click();
            break;
        }
        EXPECT_TRUE(f.ApplyEnabled());
        // Only these two kinds of field put a question on applying. For all the others the record
        // must stay empty, which is checked below.
        const bool asks = b.restart == FieldRestart::AskMultiplex || b.restart == FieldRestart::AskEngine;
        if (asks) UiMessageBox::SetNextAnswer(MsgAnswer::No);
        f.form->ApplyOptions();
        EXPECT_FALSE(f.ApplyEnabled());
        if (asks) {
            ASSERT_EQ(UiMessageBox::Answered().size(), 1);
            EXPECT_TRUE(UiMessageBox::Answered()[0].startsWith(
                questions[b.restart == FieldRestart::AskMultiplex ? 0 : 1]));
        } else {
            EXPECT_EQ(UiMessageBox::Answered(), QStringList());
        }
        EXPECT_EQ(f.restarts, 0);

        // In the working settings, in the file under the table's key, and back from the file.
        const int chosenValue = b.shown == FieldShown::Seconds ? chosen * 1000 : chosen;
        // Read under the table's key, so a field that was saved under another name would come back
        // as <absent> here.
        const QString stored = f.Stored(u"OPTION"_s, QString::fromLatin1(b.key));
        Fixture again;
        QFile::copy(f.ctx.startup.SettingsFile(), again.ctx.startup.SettingsFile());
        LoadSettings(again.ctx);
        if (b.shown == FieldShown::Text) {
            EXPECT_EQ(text(f.ctx.settings), chosenText);
            if (b.sealed) {
                // A sealed field must be in the file, but not in readable form. That it can still
                // be read back is shown by the comparison with the newly loaded settings.
                EXPECT_NE(stored, u"<absent>"_s);
                EXPECT_FALSE(stored.contains(chosenText)); // never in the clear
            } else {
                EXPECT_EQ(stored, chosenText);
            }
            EXPECT_EQ(text(again.ctx.settings), chosenText);
        } else {
            EXPECT_EQ(number(f.ctx.settings), chosenValue);
            // Flags in this table are stored as the words True and False, numbers as decimal
            // digits, and times in milliseconds.
            EXPECT_EQ(stored, !isBool ? QString::number(chosenValue)
                                      : chosenValue ? u"True"_s
                                                    : u"False"_s);
            EXPECT_EQ(number(again.ctx.settings), chosenValue);
        }
        UiMessageBox::ClearAnswered();
    }
}
