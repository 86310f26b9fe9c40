#include "ui/TaskPage.h"

#include "app/AppContext.h"
#include "app/MainWindowCommands.h"
#include "system/SystemIntegration.h"
#include "ports/WindowHost.h"
#include "notify/desktop/Desktop.h"
#include "sites/AuctionUrl.h"
#include "sites/RakutenItem.h"
#include "sites/WebApi.h"
#include "sites/YahooItem.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskListFile.h"
#include "ui/GridPictures.h"
#include "ui/ToolbarPictures.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "util/Percent.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDefaultAccount = u"既定のアカウント"_s;
constexpr qint64 kBidTimeMax = 922337203685477LL;
constexpr int kImageWidth = 230;
constexpr int kImageHeight = 132;

struct Preset {
    const char* key;
    const char16_t* caption;
    const char16_t* toolTip;
    qint64 seconds;
};
const Preset kPresets[] = {
    {"SECOND_15", u"15秒", u"入札時刻を15秒前にします。", 15},
    {"SECOND_20", u"20秒", u"入札時刻を20秒前にします。", 20},
    {"SECOND_30", u"30秒", u"入札時刻を30秒前にします。", 30},
    {"MINUTE_01", u"1分", u"入札時刻を1分前にします。", 60},
    {"MINUTE_02", u"2分", u"入札時刻を2分前にします。", 120},
    {"MINUTE_03", u"3分", u"入札時刻を3分前にします。", 180},
    {"MINUTE_05", u"5分15秒", u"入札時刻を5分15秒前にします。", 315},
};
struct MenuPreset {
    const char16_t* caption; // "-": separator
    const char* key;
    qint64 seconds;
};
const MenuPreset kPresetMenu[] = {
    {u"5 秒前", "SECOND_05", 5},
    {u"10 秒前", "SECOND_10", 10},
    {u"45 秒前", "SECOND_45", 45},
    {u"-", "", 0},
    {u"5 分前", "MINUTE_05", 300},
    {u"5 分 5 秒前", "MINUTE_05_05", 305},
    {u"5 分 10 秒前", "MINUTE_05_10", 310},
    {u"5 分 20 秒前", "MINUTE_05_20", 320},
    {u"5 分 30 秒前", "MINUTE_05_30", 330},
    {u"-", "", 0},
    {u"6 分前", "MINUTE_06", 360},
    {u"7 分前", "MINUTE_07", 420},
    {u"10 分前", "MINUTE_10", 600},
    {u"30 分前", "MINUTE_30", 1800},
    {u"-", "", 0},
    {u"1 時間前", "HOUR_01", 3600},
};

QString S(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Line breaks and tabs never reach a one-line field.
QString OneLine(const QString& text) {
    return RemoveChars(text, u"\r\n\t"_s);
}

QString Digits(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// The number of a field that holds digits only (0 when empty).
qint64 FieldValue(const QLineEdit* edit) {
    bool ok = false;
    const qint64 n = RemoveChars(edit->text(), u","_s).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A small pair of arrow buttons beside a field.
QWidget* MakeSpin(QWidget* parent, const QString& name, const std::function<void()>& up,
                  const std::function<void()>& down) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const bool isUp : {true, false}) {
        auto* b = new QToolButton(box);
        b->setObjectName(name + (isUp ? u"Up"_s : u"Down"_s));
        b->setArrowType(isUp ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        QObject::connect(b, &QToolButton::clicked, box, isUp ? up : down);
        layout->addWidget(b);
    }
    return box;
}

QString DateText(const QDateTime& t, const QString& format) {
    return IsNoDate(t) ? QString() : t.toString(format);
}

} // namespace

QString FormatYenGrouped(Currency amount) {
    qint64 yen = CurrencyToYenRounded(amount);
    const bool negative = yen < 0;
    QString digits = QString::number(negative ? -yen : yen);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return negative ? u"-"_s + digits : digits;
}

QString BidTimeDetail(qint64 s, const QDateTime& end) {
    QString text;
    if (s / 3600 > 23) text += QString::number(s / 86400) + u"日"_s;
    if (s / 60 >= 60) text += QString::number((s / 3600) % 24) + u"時間"_s;
    if (s >= 60) text += QString::number((s / 60) % 60) + u"分"_s;
    text += QString::number(s % 60) + u"秒前 ("_s + end.addSecs(-s).toString(u"MM/dd hh:mm:ss"_s) +
            u") に入札"_s;
    return text;
}

QString NormaliseBidTime(const QString& input) {
    QString text;
    for (const QChar c : input)
        text += (c >= QChar(0xFF10) && c <= QChar(0xFF19)) ? QChar(c.unicode() - 0xFF10 + u'0') : c;
    text = OneLine(text);
    if (text.isEmpty()) return u"0"_s;
    const auto whole = [](const QString& number) -> std::optional<qint64> {
        bool ok = false;
        const double v = RemoveChars(number, u","_s).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return std::nullopt;
        return qint64(std::clamp(std::round(v), 1.0, double(kBidTimeMax)));
    };
    if (IsNumericText(text)) {
        if (const auto v = whole(text)) return QString::number(*v);
    }
    const QString kept = NumericFilter(text);
    if (const auto v = whole(kept); v && !Digits(kept).isEmpty()) return QString::number(*v);
    return u"1"_s;
}

QString MarketSearchUrl(const SiteHosts& hosts, const QString& site, const QString& words) {
    if (words.isEmpty()) return {};
    const QString encoded = RemoveChars(PercentEncodeShiftJis(words), u"%"_s).toLower();
    return hosts.Url(QString::fromLatin1(role::kMarketPriceSearchHost),
                     u"/search2/s"_s + (site == kRakuten ? u"ra"_s : u"ya"_s) + u"-q~"_s + encoded +
                         u"-op2"_s + u"-tl30d"_s + u".html"_s);
}

QString BidIncrementHelpUrl(const SiteHosts& hosts, const QString& site) {
    const bool rakuten = site == kRakuten;
    const QString hostRole = QString::fromLatin1(rakuten ? role::kRakutenBidIncrementHelpHost
                                                         : role::kYahooBidIncrementHelpHost);
    const QString pathRole = QString::fromLatin1(rakuten ? role::kRakutenBidIncrementHelpPath
                                                         : role::kYahooBidIncrementHelpPath);
    return hosts.Url(hostRole, hosts.Value(pathRole));
}

// --- the page

TaskPage::TaskPage(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(u"TaskPage"_s);
    setFont(InterfaceFont());
    setToolTip(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    BuildItemPane();
    BuildBidSettings();
    BuildButtons();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TaskPage::RefreshRemainingTime);
}

TaskPage::~TaskPage() = default;

const ItemInfo& TaskPage::Item() const {
    return m_ctx.items[kDialogItemSlot];
}
int TaskPage::SiteRow() const {
    return Item().Site == kRakuten ? 1 : 0;
}

void TaskPage::BuildItemPane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(u"ItemPane"_s);
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);

    // Site button and title on the first line.
    auto* siteBar = new QToolBar(pane);
    siteBar->setObjectName(u"SITE"_s);
    siteBar->setIconSize(QSize(16, 16));
    m_site = new QToolButton(siteBar);
    m_site->setObjectName(u"SiteButton"_s);
    m_site->setPopupMode(QToolButton::MenuButtonPopup);
    m_siteMenu = new QMenu(m_site);
    m_siteMenu->setObjectName(u"SiteMenu"_s);
    m_site->setMenu(m_siteMenu);
    connect(m_site, &QToolButton::clicked, this, [this] { OpenExternal(Item().AffiliateUrl); });
    siteBar->addWidget(m_site);
    m_title = new QLineEdit(pane);
    m_title->setObjectName(u"TitleBox"_s);
    m_title->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->addWidget(siteBar);
    top->addWidget(m_title, 1);
    grid->addLayout(top, 0, 0, 1, 2);

    m_image = new QLabel(pane);
    m_image->setObjectName(u"ImageItem"_s);
    m_image->setFixedSize(kImageWidth, kImageHeight);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setCursor(Qt::PointingHandCursor);
    m_image->setToolTip(u"クリックすると外部ブラウザで商品ページを表示します。"_s);
    m_image->installEventFilter(this);
    grid->addWidget(m_image, 1, 0, Qt::AlignTop);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->setVerticalSpacing(2);
    const auto label = [&](QLabel*& out, const QString& name, const QString& tip, int row,
                           int column, int span = 1) {
        out = new QLabel(pane);
        out->setObjectName(name);
        out->setToolTip(tip);
        facts->addWidget(out, row, column, 1, span);
    };
    label(
        m_id, u"LabelID"_s,
        u"オークション商品ＩＤです。通常意識する必要はありません。ここをクリックすると、商品名＋オークションIDをクリップボードにコピーします。"_s,
        0, 0);
    label(m_seller, u"LabelSeller"_s,
          u"クリックすると外部ブラウザで出品者の評価ページを表示します。"_s, 0, 1);
    label(m_startPrice, u"StartPrice"_s, u"開始価格です。"_s, 1, 0);
    label(
        m_currentPrice, u"CurrentPrice"_s,
        u"現在の価格です。これを超える価格で入札できます。クローズドオークションの場合は\"?\"となり、現在の価格は不明になります。"_s,
        1, 1);
    label(m_buyNow, u"BuyItNowPrice"_s, QString(), 2, 0);
    label(m_bids, u"BidCount"_s, u"入札合計数です。"_s, 2, 1);
    label(m_itemQuantity, u"ItemQuantity"_s, u"出品個数です。"_s, 3, 0);
    label(m_bidUnit, u"BidUnit"_s, u"入札単位です。"_s, 3, 1);
    label(m_startTime, u"StartTime"_s, u"オークション開始日時です。"_s, 4, 0);
    label(m_endTime, u"EndTime"_s, u"オークション終了日時です。楽天は00秒に終了します。"_s, 4, 1);
    label(m_remaining, u"RemainingTime"_s, u"オークション終了までの残り時間です。"_s, 5, 0);
    label(
        m_extension, u"Extension"_s,
        u"自動延長の有無です。自動延長がありの場合、終了５分以内に入札があると終了時間が５分間延長されます。"_s,
        5, 1);
    m_id->setCursor(Qt::PointingHandCursor);
    m_id->installEventFilter(this);
    m_seller->setCursor(Qt::PointingHandCursor);
    m_seller->installEventFilter(this);
    QPalette red = m_remaining->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_remaining->setPalette(red);
    facts->setRowStretch(6, 1);
    grid->addLayout(facts, 1, 1);
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(pane);
}

void TaskPage::BuildBidSettings() {
    auto* frame = new QGroupBox(u"入札設定"_s, this);
    frame->setObjectName(u"BidSettings"_s);
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // Quantity and all-or-part.
    m_quantityLabel = new QLabel(u"個数"_s, frame);
    m_quantity = new QLineEdit(frame);
    m_quantity->setObjectName(u"Quantity"_s);
    m_quantity->setMaxLength(5);
    m_quantity->setFixedWidth(60);
    m_quantity->setAlignment(Qt::AlignRight);
    m_quantity->setToolTip(u"入札する個数を設定します。"_s);
    m_quantity->installEventFilter(this);
    connect(m_quantity, &QLineEdit::textChanged, this, &TaskPage::OnQuantityEdited);
    m_quantitySpin = MakeSpin(
        frame, u"QuantitySpin"_s, [this] { SetQuantityText(FieldValue(m_quantity) + 1); },
        [this] { SetQuantityText(FieldValue(m_quantity) - 1); });
    m_quantityMax = new QLabel(frame);
    m_quantityMax->setObjectName(u"QuantityMax"_s);
    m_quantityMax->setToolTip(u"最大数です。"_s);
    m_all0 = new QRadioButton(u"希望の個数がそろわなければ落札しない"_s, frame);
    m_all0->setObjectName(u"AllQuantity0"_s);
    m_all1 = new QRadioButton(u"一部の個数でも落札する"_s, frame);
    m_all1->setObjectName(u"AllQuantity1"_s);
    m_allGroup = new QButtonGroup(frame);
    m_allGroup->addButton(m_all0, 0);
    m_allGroup->addButton(m_all1, 1);
    auto* quantityRow = new QHBoxLayout;
    quantityRow->addWidget(m_quantity);
    quantityRow->addWidget(m_quantitySpin);
    quantityRow->addWidget(m_quantityMax);
    quantityRow->addSpacing(12);
    quantityRow->addWidget(m_all0);
    quantityRow->addWidget(m_all1);
    quantityRow->addStretch(1);
    grid->addWidget(m_quantityLabel, 0, 0);
    grid->addLayout(quantityRow, 0, 1);

    // Bid price with its toolbar.
    auto* priceLabel = new QLabel(u"入札額"_s, frame);
    auto* yen = new QLabel(u"￥"_s, frame);
    m_price = new QLineEdit(frame);
    m_price->setObjectName(u"BidPriceField"_s);
    m_price->setAlignment(Qt::AlignRight);
    m_price->setFixedWidth(110);
    m_price->setMaxLength(10);
    m_price->setToolTip(u"入札する金額を設定します。"_s);
    m_price->installEventFilter(this);
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString& text) {
        // What arrives other than by typed keys (the context menu's paste, input methods).
        const QString kept = NumericFilter(OneLine(text));
        if (kept != text) m_price->setText(kept.left(m_price->maxLength()));
    });
    auto* priceSpin = MakeSpin(
        frame, u"BidPriceSpin"_s, [this] { UnitUp(); }, [this] { UnitDown(); });
    auto* priceBar = new QToolBar(frame);
    priceBar->setObjectName(u"BidPriceBar"_s);
    priceBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Tool {
        const char* key;
        const char16_t* caption;
        const char16_t* tip;
        void (TaskPage::*slot)();
    };
    const Tool tools[] = {
        {"UNIT_UP", u"▲単位", u"入札額を１入札単位分上げます。", &TaskPage::UnitUp},
        {"UNIT_DOWN", u"▼単位", u"入札額を１入札単位分下げます。", &TaskPage::UnitDown},
        {"RESET", u"最低額", u"入札額を最低入札価格にリセットします。", &TaskPage::ResetPrice},
        {"MARKET", u"相場", u"ここひと月の落札相場を検索します。", &TaskPage::SearchMarketPrice},
        {"TABLE", u"単位表", u"入札単位表を表示します。", &TaskPage::ShowIncrementTable},
    };
    for (const Tool& t : tools) {
        QAction* a = priceBar->addAction(S(t.caption));
        a->setObjectName(QString::fromLatin1(t.key));
        a->setToolTip(S(t.tip));
        connect(a, &QAction::triggered, this, t.slot);
    }
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(yen);
    priceRow->addWidget(m_price);
    priceRow->addWidget(priceSpin);
    priceRow->addWidget(priceBar);
    priceRow->addStretch(1);
    grid->addWidget(priceLabel, 1, 0);
    grid->addLayout(priceRow, 1, 1);

    // Bid time with its presets, the detail line and the warning.
    auto* timeLabel = new QLabel(u"入札時刻"_s, frame);
    m_bidTime = new QLineEdit(frame);
    m_bidTime->setObjectName(u"BidTimeField"_s);
    m_bidTime->setAlignment(Qt::AlignRight);
    m_bidTime->setMaxLength(7);
    m_bidTime->setFixedWidth(70);
    m_bidTime->setToolTip(u"入札する時刻を設定します。単位は秒です。"_s);
    m_bidTime->installEventFilter(this);
    connect(m_bidTime, &QLineEdit::textChanged, this, &TaskPage::OnBidTimeChanged);
    auto* timeSpin = MakeSpin(
        frame, u"BidTimeSpin"_s,
        [this] { m_bidTime->setText(QString::number(FieldValue(m_bidTime) + 1)); },
        [this] { m_bidTime->setText(QString::number(FieldValue(m_bidTime) - 1)); });
    auto* before = new QLabel(u"秒前"_s, frame);
    auto* presetBar = new QToolBar(frame);
    presetBar->setObjectName(u"BidTimeBar"_s);
    presetBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const Preset& p : kPresets) {
        QAction* a = presetBar->addAction(S(p.caption));
        a->setObjectName(QString::fromLatin1(p.key));
        a->setToolTip(S(p.toolTip));
        const qint64 seconds = p.seconds;
        connect(a, &QAction::triggered, this, [this, seconds] { ApplyPreset(seconds); });
        if (QLatin1String(p.key) == QLatin1String("MINUTE_05")) {
            auto* menu = new QMenu(this);
            menu->setObjectName(u"MINUTE_05_MENU"_s);
            for (const MenuPreset& m : kPresetMenu) {
                if (S(m.caption) == u"-"_s) {
                    menu->addSeparator();
                    continue;
                }
                QAction* entry = menu->addAction(S(m.caption));
                entry->setObjectName(QString::fromLatin1(m.key));
                const qint64 s = m.seconds;
                connect(entry, &QAction::triggered, this, [this, s] { ApplyPreset(s); });
            }
            a->setMenu(menu);
            if (auto* b = qobject_cast<QToolButton*>(presetBar->widgetForAction(a)))
                b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(m_bidTime);
    timeRow->addWidget(timeSpin);
    timeRow->addWidget(before);
    timeRow->addWidget(presetBar);
    timeRow->addStretch(1);
    grid->addWidget(timeLabel, 2, 0);
    grid->addLayout(timeRow, 2, 1);
    m_detail = new QLabel(frame);
    m_detail->setObjectName(u"BidTimeDetail"_s);
    m_detail->setToolTip(u"括弧内は実際に入札する時刻です。"_s);
    grid->addWidget(m_detail, 3, 1);
    m_warning = new QLabel(u"*注:ギリギリだと、間に合わない可能性があります。"_s, frame);
    m_warning->setObjectName(u"BidTimeWarning"_s);
    QPalette red = m_warning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_warning->setPalette(red);
    m_warning->setVisible(false);
    grid->addWidget(m_warning, 4, 1);

    // Notifications, watch-only and the account.
    m_alarm = new QCheckBox(u"アラームを鳴らす(&S)"_s, frame);
    m_alarm->setObjectName(u"Alarm"_s);
    m_alarm->setToolTip(u"条件成立時にアラームを鳴らします。"_s);
    m_alarmSettings = new QPushButton(u"アラーム設定"_s, frame);
    m_alarmSettings->setObjectName(u"AlarmSettings"_s);
    m_alarmSettings->setToolTip(
        u"アラームを鳴らす選択をした場合は、サウンドファイルも選択してください。"_s);
    m_alarmSettings->setEnabled(false);
    connect(m_alarm, &QCheckBox::toggled, m_alarmSettings, &QPushButton::setEnabled);
    connect(m_alarmSettings, &QPushButton::clicked, this, [this] {
        if (m_hooks.showSettingsField) m_hooks.showSettingsField(u"SOUND"_s);
    });
    m_mail = new QCheckBox(u"報告メール送信(&M)"_s, frame);
    m_mail->setObjectName(u"Mail"_s);
    m_mail->setToolTip(u"条件成立時にメールを送信します。"_s);
    m_mailSettings = new QPushButton(u"メール設定"_s, frame);
    m_mailSettings->setObjectName(u"MailSettings"_s);
    m_mailSettings->setToolTip(u"メール送信を選択する場合は、必ずメール設定も行ってください。"_s);
    m_mailSettings->setEnabled(false);
    connect(m_mail, &QCheckBox::toggled, m_mailSettings, &QPushButton::setEnabled);
    connect(m_mailSettings, &QPushButton::clicked, this, [this] {
        if (m_hooks.showSettingsField) m_hooks.showSettingsField(u"SMTP"_s);
    });
    m_watchOnly = new QCheckBox(u"ウォッチのみで入札しない(&W)"_s, frame);
    m_watchOnly->setObjectName(u"WatchOnly"_s);
    m_watchOnly->setToolTip(
        u"ここをチェックすると、ウォッチするのみで実際に入札しません。チェックする際は気をつけて下さい。"_s);
    connect(m_watchOnly, &QCheckBox::toggled, this, &TaskPage::OnWatchOnlyToggled);
    m_accountLabel = new QLabel(u"アカウント"_s, frame);
    m_accountLabel->setObjectName(u"AccountLabel"_s);
    m_account = new QComboBox(frame);
    m_account->setObjectName(u"Account"_s);
    m_account->setMinimumWidth(200);
    m_account->setToolTip(
        u"この商品の入札に使用するアカウントを選択します。よくわからない場合は\"既定のアカウント\"を選んでください。"_s);
    auto* notifyRow = new QHBoxLayout;
    notifyRow->addWidget(m_alarm);
    notifyRow->addWidget(m_alarmSettings);
    notifyRow->addSpacing(12);
    notifyRow->addWidget(m_mail);
    notifyRow->addWidget(m_mailSettings);
    notifyRow->addStretch(1);
    grid->addLayout(notifyRow, 5, 0, 1, 2);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(m_watchOnly);
    lastRow->addStretch(1);
    lastRow->addWidget(m_accountLabel);
    lastRow->addWidget(m_account);
    grid->addLayout(lastRow, 6, 0, 1, 2);
    // The bid group: once its wanted count is won, its other tasks are not bid on.
    auto* groupLabel = new QLabel(u"グループ(&G)"_s, frame);
    groupLabel->setObjectName(u"GroupLabel"_s);
    m_group = new QComboBox(frame);
    m_group->setObjectName(u"Group"_s);
    m_group->setEditable(true);
    m_group->setInsertPolicy(QComboBox::NoInsert);
    m_group->setMinimumWidth(200);
    m_group->setToolTip(
        u"同じ物を狙う複数のタスクに同じグループ名を付けると、目標数だけ落札した時点で残りのタスクには入札しません。空欄ならグループなし。"_s);
    groupLabel->setBuddy(m_group);
    auto* wantLabel = new QLabel(u"目標数"_s, frame);
    wantLabel->setObjectName(u"GroupWantLabel"_s);
    m_groupWant = new QSpinBox(frame);
    m_groupWant->setObjectName(u"GroupWant"_s);
    m_groupWant->setRange(1, kGroupWantMax);
    m_groupWant->setValue(1);
    m_groupWant->setToolTip(u"このグループで落札したい件数です。"_s);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(m_group);
    groupRow->addSpacing(12);
    groupRow->addWidget(wantLabel);
    groupRow->addWidget(m_groupWant);
    groupRow->addStretch(1);
    grid->addWidget(groupLabel, 7, 0);
    grid->addLayout(groupRow, 7, 1);
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(frame);
}

void TaskPage::BuildButtons() {
    auto* row = new QHBoxLayout;
    m_hold = new QToolButton(this);
    m_hold->setObjectName(u"Hold"_s);
    m_hold->setText(u"保留"_s);
    m_hold->setCheckable(true);
    m_hold->setIcon(GridPictureIcon(GridPicture::TaskHold));
    m_hold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_hold->setToolTip(u"このボタンを押しておくと、一時的に巡回しないようにできます。"_s);
    m_showInBrowser = new QPushButton(u"内蔵ブラウザ"_s, this);
    m_showInBrowser->setObjectName(u"ShowInBrowser"_s);
    m_showInBrowser->setToolTip(u"内蔵ブラウザで商品情報を表示します。"_s);
    connect(m_showInBrowser, &QPushButton::clicked, this, [this] {
        if (m_hooks.showInWebPane && IsWebPageAddress(Item().AffiliateUrl))
            m_hooks.showInWebPane(Item().AffiliateUrl);
        Q_EMIT Finished(false);
    });
    m_register = new QPushButton(u"登録"_s, this);
    m_register->setObjectName(u"RegisterButton"_s);
    m_register->setToolTip(u"この商品をタスクに登録します。"_s);
    m_register->setDefault(true);
    m_register->setAutoDefault(true);
    connect(m_register, &QPushButton::clicked, this, [this] { Register(); });
    m_delete = new QPushButton(u"削除"_s, this);
    m_delete->setObjectName(u"DeleteButton"_s);
    m_delete->setToolTip(u"この商品をタスクから削除します。"_s);
    connect(m_delete, &QPushButton::clicked, this, &TaskPage::Delete);
    m_cancel = new QPushButton(u"キャンセル"_s, this);
    m_cancel->setObjectName(u"CancelButton"_s);
    m_cancel->setToolTip(u"商品登録を辞めます。"_s);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT Finished(false); });
    row->addWidget(m_hold);
    row->addWidget(m_showInBrowser);
    row->addStretch(1);
    row->addWidget(m_register);
    row->addWidget(m_delete);
    row->addWidget(m_cancel);
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->addStretch(1);
    v->addLayout(row);
}

// --- opening

void TaskPage::SetMode(Mode mode) {
    m_mode = mode;
    Q_EMIT CaptionChanged(Caption());
}

QString TaskPage::Caption() const {
    switch (m_mode) {
    case Mode::Register:
        return u"  商品をタスクに登録"_s;
    case Mode::Change:
        return u"  タスク情報の変更"_s;
    case Mode::None:
        break;
    }
    return {};
}

bool TaskPage::OpenForRegistration() {
    m_ctx.items[kDialogItemSlot] = m_ctx.items[kCurrentItemSlot];
    const ItemInfo& item = Item();
    if (item.AuctionId.isEmpty()) {
        ShowMessage(u"有効なオークションＩＤが見つからないので登録できません。"_s, 0);
        return false;
    }
    if (IsNoDate(item.EndTime) || item.EndTime <= m_ctx.clock.Now()) {
        ShowMessage(u"このオークションは既に終了している為、登録できません。"_s, 0);
        return false;
    }
    const TaskDefaults& d = m_ctx.settings.taskDefaults[size_t(SiteRow())];
    m_updating = true;
    FillItemPane();
    FillAccounts();
    m_minimum = MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids, item.StartPrice);
    SetQuantityText(std::min<qint64>(std::max(1, item.Quantity), d.Quantity));
    SetPriceField(std::max(m_minimum, d.BidPrice));
    m_bidTime->setText(QString::number(d.BidTime));
    m_alarm->setChecked(d.Alarm);
    m_mail->setChecked(d.Mail);
    {
        const QSignalBlocker block(m_watchOnly);
        m_watchOnly->setChecked(d.WatchOnly);
    }
    OnWatchOnlyToggled(m_watchOnly->isChecked());
    (d.AllQuantity ? m_all0 : m_all1)->setChecked(true);
    const int account = d.Account.isEmpty() ? 0 : m_account->findText(d.Account);
    m_account->setCurrentIndex(account > 0 ? account : 0);
    m_hold->setChecked(false);
    FillGroups(QString(), 1);
    m_updating = false;
    ApplyQuantityRules();
    OnBidTimeChanged();
    if (m_hooks.selectLoginSite) m_hooks.selectLoginSite(SiteRow());
    SetMode(Mode::Register);
    m_delete->setEnabled(m_ctx.tasks.FindTask(item.Site, item.AuctionId) >= 0);
    return true;
}

bool TaskPage::OpenForChange(int taskIndex) {
    if (taskIndex < 0 || taskIndex >= m_ctx.tasks.Count()) return false;
    const BidTask task = m_ctx.tasks.at(taskIndex);
    ItemInfo& slot = m_ctx.items[kDialogItemSlot];
    {
        ItemReaderEnv env = MakeItemReaderEnv(m_ctx);
        slot = ItemInfo();
        if (task.Site == kYahoo) {
            if (OptionValue(task.Options, u"FromHtml"_s) == u"True"_s)
                ReadYahooItem(env, slot, QString(), task.Url[0]);
            else
                ReadYahooItem(env, slot, task.AuctionKey, QString());
        } else if (task.Site == kRakuten) {
            ReadRakutenItem(env, slot, task.AuctionKey);
        }
    }
    QString question;
    if (slot.AuctionId.isEmpty())
        question =
            task.Site == kRakuten
                ? u"有効な商品情報が無いか、既にオークションが終了しているので、登録できません。このタスクを削除しますか？"_s
                : u"有効な商品情報が無いので、登録できません。このタスクを削除しますか？"_s;
    else if (IsNoDate(slot.EndTime) || slot.EndTime <= m_ctx.clock.Now())
        question = u"既にオークションが終了しています。このオークションのタスクを削除しますか？"_s;
    if (!question.isEmpty()) {
        if (AskYesNo(question, true)) {
            m_ctx.tasks.DeleteTask(taskIndex, true);
            SaveList();
        }
        return false;
    }
    const ItemInfo& item = Item();
    m_updating = true;
    FillItemPane();
    FillAccounts();
    m_minimum = MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids, item.StartPrice);
    SetQuantityText(std::max<qint64>(1, task.Quantity));
    SetPriceField(std::max(m_minimum, task.BidPrice));
    m_bidTime->setText(QString::number(std::max<qint64>(1, task.BidTime)));
    m_alarm->setChecked(task.Alarm);
    m_mail->setChecked(task.Mail);
    {
        const QSignalBlocker block(m_watchOnly);
        m_watchOnly->setChecked(task.WatchOnly);
    }
    OnWatchOnlyToggled(m_watchOnly->isChecked());
    (task.AllQuantity ? m_all0 : m_all1)->setChecked(true);
    const int account = task.Account.isEmpty() ? 0 : m_account->findText(task.Account);
    m_account->setCurrentIndex(account > 0 ? account : 0);
    m_hold->setChecked(!task.Enabled);
    FillGroups(GroupNameOf(task), GroupWantOf(task));
    m_updating = false;
    ApplyQuantityRules();
    OnBidTimeChanged();
    if (m_hooks.selectLoginSite) m_hooks.selectLoginSite(SiteRow());
    SetMode(Mode::Change);
    m_delete->setEnabled(m_ctx.tasks.FindTask(item.Site, item.AuctionId) >= 0);
    return true;
}

void TaskPage::FillItemPane() {
    const ItemInfo& item = Item();
    const bool rakuten = item.Site == kRakuten;
    QString siteName = m_ctx.siteTable.Rows[size_t(SiteRow())].Name;
    if (siteName.isEmpty()) siteName = rakuten ? u"楽天オークション"_s : u"ヤフオク!"_s;
    m_site->setIcon(GridPictureIcon(SitePicturePosition(item.Site)));
    m_site->setToolTip(u"\""_s + siteName + u"\" の商品です。"_s);

    // The site's pages, then the defaults of the site.
    m_siteMenu->clear();
    const auto page = [this](const QString& caption, const QString& kind) {
        QAction* a = m_siteMenu->addAction(caption);
        a->setObjectName(kind);
        connect(a, &QAction::triggered, this, [this, kind] { OpenSubpage(kind); });
    };
    if (rakuten) {
        page(u"商品説明文"_s, u"CAPTION"_s);
        page(u"入札履歴"_s, u"BID_LIST"_s);
    } else {
        page(u"商品画像"_s, u"IMAGE"_s);
        page(u"商品説明"_s, u"DESCRIPTION"_s);
        page(u"支払いについて"_s, u"PAYMENT"_s);
        page(u"送料、商品の受け取りについて"_s, u"SHIPPING"_s);
        page(u"出品者への質問"_s, u"QANDA"_s);
        page(u"入札履歴"_s, u"BID_HIST"_s);
    }
    m_siteMenu->addSeparator();
    QAction* save = m_siteMenu->addAction(u"この設定をデフォルトにする"_s);
    save->setObjectName(u"SaveDefaults"_s);
    connect(save, &QAction::triggered, this, &TaskPage::SaveSiteDefaults);
    QAction* discard = m_siteMenu->addAction(u"デフォルト設定を破棄する"_s);
    discard->setObjectName(u"DiscardDefaults"_s);
    connect(discard, &QAction::triggered, this, &TaskPage::DiscardSiteDefaults);

    m_title->setText(OneLine(item.Title));
    m_title->setCursorPosition(0);
    m_title->setToolTip(item.Title);

    QPixmap picture;
    const QString imageUrl = item.Images[0].Url;
    if (IsWebPageAddress(imageUrl)) {
        if (m_hooks.loadImage) {
            picture = m_hooks.loadImage(imageUrl);
        } else if (m_ctx.fetcher) {
            picture.loadFromData(m_ctx.fetcher->DownloadDirect(imageUrl, QString(), 5000));
        }
    }
    if (picture.isNull())
        picture = PreviewPicture(u"NO_IMAGE_LARGE"_s);
    else
        picture = picture.scaled(kImageWidth, kImageHeight, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    m_image->setPixmap(picture);

    m_id->setText(item.AuctionId);
    m_seller->setText(item.SellerId);
    m_seller->setEnabled(!rakuten);
    m_startPrice->setText(FormatYenGrouped(item.StartPrice) + u" 円->"_s);
    m_currentPrice->setText(item.CurrentPrice > 0 ? FormatYenGrouped(item.CurrentPrice) + u" 円"_s
                                                  : u"？ 円"_s);
    if (item.BuyItNowPrice != 0) {
        m_buyNow->setText(u"即決 : "_s + FormatYenGrouped(item.BuyItNowPrice) + u" 円"_s);
        m_buyNow->setToolTip(
            u"即決価格です。この金額になったら即座にオークション終了・落札となります。"_s);
    } else {
        m_buyNow->setText(u"--- 円"_s);
        m_buyNow->setToolTip(u"即決価格は設定されていません。"_s);
    }
    m_bids->setText(QString::number(item.Bids) + u" 件"_s);
    m_itemQuantity->setText(QString::number(item.Quantity) + u" 個"_s);
    const Currency unit =
        item.BidUnit > 0 ? YenToCurrency(item.BidUnit) : BidIncrement(item.CurrentPrice);
    m_bidUnit->setText(FormatYenGrouped(unit) + u" 円単位"_s);
    m_startTime->setText(DateText(item.StartTime, u"MM/dd hh:mm"_s) + u"～"_s);
    m_endTime->setText(DateText(item.EndTime, u"MM/dd hh:mm:ss"_s));
    m_extension->setText(item.AutoExtension ? u"延長あり"_s : u"延長なし"_s);
    m_quantityMax->setText(u"/ "_s + QString::number(item.Quantity) + u"個"_s);
    RefreshRemainingTime();
}

void TaskPage::FillAccounts() {
    m_account->clear();
    m_account->addItem(kDefaultAccount);
    for (const AccountEntry& e : m_ctx.accounts.ForRow(SiteRow()))
        m_account->addItem(e.LoginId);
    const bool choice = m_account->count() > 1;
    m_account->setEnabled(choice);
    m_accountLabel->setEnabled(choice);
}

void TaskPage::RebuildAccounts() {
    const QString chosen = m_account->currentIndex() > 0 ? m_account->currentText() : QString();
    FillAccounts();
    const int again = chosen.isEmpty() ? 0 : m_account->findText(chosen);
    m_account->setCurrentIndex(again > 0 ? again : 0);
}

void TaskPage::RefreshRemainingTime() {
    if (Item().IsEmpty()) return;
    m_remaining->setText(RemainingTimeText(Item().EndTime, m_ctx.clock.Now()));
}

void TaskPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshRemainingTime();
    m_clockTimer->start();
}

void TaskPage::hideEvent(QHideEvent* event) {
    m_clockTimer->stop();
    QWidget::hideEvent(event);
}

// --- quantity

void TaskPage::SetQuantityText(qint64 quantity) {
    const qint64 most = std::max<qint64>(1, Item().Quantity);
    m_quantity->setText(QString::number(std::clamp<qint64>(quantity, 0, most)));
}

void TaskPage::OnQuantityEdited() {
    // Digits only, within 0 ... the item's quantity, written back as a whole number.
    const QString digits = Digits(m_quantity->text());
    const qint64 most = std::max<qint64>(1, Item().Quantity);
    const QString clamped = digits.isEmpty()
                                ? u"0"_s
                                : QString::number(std::clamp<qint64>(digits.toLongLong(), 0, most));
    if (clamped != m_quantity->text()) {
        const int caret = m_quantity->cursorPosition();
        const QSignalBlocker block(m_quantity);
        m_quantity->setText(clamped);
        m_quantity->setCursorPosition(std::min(caret, int(clamped.size())));
    }
    if (!m_updating) ApplyQuantityRules();
}

void TaskPage::ApplyQuantityRules() {
    const ItemInfo& item = Item();
    const bool several = item.Quantity > 1;
    m_quantity->setEnabled(several);
    m_quantityLabel->setEnabled(several);
    m_quantitySpin->setEnabled(several);
    const qint64 value = FieldValue(m_quantity);
    if (value <= 1) m_all0->setChecked(true);
    const bool options = several && item.Site != kRakuten && value > 1;
    m_all0->setEnabled(options);
    m_all1->setEnabled(options);
}

// --- bid price

Currency TaskPage::BidPrice() const {
    QString text = m_price->text();
    for (const QString& mark : {u"\\"_s, u"$"_s, u"￡"_s, u"EUR"_s})
        text.remove(mark);
    text = RemoveChars(text, u","_s).trimmed();
    if (!IsNumericText(text)) return 0;
    return CurrencyFromText(text).value_or(0);
}

void TaskPage::SetPriceField(Currency amount) {
    if (m_price->hasFocus()) {
        m_price->setMaxLength(8);
        m_price->setText(QString::number(CurrencyToYenRounded(amount)));
    } else {
        m_price->setMaxLength(10);
        m_price->setText(FormatYenGrouped(amount));
    }
}

void TaskPage::PriceFocusIn() {
    const Currency amount = BidPrice();
    const QString plain = QString::number(CurrencyToYenRounded(amount));
    m_price->setText(plain);
    m_price->setMaxLength(8);
    QTimer::singleShot(0, m_price, &QLineEdit::selectAll);
}

void TaskPage::PriceFocusOut() {
    const Currency amount = BidPrice();
    m_price->setMaxLength(10);
    m_price->setText(FormatYenGrouped(amount));
}

void TaskPage::UnitUp() {
    const Currency amount = BidPrice();
    SetPriceField(std::max(m_minimum, amount + BidIncrement(amount)));
}

void TaskPage::UnitDown() {
    const Currency amount = BidPrice();
    SetPriceField(std::max(m_minimum, amount - BidIncrement(amount)));
}

void TaskPage::ResetPrice() {
    SetPriceField(m_minimum);
}

void TaskPage::SearchMarketPrice() {
    const QString title = u"落札相場検索"_s;
    const QString prompt =
        u"検索ワードを入力してください。\n商品名のみで検索した方がより精度の高い検索が出来ます。"_s;
    std::optional<QString> answer;
    if (m_hooks.inputBox) {
        answer = m_hooks.inputBox(title, prompt, Item().Title);
    } else {
        QInputDialog box(this);
        box.setWindowTitle(title);
        box.setLabelText(prompt);
        box.setTextValue(Item().Title);
        box.adjustSize();
        // Beside the dialog, on its right.
        const QWidget* top = window();
        box.move(top->frameGeometry().topRight() + QPoint(4, 0));
        if (box.exec() == QDialog::Accepted) answer = box.textValue();
    }
    if (!answer) return;
    const QString words = OneLine(*answer).trimmed();
    if (words.isEmpty()) return;
    OpenExternal(MarketSearchUrl(m_ctx.hosts, Item().Site, words));
}

void TaskPage::ShowIncrementTable() {
    OpenExternal(BidIncrementHelpUrl(m_ctx.hosts, Item().Site));
}

// --- bid time

void TaskPage::OnBidTimeChanged() {
    const QString normal = NormaliseBidTime(m_bidTime->text());
    if (normal != m_bidTime->text()) {
        const int caret = m_bidTime->cursorPosition();
        const QSignalBlocker block(m_bidTime);
        m_bidTime->setText(normal);
        m_bidTime->setCursorPosition(std::min(caret, int(normal.size())));
    }
    const qint64 s = FieldValue(m_bidTime);
    m_detail->setText(BidTimeDetail(s, Item().EndTime));
    QPalette p = m_bidTime->palette();
    p.setColor(QPalette::Text, s > 4 ? QColor(Qt::black) : QColor(Qt::red));
    m_bidTime->setPalette(p);
    m_warning->setVisible(s < 5);
}

void TaskPage::ApplyPreset(qint64 seconds) {
    m_bidTime->setText(QString::number(seconds));
    m_bidTime->setFocus();
}

// --- watch-only

void TaskPage::OnWatchOnlyToggled(bool checked) {
    if (checked && !m_updating) {
        const bool yes = AskYesNo(
            u"チェックすると、このタスクには、ウォッチ(監視)のみ行い、実際に入札されなくなります。本当によろしいですか？"_s,
            false);
        if (!yes) {
            const QSignalBlocker block(m_watchOnly);
            m_watchOnly->setChecked(false);
            checked = false;
        }
    }
    QPalette p = m_watchOnly->palette();
    const QColor normal = palette().color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, checked ? QColor(Qt::red) : normal);
    p.setColor(QPalette::ButtonText, checked ? QColor(Qt::red) : normal);
    m_watchOnly->setPalette(p);
}

// --- the fields, registering and deleting

TaskDialogFields TaskPage::Fields() const {
    TaskDialogFields f;
    f.holdPressed = m_hold->isChecked();
    f.quantity = m_quantity->text();
    const Currency price = BidPrice();
    f.bidPrice = CurrencyToText(price);
    f.bidTime = m_bidTime->text();
    f.quantityOption = m_all0->isChecked() ? 0 : 1;
    f.accountIndex = m_account->currentIndex() < 0 ? 0 : m_account->currentIndex();
    f.accountText = m_account->currentText();
    f.alarm = m_alarm->isChecked();
    f.mail = m_mail->isChecked();
    f.watchOnly = m_watchOnly->isChecked();
    f.group = m_group->currentText().trimmed();
    f.groupWant = QString::number(m_groupWant->value());
    return f;
}

void TaskPage::FillGroups(const QString& group, int want) {
    m_group->clear();
    m_group->addItems(GroupNamesOf(m_ctx.tasks.Tasks()));
    m_group->setCurrentIndex(-1);
    m_group->setEditText(group);
    m_groupWant->setValue(std::clamp(want, 1, kGroupWantMax));
}

bool TaskPage::Register() {
    const ItemInfo& item = Item();
    if (m_mail->isChecked()) {
        const bool complete = m_hooks.mailSettingsComplete
                                  ? m_hooks.mailSettingsComplete()
                                  : !(m_ctx.settings.smtpServer.trimmed().isEmpty() ||
                                      m_ctx.settings.mailAddressTo.trimmed().isEmpty() ||
                                      m_ctx.settings.mailAddressFrom.trimmed().isEmpty());
        if (!complete) {
            ShowMessage(
                u"メール送信が選択されましたが、メールの設定がされていません。「メール設定」ボタンを押して設定してください。"_s,
                1);
            return false;
        }
    }
    const Currency price = BidPrice();
    if (price < item.StartPrice) {
        ShowMessage(
            u"入札額が開始価格未満になっています。入札額は開始価格と同じかそれ以上に設定してください。"_s,
            1);
        m_price->setFocus();
        return false;
    }
    if ((item.Site == kYahoo || item.Site == kRakuten) && price < m_minimum) {
        ShowMessage(u"入札額が最低入札価格(="_s + FormatYenGrouped(m_minimum) +
                        u" 円)未満になっています。入札額は最低入札価格以上に設定してください。"_s,
                    1);
        m_price->setFocus();
        return false;
    }
    // An emptied field reads 0: no task may bid for no pieces or at the very end.
    if (FieldValue(m_quantity) < 1) {
        ShowMessage(u"個数が0になっています。個数は1以上に設定してください。"_s, 1);
        m_quantity->setFocus();
        return false;
    }
    if (FieldValue(m_bidTime) < 1) {
        ShowMessage(u"入札時刻が0秒前になっています。入札時刻は1秒前以上に設定してください。"_s, 1);
        m_bidTime->setFocus();
        return false;
    }
    if (m_hooks.stopTourTimer) m_hooks.stopTourTimer();
    const int existing = m_ctx.tasks.FindTask(item.Site, item.AuctionId);
    if (existing >= 0) m_ctx.tasks.DeleteTask(existing, true);
    RegisterTaskFromDialog(m_ctx, Fields());
    // The task is saved before the settings are applied: a restart asked for by the apply
    // must not lose it.
    SaveList();
    if (m_hooks.applySettings) m_hooks.applySettings();
    Q_EMIT Finished(true);
    return true;
}

void TaskPage::Delete() {
    const int existing = m_ctx.tasks.FindTask(Item().Site, Item().AuctionId);
    if (existing >= 0) {
        if (m_hooks.stopTourTimer) m_hooks.stopTourTimer();
        m_ctx.tasks.DeleteTask(existing, true);
        SaveList();
    }
    if (m_hooks.applySettings) m_hooks.applySettings();
    Q_EMIT Finished(true);
}

void TaskPage::SaveSiteDefaults() {
    TaskDefaults d;
    d.Quantity = qint32(std::clamp<qint64>(FieldValue(m_quantity), 0, 32767));
    d.BidPrice = BidPrice();
    d.BidTime = qint32(std::clamp<qint64>(FieldValue(m_bidTime), 0, 2147483647));
    d.AllQuantity = m_all0->isChecked();
    d.Alarm = m_alarm->isChecked();
    d.Mail = m_mail->isChecked();
    d.WatchOnly = m_watchOnly->isChecked();
    d.Account = m_account->currentIndex() > 0 ? m_account->currentText() : QString();
    m_ctx.settings.taskDefaults[size_t(SiteRow())] = d;
    QString name = m_ctx.siteTable.Rows[size_t(SiteRow())].Name;
    if (name.isEmpty()) name = SiteRow() == 1 ? u"楽天オークション"_s : u"ヤフオク!"_s;
    ShowMessage(u"現在の入札設定を "_s + name + u" のデフォルトとして登録しました。"_s, 0);
}

void TaskPage::DiscardSiteDefaults() {
    m_ctx.settings.taskDefaults[size_t(SiteRow())] = TaskDefaults();
    QString name = m_ctx.siteTable.Rows[size_t(SiteRow())].Name;
    if (name.isEmpty()) name = SiteRow() == 1 ? u"楽天オークション"_s : u"ヤフオク!"_s;
    ShowMessage(name + u" のデフォルト入札設定を破棄しました。"_s, 0);
}

void TaskPage::SaveList() {
    if (m_hooks.saveTaskList) {
        m_hooks.saveTaskList();
        return;
    }
    QString path = m_ctx.tasks.CurrentFile();
    if (path.isEmpty() && !m_ctx.startup.dataFolder.isEmpty())
        path = DefaultTaskListPath(m_ctx.startup);
    if (path.isEmpty() || !m_ctx.tasks.HasTasks()) return;
    SaveTaskListFile(m_ctx, SavePathAvoidingQuarantine(m_ctx, path), false);
}

// --- the item's pages

void TaskPage::OpenExternal(const QString& address) {
    if (!IsWebPageAddress(address)) return;
    if (m_hooks.openExternal) {
        m_hooks.openExternal(address);
        return;
    }
    const LaunchOutcome out =
        OpenInExternalBrowser(address, m_ctx.settings.browser, DesktopLaunchHooks());
    if (!out.ok && !out.message.isEmpty()) ShowMessage(out.message, 1);
}

void TaskPage::OpenSubpage(const QString& kind) {
    const ItemInfo& item = Item();
    QString address;
    if (item.Site == kRakuten) {
        address = RakutenAffiliateLink(RakutenSubpageUrl(item.Url, kind), m_ctx.hosts);
    } else {
        address = UnwrapAffiliateLink(YahooSubpageUrl(item.Url, item.AuctionId, kind, m_ctx.hosts),
                                      m_ctx.hosts);
        if (!IsYahooAddress(address, m_ctx.hosts)) return;
    }
    OpenExternal(address);
}

void TaskPage::CopyTitleAndKey() {
    const QString text = Item().Title + u"("_s + Item().AuctionId + u")"_s;
    if (m_hooks.copyToClipboard)
        m_hooks.copyToClipboard(text);
    else
        QGuiApplication::clipboard()->setText(text);
    ShowMessage(u"クリップボードに、商品名とオークション番号をコピーしました。"_s, 0);
}

void TaskPage::ShowMessage(const QString& text, int icon) {
    UiMessageBox::Show(this, u"Quorvin"_s, text,
                       icon == 0 ? MsgIcon::Information : MsgIcon::Warning, MsgButtons::Ok);
}

bool TaskPage::AskYesNo(const QString& text, bool defaultNo) {
    return UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo,
                              defaultNo ? std::optional(MsgAnswer::No) : std::nullopt) ==
           MsgAnswer::Yes;
}

// --- typing, pasting and clicks

bool TaskPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == m_image) {
                OpenExternal(Item().AffiliateUrl);
                return true;
            }
            if (watched == m_id && !Item().IsEmpty()) {
                CopyTitleAndKey();
                return true;
            }
            if (watched == m_seller && m_seller->isEnabled()) {
                OpenExternal(Item().SellerRatingUrl);
                return true;
            }
        }
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || (edit != m_price && edit != m_bidTime && edit != m_quantity))
        return QWidget::eventFilter(watched, event);
    if (edit == m_price && event->type() == QEvent::FocusIn) PriceFocusIn();
    if (edit == m_price && event->type() == QEvent::FocusOut) PriceFocusOut();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            edit->selectAll();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            // Only what can be part of a number arrives; never a line break or a tab.
            const QString clip = OneLine(QGuiApplication::clipboard()->text());
            // The grouping commas of a pasted amount are dropped (the field holds the plain
            // number while focused), and a paste that does not fit is refused whole: cutting
            // it to the field's length would leave a different amount.
            const QString kept =
                edit == m_price ? RemoveChars(NumericFilter(clip), u","_s) : Digits(clip);
            const qsizetype length =
                edit->text().size() - edit->selectedText().size() + kept.size();
            if (length > edit->maxLength()) {
                QApplication::beep();
                return true;
            }
            edit->insert(kept);
            return true;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Only digits can be typed (backspace and the other editing keys carry no
            // printable text).
            const QChar c = text.at(0);
            const bool digit = (c >= u'0' && c <= u'9') ||
                               (edit == m_bidTime && c >= QChar(0xFF10) && c <= QChar(0xFF19));
            if (!digit) return true;
        } else if (!text.isEmpty() &&
                   (text.at(0) == u'\t' || text.at(0) == u'\r' || text.at(0) == u'\n')) {
            return QWidget::eventFilter(watched, event);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
