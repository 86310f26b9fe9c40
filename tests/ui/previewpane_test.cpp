// The main window's item preview following its web pane: the real browser session shows the
// simulator's pages (the simulator runs in-process as the proxy for the sites' host names, on
// the test's clock), every completed page is looked at, and the preview column shows what was
// read: frame texts, attribute lines, the picture on CommandAdd, the picture buttons and the
// picture viewer. Pictures of the window go to build/screenshots/main-window-preview-*.png and
// formpict*.png.
#include "GridSamples.h"
#include "SimServer.h"
#include "SimContext.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "tour/ItemPreview.h"
#include "ui/FormMain.h"
#include "ui/FormPict.h"
#include "ui/ItemPreviewPane.h"
#include "ui/ToolbarPictures.h"
#include "ui/UiMessageBox.h"
#include "ui/WebPanePreview.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// The context's window calls reach the main window once it exists (the program hands its
// window to the context the same way); everything is also recorded.
class WindowForwarder final : public HeadlessHost {
public:
    FormMain* window = nullptr;
    void SetStatusPanel(const QString& text, int picture) override {
        HeadlessHost::SetStatusPanel(text, picture);
        if (window) window->SetStatusPanel(text, picture);
    }
    void SetBusyPanel(int picture, const QString& text) override {
        HeadlessHost::SetBusyPanel(picture, text);
        if (window) window->SetBusyPanel(picture, text);
    }
    void ShowItemPreview(int slot) override {
        HeadlessHost::ShowItemPreview(slot);
        if (window) window->ShowItemPreview(slot);
    }
    void SetMainWindowEnabled(bool enabled) override {
        HeadlessHost::SetMainWindowEnabled(enabled);
        if (window) window->SetMainWindowEnabled(enabled);
    }
};

// One world for the whole program: the browser engine starts once.
struct World {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    WindowForwarder host;
    AppContext ctx{clock, host};
    sim::SimServer server{clock};
    std::unique_ptr<BrowserSessions> sessions;
    std::unique_ptr<FormMain> form;
    std::unique_ptr<WebPanePreview> preview;
    QList<QPair<QString, QStringList>> launched; // program, arguments
    bool bidTest = false;
    bool touring = false;
    QString error;

    bool Start() {
        if (!server.Listen(QHostAddress::LocalHost, 0)) {
            error = u"the simulator cannot listen"_s;
            return false;
        }
        // Every site over plain HTTP, on both sides.
        server.Hosts().Table().SetScheme(u"DEFAULT"_s, u"http"_s);
        ctx.startup.dataFolder = dir.path();
        qvtest::WireContextToProxy(ctx, u"127.0.0.1:%1"_s.arg(server.Port()));
        // Before the first page: the engine takes the proxy up when it starts.
        BrowserProfile::ApplyProxySetting(ctx.settings.proxy);
        sessions = std::make_unique<BrowserSessions>(&ctx.cookieJar);

        qvtest::FillSampleList(ctx.tasks, kNow);
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        host.window = form.get();
        ConnectItemPreview(*form, ctx);
        preview = std::make_unique<WebPanePreview>(*sessions->MainBrowser, ctx, *form);
        preview->SetBidTestRunning([this] { return bidTest; });
        preview->SetTourRunning([this] { return touring; });
        // The external browser: the BROWSER setting names a program; starting it is recorded.
        ctx.settings.browser = u"/bin/true"_s;
        LaunchHooks hooks;
        hooks.startProgram = [this](const QString& program, const QStringList& args,
                                    const QString&) {
            launched << qMakePair(program, args);
            return true;
        };
        form->ItemPreview().SetLaunchHooks(hooks);
        form->resize(1100, 780);
        ctx.settings.split = 150;
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            error = u"the window was not exposed"_s;
            return false;
        }
        form->RebuildTaskGrid();
        form->LayOut();
        return true;
    }
    ~World() {
        preview.reset();
        form.reset();
        sessions.reset();
        BrowserProfile::ApplyProxySetting(QString());
    }
};

class ItemPreview : public ::testing::Test {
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
        w().server.Scenario().Merge(Items());
        w().bidTest = false;
        w().touring = false;
        w().launched.clear();
        w().ctx.settings.yahooApi = 2;
        if (FormPict* viewer = pane().Viewer()) viewer->close();
    }

    static QJsonObject Items() {
        const char* json = R"({"items": {
            "x500000001": {"title": "万年筆 モンブラン マイスターシュテュック 146", "price": 32000,
                           "startPrice": 10000, "bids": 14, "seller": "penA",
                           "location": "福岡県", "endsInSeconds": 7200, "images": 3,
                           "buyNowPrice": 60000, "autoExtension": true},
            "x500000002": {"title": "写真のない品", "price": 500, "startPrice": 500,
                           "endsInSeconds": 3600, "images": 0},
            "a:12345678:87654321": {"title": "有田焼 湯呑 五客セット", "price": 2000,
                           "startPrice": 1500, "bids": 2, "quantity": 1,
                           "endsInSeconds": 5400}}})";
        return QJsonDocument::fromJson(QByteArray(json)).object();
    }

    World& w() { return *s_world; }
    FormMain& form() { return *w().form; }
    ItemPreviewPane& pane() { return form().ItemPreview(); }
    BrowserSession& browser() { return *w().sessions->MainBrowser; }
    template <class T> T* Find(const QString& name) { return form().findChild<T*>(name); }
    QString Text(const char16_t* labelName) {
        return Find<QLabel>(QString::fromUtf16(labelName))->text();
    }

    QString YahooItemUrl(const QString& id) {
        return w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost),
                                 u"/jp/auction/"_s + id);
    }
    QString RakutenItemUrl() {
        return w().ctx.siteHosts.Url(QString::fromLatin1(role::kRakutenAuctionHost),
                                 u"/item/12345678/a/87654321/"_s);
    }
    // Shows the address in the web pane and waits until the completed page was looked at.
    bool Navigate(const QString& address) {
        const int before = w().preview->PreviewCount();
        browser().NavigatePlain(address);
        return qvtest::WaitUntil([&] { return w().preview->PreviewCount() > before; }, 30000);
    }
    static QSize Fitted(int width, int height) {
        return QSize(width, height).scaled(ItemPreviewPane::kPictureSize, Qt::KeepAspectRatio);
    }

    static World* s_world;
    static bool s_started;
};

World* ItemPreview::s_world = nullptr;
bool ItemPreview::s_started = false;

QImage Save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

bool IsNoImage(const QPixmap& picture) {
    return picture.toImage() == PreviewPicture(u"NO_IMAGE_SMALL"_s).toImage();
}

} // namespace

TEST_F(ItemPreview, YahooItemShownInTheWebPaneIsPreviewed) {
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    const ItemInfo& item = w().ctx.items[kCurrentItemSlot];
    ASSERT_EQ(item.AuctionId, u"x500000001"_s);
    EXPECT_TRUE(pane().IsItemShown());
    EXPECT_FALSE(pane().IsProgressShown());
    EXPECT_TRUE(form().isEnabled());

    // The frame.
    const QString title = u"万年筆 モンブラン マイスターシュテュック 146"_s;
    EXPECT_EQ(Find<QLineEdit>(u"TextTitle"_s)->text(), title);
    EXPECT_EQ(Find<QLineEdit>(u"TextTitle"_s)->toolTip(), title);
    EXPECT_EQ(Text(u"LabelStartPrice"), u"10,000 円->"_s);
    EXPECT_EQ(Text(u"LabelCurrentPrice"), u"32,000円"_s);
    EXPECT_EQ(Text(u"LabelBuyNowPrice"), u"60,000円"_s);
    EXPECT_EQ(Text(u"LabelBidUnit"), u"500円単位"_s);
    EXPECT_EQ(Text(u"LabelQuantity"), u"1個"_s);
    // Two hours away, as the remaining-time service says (no second added to its answer).
    EXPECT_EQ(Text(u"LabelEndTime"), u"12/14 14:00"_s);
    EXPECT_EQ(Text(u"LabelRemaining"), u"02:00:00"_s);
    EXPECT_EQ(Text(u"LabelExtension"), u"自動延長あり"_s);
    const std::pair<const char16_t*, const char16_t*> tips[] = {
        {u"LabelStartPrice", u"開始価格です。"},
        {u"LabelCurrentPrice", u"現在の価格です。これ以上の価格で入札できます。"},
        {u"LabelBuyNowPrice",
         u"即決価格です。この金額になったらその時点でオークション終了となります。"},
        {u"LabelBidUnit", u"入札単位です。"},
        {u"LabelQuantity", u"出品個数です。"},
        {u"LabelEndTime", u"オークション終了日時です。"},
        {u"LabelRemaining", u"オークション終了までの残り時間です。"},
        {u"LabelExtension", u"自動延長の有無です。自動延長がありの場合、終了５分以内に入札があると"
                            u"終了時間が５分間延長されます。"},
    };
    for (const auto& [name, tip] : tips)
        EXPECT_EQ(Find<QLabel>(QString::fromUtf16(name))->toolTip(), QString::fromUtf16(tip))
            << QString::fromUtf16(name).toStdString();
    auto* add = Find<QToolButton>(u"CommandAdd"_s);
    EXPECT_EQ(add->text(), u"これをタスク登録"_s);
    EXPECT_EQ(add->toolTip(), u"\"万年筆 モンブラン マイスターシュテュック 146\" を追加します。"_s);
    EXPECT_EQ(form().StatusText(),
              u"\"万年筆 モンブラン マイスターシュテュック 146\" を発見しました。"_s);
    EXPECT_EQ(form().StatusMarkPicture(), 4);
    EXPECT_EQ(form().BusyText(), u"消灯"_s);

    // The attribute list.
    const QStringList lines = pane().AttributeLines();
    EXPECT_EQ(lines, ItemAttributeLines(item));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], u"[サイト　]ヤフオク!"_s);
    EXPECT_EQ(lines[1], u"[商品ＩＤ]x500000001"_s);
    EXPECT_TRUE(lines.contains(u"[現在価格]   32,000 円"_s));
    EXPECT_TRUE(lines.contains(u"[即決価格]   60,000 円"_s));
    EXPECT_TRUE(lines.contains(u"[出品地域] 福岡県"_s));
    EXPECT_TRUE(lines.contains(u"[自動延長] 有り"_s));

    // The first picture (600 x 450) scaled into 76 x 80, kept in this process's own file.
    EXPECT_FALSE(pane().ShowsNoImagePicture());
    EXPECT_EQ(pane().AddPicture().size(), Fitted(600, 450));
    EXPECT_TRUE(QFileInfo::exists(
        ItemPictureFile(w().dir.path(), 0, QCoreApplication::applicationPid())));
    EXPECT_EQ(pane().CurrentImage(), 0);
    auto* previous = Find<QToolButton>(u"CommandImage0"_s);
    auto* next = Find<QToolButton>(u"CommandImage1"_s);
    auto* view = Find<QToolButton>(u"CommandImageView"_s);
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(previous->toolTip(), u"前の商品画像に切り替えます。"_s);
    EXPECT_EQ(next->toolTip(), u"次の商品画像に切り替えます。"_s);
    EXPECT_EQ(view->toolTip(), u"商品画像を拡大表示します。"_s);

    Save(form(), u"main-window-preview-yahoo.png"_s);
    Save(pane(), u"item-preview-yahoo.png"_s);

    // Next, next, next again: pictures 2 and 3 (their own sizes), then the first again;
    // previous from the first is the third.
    const QSize sizes[] = {Fitted(600, 450), Fitted(500, 400), Fitted(400, 350)};
    for (int expected : {1, 2, 0}) {
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(pane().CurrentImage(), expected);
        EXPECT_EQ(pane().AddPicture().size(), sizes[expected]);
    }
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(pane().CurrentImage(), 2);

    // The registration command is asked for by a click.
    QSignalSpy added(&pane(), &ItemPreviewPane::AddRequested);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(added.count(), 1);
}

TEST_F(ItemPreview, AttributeLinesTellTheirTextAndTheRatingLineOpensTheExternalBrowser) {
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    auto* list = Find<QListWidget>(u"ListAttr"_s);
    ASSERT_NE(list, nullptr);
    const QString ratingLabel = QString::fromUtf16(kRatingLabel);
    QListWidgetItem* rating = nullptr;
    QListWidgetItem* seller = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().startsWith(ratingLabel)) rating = list->item(i);
        if (list->item(i)->text().startsWith(u"[出 品 者]"_s)) seller = list->item(i);
    }
    ASSERT_NE(rating, nullptr);
    ASSERT_NE(seller, nullptr);
    const QString ratingAddress = rating->text().mid(ratingLabel.size());
    EXPECT_TRUE(ratingAddress.startsWith(u"http://"_s)) << ratingAddress.toStdString();

    // A point on the line near its start (a long line is wider than the list).
    // A double-click as the user makes it: a click, then the second press.
    const auto doubleClick = [&](const QPoint& at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    const auto centre = [&](QListWidgetItem* line) {
        list->scrollToItem(line);
        const QRect r = list->visualItemRect(line);
        EXPECT_EQ(list->itemAt(QPoint(r.left() + 10, r.center().y())), line);
        return QPoint(r.left() + 10, r.center().y());
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(seller));
    EXPECT_EQ(list->toolTip(), seller->text());
    // A double-click on another line opens nothing.
    doubleClick(centre(seller));
    EXPECT_TRUE(w().launched.isEmpty());
    doubleClick(centre(rating));
    ASSERT_EQ(w().launched.size(), 1);
    EXPECT_EQ(w().launched[0].first, u"/bin/true"_s);
    EXPECT_EQ(w().launched[0].second, QStringList{ratingAddress});

    // A rating that is no web address (the older web service's rating text) is refused, and
    // the BROWSER program's failure is told.
    ItemInfo item = w().ctx.items[kCurrentItemSlot];
    item.SellerRatingUrl = u"javascript:alert(1)"_s;
    pane().ShowItem(item);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(ratingLabel)) rating = list->item(i);
    UiMessageBox::ClearAnswered();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    doubleClick(centre(rating));
    EXPECT_EQ(w().launched.size(), 1);
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{kExternalBrowserWarning});
}

TEST_F(ItemPreview, RakutenItemShownInTheWebPaneIsPreviewed) {
    ASSERT_TRUE(Navigate(RakutenItemUrl()));
    const ItemInfo& item = w().ctx.items[kCurrentItemSlot];
    ASSERT_EQ(item.AuctionId, u"a:12345678:87654321"_s);
    EXPECT_TRUE(pane().IsItemShown());
    EXPECT_EQ(Find<QLineEdit>(u"TextTitle"_s)->text(), u"有田焼 湯呑 五客セット"_s);
    EXPECT_EQ(Text(u"LabelStartPrice"), u"1,500 円->"_s);
    EXPECT_EQ(Text(u"LabelCurrentPrice"), u"2,000円"_s);
    EXPECT_EQ(Text(u"LabelBuyNowPrice"), u"---"_s);
    EXPECT_EQ(Text(u"LabelQuantity"), u"1個"_s);
    EXPECT_EQ(Text(u"LabelRemaining"), u"01:30:00"_s);
    const QStringList lines = pane().AttributeLines();
    EXPECT_EQ(lines, ItemAttributeLines(item));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], u"[サイト　]楽天オークション"_s);
    EXPECT_TRUE(lines.contains(u"[商品ＩＤ]a:12345678:87654321"_s));
    EXPECT_TRUE(lines.contains(u"[即決価格]      --- 円"_s));
    // One picture: on CommandAdd, no stepping, the viewer without options.
    EXPECT_FALSE(pane().ShowsNoImagePicture());
    EXPECT_EQ(pane().AddPicture().size(), Fitted(600, 450));
    EXPECT_FALSE(Find<QToolButton>(u"CommandImage0"_s)->isEnabled());
    EXPECT_FALSE(Find<QToolButton>(u"CommandImage1"_s)->isEnabled());
    ASSERT_TRUE(Find<QToolButton>(u"CommandImageView"_s)->isEnabled());
    Save(form(), u"main-window-preview-rakuten.png"_s);
    Save(pane(), u"item-preview-rakuten.png"_s);

    QTest::mouseClick(Find<QToolButton>(u"CommandImageView"_s), Qt::LeftButton);
    FormPict* viewer = pane().Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->ShownImage(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(viewer->Option(i)->isVisible()) << i;
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(viewer->width() / 2, viewer->height() - 3));
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ItemPreview, PagesThatShowNoAuctionLeaveTheNotice) {
    // First an item, so that the notice has to come back.
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    ASSERT_TRUE(pane().IsItemShown());
    struct Case {
        QString address;
        QString notice;
        const char* colour;
    };
    const Case cases[] = {
        {w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooTopHost), u"/"_s),
         u"商品が選ばれていません。"_s, "gray"},
        // An auction that neither the web service nor the page knows.
        {YahooItemUrl(u"x599999999"_s), u"商品が選ばれていません。"_s, "gray"},
        // Rakuten's super auctions are not handled.
        {w().ctx.siteHosts.Url(QString::fromLatin1(role::kRakutenSaItemHost),
                           u"/item/10000001/"_s),
         u"対象外のオークションです。"_s, "red"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Navigate(c.address)) << c.address.toStdString();
        EXPECT_TRUE(w().ctx.items[kCurrentItemSlot].IsEmpty()) << c.address.toStdString();
        EXPECT_FALSE(pane().IsItemShown()) << c.address.toStdString();
        EXPECT_EQ(pane().NoticeText(), c.notice) << c.address.toStdString();
        auto* notice = Find<QLabel>(u"LabelNoItem"_s);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->styleSheet().contains(QLatin1String(c.colour)))
            << c.address.toStdString();
        EXPECT_TRUE(pane().AttributeLines().isEmpty());
    }
}

TEST_F(ItemPreview, PicturesThatCannotBeLoadedShowTheBuiltInPicture) {
    const QString file = ItemPictureFile(w().dir.path(), 0, QCoreApplication::applicationPid());
    struct Case {
        const char* name;
        const char* scenario;
        QString item;
        bool stepping, viewing;
    };
    const Case cases[] = {
        {"not found", R"({"imageStatus": 404})", u"x500000001"_s, true, true},
        {"no picture", R"({"brokenImages": true})", u"x500000001"_s, true, true},
        {"none listed", "{}", u"x500000002"_s, false, false},
    };
    for (const Case& c : cases) {
        // A picture of an earlier item first, so that nothing of it may stay behind.
        w().server.Scenario().Reset();
        w().server.Scenario().Merge(Items());
        ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s))) << c.name;
        ASSERT_FALSE(pane().ShowsNoImagePicture()) << c.name;
        ASSERT_TRUE(QFileInfo::exists(file));

        w().server.Scenario().Merge(QJsonDocument::fromJson(c.scenario).object());
        ASSERT_TRUE(Navigate(YahooItemUrl(c.item))) << c.name;
        ASSERT_TRUE(pane().IsItemShown()) << c.name;
        EXPECT_TRUE(pane().ShowsNoImagePicture()) << c.name;
        EXPECT_TRUE(IsNoImage(pane().AddPicture())) << c.name;
        // The earlier item's picture is not left under the file's name.
        EXPECT_TRUE(!QFileInfo::exists(file) || QImage(file).isNull()) << c.name;
        EXPECT_EQ(Find<QToolButton>(u"CommandImage0"_s)->isEnabled(), c.stepping) << c.name;
        EXPECT_EQ(Find<QToolButton>(u"CommandImage1"_s)->isEnabled(), c.stepping) << c.name;
        EXPECT_EQ(Find<QToolButton>(u"CommandImageView"_s)->isEnabled(), c.viewing) << c.name;
    }
    // Stepping past pictures that do not load keeps the picture shown.
    w().server.Scenario().Merge(QJsonDocument::fromJson(R"({"imageStatus": 404})").object());
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    QTest::mouseClick(Find<QToolButton>(u"CommandImage1"_s), Qt::LeftButton);
    EXPECT_EQ(pane().CurrentImage(), 0);
    EXPECT_TRUE(pane().ShowsNoImagePicture());
}

TEST_F(ItemPreview, WhileAPageIsReadTheWindowWaitsWithTheProgressNotice) {
    // An item is shown; then every answer comes slowly, so that the window can be watched
    // while it waits for the next read.
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    ASSERT_TRUE(pane().IsItemShown());
    w().server.Scenario().Merge(QJsonDocument::fromJson(R"({"latencyMs": 300})").object());
    struct Sample {
        bool progress, notice, enabled;
    };
    QList<Sample> samples;
    QTimer watch;
    watch.setInterval(20);
    auto* progress = Find<QLabel>(u"LabelProgress"_s);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Shown, and on top of the earlier item's preview.
        const QWidget* top = progress->parentWidget()->childAt(progress->geometry().center());
        const bool onTop = top == progress || progress->isAncestorOf(top);
        samples << Sample{progress->isVisible() && onTop,
                          Find<QLabel>(u"LabelNoItem"_s)->isVisible(), form().isEnabled()};
    });
    watch.start();
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    watch.stop();
    bool sawWaiting = false;
    for (const Sample& s : samples)
        if (s.progress && !s.notice && !s.enabled) sawWaiting = true;
    EXPECT_TRUE(sawWaiting);
    EXPECT_EQ(Find<QLabel>(u"LabelProgress"_s)->text(), u"オークションチェック中...."_s);
    EXPECT_FALSE(pane().IsProgressShown());
    EXPECT_TRUE(form().isEnabled());
    EXPECT_TRUE(pane().IsItemShown());
}

TEST_F(ItemPreview, BidTestsAreNotPreviewedAndTheTourReadsWithoutShowing) {
    QSignalSpy looked(w().preview.get(), &WebPanePreview::PagePreviewed);
    const QString top = w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooTopHost), u"/"_s);
    ASSERT_TRUE(Navigate(top));
    looked.clear();
    // While a bid test drives the pane its page is passed over; the next page is looked at.
    w().bidTest = true;
    browser().NavigatePlain(YahooItemUrl(u"x500000001"_s));
    browser().WaitForPage(20000);
    w().bidTest = false;
    ASSERT_TRUE(Navigate(top));
    ASSERT_EQ(looked.count(), 1);
    EXPECT_EQ(looked[0][0].toString(), browser().CurrentUrl());
    EXPECT_TRUE(w().ctx.items[kCurrentItemSlot].IsEmpty());

    // During the tour the item is read, the preview is left as it is (and nothing takes the
    // focus afterwards).
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !w().preview->IsFocusPending(); }, 5000));
    w().touring = true;
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    w().touring = false;
    EXPECT_EQ(w().ctx.items[kCurrentItemSlot].AuctionId, u"x500000001"_s);
    EXPECT_TRUE(pane().Item().IsEmpty());
    EXPECT_FALSE(w().preview->IsFocusPending());

    // Outside the tour the page body takes the focus once, a moment after the preview.
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    EXPECT_TRUE(w().preview->IsFocusPending());
    form().activateWindow();
    Find<QLineEdit>(u"TextTitle"_s)->setFocus();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !w().preview->IsFocusPending(); }, 5000));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == browser().View() || browser().View()->isAncestorOf(focused) ||
                focused == browser().View()->focusProxy());
}

TEST_F(ItemPreview, ViewerShowsThePicturesAtFullSizeAndClosesOnAClick) {
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    QTest::mouseClick(Find<QToolButton>(u"CommandImage1"_s), Qt::LeftButton);
    ASSERT_EQ(pane().CurrentImage(), 1);
    QTest::mouseClick(Find<QToolButton>(u"CommandImageView"_s), Qt::LeftButton);
    FormPict* viewer = pane().Viewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The current picture's option is chosen; every picture has one.
    EXPECT_EQ(viewer->ShownImage(), 1);
    EXPECT_TRUE(viewer->Option(1)->isChecked());
    const char16_t* tips[] = {u"１番目の商品画像を表示します。", u"２番目の商品画像を表示します。",
                              u"３番目の商品画像を表示します。"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(viewer->Option(i)->isVisible()) << i;
        EXPECT_EQ(viewer->Option(i)->toolTip(), QString::fromUtf16(tips[i])) << i;
    }
    // The picture at its own size plus the thin frame, centred over the main window and 64 px
    // below its top.
    EXPECT_EQ(viewer->PictureSize(), QSize(500, 400));
    EXPECT_EQ(viewer->size(), QSize(502, 402));
    const QRect main = form().frameGeometry();
    EXPECT_EQ(viewer->x(), main.x() + (main.width() - 502) / 2);
    EXPECT_EQ(viewer->y(), main.y() + 64);
    EXPECT_TRUE(QFileInfo::exists(LargePictureFile(w().dir.path(),
                                                   QCoreApplication::applicationPid())));

    QTest::mouseClick(viewer->Option(0), Qt::LeftButton);
    EXPECT_EQ(viewer->ShownImage(), 0);
    EXPECT_EQ(viewer->size(), QSize(602, 452));
    Save(*viewer, u"formpict.png"_s);
    // A click on the picture closes the window.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(viewer->isVisible());

    // Another page's preview closes a viewer left open.
    QTest::mouseClick(Find<QToolButton>(u"CommandImageView"_s), Qt::LeftButton);
    ASSERT_TRUE(viewer->isVisible());
    ASSERT_TRUE(Navigate(w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooTopHost), u"/"_s)));
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ItemPreview, ViewerTellsWhenThePictureHasNoLargeVersion) {
    // An item whose only picture is its second one: the first has no large version.
    ItemInfo item;
    item.Site = u"YAHOO"_s;
    item.AuctionId = u"x500000009"_s;
    item.Title = u"二枚目だけの品"_s;
    item.EndTime = kNow.addSecs(600);
    item.Images[1].Url =
        w().ctx.siteHosts.Url(QString::fromLatin1(role::kYahooItemPageHost), u"/_test/img.png?n=2"_s);
    pane().ShowItem(item);
    EXPECT_TRUE(pane().ShowsNoImagePicture());
    auto* view = Find<QToolButton>(u"CommandImageView"_s);
    ASSERT_TRUE(view->isEnabled());
    QTest::mouseClick(view, Qt::LeftButton);
    FormPict* viewer = pane().Viewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(viewer->ShownImage(), -1);
    EXPECT_EQ(viewer->MessageText(), u"この商品には拡大画像ファイルがありません。"_s);
    // One picture remains: no options.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(viewer->Option(i)->isVisible()) << i;
    Save(*viewer, u"formpict-message.png"_s);
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ItemPreview, PictureFilesAreThisProcessesAndGoWithThePreview) {
    ASSERT_TRUE(Navigate(YahooItemUrl(u"x500000001"_s)));
    const ItemInfo item = w().ctx.items[kCurrentItemSlot];
    qvtest::TempDir folder;
    QString dataFolder; // settled after the column was made, as the start-up may do
    auto column = std::make_unique<ItemPreviewPane>(w().clock);
    column->SetPictureFolderSource([&dataFolder] { return dataFolder; });
    column->SetPictureFetcher([this](const QString& url, int seconds) {
        return w().ctx.fetcher->Download(url, QString(), false, seconds);
    });
    dataFolder = folder.path();
    column->ShowItem(item);
    const qint64 pid = QCoreApplication::applicationPid();
    const QString picture = folder.file(u"Photo_%1_0.JPG"_s.arg(pid));
    const QString large = folder.file(u"Photo_%1.JPG"_s.arg(pid));
    EXPECT_EQ(column->PictureFile(), picture);
    EXPECT_EQ(QImage(picture).size(), QSize(600, 450));
    column->OpenImageViewer();
    ASSERT_NE(column->Viewer(), nullptr);
    EXPECT_EQ(QImage(large).size(), QSize(600, 450));
    // Nothing else was written to the data folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    column.reset();
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_FALSE(QFileInfo::exists(large));
}
