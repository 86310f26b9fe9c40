// The import window with its real web pane (its own browser session on the program's profile)
// against the site simulator: the Yahoo! watch list imported end to end through the window
// (login, pages, console, completion), the seller's items, the main browser's page, a pasted
// address, the saved-search synchronisation with its boxes and the refilled list, and the
// web pane's guard against the affiliate service's static host. Pictures of the window idle,
// during and after an import and after a synchronisation go to build/screenshots/import-*.png.
#include "EngineFixture.h"
#include "UiTestUtil.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "ui/FormImport.h"
#include "ui/UiMessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
using namespace Qt::StringLiterals;

namespace {

const QString kYahooId = u"bidder1"_s;
const QString kYahooPassword = u"secret 日本"_s;

QString YahooKey(int n) { return QStringLiteral("x%1").arg(600000000 + n); }

QImage Render(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

class FormImportWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_world = new EngineWorld;
        EngineWorld& w = *s_world;
        w.LookUpThroughSimulator();
        w.ctx.refererAddress = w.hosts.Url(QString::fromLatin1(role::kMakerSiteHost), u"/"_s);
    }
    static void TearDownTestSuite() {
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w().started) << w().error.toStdString();
        w().Reset();
        w().ctx.tasks.Clear();
        w().host.messages.clear();
        w().host.answers.clear();
        w().ctx.settings.yahooEmail = kYahooId;
        w().ctx.settings.yahooPassword = kYahooPassword;
        w().ctx.settings.savedSearches.clear();
        QVariantMap items;
        QVariantList keys;
        for (int i = 0; i < 4; ++i) {
            items.insert(YahooKey(i), QVariantMap{{"title", QStringLiteral("アンティーク時計 %1").arg(i)},
                                                  {"price", 1000 + 100 * i},
                                                  {"seller", "seller_A"},
                                                  {"endsInSeconds", 7200 + i}});
            keys << YahooKey(i);
        }
        w().Scenario(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kYahooId, kYahooPassword}}}}},
             {"items", items},
             {"watchLists", QVariantMap{{"YAHOO", keys}}},
             {"sellers", QVariantMap{{"seller_A", keys}}}}));
        UiMessageBox::ClearAnswered();
        // A box nobody answered would hang the test: close it and fail.
        m_watchdog.setInterval(100);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->reject();
            }
        });
        m_watchdog.start();
    }
    void TearDown() override { UiMessageBox::ClearAnswered(); }

    std::unique_ptr<FormImport> Open(FormImportHooks hooks = {}) {
        hooks.launch.openWithDesktop = [](const QUrl&) { return true; };
        auto window = std::make_unique<FormImport>(w().ctx, w().sessions.get(), std::move(hooks));
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    static EngineWorld& w() { return *s_world; }
    QStringList Titles() const {
        QStringList titles;
        for (const BidTask& t : w().ctx.tasks.Tasks()) titles << t.Title;
        titles.sort();
        return titles;
    }
    static QStringList AllTitles() {
        QStringList t;
        for (int i = 0; i < 4; ++i) t << QStringLiteral("アンティーク時計 %1").arg(i);
        return t;
    }

    static EngineWorld* s_world;
    QTimer m_watchdog;
};

EngineWorld* FormImportWebTest::s_world = nullptr;

} // namespace

TEST_F(FormImportWebTest, WatchListImportedThroughTheWindowAndItsWebPane) {
    auto window = Open();
    auto* pane = window->findChild<QWebEngineView*>(u"WebImport"_s);
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->acceptDrops());
    EXPECT_TRUE(pane->page()->isAudioMuted());
    Render(*window, u"import-idle.png"_s);

    // Shift: the window grows so that the pages can be watched.
    w().host.shiftHeld = true;
    QImage during;
    // Looked at on every turn of the waits inside the run: once the second auction is
    // registered, two look-ups (each waiting for its answer) are still to come.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (during.isNull() && window->ConsoleText().contains(u" 1 [成功]"_s))
            during = Render(*window, u"import-running.png"_s);
    });
    probe.start();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport0"_s), Qt::LeftButton);
    probe.stop();
    w().host.shiftHeld = false;

    EXPECT_EQ(Titles(), AllTitles());
    // The console was cleared for the run (its first line is empty), then the page's lines.
    QStringList expected{QString(), u"// Page -    1"_s,
                         u"インポート可能なリンクをチェックしています…。"_s};
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("%1 [成功]アンティーク時計 %2").arg(i, 2).arg(i);
    expected << u"※4 個の商品をインポートしました。"_s << QString(64, u'-')
             << u"ヤフオク! ウォッチリストからのインポートを終了しました。"_s;
    EXPECT_EQ(window->ConsoleText().split(u"\r\n"_s), expected);
    // The login was made in the window's own session before the watch list was read again.
    EXPECT_FALSE(w().sim.RequestsFor(u"/jp/show/mystatus"_s).isEmpty());
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"インポートを完了しました。"_s});
    EXPECT_EQ(window->findChild<QPushButton*>(u"CommandCancel"_s)->text(), u"閉じる"_s);
    EXPECT_TRUE(window->IsGrown());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->url().path().startsWith(u"/jp/show/mystatus"_s)) << pane->url().toString().toStdString();
    EXPECT_FALSE(during.isNull());
    Render(*window, u"import-grown.png"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandShrink"_s), Qt::LeftButton);
    EXPECT_FALSE(pane->isVisible());
    Render(*window, u"import-done.png"_s);

    // The same list again: every auction is a task already.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport0"_s), Qt::LeftButton);
    EXPECT_EQ(w().ctx.tasks.Count(), 4);
    EXPECT_EQ(window->ConsoleText().split(u"\r\n"_s).filter(u"-- [SKIP]"_s).size(), 4);
}

TEST_F(FormImportWebTest, SellerMainBrowserPageAndPasteThroughTheWindow) {
    const QString item0 = w().YahooItemUrl(YahooKey(0));
    auto window = Open({[&] { return item0; }, {}, {}});
    // The seller's items, the ID from the box.
    window->findChild<QComboBox*>(u"ComboYahooID"_s)->setEditText(u"seller_A"_s);
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport2"_s), Qt::LeftButton);
    EXPECT_EQ(Titles(), AllTitles());
    EXPECT_TRUE(window->ConsoleText().endsWith(
        u"ヤフオク! 指定ID(seller_A)出品商品からのインポートを終了しました。"_s));

    // The main browser's page: its address from the program.
    w().ctx.tasks.Clear();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport4"_s), Qt::LeftButton);
    EXPECT_EQ(Titles(), QStringList{u"アンティーク時計 0"_s});
    EXPECT_TRUE(window->ConsoleText().endsWith(u"内部ブラウザからのインポートを終了しました。"_s));

    // Ctrl+V with the focus on a button: the clipboard's first line, no completion box.
    UiMessageBox::ClearAnswered();
    QGuiApplication::clipboard()->setText(u"  "_s + w().YahooItemUrl(YahooKey(2)) +
                                          u"\r\nother text"_s);
    auto* button = window->findChild<QPushButton*>(u"CommandImport3"_s);
    button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(button, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Titles(), (QStringList{u"アンティーク時計 0"_s, u"アンティーク時計 2"_s}));
    EXPECT_TRUE(window->ConsoleText().endsWith(u"ペーストしたURLからのインポートを終了しました。"_s));
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());
}

TEST_F(FormImportWebTest, DroppedAddressImportsItsItemAndAPasteInTheWebPaneStaysThere) {
    auto window = Open();
    auto* area = window->findChild<ImportDropArea*>(u"ImageDrop"_s);
    ASSERT_NE(area, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl(w().YahooItemUrl(YahooKey(3)))});
    const QPoint centre = area->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    ASSERT_TRUE(enter.isAccepted());
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    ASSERT_TRUE(WaitUntil([&] { return !UiMessageBox::Answered().isEmpty(); }, 30000));
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"インポートを完了しました。"_s});
    EXPECT_EQ(Titles(), QStringList{u"アンティーク時計 3"_s});
    EXPECT_TRUE(window->ConsoleText().endsWith(u"ドロップしたURLからのインポートを終了しました。"_s));

    // Ctrl+V while the web pane has the focus belongs to the page.
    const QString console = window->ConsoleText();
    QGuiApplication::clipboard()->setText(w().YahooItemUrl(YahooKey(1)));
    auto* pane = window->findChild<QWebEngineView*>(u"WebImport"_s);
    window->GrowForWatching();
    pane->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitUntil([&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == pane || pane->isAncestorOf(f));
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(200);
    EXPECT_EQ(window->ConsoleText(), console);
    EXPECT_EQ(w().ctx.tasks.Count(), 1);
}

TEST_F(FormImportWebTest, SynchronisationReplacesTheListAndTellsTheMainWindow) {
    int menuRebuilds = 0;
    auto window = Open({{}, [&] { ++menuRebuilds; }, {}});
    auto* list = window->findChild<QComboBox*>(u"ComboMyShortCut"_s);
    EXPECT_EQ(list->count(), 0);
    w().Scenario(QJsonObject::fromVariantMap(
        {{"savedSearches", QVariantList{QVariantMap{{"name", "アンティーク"}, {"items", QVariantList{YahooKey(0)}}},
                                        QVariantMap{{"name", "時計 & ベルト"}, {"items", QVariantList{YahooKey(1)}}}}}}));
    window->WriteImportConsole(u"前の行"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandMirrorring"_s), Qt::LeftButton);
    ASSERT_EQ(w().host.messages.size(), 1u);
    EXPECT_EQ(w().host.messages[0].text,
              u"2 件の\"保存した検索条件\"をQuorvinの検索ブックマークに同期しました。"_s);
    EXPECT_EQ(window->ConsoleText(), u"\r\n\"保存した検索条件\"を同期しました。"_s);
    EXPECT_EQ(menuRebuilds, 1);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->itemText(1), u"時計 & ベルト"_s);
    EXPECT_EQ(window->findChild<QPushButton*>(u"CommandCancel"_s)->text(), u"閉じる"_s);
    for (QWidget* c : window->RunControls()) EXPECT_TRUE(c->isEnabled());
    Render(*window, u"import-sync.png"_s);

    // The synchronised search imports its items.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    list->setCurrentIndex(1);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandImport1"_s), Qt::LeftButton);
    EXPECT_EQ(Titles(), QStringList{u"アンティーク時計 1"_s});

    // An account without saved searches: the warning, the list emptied.
    w().host.messages.clear();
    w().Scenario(QJsonObject::fromVariantMap({{"savedSearches", QVariantList{}}}));
    QTest::mouseClick(window->findChild<QPushButton*>(u"CommandMirrorring"_s), Qt::LeftButton);
    ASSERT_EQ(w().host.messages.size(), 1u);
    EXPECT_EQ(w().host.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(w().ctx.settings.savedSearches.empty());
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(menuRebuilds, 2);
}

TEST_F(FormImportWebTest, WebPaneNeverLoadsTheAffiliateStaticHost) {
    auto window = Open();
    BrowserSession* session = window->WebSession();
    ASSERT_NE(session, nullptr);
    const QString staticHost =
        w().hosts.Url(QString::fromLatin1(role::kRakutenAffiliateStaticHost), u"/widget/x.html"_s);
    const QString other = w().hosts.Url(QString::fromLatin1(role::kMakerSiteHost), u"/_test/page?title=ok"_s);
    // The page itself, in either scheme, and a frame of another page.
    session->NavigatePlain(staticHost);
    session->WaitForPage(3000);
    session->NavigatePlain(QString(staticHost).replace(u"http://"_s, u"https://"_s));
    session->WaitForPage(3000);
    session->Page()->setHtml(u"<html><body><iframe src=\""_s + staticHost +
                                 u"\"></iframe><iframe src=\""_s + other +
                                 u"\"></iframe></body></html>"_s,
                             QUrl(w().hosts.Url(QString::fromLatin1(role::kMakerSiteHost), u"/"_s)));
    // The other frame loads: the guard is not a block of everything.
    ASSERT_TRUE(WaitUntil([&] { return !w().sim.RequestsFor(u"/_test/page"_s).isEmpty(); }, 10000));
    for (const QJsonValue& v : w().sim.Requests()) {
        const QString host = v.toObject().value(u"host"_s).toString();
        EXPECT_FALSE(host.startsWith(w().hosts.Value(QString::fromLatin1(role::kRakutenAffiliateStaticHost))))
            << QJsonDocument(v.toObject()).toJson().toStdString();
    }
}
