// The import window as the program opens it: the toolbar's "インポート" button opens it modally
// over the main window with its own web pane on the program's browser profile; its button for
// the main browser's page imports the page the main window's web pane shows; a
// synchronisation rebuilds the main window's saved-search menu. The simulator runs in-process
// as the sites.
#include "SimServer.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "program/Program.h"
#include "program/ProgramWindow.h"
#include "ui/FormImport.h"
#include "ui/FormMain.h"
#include "ui/UiMessageBox.h"
#include "util/Codec.h"
#include "util/Scrambler.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserSession.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Holds the simulator, a site table and the program in one process. The test goes through Run(),
// which loads the program and hands it to a callback once the main window is up; the run ends when
// that callback closes the window. The declaration order matters: the server takes the clock, so
// the clock comes before it, and members are destroyed in reverse, so the program goes away while
// the simulator still exists.
class ProgramImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvin"_s;
        // Everything under this folder is deleted, so XDG_DATA_HOME must point at a scratch folder
        // before the test starts. Settings left by an earlier run would otherwise change the load.
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data + u"/タスクリスト"_s));
        // Port 0 lets the system choose a free port; the settings written later pass the chosen
        // one on as the program's proxy.
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
        // Every site over plain HTTP, on both sides (the login form posts to its own host).
        server.Hosts().Table().SetScheme(u"DEFAULT"_s, u"http"_s);
        qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
        // This table builds the addresses the test itself uses; it needs the same scheme as the
        // program's file, or the two would name different pages.
        hosts.SetScheme(u"DEFAULT"_s, u"http"_s);
        UiMessageBox::ClearAnswered();
        // A box or file dialog nobody expected would hang the run: close it and fail.
        watchdog.setInterval(100);
        // The timer keeps firing inside a dialog's nested event loop, which is what lets it end a
        // box that blocks the test. The import window is neither of the two types checked, so it
        // is left open.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal)) {
                ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
                static_cast<QDialog*>(modal)->reject();
            }
        });
        watchdog.start();
    }
    // The callback is queued with a zero timer, so onWindowShown returns to the program before the
    // test starts to drive the window. The 50 ms wait then lets pending events run. Returns the
    // program's exit status.
    int Run(const std::function<void(Program&)>& shown) {
        program.displayAvailable = true;
        program.onWindowShown = [this, shown] {
            QTimer::singleShot(0, qApp, [this, shown] {
                QTest::qWait(50);
                shown(program);
            });
        };
        return program.Run({}, QCoreApplication::applicationFilePath());
    }

    QString data;
    SystemClock clock;
    sim::SimServer server{clock};
    SiteHosts hosts;
    Program program;
    QTimer watchdog;
};

TEST_F(ProgramImportTest, ToolbarOpensTheWindowOverTheMainWindowWithTheMainBrowsersPage) {
    server.Scenario().Merge(QJsonDocument::fromJson(R"({
        "accounts": {"YAHOO": {"importer": "Importpw!1"}},
        "items": {"x810000001": {"title": "硯 と 墨", "price": 900, "bids": 1, "endsInSeconds": 7200}},
        "savedSearches": [{"name": "書道具", "items": ["x810000001"]}, {"name": "和紙"}]})")
                                .object());
    // The settings file holds the password scrambled, so the plain one from the scenario is
    // scrambled with the same configuration and key before it is written.
    const ScramblerConfig& cfg = DefaultScramblerConfig();
    const QString password = ScrambleText(u"Importpw!1"_s, cfg.yahooPasswordKey, cfg);
    // LAST FILE names a list that is never written here, so the one title expected at the end can
    // only come from the import. The start-up refresh is switched off.
    qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                     ToShiftJis(u"[OPTION]\r\nPROXY=127.0.0.1:"_s + QString::number(server.Port()) +
                                u"\r\nLAUNCH REFRESH=0\r\nYAHOO EMAIL=importer\r\nYAHOO PASSWORD="_s +
                                password + u"\r\n[SYSTEM]\r\nLAST FILE="_s + data +
                                u"/タスクリスト/取込.qvtask\r\n"_s));
    const QString item = hosts.Url(u"YAHOO ITEM PAGE HOST"_s, u"/jp/auction/x810000001"_s);

    bool opened = false, centred = false, ownSession = false;
    QStringList titles, menu, listed;
    ASSERT_EQ(Run([&](Program& p) {
                  FormMain& form = p.Window()->Form();
                  BrowserSession& main = *p.Sessions()->MainBrowser;
                  main.WaitForPage(20000);
                  main.ShowPage(item);
                  main.WaitForLocationChange(QString(), 20000);
                  main.WaitForPage(20000);
                  // Inside the window's own modal loop.
                  QTimer::singleShot(0, qApp, [&] {
                      // Queued before the button is triggered, because trigger() blocks until the
                      // window closes. That also keeps the locals captured by reference alive
                      // while this runs.
                      auto* window = qobject_cast<FormImport*>(QApplication::activeModalWidget());
                      opened = window != nullptr;
                      if (!window) return;
                      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
                      // Centred over the main window, as far as the screen allows.
                      const QRect avail = form.screen()->availableGeometry();
                      // Right and bottom are limited before left and top, so a window larger than
                      // the screen keeps its top left corner visible. With a screen from 0 to 799
                      // and a window 900 wide, moveRight(799) puts the left edge at -100, and
                      // moveLeft(max(-100, 0)) brings it back to 0.
                      QRect expected(QPoint(0, 0), window->size());
                      expected.moveCenter(form.frameGeometry().center());
                      expected.moveBottom(std::min(expected.bottom(), avail.bottom()));
                      expected.moveRight(std::min(expected.right(), avail.right()));
                      expected.moveLeft(std::max(expected.left(), avail.left()));
                      expected.moveTop(std::max(expected.top(), avail.top()));
                      centred = window->pos() == expected.topLeft();
                      ownSession = window->WebSession() && window->WebSession() != &main;
                      // The main browser's page.
                      UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
                      // The titles are read straight after the click, so the import has to be
                      // finished when mouseClick() returns.
                      QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport4"_s),
                                        Qt::LeftButton);
                      for (const BidTask& t : p.Context().tasks.Tasks()) titles << t.Title;
                      // The synchronisation: the main window's search menu follows.
                      UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
                      // Signs in with the account from the settings, which has to match the
                      // scenario's account for the saved searches to be listed.
                      QTest::mouseClick(window->findChild<QPushButton*>(u"CommandMirrorring"_s),
                                        Qt::LeftButton);
                      auto* list = window->findChild<QComboBox*>(u"ComboMyShortCut"_s);
                      for (int i = 0; i < list->count(); ++i) listed << list->itemText(i);
                      window->close();
                  });
                  // Returns once the queued code has closed the window, so the menu read below is
                  // the one left by the synchronisation.
                  form.Action(u"インポート"_s)->trigger();
                  for (const QAction* a : form.Action(u"商品検索"_s)->menu()->actions())
                      menu << (a->isSeparator() ? u"-"_s : a->text());
                  // Ends the run; without it Run() would not return.
                  form.close();
              }),
              0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(centred);
    EXPECT_TRUE(ownSession);
    EXPECT_EQ(titles, QStringList{u"硯 と 墨"_s});
    EXPECT_EQ(listed, (QStringList{u"書道具"_s, u"和紙"_s}));
    // The menu has a fixed entry and a separator first, then the searches in the order the
    // scenario gives them.
    EXPECT_EQ(menu, (QStringList{u"保存した検索条件"_s, u"-"_s, u"書道具"_s, u"和紙"_s}));
    EXPECT_EQ(UiMessageBox::Answered(),
              (QStringList{u"インポートを完了しました。"_s,
                           u"2 件の\"保存した検索条件\"をQuorvinの検索ブックマークに同期しました。"_s}));
}

} // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine's sandbox refuses to start for root, as in many containers.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Has to be set before the application object exists, or Qt ignores it; the web engine needs
    // the shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
