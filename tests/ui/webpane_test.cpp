// The main window's web pane with the real browser session against the simulator (in-process,
// the proxy for the sites' host names): the back and forward buttons follow the pane's history
// on every navigation, a page's requests for new windows go to a window of their own, the pane
// itself, the external browser or nowhere, and the search box's site searches reach each site's
// search page with the words intact.
#include "GridSamples.h"
#include "SimServer.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "app/MainWindowCommands.h"
#include "sites/SiteTable.h"
#include "ui/SearchBox.h"
#include "app/Reminder.h"
#include "ui/FormMain.h"
#include "ui/MainTimers.h"
#include "ui/WebPaneCommands.h"
#include "ui/WebPanePreview.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// Pages drawn in software, so that a grab of the pane shows them offscreen.
const bool kSoftwarePages = [] {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    return true;
}();

// Whether a picture is one colour only (an empty grey or white pane).
bool Uniform(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// One browser engine for the whole program.
struct World {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    sim::SimServer server{clock};
    std::unique_ptr<BrowserSessions> sessions;
    std::unique_ptr<FormMain> form;
    std::unique_ptr<WebPanePreview> preview;
    std::unique_ptr<WebPaneCommands> commands;
    std::vector<bool> lamp; // the busy lamp as the pane switched it
    QString error;

    bool Start() {
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            error = u"the simulator cannot listen"_s;
            return false;
        }
        server.Hosts().Table().SetScheme(u"DEFAULT"_s, u"http"_s);
        ctx.siteHosts.SetScheme(u"DEFAULT"_s, u"http"_s);
        ctx.startup.dataFolder = dir.path();
        ctx.settings.proxy = u"127.0.0.1:%1"_s.arg(server.Port());
        BrowserProfile::ApplyProxySetting(ctx.settings.proxy);
        sessions = std::make_unique<BrowserSessions>(&ctx.cookieJar);
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        preview = std::make_unique<WebPanePreview>(*sessions->MainBrowser, ctx, *form);
        commands = std::make_unique<WebPaneCommands>(*sessions->MainBrowser, *form, ctx.siteHosts);
        commands->SetBusyLamp([this](bool on) { lamp.push_back(on); });
        form->resize(1000, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            error = u"the window was not exposed"_s;
            return false;
        }
        return true;
    }
    ~World() {
        commands.reset();
        preview.reset();
        form.reset();
        sessions.reset();
        BrowserProfile::ApplyProxySetting(QString());
    }
};

class WebPane : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_world = new World;
        s_started = s_world->Start();
    }
    static void TearDownTestSuite() {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << w().error.toStdString();
        w().server.Scenario().Reset();
        w().server.Scenario().Merge(QJsonDocument::fromJson(R"({"items": {
            "x600000001": {"title": "鉄瓶 南部", "price": 4000, "endsInSeconds": 7200},
            "x600000002": {"title": "急須 常滑", "price": 2500, "endsInSeconds": 3600}}})")
                                        .object());
    }
    World& w() { return *s_world; }
    BrowserSession& browser() { return *w().sessions->MainBrowser; }
    QAction* Button(const QString& caption) { return w().form->Action(caption); }
    QString Item(const QString& id) {
        return w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                                 u"/jp/auction/"_s + id);
    }
    bool ShowAndWait(const QString& address) {
        browser().NavigatePlain(address);
        browser().WaitForPage(30000);
        return qvtest::WaitUntil([&] { return browser().CurrentUrl() == address; }, 30000);
    }
    // The page in the pane asks for a new window, as a script of the page does.
    void PageOpensWindow(const QString& address) {
        browser().Page()->runJavaScript(u"window.open(%1);"_s.arg(
            QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact))
                .mid(1)
                .chopped(1)));
    }

    static World* s_world;
    static bool s_started;
};

World* WebPane::s_world = nullptr;
bool WebPane::s_started = false;

TEST_F(WebPane, BackAndForwardFollowTheHistoryOnEveryNavigation) {
    const QString first = Item(u"x600000001"_s), second = Item(u"x600000002"_s);
    w().lamp.clear();
    ASSERT_TRUE(ShowAndWait(first));
    // The busy lamp was lit for the load and is out again.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !w().lamp.empty() && !w().lamp.back(); }));
    EXPECT_TRUE(w().lamp.front());
    ASSERT_TRUE(ShowAndWait(second));
    EXPECT_TRUE(Button(u"ＷＥＢ：戻る"_s)->isEnabled());
    EXPECT_FALSE(Button(u"ＷＥＢ：進む"_s)->isEnabled());

    Button(u"ＷＥＢ：戻る"_s)->trigger();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return browser().CurrentUrl() == first; }, 30000));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Button(u"ＷＥＢ：進む"_s)->isEnabled(); }, 10000));

    Button(u"ＷＥＢ：進む"_s)->trigger();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return browser().CurrentUrl() == second; }, 30000));
    ASSERT_TRUE(
        qvtest::WaitUntil([&] { return !Button(u"ＷＥＢ：進む"_s)->isEnabled(); }, 10000));
    EXPECT_TRUE(Button(u"ＷＥＢ：戻る"_s)->isEnabled());

    // During a tour the web buttons stay disabled whatever the pane reports; its end gives
    // them the history as it is then.
    w().form->SetTourButtonsEnabled(false);
    browser().Page()->triggerAction(QWebEnginePage::Back);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return browser().CurrentUrl() == first; }, 30000));
    QTest::qWait(100);
    EXPECT_FALSE(Button(u"ＷＥＢ：進む"_s)->isEnabled());
    w().form->SetTourButtonsEnabled(true);
    EXPECT_TRUE(Button(u"ＷＥＢ：進む"_s)->isEnabled());
}

TEST_F(WebPane, APageShownBeforeTheWindowOpensIsPaintedAndSoAreTheNextOnes) {
    // At start the site's top page is shown while the window is not on screen yet; the pane
    // must not stay hidden (an empty grey area) once the window shows, nor after the next
    // page ("ＷＥＢ：ホーム" and the other buttons show theirs the same way).
    FormMain& form = *w().form;
    form.hide();
    QWebEngineView* view = browser().View();
    const QString top = w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooTopHost), u"/"_s);
    browser().ShowPage(top);
    browser().WaitForPage(30000);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return browser().CurrentUrl() == top; }, 30000));
    EXPECT_FALSE(view->isHidden());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.IsWebPaneShown());
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->height(), 100);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !Uniform(view->grab().toImage()); }, 15000));
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    EXPECT_TRUE(form.grab().toImage().save(
        QStringLiteral(QUORVIN_SCREENSHOT_DIR "/main-window-web-pane-at-start.png")));

    browser().ShowPage(Item(u"x600000001"_s));
    browser().WaitForPage(30000);
    ASSERT_TRUE(
        qvtest::WaitUntil([&] { return browser().CurrentUrl() == Item(u"x600000001"_s); }, 30000));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !Uniform(view->grab().toImage()); }, 15000));

    // A pane behind the console stays behind it: ShowPage restores what was, not more.
    form.ShowConsole(true);
    browser().ShowPage(top);
    browser().WaitForPage(30000);
    EXPECT_FALSE(view->isVisible());
    form.ShowConsole(false);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(WebPane, TheViewIsMadeWhenThePaneFirstShowsAndShowsThePageLoadedBefore) {
    // A window on a session of its own. It opens as a tour's start opens it: with the pane,
    // put away at once by the compact layout, so the pane is never on screen.
    std::unique_ptr<BrowserSession> session = w().sessions->CreateSession();
    auto form = std::make_unique<FormMain>(w().ctx.tasks, w().ctx.settings, w().clock);
    auto preview = std::make_unique<WebPanePreview>(*session, w().ctx, *form);
    form->resize(1000, 700);
    form->show();
    form->SetCompactLayout(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->IsWebPaneShown());

    // Without a view the page loads, is read and its item previewed.
    const QString item = Item(u"x600000002"_s);
    const int previews = preview->PreviewCount();
    session->NavigatePlain(item);
    EXPECT_TRUE(session->WaitForPage(30000).contains(u"急須 常滑"_s));
    EXPECT_EQ(session->CurrentUrl(), item);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return preview->PreviewCount() > previews; }, 30000));
    EXPECT_EQ(w().ctx.items[kCurrentItemSlot].AuctionId, u"x600000002"_s);
    EXPECT_EQ(session->ExistingView(), nullptr);
    EXPECT_TRUE(form->findChildren<QWebEngineView*>().isEmpty());

    // The pane shown: the view is made, takes the pane's place and shows the page loaded
    // before it existed.
    form->SetCompactLayout(false);
    EXPECT_TRUE(form->IsWebPaneShown());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return session->ExistingView() != nullptr; }, 10000));
    QWebEngineView* view = session->ExistingView();
    EXPECT_EQ(form->WebPane(), static_cast<QWidget*>(view));
    EXPECT_EQ(view->page(), session->Page());
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->height(), 100);
    EXPECT_FALSE(view->acceptDrops());
    EXPECT_EQ(view->url().toString(), item);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !Uniform(view->grab().toImage()); }, 15000));
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    EXPECT_TRUE(form->grab().toImage().save(
        QStringLiteral(QUORVIN_SCREENSHOT_DIR "/main-window-web-pane-made-when-shown.png")));
    // Made once: behind the console and back, the same view.
    form->ShowConsole(true);
    form->ShowConsole(false);
    EXPECT_EQ(session->ExistingView(), view);
    EXPECT_EQ(form->WebPane(), static_cast<QWidget*>(view));

    preview.reset();
    form.reset();
    session.reset();
}

TEST_F(WebPane, NavigationsAndStatusTextsCountAsTheUserBeingThere) {
    w().ctx.settings.reminderEnabled = true;
    Reminder& reminder = w().form->Timers().GetReminder();
    reminder.Start();
    ASSERT_TRUE(reminder.IsRunning());
    // Ticked by the test alone: the seconds of a page load must not count in between.
    reminder.Timer().start(24 * 3600 * 1000);
    const auto idle = [&] {
        for (int i = 0; i < 3; ++i) reminder.Tick();
        return reminder.Countdown();
    };
    ASSERT_EQ(idle(), 3);
    ASSERT_TRUE(ShowAndWait(Item(u"x600000002"_s)));
    EXPECT_EQ(reminder.Countdown(), 0); // the navigation's start
    ASSERT_EQ(idle(), 3);
    Q_EMIT browser().Page()->linkHovered(u"http://page.auctions.yahoo.co.jp/jp/auction/x1"_s);
    EXPECT_EQ(reminder.Countdown(), 0); // the page's status text
    reminder.Stop();
    w().ctx.settings.reminderEnabled = false;
}

TEST_F(WebPane, NewWindowsOfPagesGoWhereTheyBelong) {
    ASSERT_TRUE(ShowAndWait(Item(u"x600000001"_s)));
    QSignalSpy external(w().form.get(), &FormMain::ExternalPageRequested);
    QSignalSpy refused(w().commands.get(), &WebPaneCommands::NewWindowRefused);

    // Another auction page: shown in the pane itself.
    const QString other = Item(u"x600000002"_s);
    PageOpensWindow(other);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return browser().CurrentUrl() == other; }, 30000));
    browser().WaitForPage(30000);
    EXPECT_TRUE(w().commands->OwnWindows().isEmpty());

    // A page of another site: the external browser, nothing in the pane.
    PageOpensWindow(u"http://www.example.org/campaign?id=7"_s);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return external.size() == 1; }, 10000));
    EXPECT_EQ(external[0][0].toString(), u"http://www.example.org/campaign?id=7"_s);
    EXPECT_EQ(browser().CurrentUrl(), other);

    // The affiliate service's static content and a script address: nowhere.
    PageOpensWindow(u"http://static.affiliate.rakuten.co.jp/widget/p.gif"_s);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return refused.size() == 1; }, 10000));
    EXPECT_EQ(external.size(), 1);
    EXPECT_TRUE(w().commands->OwnWindows().isEmpty());

    // The countdown pop-up: a browser window of its own with the page.
    const QString countdown = w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                                                u"/show/countdown?aid=x600000001"_s);
    PageOpensWindow(countdown);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return w().commands->OwnWindows().size() == 1; }, 10000));
    QWebEngineView* own = w().commands->OwnWindows().first();
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->isWindow());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return own->url().toString() == countdown; }, 30000));
    EXPECT_EQ(browser().CurrentUrl(), other); // the pane stayed where it was
    EXPECT_EQ(external.size(), 1);
    own->close();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return w().commands->OwnWindows().isEmpty(); }, 10000));
}

} // namespace

namespace {

// Half-width katakana, full-width letters and digits, an ideographic space: bytes that differ
// in each of the sites' search encodings.
const QString kWords = u"ニコン Ｄ７５０　ｶﾒﾗ"_s;

TEST_F(WebPane, TheSearchBoxShowsEachSitesSearchPageWithTheWordsIntact) {
    w().server.Scenario().Merge(QJsonDocument::fromJson(R"({"items": {
        "x600000003": {"title": "ニコン Ｄ７５０　ｶﾒﾗ ボディ", "price": 80000, "endsInSeconds": 3600},
        "a:12345678:87654321": {"title": "ニコン Ｄ７５０　ｶﾒﾗ 中古", "price": 70000,
                                "endsInSeconds": 3600}}})")
                                    .object());
    AppContext& ctx = w().ctx;
    ctx.siteTable = BuildSiteTable(ctx.siteHosts);
    w().form->SetSearchEnvironment(MakeSearchEnvironment(ctx));
    // The window's searches shown in the pane, as the program connects them.
    const QMetaObject::Connection shown = QObject::connect(
        w().form.get(), &FormMain::NavigateRequested, w().form.get(),
        [this](const QString& address) { browser().ShowPage(address); });
    SearchBox* box = w().form->SearchBoxWidget();
    const struct {
        const char* site;
        QString listed; // the found item's address part on the results page
    } sites[] = {{"YAHOO", u"x600000003"_s}, {"RAKUTEN", u"/item/12345678/a/87654321/"_s}};
    for (const auto& s : sites) {
        SelectSite(ctx.currentSite, ctx.siteTable, QString::fromLatin1(s.site));
        const QString before = browser().CurrentUrl();
        box->setFocus(Qt::OtherFocusReason);
        box->setEditText(kWords); // typed or pasted: the key helper types ASCII only
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        browser().WaitForLocationChange(before, 30000);
        const QString page = browser().WaitForPage(30000);
        EXPECT_TRUE(page.contains(u"<h1>"_s + kWords + u"</h1>"_s)) << s.site;
        EXPECT_TRUE(page.contains(s.listed)) << s.site << page.left(2000).toStdString();
        EXPECT_FALSE(browser().CurrentUrl().contains(kWords)) << s.site; // sent encoded
        EXPECT_EQ(box->History().first(), kWords);
    }
    QObject::disconnect(shown);
    SelectSite(ctx.currentSite, ctx.siteTable, u"YAHOO"_s);
}

} // namespace
