// The program with its windows, in-process: the load sequence (splash window, settings, the
// last task list and its start-up refresh against the simulator, the main window shown with
// the list), the splash window's cancel, a list that fails to load, the close sequence (settings
// and list saved, the console log written; by the close button, a signal, or the tour's
// shutdown request with its command), a close refused while the window is disabled or only
// putting the window away while the tour runs, the timer button, the text hand-over, the
// options dialog of the first start (and none on a later one).
// Pictures: build/screenshots/splash-startup.png, main-window-loaded.png,
// options-first-run.png.
#include "SimServer.h"
#include "../integration/SimPeer.h"
#include "../ui/UiTestUtil.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/Lifecycle.h"
#include "program/Program.h"
#include "program/ProgramWindow.h"
#include "tasks/TaskListFile.h"
#include "app/Registration.h"
#include "tour/Tour.h"
#include "ui/FormLogo.h"
#include "ui/FormConf.h"
#include "ui/FormMain.h"
#include "ui/FormOption.h"
#include "ui/GridTask.h"
#include "ui/ItemPreviewPane.h"
#include "ui/TaskMenus.h"
#include "ui/UiFileDialog.h"
#include "ui/UiMessageBox.h"
#include "notify/desktop/Tray.h"
#include "util/Codec.h"
#include "util/Currency.h"
#include "util/Scrambler.h"
#include "web/engine/BrowserSession.h"
#include "web/SiteHosts.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace qvtest {
// Until the file exists (a detached program writes it).
inline bool WaitUntilFile(const QString& path, int timeoutMs) {
    // Waits with the event loop running, in steps of 20 ms. The file is looked up once more after
    // the loop, so one that appears just as the time runs out still counts.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < timeoutMs) QTest::qWait(20);
    return QFileInfo::exists(path);
}
} // namespace qvtest

namespace {

// Whether a picture is one colour only (a pane that draws nothing yet).
bool OneColour(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// Pending events are processed first so that outstanding layout and text changes are in the
// picture. A picture that can't be written fails the test but doesn't stop it.
void SaveShot(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

// Takes the addresses the program hands to the desktop's browser: none leaves the test.
class DesktopUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the slot's name, so open() must stay a slot taking a QUrl and the
    // class needs Q_OBJECT, with the moc file included at the end.
    DesktopUrls() {
        for (const QString& scheme : {u"http"_s, u"https"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers are registered for the whole process; left in place, they would point at a
    // destroyed object in the next test.
    ~DesktopUrls() override {
        for (const QString& scheme : {u"http"_s, u"https"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url.toString(); }
};

// Runs the whole program against the in-process simulator. A test first writes the list and the
// settings (ThreeAuctions, Settings), then registers its watchers (OnSplashText, OnModal), and
// then calls Run(), which returns only after the program has ended. Watchers have to be there
// before Run(), because the splash window and start-up dialogs come and go during the load.
// Results are mostly collected in locals inside the callback and checked afterwards, together with
// the files the close sequence left behind.
class ProgramWindowTest : public ::testing::Test {
protected:
    // The timers have no parent and are connected with the application as context, so without this
    // they would go on polling in later tests and call handlers whose captured locals are gone.
    void TearDown() override { qDeleteAll(modalWatches); }
    // Every modal window that comes up during the run is handed to `handle`, which closes it:
    // a modal loop never holds a test up.
    void OnModal(std::function<void(QWidget*)> handle) {
        // Polls every 10 ms; the timer also fires inside a dialog's own event loop, where the
        // test's code is blocked.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, qApp,
                         [handle, last = QPointer<QWidget>()]() mutable {
                             QWidget* modal = QApplication::activeModalWidget();
                             if (!modal || !modal->isVisible() || modal == last) return;
                             last = modal;
                             handle(modal);
                         });
        poll->start();
        modalWatches << poll;
    }
    QList<QTimer*> modalWatches;

    void SetUp() override {
        // One data folder per test (the process's private XDG folders).
        data = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvin"_s;
        // Deletes whatever lies there, so XDG_DATA_HOME has to be a scratch folder. No settings,
        // list or log of an earlier test survives, which the log counts in the tests rely on.
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data + u"/タスクリスト"_s));
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        // The test's own table, for the addresses it stores in tasks and compares; its scheme has
        // to agree with the file written for the program.
        hosts.SetScheme(u"DEFAULT"_s, u"http"_s);
        UiMessageBox::ClearAnswered();
    }
    // The extra lines are put before [SYSTEM] and so belong to [OPTION]. Each must be complete and
    // end with a line break: "LAUNCH REFRESH=0\r\n" gives one more option, while a missing break
    // would run into the [SYSTEM] header. The server must already be listening, since its port
    // goes into the proxy setting.
    void Settings(const QByteArray& extra = {}) {
        qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                         "[OPTION]\r\nPROXY=127.0.0.1:" + QByteArray::number(server.Port()) +
                             "\r\n" + extra + "[SYSTEM]\r\nLAST FILE=" + ToShiftJis(List()) +
                             "\r\n");
    }
    QString List() const { return data + u"/タスクリスト/週末.qvtask"_s; }
    // Three auctions on the simulator and a list of them whose prices are not known yet.
    void ThreeAuctions() {
        // The same keys and titles are used in the task list below, so the refresh finds each task
        // on the simulator.
        server.Scenario().Merge(QJsonDocument::fromJson(R"({"items": {
            "x800000001": {"title": "万年筆 モンテ", "price": 1200, "bids": 3, "endsInSeconds": 3600},
            "x800000002": {"title": "インク瓶 青", "price": 300, "bids": 1, "endsInSeconds": 7200},
            "x800000003": {"title": "便箋セット", "price": 800, "bids": 0, "endsInSeconds": 10800}}})")
                                    .object());
        std::vector<BidTask> tasks;
        // Counted up before use, so the tasks end one, two and three hours from now, matching the
        // 3600, 7200 and 10800 seconds of the scenario.
        int n = 0;
        const std::pair<QString, QString> auctions[] = {{u"x800000001"_s, u"万年筆 モンテ"_s},
                                                        {u"x800000002"_s, u"インク瓶 青"_s},
                                                        {u"x800000003"_s, u"便箋セット"_s}};
        for (const auto& [key, title] : auctions) {
            BidTask t;
            t.Site = u"YAHOO"_s;
            t.AuctionKey = key;
            t.Title = title;
            t.Url[0] = hosts.Url(u"YAHOO ITEM PAGE HOST"_s, u"/jp/auction/"_s + key);
            // The bid of 5000 yen lies above all three current prices. CurrentPrice is left alone,
            // and the tests read its 0 as "not refreshed".
            t.BidPrice = YenToCurrency(5000);
            t.EndTime = QDateTime::currentDateTime().addSecs(3600 * ++n);
            tasks.push_back(t);
        }
        ASSERT_TRUE(WriteTaskListFile(List(), tasks));
    }
    // Counts each logged request whose target contains the key, whatever page it asks for; 0
    // therefore means the auction was not touched at all.
    int RequestsFor(const QString& key) {
        int count = 0;
        for (const QJsonValue& v : server.RequestLog()) {
            const QJsonObject r = v.toObject();
            if (r.value("target"_L1).toString().contains(key)) ++count;
        }
        return count;
    }
    // Runs the program with its windows; `shown` runs once the main window is up (it closes
    // the window at the end, which runs the close sequence and ends the run).
    int Run(const std::function<void(Program&)>& shown, const QStringList& args = {}) {
        // Tells the program that it may open windows, so that it takes the path with a main
        // window.
        program.displayAvailable = true;
        program.onWindowShown = [this, shown] {
            // Queued, so that the program's own call of onWindowShown has returned before the test
            // acts on the window. The callback is copied into the lambda, and the lambda runs from
            // the event loop of the program.
            QTimer::singleShot(0, qApp, [this, shown] {
                QTest::qWait(50);
                shown(program);
            });
        };
        return program.Run(args, QCoreApplication::applicationFilePath());
    }
    // Watches the splash window while the load runs (it exists only then).
    void OnSplashText(std::function<void(FormLogo&, const QString&)> handler) {
        // Has to be set up before Run(), and depends on events being handled during the load. Once
        // the splash window is found the polling ends, and the handler gets the text already there
        // followed by each text shown later, so the start isn't missed.
        auto* poll = new QTimer(qApp);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, qApp, [this, poll, handler] {
            if (!program.Window() || !program.Window()->Splash()) return;
            FormLogo* splash = program.Window()->Splash();
            poll->stop();
            // The timer is deleted later, not at once, because this code runs inside its own
            // signal.
            poll->deleteLater();
            handler(*splash, splash->Text());
            // With the splash window as context the connection ends with it, so the handler is not
            // called after the load.
            QObject::connect(splash, &FormLogo::TextShown, splash,
                             [splash, handler](const QString& text) { handler(*splash, text); });
        });
        poll->start();
    }
    // The log is written by the close sequence. Tests therefore read an empty list as "no close
    // has gone through" and one entry as "closed exactly once".
    QStringList ConsoleLogs() const {
        return QDir(data + u"/Log"_s).entryList({u"QV_*.log"_s}, QDir::Files);
    }

    // The clock is declared before the server that takes it, and the program last, so that it is
    // destroyed first, while the simulator is still there.
    QString data;
    SystemClock clock;
    sim::SimServer server{clock};
    SiteHosts hosts;
    Program program;
};

TEST_F(ProgramWindowTest, LoadsTheLastListRefreshedAndClosesSavingEverything) {
    ThreeAuctions();
    Settings();
    QStringList splashTexts;
    bool splashShot = false;
    OnSplashText([&](FormLogo& splash, const QString& text) {
        splashTexts << text;
        if (!splashShot && text.contains(u"[1] タスク情報更新"_s)) {
            splashShot = true;
            SaveShot(splash, u"splash-startup.png"_s);
        }
    });
    QString caption, topPage, shownPage;
    int rows = -1;
    QString consoleAtClose;
    const int status = Run([&](Program& p) {
        FormMain& form = p.Window()->Form();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(p.Window()->Splash(), nullptr); // closed at the end of the load
        caption = form.windowTitle();
        rows = form.Grid().model()->rowCount();
        EXPECT_TRUE(form.IsWebPaneShown());
        EXPECT_EQ(form.WebPane(), static_cast<QWidget*>(p.Sessions()->MainBrowser->View()));
        // Without "/url" the web pane went to the current site's top page.
        topPage = p.Context().siteTable.Row(u"YAHOO"_s).TopUrl;
        p.Sessions()->MainBrowser->WaitForPage(20000);
        shownPage = p.Sessions()->MainBrowser->CurrentUrl();
        form.resize(1100, 680);
        // The pane's view, made when the pane showed, draws the page loaded before it.
        EXPECT_TRUE(qvtest::WaitUntil([&] { return !OneColour(form.WebPane()->grab().toImage()); },
                                      15000));
        SaveShot(form, u"main-window-loaded.png"_s);
        consoleAtClose = p.Context().console.Text();
        form.close(); // the close button
    });
    ASSERT_EQ(status, 0);

    // The splash window showed the welcome, the refresh's lines numbered down to 0.
    ASSERT_FALSE(splashTexts.isEmpty());
    const QStringList lines = splashTexts.last().split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << splashTexts.last().toStdString();
    EXPECT_EQ(lines[0], SplashWelcomeText());
    EXPECT_EQ(lines[1], u"タスクリストの情報を更新します。"_s);
    EXPECT_TRUE(lines[2].startsWith(u"[2] タスク情報更新 「万年筆 モンテ…」"_s)) << lines[2].toStdString();
    EXPECT_TRUE(lines[4].startsWith(u"[0] タスク情報更新 「"_s)) << lines[4].toStdString();

    EXPECT_FALSE(topPage.isEmpty());
    EXPECT_EQ(shownPage, topPage);

    // The window showed the list with its name in the caption.
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(caption.startsWith(u"QUORVIN "_s)) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(u" [ 週末.qvtask ]"_s)) << caption.toStdString();

    // The close saved the refreshed list and the settings...
    const TaskFileData saved = ReadTaskListFile(List());
    ASSERT_EQ(saved.status, TaskFileStatus::Ok);
    ASSERT_EQ(saved.tasks.size(), 3u);
    EXPECT_EQ(saved.tasks[0].CurrentPrice, YenToCurrency(1200));
    EXPECT_EQ(saved.tasks[2].CurrentPrice, YenToCurrency(800));
    const QString ini = FromShiftJis(qvtest::ReadAll(data + u"/SYSTEM.INI"_s));
    EXPECT_TRUE(ini.contains(u"LAST FILE="_s + List())) << ini.toStdString();
    EXPECT_TRUE(ini.contains(u"[FORM MAIN]"_s));
    // ...and wrote the console into the log named by the time of the close.
    const QStringList logs = ConsoleLogs();
    ASSERT_EQ(logs.size(), 1);
    static const QRegularExpression kName(
        uR"(^QV_\d{4}年 \d\d月 \d\d日\([月火水木金土日]\) \d\d時 \d\d分 \d\d秒\.log$)"_s);
    EXPECT_TRUE(kName.match(logs[0]).hasMatch()) << logs[0].toStdString();
    const QString log = FromShiftJis(qvtest::ReadAll(data + u"/Log/"_s + logs[0]));
    EXPECT_TRUE(log.startsWith(consoleAtClose)) << log.toStdString();
    EXPECT_TRUE(log.contains(caption + u" を起動しました。"_s)) << log.toStdString();
    // The instance entry is gone.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/Quorvin/instances"_s)
                    .entryList({u"*.entry"_s}, QDir::Files)
                    .isEmpty());
}

// Cancels while the first of three tasks is being refreshed: that one is finished, the other two
// are not requested, and the program still comes up with the full list.
TEST_F(ProgramWindowTest, TheSplashCancelStopsTheStartUpRefresh) {
    ThreeAuctions();
    Settings();
    bool clicked = false;
    OnSplashText([&](FormLogo& splash, const QString& text) {
        // The first task's line: the user clicks the cancel button while it is refreshed (the
        // click arrives as an event, so the refresh must let events run while it reads).
        if (!clicked && text.contains(u"[2] タスク情報更新"_s)) {
            // Set at once, because the same line is still part of each later text and would cause
            // further clicks.
            clicked = true;
            EXPECT_EQ(splash.CancelButton()->text(),
                      u"入札タスクのオークション情報更新をキャンセル"_s);
            QPushButton* button = splash.CancelButton();
            // With the button as context the click is dropped if the button is gone by the time
            // the timer fires.
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        }
    });
    std::vector<BidTask> shown;
    ASSERT_EQ(Run([&](Program& p) {
                  // A copy, so the prices are those at the moment the window was shown, before the
                  // close does anything.
                  shown = p.Context().tasks.Tasks();
                  p.Window()->Form().close();
              }),
              0);
    ASSERT_TRUE(clicked);
    // Shows that the refresh had really started; otherwise the two zeros below would also hold if
    // nothing had been refreshed.
    EXPECT_GT(RequestsFor(u"x800000001"_s), 0);
    EXPECT_EQ(RequestsFor(u"x800000002"_s), 0);
    EXPECT_EQ(RequestsFor(u"x800000003"_s), 0);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].CurrentPrice, YenToCurrency(1200));
    EXPECT_EQ(shown[1].CurrentPrice, 0);
    EXPECT_EQ(shown[2].CurrentPrice, 0);
}

// Unlike in the button test, the click is delivered directly from the text handler. Only the
// second and third auctions are checked, since the first one's line is already on display when the
// click comes.
TEST_F(ProgramWindowTest, AClickOnTheSplashWindowCancelsToo) {
    ThreeAuctions();
    Settings();
    bool clicked = false;
    OnSplashText([&](FormLogo& splash, const QString& text) {
        if (!clicked && text.contains(u"[2] タスク情報更新"_s)) {
            clicked = true;
            // The picture is looked up by its object name; the name is part of what the test needs
            // from the window.
            QTest::mouseClick(splash.findChild<QLabel*>(u"PictureLogo"_s), Qt::LeftButton);
        }
    });
    ASSERT_EQ(Run([&](Program& p) { p.Window()->Form().close(); }), 0);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(RequestsFor(u"x800000002"_s), 0);
    EXPECT_EQ(RequestsFor(u"x800000003"_s), 0);
}

// The file exists but can't be read as a list. The program has to report it, start with a new
// list, and must not write that empty list over the file when it closes.
TEST_F(ProgramWindowTest, AListThatFailsToLoadLeavesAnEmptyWindowAndTheFileAlone) {
    const QByteArray broken = "not a task list, whatever its name says";
    qvtest::WriteAll(List(), broken);
    Settings("LAUNCH REFRESH=0\r\n");
    // The message comes up during the load, before the callback runs, so its answer has to be
    // waiting before Run().
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QString caption, splash;
    bool gridHidden = false, noTaskShown = false;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  caption = form.windowTitle();
                  // What the splash window showed last (it closed before any event ran).
                  splash = p.Context().splashPane;
                  // The grid is asked whether it was hidden explicitly, while the label is asked
                  // whether it is actually on screen; the empty list swaps one for the other.
                  gridHidden = form.Grid().isHidden();
                  noTaskShown = form.findChild<QLabel*>(u"LabelNoTask"_s)->isVisible();
                  form.close();
              }),
              0);
    EXPECT_EQ(UiMessageBox::Answered(),
              QStringList{u"タスクリストデータが壊れている可能性があります。大変申し訳ありませんが、"
                          u"タスクを再登録してください。"_s});
    EXPECT_TRUE(caption.endsWith(u" [ 新規タスクリスト ]"_s)) << caption.toStdString();
    EXPECT_TRUE(gridHidden);
    EXPECT_TRUE(noTaskShown);
    EXPECT_TRUE(splash.endsWith(u"省略しました。"_s)) << splash.toStdString();
    // The close left the damaged file as it was.
    EXPECT_EQ(qvtest::ReadAll(List()), broken);
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// Disabling the window stands for an operation in progress. The first close must leave everything
// as it was, and the second, after enabling, must go through.
TEST_F(ProgramWindowTest, ACloseWhileTheWindowIsDisabledIsRefused) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    QString refusedStatus;
    bool stillRunning = false;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  form.SetMainWindowEnabled(false); // a long operation in progress
                  // close() returns false when the window's close event was ignored.
                  EXPECT_FALSE(form.close());
                  QTest::qWait(100);
                  stillRunning = form.isVisible();
                  refusedStatus = form.StatusText();
                  EXPECT_TRUE(ConsoleLogs().isEmpty()); // no close step ran
                  // Without this the next close would be refused too, and Run() would not return.
                  form.SetMainWindowEnabled(true);
                  form.close();
              }),
              0);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(refusedStatus, u"データ更新中は操作できません。"_s);
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// Quit() is called directly, without a real signal. The changed bid shows that this way out saves
// the list as the close button does.
TEST_F(ProgramWindowTest, ASignalEndsThroughTheCloseSequence) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    ASSERT_EQ(Run([&](Program& p) {
                  // The file still holds 5000 at this point, so the 7777 read back afterwards must
                  // have been written by the close.
                  p.Context().tasks.at(0).BidPrice = YenToCurrency(7777); // not saved yet
                  p.Quit(); // what SIGTERM and SIGINT do
              }),
              0);
    EXPECT_EQ(ConsoleLogs().size(), 1);
    const TaskFileData saved = ReadTaskListFile(List());
    ASSERT_EQ(saved.tasks.size(), 3u);
    EXPECT_EQ(saved.tasks[0].BidPrice, YenToCurrency(7777));
}

// The timer action works as a switch: the first trigger starts the tour, the second stops it. The
// same close() call means "put away" between the two and "end the program" after them.
TEST_F(ProgramWindowTest, TheTimerButtonRunsTheTourAndACloseMeanwhileOnlyPutsTheWindowAway) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    bool ranAfterPress = false, stillRunningAfterClose = false, stoppedAfterRelease = false;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  form.Action(u"タイマー"_s)->trigger(); // pressed
                  ranAfterPress = p.GetTour()->IsRunning();
                  form.close();
                  QTest::qWait(50);
                  // Both parts are needed: the tour still runs, and no log exists, so the close
                  // sequence has not started.
                  stillRunningAfterClose = p.GetTour()->IsRunning() && ConsoleLogs().isEmpty();
                  form.Action(u"タイマー"_s)->trigger(); // released
                  stoppedAfterRelease = !p.GetTour()->IsRunning();
                  // The earlier close put the window away; it is brought back so that the last
                  // close acts on a shown window.
                  form.show();
                  form.close();
              }),
              0);
    EXPECT_TRUE(ranAfterPress);
    EXPECT_TRUE(stillRunningAfterClose);
    EXPECT_TRUE(stoppedAfterRelease);
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// Follows one round: start the tour, close, read what the tray shows, return by a double click,
// stop the tour and close for good.
TEST_F(ProgramWindowTest, ClosingWhileTouringKeepsTheProgramInTheTrayUntilADoubleClick) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    QString tip;
    CTray::Balloon balloon;
    int picture = -1, balloons = 0;
    bool putAway = false, backAfterDoubleClick = false, iconGone = false, stillTouring = false;
    // Starts at -1, so a callback that never gets as far as counting fails the later check.
    int watching = -1;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  CTray& tray = p.Window()->Tray();
                  form.Action(u"タイマー"_s)->trigger();
                  ASSERT_TRUE(p.GetTour()->IsRunning());
                  // Starting the tour might have shown balloons already, so only the difference
                  // made by the close is checked.
                  const int before = tray.BalloonCount();
                  // The close box, through the window's own close event.
                  QCloseEvent closeBox;
                  // sendEvent() delivers the event at once, so the window has dealt with it before
                  // the wait begins.
                  QCoreApplication::sendEvent(&form, &closeBox);
                  QTest::qWait(50);
                  watching = 0;
                  // The comparison adds 1 for each task in state 2. The tray's text has to give
                  // the same number, so the test doesn't fix how many tasks the tour picks up.
                  for (const BidTask& t : p.Context().tasks.Tasks()) watching += t.State == 2;
                  tip = tray.ToolTipText();
                  balloon = tray.LastBalloon();
                  balloons = tray.BalloonCount() - before;
                  picture = tray.Picture();
                  // Hidden in the tray, or minimised where the desktop has no notification area.
                  putAway = !form.isVisible() || form.isMinimized();
                  stillTouring = p.GetTour()->IsRunning() && ConsoleLogs().isEmpty();
                  // The activation is handed to the tray object directly, so the test needs no
                  // real icon to click on.
                  tray.HandleActivation(QSystemTrayIcon::DoubleClick);
                  QTest::qWait(50);
                  backAfterDoubleClick = form.isVisible() && !form.isMinimized();
                  iconGone = !tray.Visible();
                  // The tour has to be stopped first, or the close below would put the window away
                  // again and the run would go on.
                  form.Action(u"タイマー"_s)->trigger();
                  form.close();
              }),
              0);
    EXPECT_TRUE(putAway);
    EXPECT_TRUE(stillTouring);
    EXPECT_EQ(picture, 0);
    EXPECT_EQ(tip, u"Quorvin[入札タイマー作動中] "_s + QString::number(watching) +
                       u" 個の入札タスクを監視中。"_s);
    // Rules out a text that agrees only because both sides say 0.
    EXPECT_GT(watching, 0);
    EXPECT_EQ(balloons, 1);
    EXPECT_EQ(balloon.icon, u"i"_s);
    EXPECT_EQ(balloon.title, u"Quorvin"_s);
    EXPECT_EQ(balloon.text, u"タスクトレイに格納して、自動入札を継続します。"_s);
    EXPECT_TRUE(backAfterDoubleClick);
    EXPECT_TRUE(iconGone);
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// With CONFIRM TIMER=1 a close without a running tour asks first. No keeps the window and starts
// no close step; Yes, on the second try, lets the close go on.
TEST_F(ProgramWindowTest, ClosingWithoutTheTourAsksAboutTheTimerWhenSetTo) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\nCONFIRM TIMER=1\r\n");
    const QString question =
        u"タイマーを動作させずに終了しようとしていますが、本当に終了してもよいですか？"_s;
    bool keptAfterNo = false;
    QStringList askedAfterNo;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  // The answer is stored before the close, because the question is asked and
                  // answered inside close().
                  UiMessageBox::SetNextAnswer(MsgAnswer::No);
                  EXPECT_FALSE(form.close());
                  QTest::qWait(50);
                  keptAfterNo = form.isVisible() && ConsoleLogs().isEmpty();
                  // Copied here, since the list grows by the second question; comparing the copy
                  // with one entry shows that the first close asked once.
                  askedAfterNo = UiMessageBox::Answered();
                  // Yes: the close goes on.
                  UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
                  form.close();
              }),
              0);
    EXPECT_TRUE(keptAfterNo);
    EXPECT_EQ(askedAfterNo, QStringList{question});
    // The question is asked anew on each close; the earlier No is not remembered.
    EXPECT_EQ(UiMessageBox::Answered(), (QStringList{question, question}));
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// The tasks come from a file, but the list is then made to look unsaved by clearing its file name.
// Two closes follow, one with the name dialog cancelled and one with a name given.
TEST_F(ProgramWindowTest, ClosingANeverSavedListAsksForItsName) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    const QString named = data + u"/タスクリスト/名付けた.qvtask"_s;
    bool keptAfterCancel = false;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  // The record of asked dialogs is kept outside the fixture, so dialogs of earlier
                  // tests would be counted below.
                  UiFileDialog::ClearAsked();
                  // A list that has never been saved to a file.
                  p.Context().tasks.SetCurrentFile(QString());
                  // The name dialog cancelled: the close is cancelled, nothing is lost.
                  UiFileDialog::SetNextAnswer(QString());
                  form.close();
                  QTest::qWait(50);
                  // An empty name is the dialog's cancel; the window must still be there and no
                  // log written.
                  keptAfterCancel = form.isVisible() && ConsoleLogs().isEmpty();
                  // A name given: the list is saved there (its message answered), then closed.
                  UiFileDialog::SetNextAnswer(named);
                  // Saving under the new name shows a message, so its answer has to be ready as
                  // well before the close.
                  UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
                  form.close();
              }),
              0);
    EXPECT_TRUE(keptAfterCancel);
    // One dialog for each close, the cancelled one and the one that gave a name.
    EXPECT_EQ(UiFileDialog::Asked().size(), 2);
    EXPECT_EQ(ReadTaskListFile(named).tasks.size(), 3u);
    EXPECT_EQ(ConsoleLogs().size(), 1);
}

// The close sequence runs to its end before the configured command is started, and the start
// leaves a line in the debug log.
TEST_F(ProgramWindowTest, AShutdownAfterTheTourRunsItsCommandLastAndLogsIt) {
    ThreeAuctions();
    // A harmless stand-in for the power-off command: it leaves a mark.
    qvtest::TempDir scratch;
    const QString mark = scratch.file(u"powered-off"_s);
    const QString script = scratch.file(u"poweroff.sh"_s);
    qvtest::WriteAll(script, "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\n");
    // Execute permission alone is not enough for a script, because the shell has to read it.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Settings("LAUNCH REFRESH=0\r\nSHUTDOWN COMMAND=" + script.toUtf8() + "\r\n");
    ASSERT_EQ(Run([&](Program& p) {
                  // Closes the main window and marks the close as one that ends with the shutdown
                  // command; no separate close() is needed.
                  p.Window()->Form().CloseMainWindowForShutdown(); // the tour's request
              }),
              0);
    EXPECT_EQ(ConsoleLogs().size(), 1); // the close sequence ran
    // The command runs as a process of its own, so its mark may appear only after Run() has
    // returned.
    EXPECT_TRUE(qvtest::WaitUntilFile(mark, 10000));
    // The debug log has its own folder below Log and so isn't among the files ConsoleLogs()
    // counts.
    const QStringList debugLogs =
        QDir(data + u"/Log/デバッグ"_s).entryList({u"*.txt"_s}, QDir::Files);
    ASSERT_EQ(debugLogs.size(), 1);
    const QString debug = FromShiftJis(qvtest::ReadAll(data + u"/Log/デバッグ/"_s + debugLogs[0]));
    EXPECT_TRUE(debug.contains(u"o Shutdown: started "_s)) << debug.right(2000).toStdString();
}

// Starts the menu's bid history command for the second task and checks by the address that the
// page belongs to the selected auction.
TEST_F(ProgramWindowTest, CheckingABidShowsTheTasksBidHistoryInTheWebPane) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    QString shown;
    ASSERT_EQ(Run([&](Program& p) {
                  BrowserSession& web = *p.Sessions()->MainBrowser;
                  web.WaitForPage(20000);
                  // Kept as the reference for the wait below, which needs to know the address
                  // being left.
                  const QString before = web.CurrentUrl();
                  FormMain& form = p.Window()->Form();
                  // The row is looked up by site and key, so the test doesn't depend on the order
                  // of the list.
                  const int row = p.Context().tasks.FindTask(u"YAHOO"_s, u"x800000002"_s);
                  form.Grid().SelectTaskRows(row);
                  // The console is opened on purpose; otherwise the check that the command hides
                  // it would prove nothing.
                  form.ShowConsole(true);
                  p.Window()->Menus().SingleAction(SingleEntry::BidHistory)->trigger();
                  // First the address has to change, then the page has to finish. Waiting only for
                  // a finished page could be satisfied by the one already shown.
                  web.WaitForLocationChange(before, 20000);
                  web.WaitForPage(20000);
                  shown = web.CurrentUrl();
                  EXPECT_FALSE(form.IsConsoleShown()); // the pane is to be seen
                  form.close();
              }),
              0);
    EXPECT_TRUE(shown.endsWith(u"/jp/show/bid_hist?aID=x800000002"_s)) << shown.toStdString();
}

// Covers three texts in a row: an auction address given at start, a text that is no address, and
// an auction address handed over while running. The pane's address is recorded after each.
TEST_F(ProgramWindowTest, AHandedOverAuctionAddressOpensTheItemInTheWebPane) {
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    const QString item = hosts.Url(u"YAHOO ITEM PAGE HOST"_s, u"/jp/auction/x800000002"_s);
    QString shownAtStart, afterOther, afterAuction;
    ASSERT_EQ(Run(
                  [&](Program& p) {
                      BrowserSession& web = *p.Sessions()->MainBrowser;
                      web.WaitForPage(20000);
                      shownAtStart = web.CurrentUrl();
                      // No change is expected here, so there is no location to wait for; the
                      // address is simply read again once the page is complete.
                      p.Window()->ShowHandedOverText(u"ただの文字"_s);
                      web.WaitForPage(20000);
                      afterOther = web.CurrentUrl();
                      p.Window()->ShowHandedOverText(
                          u"http://page.auctions.yahoo.co.jp/jp/auction/x800000002"_s);
                      // Waits for the address to differ from the last one recorded, which is still
                      // that of the third auction.
                      web.WaitForLocationChange(afterOther, 20000);
                      web.WaitForPage(20000);
                      afterAuction = web.CurrentUrl();
                      p.Window()->Form().close();
                  },
                  {u"/url"_s, u"http://page.auctions.yahoo.co.jp/jp/auction/x800000003"_s}),
              0);
    // "/url" at start showed its item; a text without an auction changed nothing.
    EXPECT_TRUE(shownAtStart.endsWith(u"/jp/auction/x800000003"_s)) << shownAtStart.toStdString();
    EXPECT_EQ(afterOther, shownAtStart);
    EXPECT_EQ(afterAuction, item);
}

// The settings start with one outdated search. After the start-up synchronisation the settings,
// the menu and the saved file must hold the account's two searches instead.
TEST_F(ProgramWindowTest, StartUpSynchronisesTheSavedSearchesIntoTheSearchMenu) {
    // The simulator as a process of its own: the login's form is posted from the browser
    // engine while the program waits for the answer.
    qvtest::SimPeer sim;
    QString error;
    // The separate simulator gets the same host file as the program, so that both use plain HTTP.
    // The proxy setting below names this process and not the fixture's own server.
    ASSERT_TRUE(sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s})) << error.toStdString();
    sim.Post(u"/_sim/scenario"_s, R"({
        "accounts": {"YAHOO": {"syncer": "Syncpw!1"}},
        "savedSearches": [{"name": "万年筆"}, {"name": "インク & 紙"}]})");
    // The account's password in the older scrambled form, which the settings still read.
    const ScramblerConfig& cfg = DefaultScramblerConfig();
    const QString password = ScrambleText(u"Syncpw!1"_s, cfg.yahooPasswordKey, cfg);
    // An empty result would leave the program without a password, and the login would fail for a
    // reason that is hard to see.
    ASSERT_FALSE(password.isEmpty());
    // LAUNCH MY SHORTCUT=1 asks for the synchronisation at start. The old entry stands at index 0,
    // so the test also shows that it is replaced and not kept beside the new ones.
    qvtest::WriteAll(
        data + u"/SYSTEM.INI"_s,
        ToShiftJis(u"[OPTION]\r\nPROXY="_s + sim.ProxySetting() +
                   u"\r\nLAUNCH REFRESH=0\r\nLAUNCH MY SHORTCUT=1\r\nYAHOO EMAIL=syncer\r\n"
                   "YAHOO PASSWORD="_s + password +
                   u"\r\nYAHOO MY SHORTCUT MAX=1\r\nYAHOO MY SHORTCUT NAME 0=古い検索\r\n"
                   "YAHOO MY SHORTCUT LINK 0=http://search.auctions.yahoo.co.jp/search?ss=9\r\n"_s));
    QStringList splashTexts;
    OnSplashText([&](FormLogo&, const QString& text) { splashTexts << text; });
    QStringList menu, names;
    ASSERT_EQ(Run([&](Program& p) {
                  // The "&" in the second name would mark a shortcut key in a menu, so the program
                  // doubles it: "インク && 紙" in the action's text is turned back into "インク & 紙" for
                  // the comparison.
                  for (const QAction* a : p.Window()->Form().Action(u"商品検索"_s)->menu()->actions())
                      // "&" doubled in a menu text shows as one "&".
                      menu << (a->isSeparator() ? u"-"_s : a->text().replace(u"&&"_s, u"&"_s));
                  for (const SavedSearch& s : p.Context().settings.savedSearches) names << s.name;
                  p.Window()->Form().close();
              }),
              0);
    EXPECT_EQ(names, QStringList({u"万年筆"_s, u"インク & 紙"_s}));
    EXPECT_EQ(menu, QStringList({u"保存した検索条件"_s, u"-"_s, u"万年筆"_s, u"インク & 紙"_s}));
    ASSERT_FALSE(splashTexts.isEmpty());
    EXPECT_TRUE(splashTexts.last().contains(
        u"ヤフオク!の\"保存した検索条件\"を同期します。\r\n同期しました。"_s))
        << splashTexts.last().toStdString();
    // The list was read, the login posted, the list read again; the close saved the list.
    QStringList pages;
    // Only the list page and the login are kept; other requests, such as those for the pages in
    // between, would make the order hard to check.
    for (const QJsonValue& v : sim.Requests()) {
        const QString path = v.toObject().value("path"_L1).toString();
        if (path == u"/myshortcut"_s || path == u"/config/login"_s)
            pages << v.toObject().value("method"_L1).toString() + u' ' + path;
    }
    // The list is asked for first, before any login, and again at the end, after the login has
    // been posted.
    EXPECT_EQ(pages.first(), u"GET /myshortcut"_s);
    EXPECT_TRUE(pages.contains(u"POST /config/login"_s)) << pages.join(u", "_s).toStdString();
    EXPECT_EQ(pages.last(), u"GET /myshortcut"_s);
    const QString ini = FromShiftJis(qvtest::ReadAll(data + u"/SYSTEM.INI"_s));
    // The entries are numbered from 0, so the second search is stored as number 1.
    EXPECT_TRUE(ini.contains(u"YAHOO MY SHORTCUT NAME 1=インク & 紙"_s)) << ini.toStdString();
}

// Without a settings file the program greets the user, writes its defaults and opens the options
// dialog while the main window is still hidden. There is no proxy setting either, so the site's
// top page is pointed straight at the simulator's port.
TEST_F(ProgramWindowTest, TheFirstStartOpensTheOptionsDialogBeforeTheMainWindow) {
    // No settings file: the first start. The site's top page comes from the simulator.
    qvtest::WriteAll(data + u"/SiteHosts.INI"_s,
                     "[SCHEMES]\r\nDEFAULT=http\r\n[HOSTS]\r\nYAHOO TOP HOST=127.0.0.1:" +
                         QByteArray::number(server.Port()) + "\r\n");
    // Catches the manual page that the first start opens in the desktop's browser; it has to exist
    // before Run().
    DesktopUrls desktop;
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok); // the welcome box
    QStringList modals;
    QString caption;
    // Starts as true because the loop below joins the results with "and"; a single enabled button
    // turns it to false for good.
    bool settingsMode = false, settingsWhileOpen = false, cancelsDisabled = true;
    bool mainWindowHidden = false;
    // The dialog opens before the callback of Run() gets its turn, so it can only be inspected and
    // closed from this watcher.
    OnModal([&](QWidget* modal) {
        modals << QString::fromLatin1(modal->metaObject()->className());
        auto* form = qobject_cast<FormOption*>(modal);
        // An unexpected window is closed so that the run can go on; its class name in the list
        // then fails the comparison with the one expected entry.
        if (!form) {
            modal->close();
            return;
        }
        caption = form->windowTitle();
        settingsMode = form->DialogMode() == FormOption::Mode::Settings;
        // Checked while the dialog is open, which shows that the defaults are saved before the
        // user has confirmed anything.
        settingsWhileOpen = QFileInfo::exists(data + u"/SYSTEM.INI"_s);
        for (int n = 2; n <= 4; ++n)
            cancelsDisabled = cancelsDisabled &&
                              !form->findChild<QPushButton*>(u"CommandCancel%1"_s.arg(n))->isEnabled();
        // The main window object exists already at this point but must not be on screen yet.
        mainWindowHidden = !program.Window()->Form().isVisible();
        SaveShot(*form, u"options-first-run.png"_s);
        form->close(); // the close box: the defaults saved at the opening stay
    });
    bool shown = false;
    ASSERT_EQ(Run([&](Program& p) {
                  shown = true;
                  p.Window()->Form().close();
              }),
              0);
    // Closing the options dialog by its close box must not end the start; the main window still
    // follows.
    EXPECT_TRUE(shown);
    EXPECT_EQ(modals, QStringList{u"qv::FormOption"_s});
    EXPECT_EQ(caption, u"　環境設定"_s);
    EXPECT_TRUE(settingsMode);
    EXPECT_TRUE(settingsWhileOpen);
    EXPECT_TRUE(cancelsDisabled);
    EXPECT_TRUE(mainWindowHidden);
    EXPECT_EQ(UiMessageBox::Answered(),
              QStringList{u"ようこそQuorvinへ！\r\n初回起動なので、環境設定をします。\r\nよくわからない場合は、オンラインマニュアルを参照してください。"_s});
    // Exactly one address, and the entry is read below, so another count stops the test.
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_TRUE(desktop.urls[0].endsWith(u"Page_0_HowTo.htm#Option"_s)) << desktop.urls[0].toStdString();
}

// The grid's change command and the preview's registration button open the options dialog
// with the task page as its first tab, over the main window.
TEST_F(ProgramWindowTest, TheTaskDialogIsTheOptionsDialogsFirstTab) {
    // The two dialogs come up one after the other inside the callback, and the watcher records and
    // closes each, so the calls that open them return.
    ThreeAuctions();
    Settings("LAUNCH REFRESH=0\r\n");
    // What is noted of each dialog, since the dialog itself is gone when the checks run.
    struct Seen {
        QString caption;
        bool registration = false;
        int frame = 0;
        bool overMainWindow = false;
    };
    QList<Seen> seen;
    OnModal([&](QWidget* modal) {
        auto* form = qobject_cast<FormOption*>(modal);
        if (form) {
            const QPoint centre = program.Window()->Form().frameGeometry().center();
            seen.push_back({form->windowTitle(), form->DialogMode() == FormOption::Mode::Registration,
                            form->CurrentFrame(),
                            (form->frameGeometry().center() - centre).manhattanLength() < 40});
        }
        modal->close();
    });
    ASSERT_EQ(Run([&](Program& p) {
                  // Opens the dialog for a task already in the list, which gives the caption for a
                  // change.
                  p.Window()->Menus().hooks.openTaskDialog(1);
                  // The preview needs an item before its button has something to register, so the
                  // auction is resolved first.
                  ResolveItem(p.Context(), hosts.Url(u"YAHOO ITEM PAGE HOST"_s,
                                                     u"/jp/auction/x800000003"_s), {});
                  // Emits the preview's signal in place of a click on its button; the dialog then
                  // has the caption for a registration.
                  Q_EMIT p.Window()->Form().ItemPreview().AddRequested();
                  p.Window()->Form().close();
              }),
              0);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].caption, u"  タスク情報の変更"_s);
    EXPECT_EQ(seen[1].caption, u"  商品をタスクに登録"_s);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.registration);
        EXPECT_EQ(s.frame, 1);
        EXPECT_TRUE(s.overMainWindow);
    }
}

// The counterpart of the first start: a settings file exists, so there is no welcome box, no
// dialog and no manual page. The list it names was never written, and that must not bring up a
// message either.
TEST_F(ProgramWindowTest, ALaterStartOpensNoOptionsDialog) {
    Settings();
    DesktopUrls desktop;
    QStringList modals;
    OnModal([&](QWidget* modal) {
        modals << QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    ASSERT_EQ(Run([&](Program& p) { p.Window()->Form().close(); }), 0);
    EXPECT_TRUE(modals.isEmpty()) << modals.join(u' ').toStdString();
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());
    EXPECT_TRUE(desktop.urls.isEmpty());
}

// Types an account into the open options dialog, tests its login, opens the account status page
// and then leaves by cancelling. The typed ID differs from the saved one, which shows both that
// the typed values are used and that they aren't stored.
TEST_F(ProgramWindowTest, TheOptionsDialogsToolsUseTheProgramsEnginesBrowsersAndMail) {
    Settings("LAUNCH REFRESH=0\r\nYAHOO EMAIL=saved-id\r\n");
    // The simulator's own pages (the login form's action) over plain HTTP too.
    ASSERT_TRUE(server.Hosts().LoadFile(data + u"/SiteHosts.INI"_s));
    server.Scenario().Merge(QJsonDocument::fromJson(
        R"({"accounts": {"YAHOO": {"bidder1": "Typed-secret-4"}}})").object());
    QStringList answers;
    bool mailReady = false;
    bool statusReady = false;
    QString statusPage;
    ASSERT_EQ(Run([&](Program& p) {
                  // Queued before OpenOptions(), which blocks until the dialog is closed; the code
                  // runs inside the dialog's own event loop.
                  QTimer::singleShot(0, qApp, [&] {
                      auto* dialog = qobject_cast<FormOption*>(QApplication::activeModalWidget());
                      if (!dialog) return;
                      dialog->findChild<QLineEdit*>(u"TextYahooEMail"_s)->setText(u"bidder1"_s);
                      dialog->findChild<QLineEdit*>(u"TextYahooPassword"_s)->setText(u"Typed-secret-4"_s);
                      UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
                      QTest::mouseClick(dialog->findChild<QPushButton*>(u"CommandTestLogin0"_s),
                                        Qt::LeftButton);
                      // Read before the second button is clicked, so it holds only the answer to
                      // the login test.
                      answers = UiMessageBox::Answered();
                      mailReady = dialog->findChild<QPushButton*>(u"CommandTestSendMail"_s)->isEnabled();
                      auto* status = dialog->findChild<QPushButton*>(u"CommandAccountStatus"_s);
                      statusReady = status->isEnabled();
                      QTest::mouseClick(status, Qt::LeftButton);
                      // The status window is found as a child of the dialog, so it has to be read
                      // and closed before the dialog is left.
                      if (auto* conf = dialog->findChild<FormConf*>()) {
                          // WaitForPage() also returns the page's content, which must greet the
                          // account that logged in through the test browser.
                          statusPage = conf->Browser().WaitForPage(20000);
                          conf->close();
                      }
                      // Leaves without applying; this is also what lets OpenOptions() return.
                      dialog->reject();
                  });
                  p.Window()->OpenOptions();
                  p.Window()->Form().close();
              }),
              0);
    // The login test ran on the program's test browser with the typed values; the
    // registration-status browser shares its profile (the session cookie).
    EXPECT_EQ(answers, QStringList{u"Yahoo!へのログインに成功しました。"_s});
    EXPECT_TRUE(mailReady);
    EXPECT_TRUE(statusReady);
    EXPECT_TRUE(statusPage.contains(u"bidder1 さんは入札できます"_s)) << statusPage.toStdString();
    // Nothing was applied: the saved ID stays.
    EXPECT_TRUE(qvtest::ReadAll(data + u"/SYSTEM.INI"_s).contains("YAHOO EMAIL=saved-id"));
}

} // namespace

// Replaces the test library's own main, because the windows and the web engine need a QApplication
// that outlives all tests.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium does not start its sandbox for root, so it is switched off for that case only.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Must come before the QApplication is made; afterwards it has no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "programwindow_test.moc"
