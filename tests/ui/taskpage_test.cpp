// The task registration tab on its real widgets: the item pane, the bid price and bid time
// fields, the presets, the quantity rules, watch-only, the validation order and its messages,
// registration and change of tasks read through the item readers from the simulator, the
// delete question, and pictures of the tab in both modes.
#include "ItemSim.h"
#include "UiTestUtil.h"
#include "app/MainWindowCommands.h"
#include "sites/AuctionUrl.h"
#include "tasks/TaskListFile.h"
#include "app/Registration.h"
#include "ui/TaskPage.h"
#include "ui/UiMessageBox.h"
#include "util/PriceRules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// The text of the last message box answered from the queue ("" when none was).
QString LastAsked() {
    // Reading the list does not clear it: when the last action asked nothing, this still returns
    // the text of an earlier box unless ClearAnswered ran in between.
    const QStringList& asked = UiMessageBox::Answered();
    return asked.isEmpty() ? QString() : asked.last();
}

const QString kYahooItem = u"http://page.auctions.yahoo.co.jp/jp/auction/x400000001"_s;
// The two numbers of this address come back in the item's key: the scenario and the task list know
// the item as "a:12345678:87654321".
const QString kRakutenItem = u"http://auction.rakuten.co.jp/item/12345678/a/87654321/"_s;

// Opens the tab on items served by the simulator and records what it asks of the outside world.
// ctx and clock are inherited. The page can be rebuilt in the middle of a test; the new one shares
// ctx, so tasks, settings and items carry over, but it starts without the hooks and the signal
// connection made in SetUp.
class TaskPageTest : public qvtest::ItemSim {
protected:
    // The simulator is wired up and filled before the page is built, so the page never sees ctx
    // without its items.
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        // The items differ in what the rules depend on: bids already placed, no bids with the
        // price equal to the start price, a quantity of 5, and a Rakuten item with a quantity of
        // 4. The end times are offsets in seconds, which tests pass by advancing the clock.
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計 セイコー", "price": 1000, "startPrice": 800,
                           "bids": 3, "seller": "watchA", "location": "京都府",
                           "endsInSeconds": 7200, "autoExtension": true},
            "x400000002": {"title": "時計バンド", "price": 500, "bids": 0, "startPrice": 500,
                           "endsInSeconds": 3600},
            "x400000003": {"title": "置時計", "price": 2000, "bids": 1, "startPrice": 100,
                           "quantity": 5, "endsInSeconds": 3600},
            "a:12345678:87654321": {"title": "湯呑 五客組", "price": 2000, "startPrice": 1500,
                           "bids": 2, "quantity": 4, "endsInSeconds": 5400}}})");
        // The answered texts belong to the class, not to an object, so those of an earlier test in
        // the same process would still be listed.
        UiMessageBox::ClearAnswered();
        page = std::make_unique<TaskPage>(ctx);
        // The hooks replace the browser, the clipboard, picture loading and saving with recorders,
        // so a test can check the calls without side effects.
        TaskPageHooks& h = page->Hooks();
        h.openExternal = [this](const QString& a) { opened << a; };
        h.copyToClipboard = [this](const QString& t) { copied << t; };
        // A null pixmap stands for a picture that could not be loaded and makes the tab show its
        // built-in one.
        h.loadImage = [](const QString&) { return QPixmap(); };
        // Saving, applying and stopping the timer write to one shared list, so tests can check
        // their order as well as that they ran.
        h.saveTaskList = [this] { steps << u"save"_s; };
        h.applySettings = [this] { steps << u"apply"_s; };
        h.stopTourTimer = [this] { steps << u"stop"_s; };
        h.selectLoginSite = [this](int row) { loginSite = row; };
        // The flag is read at each call, so a test can switch the mail settings between missing
        // and complete while the tab is open.
        h.mailSettingsComplete = [this] { return mailReady; };
        finishedConnection = QObject::connect(page.get(), &TaskPage::Finished,
                                              [this](bool accepted) { finished << accepted; });
    }
    void TearDown() override {
        // Disconnecting comes before the page is destroyed, so nothing emitted on the way out
        // reaches the fixture. If a test has already replaced the page, the connection is gone and
        // this does nothing.
        QObject::disconnect(finishedConnection);
        page.reset();
    }

    // The item of the address in slot 0, then the tab opened for it.
    void OpenFor(const QString& address) {
        // ResolveItem leaves the item in slot 0. Once the tab is open, the tests read the shown
        // item from slot 1. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(ResolveItem(ctx, address, {}));
        ASSERT_TRUE(page->OpenForRegistration());
    }
    void ShowAndFocus() {
        page->show();
        page->activateWindow();
        // A widget gets keyboard focus only in the active window, so tests that check focus or
        // send keys to a focused field call this first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    template <typename T> T* Child(const QString& name) {
        T* w = page->findChild<T*>(name);
        // ASSERT cannot be used in a function that returns a value, so a missing widget is
        // reported by name with EXPECT and the null pointer is returned.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* Price() { return Child<QLineEdit>(u"BidPriceField"_s); }
    QLineEdit* BidTime() { return Child<QLineEdit>(u"BidTimeField"_s); }
    QLineEdit* Quantity() { return Child<QLineEdit>(u"Quantity"_s); }
    QAction* Action(const QString& name) { return Child<QAction>(name); }
    void Focus(QWidget* w) {
        // The window must be active already, or hasFocus stays false and the wait below runs out.
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(qvtest::WaitUntil([w] { return w->hasFocus(); }));
        // What the focus change queued (the selection of the price field) runs now.
        QCoreApplication::processEvents();
    }
    // A bid-time preset button's action (the MINUTE_05 menu has an entry of the same key).
    QAction* PresetButton(const QString& key) {
        // The search stops at the bar's own actions; a recursive one could return the menu entry
        // with the same key and trigger another time.
        return Child<QWidget>(u"BidTimeBar"_s)
            ->findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
    }
    // Clicks "登録" with the next message box answered by Ok; the message asked, or "".
    QString ClickRegister() {
        // Texts from earlier boxes are dropped first, so an entry found after the click was asked
        // by this click.
        UiMessageBox::ClearAnswered();
        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        QTest::mouseClick(Child<QPushButton>(u"RegisterButton"_s), Qt::LeftButton);
        // This is a copy on purpose: the list is cleared below before the last text is returned,
        // and a reference would then point into an empty list.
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

    // Assigning a new page builds it before the old one is destroyed. Hooks and connection stay
    // with the old one, so a test sets again those it needs.
    std::unique_ptr<TaskPage> page;
    QMetaObject::Connection finishedConnection;
    QStringList opened, copied, steps;
    // One entry for each Finished signal: true after registering or deleting a task, false after
    // cancelling or moving to the web pane.
    QList<bool> finished;
    // The row passed by the tab, 0 for Yahoo! and 1 for Rakuten; -1 means that the hook has not
    // been called.
    int loginSite = -1;
    bool mailReady = true;
};

} // namespace

// Checks the labels against the scenario values, then the defaults of the input fields. Values
// missing from the scenario show as their fallbacks: no buy-it-now price gives "---", no quantity
// gives 1.
TEST_F(TaskPageTest, ItemPaneOfAYahooItem) {
    OpenFor(kYahooItem);
    EXPECT_EQ(page->Caption(), u"  商品をタスクに登録"_s);
    EXPECT_EQ(loginSite, 0);
    EXPECT_EQ(Child<QLineEdit>(u"TitleBox"_s)->text(), u"腕時計 セイコー"_s);
    EXPECT_EQ(Child<QLabel>(u"LabelID"_s)->text(), u"x400000001"_s);
    EXPECT_EQ(Child<QLabel>(u"LabelSeller"_s)->text(), u"watchA"_s);
    EXPECT_TRUE(Child<QLabel>(u"LabelSeller"_s)->isEnabled());
    EXPECT_EQ(Child<QLabel>(u"StartPrice"_s)->text(), u"800 円->"_s);
    EXPECT_EQ(Child<QLabel>(u"CurrentPrice"_s)->text(), u"1,000 円"_s);
    EXPECT_EQ(Child<QLabel>(u"BuyItNowPrice"_s)->text(), u"--- 円"_s);
    EXPECT_EQ(Child<QLabel>(u"BuyItNowPrice"_s)->toolTip(), u"即決価格は設定されていません。"_s);
    EXPECT_EQ(Child<QLabel>(u"BidCount"_s)->text(), u"3 件"_s);
    EXPECT_EQ(Child<QLabel>(u"ItemQuantity"_s)->text(), u"1 個"_s);
    // At a price of 1,000 yen the unit is 100, which is why the price field below starts at 1,000
    // + 100 = 1,100.
    EXPECT_EQ(Child<QLabel>(u"BidUnit"_s)->text(), u"100 円単位"_s);
    EXPECT_EQ(Child<QLabel>(u"EndTime"_s)->text(),
              ctx.items[1].EndTime.toString(u"MM/dd hh:mm:ss"_s));
    EXPECT_TRUE(Child<QLabel>(u"StartTime"_s)->text().endsWith(u"～"_s));
    const QString remaining = Child<QLabel>(u"RemainingTime"_s)->text();
    // The exact comparison holds because the label and the expected text use the same controlled
    // clock. The prefix check below pins the scenario's 7200 seconds to two hours and leaves the
    // last digit open.
    EXPECT_EQ(remaining, RemainingTimeText(ctx.items[1].EndTime, clock.Now()));
    EXPECT_TRUE(remaining.startsWith(u"02:00:0"_s)) << remaining.toStdString();
    EXPECT_EQ(Child<QLabel>(u"Extension"_s)->text(), u"延長あり"_s);
    EXPECT_EQ(Child<QToolButton>(u"SiteButton"_s)->toolTip(), u"\"ヤフオク!\" の商品です。"_s);
    // The picture that cannot be loaded is the built-in one, 230 x 132.
    const QPixmap shown = Child<QLabel>(u"ImageItem"_s)->pixmap();
    EXPECT_EQ(shown.size(), QSize(230, 132));
    // The remaining time follows the clock.
    clock.AdvanceMs(3600 * 1000);
    page->RefreshRemainingTime();
    EXPECT_TRUE(Child<QLabel>(u"RemainingTime"_s)->text().startsWith(u"01:00:0"_s));
    // Defaults: quantity 1, the lowest acceptable bid, 15 seconds, alarm on.
    EXPECT_EQ(Quantity()->text(), u"1"_s);
    EXPECT_EQ(Price()->text(), u"1,100"_s);
    EXPECT_EQ(BidTime()->text(), u"15"_s);
    EXPECT_TRUE(Child<QCheckBox>(u"Alarm"_s)->isChecked());
    EXPECT_FALSE(Child<QPushButton>(u"DeleteButton"_s)->isEnabled());
    // One account entry only: the list and its label are disabled.
    EXPECT_EQ(Child<QComboBox>(u"Account"_s)->count(), 1);
    EXPECT_FALSE(Child<QComboBox>(u"Account"_s)->isEnabled());
    EXPECT_FALSE(Child<QLabel>(u"AccountLabel"_s)->isEnabled());
}

TEST_F(TaskPageTest, ItemPaneClicksAndSiteMenus) {
    OpenFor(kYahooItem);
    ShowAndFocus();
    // The picture opens the item; the ID copies "title(key)"; the seller opens the ratings.
    QTest::mouseClick(Child<QLabel>(u"ImageItem"_s), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], ctx.items[1].AffiliateUrl);
    // The copy reports itself in a message box, so the answer has to be queued before the click.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(Child<QLabel>(u"LabelID"_s), Qt::LeftButton);
    EXPECT_EQ(copied, QStringList{u"腕時計 セイコー(x400000001)"_s});
    EXPECT_EQ(LastAsked(), u"クリップボードに、商品名とオークション番号をコピーしました。"_s);
    QTest::mouseClick(Child<QLabel>(u"LabelSeller"_s), Qt::LeftButton);
    // A seller without a ratings address opens nothing, so the count then stays at the one address
    // from the picture.
    EXPECT_EQ(opened.size(), ctx.items[1].SellerRatingUrl.isEmpty() ? 1 : 2);

    // The Yahoo! menu: six pages, a separator and the two defaults entries.
    QMenu* menu = Child<QMenu>(u"SiteMenu"_s);
    QStringList captions;
    // Separators are written as "-" so that the comparison also covers where the groups of the
    // menu begin and end.
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(captions, (QStringList{u"商品画像"_s, u"商品説明"_s, u"支払いについて"_s,
                                     u"送料、商品の受け取りについて"_s, u"出品者への質問"_s,
                                     u"入札履歴"_s, u"-"_s, u"この設定をデフォルトにする"_s,
                                     u"デフォルト設定を破棄する"_s}));
    opened.clear();
    Child<QAction>(u"BID_HIST"_s)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0],
              YahooSubpageUrl(ctx.items[1].Url, u"x400000001"_s, u"BID_HIST"_s, ctx.siteHosts));
    // The subpage address must still be recognised as a Yahoo! address under the same host
    // settings that built it.
    EXPECT_TRUE(IsYahooAddress(opened[0], ctx.siteHosts));

    // A Rakuten item: two pages, the seller label disabled, its site in the tooltip.
    page = std::make_unique<TaskPage>(ctx);
    // The rebuilt page has none of the hooks from SetUp, so addresses it opens are captured again
    // here.
    page->Hooks().openExternal = [this](const QString& a) { opened << a; };
    OpenFor(kRakutenItem);
    captions.clear();
    for (QAction* a : Child<QMenu>(u"SiteMenu"_s)->actions())
        captions << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(captions,
              (QStringList{u"商品説明文"_s, u"入札履歴"_s, u"-"_s, u"この設定をデフォルトにする"_s,
                           u"デフォルト設定を破棄する"_s}));
    EXPECT_FALSE(Child<QLabel>(u"LabelSeller"_s)->isEnabled());
    EXPECT_EQ(Child<QToolButton>(u"SiteButton"_s)->toolTip(),
              u"\"楽天オークション\" の商品です。"_s);
}

// Runs each case through a full focus cycle, because the field has two forms: the plain number
// while it is edited and the grouped number once the focus has left.
TEST_F(TaskPageTest, PriceFieldFormatsAndFilters) {
    OpenFor(kYahooItem);
    ShowAndFocus();
    struct Case {
        const char* name;
        QString typed;   // keys typed into the emptied field
        QString pasted;  // then this text pasted with Ctrl+V
        QString focused; // the field while it has the focus
        QString left;    // after the focus left it
    };
    // Typing and pasting treat the limit of 8 characters differently. Typed "1234567890" keeps its
    // first eight digits, while pasting "123456" after "1234" would make ten, so the whole paste
    // is dropped and "1234" stays.
    const Case cases[] = {
        {"digits", u"12345"_s, {}, u"12345"_s, u"12,345"_s},
        {"letters and marks are not typed", u"1a2.3-4,5 6"_s, {}, u"123456"_s, u"123,456"_s},
        {"at most 8 characters", u"1234567890"_s, {}, u"12345678"_s, u"12,345,678"_s},
        {"paste keeps the number", {}, u"¥ 2,500円"_s, u"2500"_s, u"2,500"_s},
        {"paste without leading commas", {}, u",,700"_s, u"700"_s, u"700"_s},
        {"paste without line breaks and tabs", {}, u"1\t2\r\n3"_s, u"123"_s, u"123"_s},
        {"a paste that does not fit is refused", u"1234"_s, u"123456"_s, u"1234"_s, u"1,234"_s},
        {"nothing numeric becomes 0", {}, u"abc"_s, u""_s, u"0"_s},
    };
    QLineEdit* price = Price();
    QLineEdit* other = BidTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(price);
        // Focus comes first so that the field is in its plain form. Cleared here it stays empty,
        // unlike the bid time field, and becomes "0" only when the focus leaves.
        price->clear();
        if (!c.typed.isEmpty()) QTest::keyClicks(price, c.typed);
        if (!c.pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(c.pasted);
            QTest::keySequence(price, QKeySequence::Paste);
        }
        EXPECT_EQ(price->text(), c.focused);
        Focus(other);
        EXPECT_EQ(price->text(), c.left);
    }
    // Marks set by other means are removed on leaving; the focus shows the plain number and
    // selects it; Ctrl+A selects all.
    Focus(price);
    // setText bypasses the key and paste handling, so the clean-up on leaving has to remove the
    // letters and regroup the number by itself.
    price->setText(u"EUR1,200"_s);
    Focus(other);
    EXPECT_EQ(price->text(), u"1,200"_s);
    Focus(price);
    EXPECT_EQ(price->text(), u"1200"_s);
    // The selection is queued when the field gets the focus, so it is waited for rather than read
    // at once.
    EXPECT_TRUE(qvtest::WaitUntil([price] { return price->selectedText() == u"1200"_s; }));
    // Without this the text would still be selected from the focus change, and the check after
    // Ctrl+A would prove nothing.
    price->deselect();
    QTest::keySequence(price, QKeySequence::SelectAll);
    EXPECT_EQ(price->selectedText(), u"1200"_s);
}

TEST_F(TaskPageTest, UnitButtonsAndReset) {
    OpenFor(kYahooItem); // lowest acceptable bid 1,100
    // The current price of 1,000 plus its unit of 100. YenToCurrency turns the yen into the form
    // in which prices are stored and compared.
    EXPECT_EQ(page->MinimumPrice(), YenToCurrency(1100));
    Action(u"UNIT_DOWN"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"1,100"_s); // not below the minimum
    Action(u"UNIT_UP"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"1,200"_s);
    // The step follows the price in the field, not the item's current price: 4,900 + 100 = 5,000,
    // and from there the unit is 250, giving 5,250. One step down returns to 5,000.
    Price()->setText(u"4,900"_s);
    Action(u"UNIT_UP"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"5,000"_s);
    Action(u"UNIT_UP"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"5,250"_s);
    Action(u"UNIT_DOWN"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"5,000"_s);
    Action(u"RESET"_s)->trigger();
    EXPECT_EQ(Price()->text(), u"1,100"_s);
    // The spin buttons step by the unit too.
    QTest::mouseClick(Child<QToolButton>(u"BidPriceSpinUp"_s), Qt::LeftButton);
    EXPECT_EQ(Price()->text(), u"1,200"_s);
}

TEST_F(TaskPageTest, MarketSearchAndIncrementTable) {
    // A made-up host is set before the tab opens, so the full search address can be compared with
    // a fixed text.
    ctx.siteHosts.Set(QString::fromLatin1(role::kMarketPriceSearchHost), u"market.test"_s);
    OpenFor(kYahooItem);
    QStringList prompts;
    // The three outcomes of the input box: a text, an empty text, and no value for cancel. The
    // hook holds prompts and answer by reference, so changing answer below changes its next reply,
    // and it must not run once the test body has ended.
    std::optional<QString> answer = u"カメラ Ab-1"_s;
    page->Hooks().inputBox = [&](const QString& title, const QString& prompt, const QString& text) {
        prompts << title << prompt << text;
        return answer;
    };
    Action(u"MARKET"_s)->trigger();
    EXPECT_EQ(
        prompts,
        (QStringList{
            u"落札相場検索"_s,
            u"検索ワードを入力してください。\n商品名のみで検索した方がより精度の高い検索が出来ます。"_s,
            u"腕時計 セイコー"_s}));
    ASSERT_EQ(opened.size(), 1);
    // The search word is sent in Shift_JIS hex, two bytes per character: カ is 834a, メ 8381, ラ
    // 8389. The space becomes "+" and "Ab-1" is lowered to "ab-1".
    EXPECT_EQ(opened[0], u"http://market.test/search2/sya-q~834a83818389+ab-1-op2-tl30d.html"_s);
    // An empty answer or a cancel opens nothing.
    answer = u""_s;
    Action(u"MARKET"_s)->trigger();
    answer.reset();
    Action(u"MARKET"_s)->trigger();
    EXPECT_EQ(opened.size(), 1);
    Action(u"TABLE"_s)->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], BidIncrementHelpUrl(ctx.siteHosts, u"YAHOO"_s));
    // The comparison above would also hold if both addresses were empty; this rules that out.
    EXPECT_TRUE(opened[1].startsWith(u"http"_s));
}

TEST_F(TaskPageTest, EveryBidTimePreset) {
    OpenFor(kYahooItem);
    ShowAndFocus();
    // MINUTE_05 gives 315 seconds, that is 5 minutes 15 seconds and not 300. The round 5 minutes
    // are an entry of its menu.
    const std::pair<const char*, int> buttons[] = {
        {"SECOND_15", 15},  {"SECOND_20", 20},  {"SECOND_30", 30}, {"MINUTE_01", 60},
        {"MINUTE_02", 120}, {"MINUTE_03", 180}, {"MINUTE_05", 315}};
    for (const auto& [key, seconds] : buttons) {
        // The focus is moved away first, so that finding it in the bid time field afterwards shows
        // that the preset put it there.
        Focus(Price());
        PresetButton(QString::fromLatin1(key))->trigger();
        EXPECT_EQ(BidTime()->text(), QString::number(seconds)) << key;
        EXPECT_TRUE(BidTime()->hasFocus()) << key;
    }
    // The MINUTE_05 menu, entry by entry.
    QMenu* menu = PresetButton(u"MINUTE_05"_s)->menu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    QList<int> values;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            captions << u"-"_s;
            // Separators get a caption but no value, so the 16 captions below stand against 13
            // values.
            continue;
        }
        captions << a->text();
        Focus(Price());
        a->trigger();
        values << BidTime()->text().toInt();
        EXPECT_TRUE(BidTime()->hasFocus()) << a->text().toStdString();
    }
    EXPECT_EQ(captions, (QStringList{u"5 秒前"_s, u"10 秒前"_s, u"45 秒前"_s, u"-"_s, u"5 分前"_s,
                                     u"5 分 5 秒前"_s, u"5 分 10 秒前"_s, u"5 分 20 秒前"_s,
                                     u"5 分 30 秒前"_s, u"-"_s, u"6 分前"_s, u"7 分前"_s,
                                     u"10 分前"_s, u"30 分前"_s, u"-"_s, u"1 時間前"_s}));
    // The values in seconds, in menu order. 315 is missing between 310 and 320 because the button
    // itself supplies it.
    EXPECT_EQ(values, (QList<int>{5, 10, 45, 300, 305, 310, 320, 330, 360, 420, 600, 1800, 3600}));
}

TEST_F(TaskPageTest, BidTimeFieldDetailAndWarning) {
    OpenFor(kYahooItem);
    ShowAndFocus();
    const QDateTime end = ctx.items[1].EndTime;
    // A text set from code is corrected at once, without waiting for the focus to leave, so each
    // result is read directly after setText.
    struct Case {
        QString set, shown;
    };
    // An empty field reads 0, but a text of "0" or one without digits is raised to 1. Fractions
    // are rounded, 1.6 to 2, and large values are not capped.
    const Case cases[] = {
        {u"１２"_s, u"12"_s}, {u"0"_s, u"1"_s},
        {u""_s, u"0"_s},      {u"12a"_s, u"12"_s},
        {u"abc"_s, u"1"_s},   {u"3,600"_s, u"3600"_s},
        {u"1.6"_s, u"2"_s},   {u"9999999"_s, u"9999999"_s},
        {u"2\t0"_s, u"20"_s},
    };
    for (const Case& c : cases) {
        BidTime()->setText(c.set);
        EXPECT_EQ(BidTime()->text(), c.shown) << c.set.toStdString();
    }
    // Typing: digits (full-width ones too) only.
    Focus(BidTime());
    BidTime()->clear();
    EXPECT_EQ(BidTime()->text(), u"0"_s);
    // The cleared field already holds "0"; selecting it lets the typed digit replace it instead of
    // following it.
    BidTime()->selectAll();
    QTest::keyClicks(BidTime(), u"4x"_s);
    EXPECT_EQ(BidTime()->text(), u"4"_s);
    QLabel* detail = Child<QLabel>(u"BidTimeDetail"_s);
    QLabel* warning = Child<QLabel>(u"BidTimeWarning"_s);
    // The detail line gives the time of the bid as well: 4 seconds before the end of the item.
    EXPECT_EQ(detail->text(),
              u"4秒前 ("_s + end.addSecs(-4).toString(u"MM/dd hh:mm:ss"_s) + u") に入札"_s);
    // isVisible is true only when the window is shown too, so this test needs ShowAndFocus even
    // for its labels.
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), u"*注:ギリギリだと、間に合わない可能性があります。"_s);
    EXPECT_EQ(BidTime()->palette().color(QPalette::Text), QColor(Qt::red));
    // A full-width digit as an input method delivers it.
    QKeyEvent fullWidth(QEvent::KeyPress, 0, Qt::NoModifier, u"５"_s);
    // The event has key code 0 and carries the digit only as text, so the field must go by the
    // text. The digit is added behind the 4 as a normal 5, giving 45.
    QApplication::sendEvent(BidTime(), &fullWidth);
    EXPECT_EQ(BidTime()->text(), u"45"_s);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(BidTime()->palette().color(QPalette::Text), QColor(Qt::black));
    // The limit of the warning: 4 seconds show it, 5 do not.
    BidTime()->setText(u"5"_s);
    EXPECT_FALSE(warning->isVisible());
    // One day, one hour, one minute and one second.
    BidTime()->setText(u"90061"_s);
    EXPECT_TRUE(detail->text().startsWith(u"1日1時間1分1秒前 ("_s)) << detail->text().toStdString();
    BidTime()->setText(u"3600"_s);
    // Once a larger unit is shown, the smaller ones follow even when they are 0, while 59 seconds
    // below appear without any minutes.
    EXPECT_TRUE(detail->text().startsWith(u"1時間0分0秒前 ("_s)) << detail->text().toStdString();
    EXPECT_TRUE(BidTimeDetail(59, end).startsWith(u"59秒前 ("_s));
    EXPECT_TRUE(BidTimeDetail(86400 * 2, end).startsWith(u"2日0時間0分0秒前 ("_s));
}

TEST_F(TaskPageTest, QuantityRules) {
    // Quantity 1: field, spin and both options disabled, option 0 chosen.
    ctx.settings.taskDefaults[0].AllQuantity = false;
    OpenFor(kYahooItem);
    EXPECT_FALSE(Quantity()->isEnabled());
    EXPECT_FALSE(Child<QWidget>(u"QuantitySpin"_s)->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(u"AllQuantity0"_s)->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(u"AllQuantity0"_s)->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(u"AllQuantity1"_s)->isEnabled());

    // Yahoo! item of 5: the options follow the value, which stays within 0 ... 5.
    page = std::make_unique<TaskPage>(ctx);
    OpenFor(u"http://page.auctions.yahoo.co.jp/jp/auction/x400000003"_s);
    EXPECT_EQ(Child<QLabel>(u"QuantityMax"_s)->text(), u"/ 5個"_s);
    ShowAndFocus();
    Focus(Quantity());
    Quantity()->selectAll();
    // More than one piece makes the options a real choice, so they become available as soon as 3
    // is typed.
    QTest::keyClicks(Quantity(), u"3"_s);
    EXPECT_TRUE(Child<QRadioButton>(u"AllQuantity1"_s)->isEnabled());
    QTest::mouseClick(Child<QRadioButton>(u"AllQuantity1"_s), Qt::LeftButton);
    EXPECT_TRUE(Child<QRadioButton>(u"AllQuantity1"_s)->isChecked());
    Quantity()->selectAll();
    // 9 is above the 5 on offer and is lowered while typing, not only when the focus leaves.
    QTest::keyClicks(Quantity(), u"9"_s);
    EXPECT_EQ(Quantity()->text(), u"5"_s);
    Quantity()->selectAll();
    // Going back to 1 takes the choice away again: option 0 returns although option 1 was clicked
    // before.
    QTest::keyClicks(Quantity(), u"1"_s);
    EXPECT_TRUE(Child<QRadioButton>(u"AllQuantity0"_s)->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(u"AllQuantity1"_s)->isEnabled());
    // Emptying the field gives 0, which is accepted while editing and refused only on registering.
    // The two clicks below therefore count from 0 to 2.
    QTest::keyClick(Quantity(), Qt::Key_Backspace);
    EXPECT_EQ(Quantity()->text(), u"0"_s);
    QTest::mouseClick(Child<QToolButton>(u"QuantitySpinUp"_s), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(u"QuantitySpinUp"_s), Qt::LeftButton);
    EXPECT_EQ(Quantity()->text(), u"2"_s);

    // Rakuten item of 4: the field works, the options never.
    page = std::make_unique<TaskPage>(ctx);
    OpenFor(kRakutenItem);
    EXPECT_TRUE(Quantity()->isEnabled());
    // 3 of 4 pieces would enable the options for a Yahoo! item, so their staying disabled comes
    // from the site and not from the quantity.
    Quantity()->setText(u"3"_s);
    EXPECT_FALSE(Child<QRadioButton>(u"AllQuantity0"_s)->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(u"AllQuantity1"_s)->isEnabled());
}

TEST_F(TaskPageTest, WatchOnlyAsksFirst) {
    OpenFor(kYahooItem);
    ShowAndFocus();
    QCheckBox* watch = Child<QCheckBox>(u"WatchOnly"_s);
    // The answer is queued before the click because the question is asked while the click is
    // handled. With No the box ends up unchecked.
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    QTest::mouseClick(watch, Qt::LeftButton);
    EXPECT_FALSE(watch->isChecked());
    EXPECT_EQ(
        LastAsked(),
        u"チェックすると、このタスクには、ウォッチ(監視)のみ行い、実際に入札されなくなります。本当によろしいですか？"_s);
    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    QTest::mouseClick(watch, Qt::LeftButton);
    EXPECT_TRUE(watch->isChecked());
    EXPECT_EQ(watch->palette().color(QPalette::WindowText), QColor(Qt::red));
    QTest::mouseClick(watch, Qt::LeftButton); // clearing asks nothing
    EXPECT_FALSE(watch->isChecked());
    EXPECT_NE(watch->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The settings buttons follow their check boxes.
    QCheckBox* mail = Child<QCheckBox>(u"Mail"_s);
    EXPECT_FALSE(Child<QPushButton>(u"MailSettings"_s)->isEnabled());
    QTest::mouseClick(mail, Qt::LeftButton);
    EXPECT_TRUE(Child<QPushButton>(u"MailSettings"_s)->isEnabled());
    QString field;
    // The hook is looked up when the button is clicked, so it can be set after the tab has been
    // opened.
    page->Hooks().showSettingsField = [&](const QString& f) { field = f; };
    QTest::mouseClick(Child<QPushButton>(u"MailSettings"_s), Qt::LeftButton);
    EXPECT_EQ(field, u"SMTP"_s);
    // This button needs no click on its check box first, since the alarm is on by default.
    QTest::mouseClick(Child<QPushButton>(u"AlarmSettings"_s), Qt::LeftButton);
    EXPECT_EQ(field, u"SOUND"_s);
}

// Starts with several faults at once and repairs them one by one, so each message shows which
// check comes first. In between, the focus is moved away to see whether the failed check brings it
// back to its field.
TEST_F(TaskPageTest, ValidationInItsOrder) {
    OpenFor(kYahooItem); // start 800, lowest acceptable 1,100
    ShowAndFocus();
    mailReady = false;
    Child<QCheckBox>(u"Mail"_s)->setChecked(true);
    // 700 is already below the start price of 800, yet the mail message has to appear first.
    Price()->setText(u"700"_s);
    // 1: the mail settings, before anything else.
    EXPECT_EQ(
        ClickRegister(),
        u"メール送信が選択されましたが、メールの設定がされていません。「メール設定」ボタンを押して設定してください。"_s);
    mailReady = true;
    // 2: below the start price.
    EXPECT_EQ(
        ClickRegister(),
        u"入札額が開始価格未満になっています。入札額は開始価格と同じかそれ以上に設定してください。"_s);
    EXPECT_TRUE(qvtest::WaitUntil([this] { return Price()->hasFocus(); }));
    // 3: the start price passes step 2, not step 3.
    Focus(BidTime());
    // 800 equals the start price, which is allowed there, but it is below the 1,100 needed now
    // that there are bids.
    Price()->setText(u"800"_s);
    EXPECT_EQ(
        ClickRegister(),
        u"入札額が最低入札価格(=1,100 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s);
    EXPECT_TRUE(qvtest::WaitUntil([this] { return Price()->hasFocus(); }));
    // An emptied quantity or bid-time field reads 0 and registers nothing.
    Focus(BidTime());
    // Exactly the lowest acceptable bid passes, so the next refusal can only come from the
    // quantity.
    Price()->setText(u"1,100"_s);
    Quantity()->clear();
    EXPECT_EQ(Quantity()->text(), u"0"_s);
    EXPECT_EQ(ClickRegister(), u"個数が0になっています。個数は1以上に設定してください。"_s);
    Quantity()->setText(u"1"_s);
    BidTime()->clear();
    EXPECT_EQ(ClickRegister(),
              u"入札時刻が0秒前になっています。入札時刻は1秒前以上に設定してください。"_s);
    EXPECT_TRUE(BidTime()->hasFocus());
    // A refused registration leaves no trace: no task, no Finished signal, and none of the
    // recorded steps, not even stopping the timer.
    EXPECT_EQ(ctx.tasks.Count(), 0);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(steps.isEmpty());
    BidTime()->setText(u"10"_s);
    EXPECT_EQ(ClickRegister(), QString());
    EXPECT_EQ(ctx.tasks.Count(), 1);
    EXPECT_EQ(finished, QList<bool>{true});

    // Equal to the start price with no bids yet: registered.
    page = std::make_unique<TaskPage>(ctx);
    // With no save hook the tab writes the list file itself, so the empty one keeps this page from
    // touching the disk.
    page->Hooks().saveTaskList = [] {};
    OpenFor(u"http://page.auctions.yahoo.co.jp/jp/auction/x400000002"_s);
    // Without bids the lowest acceptable bid is the start price itself, with no unit added.
    EXPECT_EQ(Price()->text(), u"500"_s);
    EXPECT_EQ(ClickRegister(), QString());
    EXPECT_EQ(ctx.tasks.Count(), 2);
}

TEST_F(TaskPageTest, RefusesAnItemWithoutKeyOrEnded) {
    // An empty item in slot 0 has no auction key. The tab is opened directly here because OpenFor
    // would treat the refusal as a failure.
    ctx.items[0] = ItemInfo();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    EXPECT_FALSE(page->OpenForRegistration());
    EXPECT_EQ(LastAsked(), u"有効なオークションＩＤが見つからないので登録できません。"_s);
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    // The auction ends 7200 seconds after the scenario was set, so 7201 seconds lie safely behind
    // the end.
    clock.AdvanceMs(7201 * 1000); // the end itself is no longer in the future
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    EXPECT_FALSE(page->OpenForRegistration());
    EXPECT_EQ(LastAsked(), u"このオークションは既に終了している為、登録できません。"_s);
    EXPECT_EQ(page->CurrentMode(), TaskPage::Mode::None);
}

TEST_F(TaskPageTest, RegistersATaskFromASimulatorItem) {
    // The folder is deleted when the test body ends, and the list file written by the tab goes
    // with it.
    QTemporaryDir data;
    ctx.startup.dataFolder = data.path();
    // The account list is filled when the tab opens, so the accounts are stored first. Row 0
    // belongs to Yahoo!.
    ctx.accounts.ForRow(0) = {{u"first"_s, u"pw1"_s, {}}, {u"second"_s, u"pw2"_s, {}}};
    // The list is saved by the tab itself, before the settings are applied.
    page->Hooks().saveTaskList = nullptr;
    const QString listFile = DefaultTaskListPath(ctx.startup);
    bool savedBeforeApply = false;
    page->Hooks().applySettings = [&] {
        steps << u"apply"_s;
        // The file is read while the settings are being applied; finding the one task in it proves
        // that it had been written by then.
        savedBeforeApply = ReadTaskListFile(listFile).tasks.size() == 1;
    };
    OpenFor(kYahooItem);
    ShowAndFocus();
    // The two stored accounts follow the default one, so index 2 is "second".
    EXPECT_EQ(Child<QComboBox>(u"Account"_s)->count(), 3);
    EXPECT_TRUE(Child<QComboBox>(u"Account"_s)->isEnabled());
    Child<QComboBox>(u"Account"_s)->setCurrentIndex(2);
    Action(u"UNIT_UP"_s)->trigger(); // 1,200
    PresetButton(u"SECOND_30"_s)->trigger();
    QTest::mouseClick(Child<QCheckBox>(u"Alarm"_s), Qt::LeftButton);
    // Hold is the opposite of the task's Enabled, which is therefore expected to be false below.
    QTest::mouseClick(Child<QToolButton>(u"Hold"_s), Qt::LeftButton);
    EXPECT_EQ(ClickRegister(), QString());
    ASSERT_EQ(ctx.tasks.Count(), 1);
    const BidTask& t = ctx.tasks.at(0);
    EXPECT_EQ(t.Site, u"YAHOO"_s);
    EXPECT_EQ(t.AuctionKey, u"x400000001"_s);
    EXPECT_EQ(t.Title, u"腕時計 セイコー"_s);
    EXPECT_EQ(t.Seller, u"watchA"_s);
    EXPECT_EQ(t.BidPrice, YenToCurrency(1200));
    EXPECT_EQ(t.BidTime, 30);
    EXPECT_EQ(t.Quantity, 1);
    EXPECT_TRUE(t.AllQuantity);
    EXPECT_EQ(t.Account, u"second"_s);
    EXPECT_FALSE(t.Alarm);
    EXPECT_FALSE(t.Enabled);
    EXPECT_EQ(t.EndTime, ctx.items[1].EndTime);
    // "save" is missing only because its hook was removed above; the list file shows that saving
    // took place.
    EXPECT_EQ(steps, (QStringList{u"stop"_s, u"apply"_s}));
    EXPECT_TRUE(savedBeforeApply);
    EXPECT_EQ(finished, QList<bool>{true});

    // Registering the same item again replaces the task; "削除" is offered now.
    page = std::make_unique<TaskPage>(ctx);
    page->Hooks().saveTaskList = [] {};
    OpenFor(kYahooItem);
    EXPECT_TRUE(Child<QPushButton>(u"DeleteButton"_s)->isEnabled());
    // Registering starts from the defaults and not from the existing task, so Hold is off and the
    // price is 1,100 again. The task is replaced with these values, which drops its hold and its
    // 1,200.
    EXPECT_FALSE(Child<QToolButton>(u"Hold"_s)->isChecked());
    EXPECT_EQ(ClickRegister(), QString());
    ASSERT_EQ(ctx.tasks.Count(), 1);
    EXPECT_TRUE(ctx.tasks.at(0).Enabled);
    EXPECT_EQ(ctx.tasks.at(0).BidPrice, YenToCurrency(1100));
}

TEST_F(TaskPageTest, ChangesATaskAfterReadingItAgain) {
    // A Rakuten task on hold, registered with the defaults.
    ASSERT_TRUE(ResolveItem(ctx, kRakutenItem, {}));
    // RegisterTaskFromItem works on a slot number, so the resolved item is copied from slot 0 to
    // slot 3 first.
    ctx.items[3] = ctx.items[0];
    RegisterTaskFromItem(ctx, 3, false);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    // These values differ from the defaults, so the form can only show them if it took them from
    // the task. The account is not among the stored ones, which tests the fallback to the default
    // account.
    ctx.tasks.at(0).Quantity = 3;
    ctx.tasks.at(0).BidTime = 45;
    ctx.tasks.at(0).Account = u"gone@example.jp"_s;
    // The auction moved on since: the change reads the new price.
    Scenario(R"({"items": {"a:12345678:87654321": {"price": 3000, "bids": 5}}})");
    // Opening for a change reads the item again before the form is filled, so the labels below
    // show the new price and bids rather than those stored in the task.
    ASSERT_TRUE(page->OpenForChange(0));
    EXPECT_EQ(page->Caption(), u"  タスク情報の変更"_s);
    EXPECT_EQ(loginSite, 1);
    EXPECT_EQ(Child<QLabel>(u"CurrentPrice"_s)->text(), u"3,000 円"_s);
    EXPECT_EQ(Child<QLabel>(u"BidCount"_s)->text(), u"5 件"_s);
    // The task's values, the bid at least the new lowest acceptable one.
    EXPECT_EQ(Price()->text(), u"3,100"_s);
    EXPECT_EQ(Quantity()->text(), u"3"_s);
    EXPECT_EQ(BidTime()->text(), u"45"_s);
    EXPECT_TRUE(Child<QToolButton>(u"Hold"_s)->isChecked());
    EXPECT_EQ(Child<QComboBox>(u"Account"_s)->currentText(), u"既定のアカウント"_s);
    EXPECT_TRUE(Child<QPushButton>(u"DeleteButton"_s)->isEnabled());
    // Changed and registered: still one task, with the new values.
    Price()->setText(u"4,000"_s);
    BidTime()->setText(u"20"_s);
    QTest::mouseClick(Child<QToolButton>(u"Hold"_s), Qt::LeftButton);
    EXPECT_EQ(ClickRegister(), QString());
    ASSERT_EQ(ctx.tasks.Count(), 1);
    const BidTask& t = ctx.tasks.at(0);
    EXPECT_EQ(t.BidPrice, YenToCurrency(4000));
    EXPECT_EQ(t.BidTime, 20);
    EXPECT_EQ(t.Quantity, 3);
    EXPECT_TRUE(t.Enabled);
    // The default account is stored as an empty name, so the unknown account does not survive the
    // change.
    EXPECT_TRUE(t.Account.isEmpty());
    // Registering also brings the task's own record of the auction up to date with what was read
    // on opening.
    EXPECT_EQ(t.CurrentPrice, YenToCurrency(3000));
    EXPECT_EQ(t.Bids, 5);
    EXPECT_EQ(steps, (QStringList{u"stop"_s, u"save"_s, u"apply"_s}));
}

TEST_F(TaskPageTest, DeleteQuestionForTasksThatCannotBeOpened) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    ctx.items[3] = ctx.items[0];
    RegisterTaskFromItem(ctx, 3, false);
    ASSERT_TRUE(ResolveItem(ctx, kRakutenItem, {}));
    ctx.items[3] = ctx.items[0];
    RegisterTaskFromItem(ctx, 3, false);
    // A Yahoo! auction the site does not know.
    BidTask unknown = ctx.tasks.at(0);
    unknown.Site = u"YAHOO"_s;
    unknown.Options.clear();
    unknown.AuctionKey = u"x499999999"_s;
    unknown.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/x499999999"_s;
    ctx.tasks.AppendTask(unknown);
    ASSERT_EQ(ctx.tasks.Count(), 3);
    // The index is looked up for each call, since deleting or adding a task can move the others.
    const auto index = [this](const char* site, const char* key) {
        return ctx.tasks.FindTask(QString::fromLatin1(site), QString::fromLatin1(key));
    };

    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    EXPECT_FALSE(page->OpenForChange(index("YAHOO", "x499999999")));
    // After the failed reading slot 1 holds no auction number, so no earlier item can be taken for
    // this one.
    EXPECT_EQ(ctx.items[1].AuctionId, QString()) << ctx.items[1].Title.toStdString();
    EXPECT_EQ(LastAsked(),
              u"有効な商品情報が無いので、登録できません。このタスクを削除しますか？"_s);
    // No is preselected, so pressing Enter without reading does not delete the task.
    EXPECT_EQ(UiMessageBox::LastDefaultButton(), std::optional(MsgAnswer::No));
    // The Rakuten item now answers as not found. Its message names both possible reasons, a
    // missing item or an ended auction.
    Scenario(R"({"items": {"a:12345678:87654321": {"apiError": "NotFound", "status": 404}}})");
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    EXPECT_FALSE(page->OpenForChange(index("RAKUTEN", "a:12345678:87654321")));
    EXPECT_EQ(
        LastAsked(),
        u"有効な商品情報が無いか、既にオークションが終了しているので、登録できません。このタスクを削除しますか？"_s);
    EXPECT_EQ(ctx.tasks.Count(), 3);
    EXPECT_TRUE(steps.isEmpty());

    // Ended: the question with No preselected; No keeps the task, Yes deletes it.
    clock.AdvanceMs(7300 * 1000);
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    EXPECT_FALSE(page->OpenForChange(index("YAHOO", "x400000001")));
    EXPECT_EQ(LastAsked(),
              u"既にオークションが終了しています。このオークションのタスクを削除しますか？"_s);
    EXPECT_EQ(UiMessageBox::LastDefaultButton(), std::optional(MsgAnswer::No));
    EXPECT_EQ(ctx.tasks.Count(), 3);
    EXPECT_EQ(page->CurrentMode(), TaskPage::Mode::None);
    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    EXPECT_FALSE(page->OpenForChange(index("YAHOO", "x400000001")));
    EXPECT_EQ(ctx.tasks.Count(), 2);
    // FindTask returns -1 for a task that is not in the list.
    EXPECT_EQ(index("YAHOO", "x400000001"), -1);
    // Deleting from the question only saves the list. The timer and the settings are left alone
    // because the tab never opened.
    EXPECT_EQ(steps, QStringList{u"save"_s});
}

TEST_F(TaskPageTest, DeleteButtonAndDefaults) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    ctx.items[3] = ctx.items[0];
    RegisterTaskFromItem(ctx, 3, false);
    // Slot 0 still holds the item from the first line, so the tab can open without resolving it
    // again. A task for it exists, which enables the delete button.
    ASSERT_TRUE(page->OpenForRegistration());
    // The site menu's defaults entries.
    BidTime()->setText(u"40"_s);
    Price()->setText(u"2,000"_s);
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    Child<QAction>(u"SaveDefaults"_s)->trigger();
    EXPECT_EQ(LastAsked(), u"現在の入札設定を ヤフオク! のデフォルトとして登録しました。"_s);
    // The defaults are kept per site, with Yahoo! in row 0, and come from the form as it stands,
    // without a task being registered.
    EXPECT_EQ(ctx.settings.taskDefaults[0].BidTime, 40);
    EXPECT_EQ(ctx.settings.taskDefaults[0].BidPrice, YenToCurrency(2000));
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    Child<QAction>(u"DiscardDefaults"_s)->trigger();
    EXPECT_EQ(LastAsked(), u"ヤフオク! のデフォルト入札設定を破棄しました。"_s);
    // Discarding puts the whole record back to a newly built one, not just the two values changed
    // here.
    EXPECT_EQ(ctx.settings.taskDefaults[0], TaskDefaults());
    // "削除" removes the task, saves, then applies.
    QTest::mouseClick(Child<QPushButton>(u"DeleteButton"_s), Qt::LeftButton);
    EXPECT_EQ(ctx.tasks.Count(), 0);
    EXPECT_EQ(steps, (QStringList{u"stop"_s, u"save"_s, u"apply"_s}));
    EXPECT_EQ(finished, QList<bool>{true});
    // Cancel changes nothing; the web-pane button shows the item there and closes.
    QTest::mouseClick(Child<QPushButton>(u"CancelButton"_s), Qt::LeftButton);
    EXPECT_EQ(finished, (QList<bool>{true, false}));
    QStringList shown;
    page->Hooks().showInWebPane = [&](const QString& a) { shown << a; };
    QTest::mouseClick(Child<QPushButton>(u"ShowInBrowser"_s), Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{ctx.items[1].AffiliateUrl});
    EXPECT_EQ(finished, (QList<bool>{true, false, false}));
    EXPECT_EQ(ctx.tasks.Count(), 0);
}

TEST_F(TaskPageTest, DialogOpensAndCancels) {
    ASSERT_TRUE(ResolveItem(ctx, kYahooItem, {}));
    QString caption;
    // The call below blocks in the dialog's own event loop, so the checks are queued beforehand
    // and run inside that loop.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(qvtest::WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        // The title is copied out because the dialog is closed by the time it is compared.
        caption = dialog->windowTitle();
        EXPECT_TRUE(TaskDialogIsOpen());
        // Wholly on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame geometry includes the title bar, so that has to fit on the screen too.
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << dialog->x() << "," << dialog->y();
        // Cancelling ends the dialog's loop, which lets the blocked call return false.
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"CancelButton"_s), Qt::LeftButton);
    });
    // The dialog builds its own page, so the hooks of the fixture do not reach it. This callback
    // sets the picture hook on that page.
    EXPECT_FALSE(OpenTaskDialogForRegistration(ctx, nullptr, [](TaskPage& p) {
        p.Hooks().loadImage = [](const QString&) { return QPixmap(); };
    }));
    EXPECT_EQ(caption, u"  商品をタスクに登録"_s);
    EXPECT_FALSE(TaskDialogIsOpen());
    EXPECT_EQ(ctx.tasks.Count(), 0);
}

namespace {

QImage Render(QWidget& w, const QString& name) {
    // The height follows the page's own size hint, while the width is at least 640, which keeps
    // the pictures comparable in layout.
    w.resize(w.sizeHint().expandedTo(QSize(640, 0)));
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Layout and paint events still pending after the window appears are handled before the
    // picture is taken.
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    // The folder comes from a build definition and is created here, because QImage::save does not
    // create missing folders.
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name));
    return image;
}

// A stand-in item picture: a 600 x 450 landscape.
QPixmap SamplePicture() {
    QPixmap p(600, 450);
    // A new pixmap has undefined contents, so it is filled before anything is drawn on it.
    p.fill(QColor(70, 110, 160));
    QPainter painter(&p);
    painter.setBrush(QColor(240, 200, 80));
    painter.drawEllipse(QPoint(430, 120), 60, 60);
    painter.setBrush(QColor(60, 140, 70));
    painter.drawRect(0, 300, 600, 150);
    return p;
}

} // namespace

TEST_F(TaskPageTest, RenderedInBothModes) {
    // The hook is set before the tab opens, because the picture is loaded for the item being
    // opened.
    page->Hooks().loadImage = [](const QString&) { return SamplePicture(); };
    ctx.accounts.ForRow(1) = {{u"shop@example.jp"_s, u"pw"_s, {}}};
    OpenFor(kYahooItem);
    // The picture keeps its proportions inside 230 x 132.
    EXPECT_EQ(Child<QLabel>(u"ImageItem"_s)->pixmap().size(), QSize(176, 132));
    Render(*page, u"taskpage-register-yahoo.png"_s);
    // Change mode, Rakuten item, on hold, with a short bid time (warning shown).
    ASSERT_TRUE(ResolveItem(ctx, kRakutenItem, {}));
    ctx.items[3] = ctx.items[0];
    RegisterTaskFromItem(ctx, 3, false);
    // 3 seconds lie under the limit of 5, so the change form opens with the warning showing.
    ctx.tasks.at(ctx.tasks.FindTask(u"RAKUTEN"_s, u"a:12345678:87654321"_s)).BidTime = 3;
    page = std::make_unique<TaskPage>(ctx);
    page->Hooks().loadImage = [](const QString&) { return QPixmap(); };
    ASSERT_TRUE(page->OpenForChange(ctx.tasks.FindTask(u"RAKUTEN"_s, u"a:12345678:87654321"_s)));
    const QImage image = Render(*page, u"taskpage-change-rakuten.png"_s);
    // This is checked after Render because the label counts as visible only once the page has been
    // shown.
    EXPECT_TRUE(Child<QLabel>(u"BidTimeWarning"_s)->isVisible());
    EXPECT_GT(image.width(), 600);
}
