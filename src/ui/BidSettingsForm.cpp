/*
 * Builds the group box in which one bid is set up and keeps its fields consistent while the user
 * edits them. The constructor creates the rows and connects their signals; Fill then loads the
 * values, and Fields and AsDefaults read them back in two forms. Typed and pasted keys pass the
 * event filter first, then the change handlers normalise the text and refresh the hints and
 * enabled states that depend on it. While m_updating is set, Fill is at work: the quantity rules
 * wait until its end and the watch-only question is not asked. Fill also sets m_minimum, so it has
 * to run before the price arrows and the reset are of use.
 */
#include "ui/BidSettingsForm.h"

#include "tasks/TaskGroup.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Entry 0 of the account box. The methods below recognise it by its index, so an index above 0
// means a named account.
const QString kDefaultAccount = u"既定のアカウント"_s;

// The buttons of the bid-time toolbar: key, caption, tooltip, seconds.
struct Preset {
    // Becomes the object name of the action; "MINUTE_05" also selects the button that gets the
    // menu.
    const char* key;
    const char16_t* caption;
    const char16_t* toolTip;
    qint64 seconds;
};
// The last button bids 5 * 60 + 15 = 315 seconds before the end, while the menu entry with the
// same key "MINUTE_05" stands for 300. Both actions carry that object name, so a lookup by name
// has to start from the toolbar or from the menu.
const Preset kPresets[] = {
    {"SECOND_15", u"15秒", u"入札時刻を15秒前にします。", 15},
    {"SECOND_20", u"20秒", u"入札時刻を20秒前にします。", 20},
    {"SECOND_30", u"30秒", u"入札時刻を30秒前にします。", 30},
    {"MINUTE_01", u"1分", u"入札時刻を1分前にします。", 60},
    {"MINUTE_02", u"2分", u"入札時刻を2分前にします。", 120},
    {"MINUTE_03", u"3分", u"入札時刻を3分前にします。", 180},
    {"MINUTE_05", u"5分15秒", u"入札時刻を5分15秒前にします。", 315},
};
// The MINUTE_05 button's menu: caption ("-" a separator), key, seconds.
struct MenuPreset {
    const char16_t* caption;
    const char* key;
    qint64 seconds;
};
// Entries appear in this order. For a separator the loop in BuildTimeRows moves on before it reads
// the key or the seconds, so those two are placeholders.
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

QString Utf16(const char16_t* text) {
    // Without a length, fromUtf16 reads up to the terminating zero, so the tables must hold
    // terminated literals.
    return QString::fromUtf16(text);
}

// The number of a field that holds digits only (0 when empty).
qint64 FieldValue(const QLineEdit* edit) {
    bool ok = false;
    // Commas go first because the price and quantity helpers may meet grouped digits. Text that
    // does not parse, or a number too large for 64 bits, leaves ok false and yields 0 instead of
    // an error.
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
    // The up arrow is created first and so lies on top in the vertical layout.
    for (const bool isUp : {true, false}) {
        auto* b = new QToolButton(box);
        b->setObjectName(name + (isUp ? u"Up"_s : u"Down"_s));
        b->setArrowType(isUp ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        // A click on an arrow leaves the focus where it is, so a field being edited keeps its
        // caret and the price field is not reformatted in between.
        b->setFocusPolicy(Qt::NoFocus);
        // Holding the button emits clicked again and again, so the callback has to be cheap and
        // bear repeated calls at a limit.
        b->setAutoRepeat(true);
        // The connection stores its own copy of the callback and ends with the box.
        QObject::connect(b, &QToolButton::clicked, box, isUp ? up : down);
        layout->addWidget(b);
    }
    return box;
}

void SetTextColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    // The palette is copied, changed in one role for all colour groups (so the disabled state too)
    // and set again; the other roles stay as they were.
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

} // namespace

// Creates the widgets without values. The rows are built from top to bottom, and as Qt's default
// tab order follows the order of creation, moving one of these calls also moves its fields in the
// tab order.
BidSettingsForm::BidSettingsForm(const ItemInfo& item, QWidget* parent)
    : QGroupBox(u"入札設定"_s, parent), m_item(item) {
    setObjectName(u"BidSettings"_s);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    BuildQuantityRow(grid);
    BuildPriceRow(grid);
    BuildTimeRows(grid);
    BuildNotifyRows(grid);
    BuildGroupRow(grid);
    grid->setColumnStretch(1, 1);
}

// --- building

void BidSettingsForm::BuildQuantityRow(QGridLayout* grid) {
    m_quantityLabel = new QLabel(u"個数"_s, this);
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(u"Quantity"_s);
    // Five characters allow at most 99999; the real limit, the item's quantity, is applied by
    // OnQuantityEdited.
    m_quantity->setMaxLength(5);
    m_quantity->setFixedWidth(60);
    m_quantity->setAlignment(Qt::AlignRight);
    m_quantity->setToolTip(u"入札する個数を設定します。"_s);
    m_quantity->installEventFilter(this);
    // textChanged also fires for setText, so values from the arrows and from Fill take the same
    // path as typed ones.
    connect(m_quantity, &QLineEdit::textChanged, this, &BidSettingsForm::OnQuantityEdited);
    m_quantitySpin = MakeSpin(
        this, u"QuantitySpin"_s, [this] { SetQuantityText(FieldValue(m_quantity) + 1); },
        [this] { SetQuantityText(FieldValue(m_quantity) - 1); });
    m_quantityMax = new QLabel(this);
    m_quantityMax->setObjectName(u"QuantityMax"_s);
    m_quantityMax->setToolTip(u"最大数です。"_s);
    m_allOrNothing = new QRadioButton(u"希望の個数がそろわなければ落札しない"_s, this);
    m_allOrNothing->setObjectName(u"AllQuantity0"_s);
    m_partAccepted = new QRadioButton(u"一部の個数でも落札する"_s, this);
    m_partAccepted->setObjectName(u"AllQuantity1"_s);
    // The group makes the two options exclusive. Its ids match the quantityOption that Fields
    // returns: 0 for all or nothing, 1 for a part.
    m_allGroup = new QButtonGroup(this);
    m_allGroup->addButton(m_allOrNothing, 0);
    m_allGroup->addButton(m_partAccepted, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_quantity);
    row->addWidget(m_quantitySpin);
    row->addWidget(m_quantityMax);
    row->addSpacing(12);
    row->addWidget(m_allOrNothing);
    row->addWidget(m_partAccepted);
    row->addStretch(1);
    grid->addWidget(m_quantityLabel, 0, 0);
    grid->addLayout(row, 0, 1);
}

void BidSettingsForm::BuildPriceRow(QGridLayout* grid) {
    auto* priceLabel = new QLabel(u"入札額"_s, this);
    auto* yen = new QLabel(u"￥"_s, this);
    m_price = new QLineEdit(this);
    m_price->setObjectName(u"BidPriceField"_s);
    m_price->setAlignment(Qt::AlignRight);
    m_price->setFixedWidth(110);
    // Ten characters fit eight digits with two commas, as in 99,999,999. While the field has the
    // focus the limit is 8, as the commas are gone then.
    m_price->setMaxLength(10);
    m_price->setToolTip(u"入札する金額を設定します。"_s);
    m_price->installEventFilter(this);
    // textEdited is not emitted by setText, so neither the correction below nor the grouped text
    // written by the program comes back through this filter.
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString& text) {
        // What arrives other than by typed keys (the context menu's paste, input methods).
        const QString kept = NumericFilter(OneLine(text));
        // Writing only on a difference matters: setText moves the caret to the end and clears the
        // undo history.
        if (kept != text) m_price->setText(kept.left(m_price->maxLength()));
    });
    auto* priceSpin = MakeSpin(
        this, u"BidPriceSpin"_s, [this] { UnitUp(); }, [this] { UnitDown(); });
    auto* priceBar = new QToolBar(this);
    priceBar->setObjectName(u"BidPriceBar"_s);
    priceBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The slot is a pointer to a member without arguments; connect drops the bool that triggered
    // carries, so the methods of this form and its request members fit the same table.
    struct Tool {
        const char* key;
        const char16_t* caption;
        const char16_t* tip;
        void (BidSettingsForm::*slot)();
    };
    const Tool tools[] = {
        {"UNIT_UP", u"▲単位", u"入札額を１入札単位分上げます。", &BidSettingsForm::UnitUp},
        {"UNIT_DOWN", u"▼単位", u"入札額を１入札単位分下げます。", &BidSettingsForm::UnitDown},
        {"RESET", u"最低額", u"入札額を最低入札価格にリセットします。",
         &BidSettingsForm::ResetPrice},
        {"MARKET", u"相場", u"ここひと月の落札相場を検索します。",
         &BidSettingsForm::MarketSearchRequested},
        {"TABLE", u"単位表", u"入札単位表を表示します。",
         &BidSettingsForm::IncrementTableRequested},
    };
    for (const Tool& t : tools) {
        QAction* a = priceBar->addAction(Utf16(t.caption));
        a->setObjectName(QString::fromLatin1(t.key));
        a->setToolTip(Utf16(t.tip));
        connect(a, &QAction::triggered, this, t.slot);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(yen);
    row->addWidget(m_price);
    row->addWidget(priceSpin);
    row->addWidget(priceBar);
    row->addStretch(1);
    grid->addWidget(priceLabel, 1, 0);
    grid->addLayout(row, 1, 1);
}

void BidSettingsForm::BuildTimeRows(QGridLayout* grid) {
    auto* timeLabel = new QLabel(u"入札時刻"_s, this);
    m_bidTime = new QLineEdit(this);
    m_bidTime->setObjectName(u"BidTimeField"_s);
    m_bidTime->setAlignment(Qt::AlignRight);
    m_bidTime->setMaxLength(7);
    m_bidTime->setFixedWidth(70);
    m_bidTime->setToolTip(u"入札する時刻を設定します。単位は秒です。"_s);
    m_bidTime->installEventFilter(this);
    // Arrows, presets and Fill just set the text; this connection then normalises it and updates
    // the detail line, the colour and the warning.
    connect(m_bidTime, &QLineEdit::textChanged, this, &BidSettingsForm::OnBidTimeChanged);
    auto* timeSpin = MakeSpin(
        this, u"BidTimeSpin"_s,
        [this] { m_bidTime->setText(QString::number(FieldValue(m_bidTime) + 1)); },
        [this] { m_bidTime->setText(QString::number(FieldValue(m_bidTime) - 1)); });
    auto* before = new QLabel(u"秒前"_s, this);
    auto* presetBar = new QToolBar(this);
    presetBar->setObjectName(u"BidTimeBar"_s);
    presetBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const Preset& p : kPresets) {
        QAction* a = presetBar->addAction(Utf16(p.caption));
        a->setObjectName(QString::fromLatin1(p.key));
        a->setToolTip(Utf16(p.toolTip));
        // Copied so that the lambda holds the number itself and not a reference to the loop's
        // table entry.
        const qint64 seconds = p.seconds;
        connect(a, &QAction::triggered, this, [this, seconds] { ApplyPreset(seconds); });
        // Compared as strings, since == on the two char pointers would compare addresses.
        if (QLatin1String(p.key) == QLatin1String("MINUTE_05")) {
            auto* menu = new QMenu(this);
            menu->setObjectName(u"MINUTE_05_MENU"_s);
            for (const MenuPreset& m : kPresetMenu) {
                if (Utf16(m.caption) == u"-"_s) {
                    menu->addSeparator();
                    continue;
                }
                QAction* entry = menu->addAction(Utf16(m.caption));
                entry->setObjectName(QString::fromLatin1(m.key));
                const qint64 s = m.seconds;
                connect(entry, &QAction::triggered, this, [this, s] { ApplyPreset(s); });
            }
            a->setMenu(menu);
            // The toolbar made this button for the action. With MenuButtonPopup a click on the
            // button still applies 315 seconds, and the arrow beside it opens the menu.
            if (auto* b = qobject_cast<QToolButton*>(presetBar->widgetForAction(a)))
                b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    auto* row = new QHBoxLayout;
    row->addWidget(m_bidTime);
    row->addWidget(timeSpin);
    row->addWidget(before);
    row->addWidget(presetBar);
    row->addStretch(1);
    grid->addWidget(timeLabel, 2, 0);
    grid->addLayout(row, 2, 1);
    m_detail = new QLabel(this);
    m_detail->setObjectName(u"BidTimeDetail"_s);
    m_detail->setToolTip(u"括弧内は実際に入札する時刻です。"_s);
    grid->addWidget(m_detail, 3, 1);
    m_warning = new QLabel(u"*注:ギリギリだと、間に合わない可能性があります。"_s, this);
    m_warning->setObjectName(u"BidTimeWarning"_s);
    SetTextColour(m_warning, QPalette::WindowText, Qt::red);
    // Hidden until OnBidTimeChanged has a time to judge.
    m_warning->setVisible(false);
    grid->addWidget(m_warning, 4, 1);
}

void BidSettingsForm::BuildNotifyRows(QGridLayout* grid) {
    // Notifications, watch-only and the account.
    m_alarm = new QCheckBox(u"アラームを鳴らす(&S)"_s, this);
    m_alarm->setObjectName(u"Alarm"_s);
    m_alarm->setToolTip(u"条件成立時にアラームを鳴らします。"_s);
    m_alarmSettings = new QPushButton(u"アラーム設定"_s, this);
    m_alarmSettings->setObjectName(u"AlarmSettings"_s);
    m_alarmSettings->setToolTip(
        u"アラームを鳴らす選択をした場合は、サウンドファイルも選択してください。"_s);
    // toggled is emitted on a change only, so the state that matches the unticked box has to be
    // set by hand here. The mail button below works the same way.
    m_alarmSettings->setEnabled(false);
    connect(m_alarm, &QCheckBox::toggled, m_alarmSettings, &QPushButton::setEnabled);
    connect(m_alarmSettings, &QPushButton::clicked, this,
            [this] { Q_EMIT SettingsFieldRequested(u"SOUND"_s); });
    m_mail = new QCheckBox(u"報告メール送信(&M)"_s, this);
    m_mail->setObjectName(u"Mail"_s);
    m_mail->setToolTip(u"条件成立時にメールを送信します。"_s);
    m_mailSettings = new QPushButton(u"メール設定"_s, this);
    m_mailSettings->setObjectName(u"MailSettings"_s);
    m_mailSettings->setToolTip(u"メール送信を選択する場合は、必ずメール設定も行ってください。"_s);
    m_mailSettings->setEnabled(false);
    connect(m_mail, &QCheckBox::toggled, m_mailSettings, &QPushButton::setEnabled);
    connect(m_mailSettings, &QPushButton::clicked, this,
            [this] { Q_EMIT SettingsFieldRequested(u"SMTP"_s); });
    m_watchOnly = new QCheckBox(u"ウォッチのみで入札しない(&W)"_s, this);
    m_watchOnly->setObjectName(u"WatchOnly"_s);
    m_watchOnly->setToolTip(
        u"ここをチェックすると、ウォッチするのみで実際に入札しません。チェックする際は気をつけて下さい。"_s);
    // toggled also fires when the program sets the box, which is why Fill blocks the signal and
    // calls the handler itself.
    connect(m_watchOnly, &QCheckBox::toggled, this, &BidSettingsForm::OnWatchOnlyToggled);
    m_accountLabel = new QLabel(u"アカウント"_s, this);
    m_accountLabel->setObjectName(u"AccountLabel"_s);
    m_account = new QComboBox(this);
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
}

void BidSettingsForm::BuildGroupRow(QGridLayout* grid) {
    // The bid group: once its wanted count is won, its other tasks are not bid on.
    auto* groupLabel = new QLabel(u"グループ(&G)"_s, this);
    groupLabel->setObjectName(u"GroupLabel"_s);
    m_group = new QComboBox(this);
    m_group->setObjectName(u"Group"_s);
    m_group->setEditable(true);
    // Keeps a typed name out of the list when Enter is pressed; the name is read from the edit
    // text instead.
    m_group->setInsertPolicy(QComboBox::NoInsert);
    m_group->setMinimumWidth(200);
    m_group->setToolTip(
        u"同じ物を狙う複数のタスクに同じグループ名を付けると、目標数だけ落札した時点で残りのタスクには入札しません。空欄ならグループなし。"_s);
    // The "&G" of the label works as a shortcut only through its buddy, as a label cannot take the
    // input itself.
    groupLabel->setBuddy(m_group);
    auto* wantLabel = new QLabel(u"目標数"_s, this);
    wantLabel->setObjectName(u"GroupWantLabel"_s);
    m_groupWant = new QSpinBox(this);
    m_groupWant->setObjectName(u"GroupWant"_s);
    m_groupWant->setRange(1, kGroupWantMax);
    m_groupWant->setValue(1);
    m_groupWant->setToolTip(u"このグループで落札したい件数です。"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(m_group);
    row->addSpacing(12);
    row->addWidget(wantLabel);
    row->addWidget(m_groupWant);
    row->addStretch(1);
    grid->addWidget(groupLabel, 7, 0);
    grid->addLayout(row, 7, 1);
}

// --- filling

void BidSettingsForm::Fill(const BidSettingsValues& v, Currency minimum,
                           const QStringList& accounts, const QStringList& groups) {
    // From here to the reset below, changes to the quantity do not run ApplyQuantityRules, which
    // would otherwise judge a form that is only half filled.
    m_updating = true;
    m_quantityMax->setText(u"/ "_s + QString::number(m_item.Quantity) + u"個"_s);
    FillAccounts(accounts);
    // The loaded price is not compared with this minimum; UnitUp, UnitDown and ResetPrice are what
    // apply it.
    m_minimum = minimum;
    SetQuantityText(v.quantity);
    SetPriceField(v.bidPrice);
    m_bidTime->setText(QString::number(v.bidTime));
    m_alarm->setChecked(v.alarm);
    m_mail->setChecked(v.mail);
    {
        // The blocked signal and the direct call below give exactly one run of the handler, even
        // if the tick does not change. m_updating is still set, so the box is coloured without a
        // question.
        const QSignalBlocker block(m_watchOnly);
        m_watchOnly->setChecked(v.watchOnly);
    }
    OnWatchOnlyToggled(m_watchOnly->isChecked());
    (v.allQuantity ? m_allOrNothing : m_partAccepted)->setChecked(true);
    // findText gives -1 for an account that is no longer in the list; such a task falls back to
    // entry 0, the default account.
    const int account = v.account.isEmpty() ? 0 : m_account->findText(v.account);
    m_account->setCurrentIndex(account > 0 ? account : 0);
    m_group->clear();
    m_group->addItems(groups);
    // Adding items to an empty combo box selects the first one. Clearing the selection before the
    // edit text is set keeps a task without a group from showing the first group's name.
    m_group->setCurrentIndex(-1);
    m_group->setEditText(v.group);
    m_groupWant->setValue(std::clamp(v.groupWant, 1, kGroupWantMax));
    // The flag has to fall before the two calls below. ApplyQuantityRules may still override the
    // option just set: a quantity of 1 with allQuantity false ends as all or nothing, while 3 of 5
    // keeps the partial choice. OnBidTimeChanged is called directly because setText emits nothing
    // when the text stays the same.
    m_updating = false;
    ApplyQuantityRules();
    OnBidTimeChanged();
}

void BidSettingsForm::FillAccounts(const QStringList& accounts) {
    m_account->clear();
    m_account->addItem(kDefaultAccount);
    m_account->addItems(accounts);
    // With the default entry alone there is nothing to choose, so the box and its label are greyed
    // out.
    const bool choice = m_account->count() > 1;
    m_account->setEnabled(choice);
    m_accountLabel->setEnabled(choice);
}

void BidSettingsForm::RebuildAccounts(const QStringList& accounts) {
    // The choice is remembered by name, since its index may shift in the new list. If the name is
    // gone, the default account is selected.
    const QString chosen = m_account->currentIndex() > 0 ? m_account->currentText() : QString();
    FillAccounts(accounts);
    const int again = chosen.isEmpty() ? 0 : m_account->findText(chosen);
    m_account->setCurrentIndex(again > 0 ? again : 0);
}

// --- what the fields hold

Currency BidSettingsForm::BidPrice() const {
    return BidPriceFromText(m_price->text());
}

qint64 BidSettingsForm::QuantityValue() const {
    return FieldValue(m_quantity);
}

qint64 BidSettingsForm::BidTimeValue() const {
    return FieldValue(m_bidTime);
}

bool BidSettingsForm::MailTicked() const {
    return m_mail->isChecked();
}

// Quantity and time are returned as the text in the fields. The price goes through Currency first,
// so its form does not depend on whether the field has the focus and shows plain digits or is
// grouped.
TaskDialogFields BidSettingsForm::Fields() const {
    TaskDialogFields f;
    f.quantity = m_quantity->text();
    f.bidPrice = CurrencyToText(BidPrice());
    f.bidTime = m_bidTime->text();
    f.quantityOption = m_allOrNothing->isChecked() ? 0 : 1;
    // The index is -1 while the box has no entries, that is before Fill; it is reported as the
    // default account.
    f.accountIndex = m_account->currentIndex() < 0 ? 0 : m_account->currentIndex();
    f.accountText = m_account->currentText();
    f.alarm = m_alarm->isChecked();
    f.mail = m_mail->isChecked();
    f.watchOnly = m_watchOnly->isChecked();
    // A name of spaces only becomes empty, which means no group.
    f.group = m_group->currentText().trimmed();
    f.groupWant = QString::number(m_groupWant->value());
    return f;
}

TaskDefaults BidSettingsForm::AsDefaults() const {
    TaskDefaults d;
    // Clamped while still 64 bits wide, so the narrowing cannot wrap: 40000 becomes 32767.
    d.Quantity = qint32(std::clamp<qint64>(FieldValue(m_quantity), 0, 32767));
    d.BidPrice = BidPrice();
    d.BidTime = qint32(std::clamp<qint64>(FieldValue(m_bidTime), 0, 2147483647));
    d.AllQuantity = m_allOrNothing->isChecked();
    d.Alarm = m_alarm->isChecked();
    d.Mail = m_mail->isChecked();
    d.WatchOnly = m_watchOnly->isChecked();
    // The default account is kept as an empty string, not as its caption; Fill turns the empty
    // string back into entry 0.
    d.Account = m_account->currentIndex() > 0 ? m_account->currentText() : QString();
    return d;
}

void BidSettingsForm::FocusField(NoticeField field) {
    switch (field) {
    case NoticeField::BidPrice:
        // Giving the price field the focus also runs PriceFocusIn through the event filter, so the
        // amount appears ungrouped and selected.
        m_price->setFocus();
        break;
    case NoticeField::Quantity:
        m_quantity->setFocus();
        break;
    case NoticeField::BidTime:
        m_bidTime->setFocus();
        break;
    case NoticeField::None:
        break;
    }
}

// --- quantity

void BidSettingsForm::SetQuantityText(qint64 quantity) {
    // At least 1, so that the upper bound never lies below the lower one, which std::clamp does
    // not allow. For an item quantity of 5, a request for 6 gives 5 and one for -1 gives 0.
    const qint64 most = std::max<qint64>(1, m_item.Quantity);
    m_quantity->setText(QString::number(std::clamp<qint64>(quantity, 0, most)));
}

void BidSettingsForm::OnQuantityEdited() {
    const QString clamped = NormaliseQuantity(m_quantity->text(), m_item.Quantity);
    if (clamped != m_quantity->text()) {
        // setText would leave the caret at the end, so its place is saved and put back, limited to
        // the new length.
        const int caret = m_quantity->cursorPosition();
        // Without the block, the corrected text would call this handler again from within itself.
        const QSignalBlocker block(m_quantity);
        m_quantity->setText(clamped);
        m_quantity->setCursorPosition(std::min(caret, int(clamped.size())));
    }
    if (!m_updating) ApplyQuantityRules();
}

void BidSettingsForm::ApplyQuantityRules() {
    const bool several = m_item.Quantity > 1;
    m_quantity->setEnabled(several);
    m_quantityLabel->setEnabled(several);
    m_quantitySpin->setEnabled(several);
    const qint64 value = FieldValue(m_quantity);
    // This choice is not undone later: going from 3 to 1 and back to 3 enables the options again
    // but leaves all or nothing selected.
    if (value <= 1) m_allOrNothing->setChecked(true);
    // Both options need a quantity above 1, an item with more than one piece and a site other than
    // Rakuten. There they are only disabled; with a quantity above 1 the selection that Fill made
    // stays.
    const bool options = several && m_item.Site != kRakuten && value > 1;
    m_allOrNothing->setEnabled(options);
    m_partAccepted->setEnabled(options);
}

// --- bid price

void BidSettingsForm::SetPriceField(Currency amount) {
    // The field has two forms: plain digits while it has the focus, grouped digits otherwise.
    // Writing it through this method keeps the form in step with the focus.
    if (m_price->hasFocus()) {
        m_price->setMaxLength(8);
        m_price->setText(QString::number(CurrencyToYenRounded(amount)));
    } else {
        // The limit has to grow before the text is set, because QLineEdit cuts longer text: under
        // a limit of 8, 12,345,678 would become 12,345,6.
        m_price->setMaxLength(10);
        m_price->setText(FormatYenGrouped(amount));
    }
}

void BidSettingsForm::PriceFocusIn() {
    const Currency amount = BidPrice();
    const QString plain = QString::number(CurrencyToYenRounded(amount));
    m_price->setText(plain);
    m_price->setMaxLength(8);
    // Delayed until the event loop runs again, because the mouse click that gave the focus would
    // otherwise place the caret and drop the selection. With m_price as context nothing runs once
    // the field is gone.
    QTimer::singleShot(0, m_price, &QLineEdit::selectAll);
}

void BidSettingsForm::PriceFocusOut() {
    const Currency amount = BidPrice();
    // Raised before the grouped text is set, for the same reason as in SetPriceField.
    m_price->setMaxLength(10);
    m_price->setText(FormatYenGrouped(amount));
}

void BidSettingsForm::UnitUp() {
    const Currency amount = BidPrice();
    // The step belongs to the amount before the change. The minimum is a floor here too: with a
    // minimum of 1000, a field at 300 and a step of 10, the sum of 310 is raised to 1000.
    SetPriceField(std::max(m_minimum, amount + BidIncrement(amount)));
}

void BidSettingsForm::UnitDown() {
    const Currency amount = BidPrice();
    // The step is looked up for the higher amount, so where two steps of the table meet, one up
    // and one down need not lead back to the start. Near the floor, 1050 less a step of 100 gives
    // the minimum of 1000, not 950.
    SetPriceField(std::max(m_minimum, amount - BidIncrement(amount)));
}

void BidSettingsForm::ResetPrice() {
    SetPriceField(m_minimum);
}

// --- bid time

void BidSettingsForm::OnBidTimeChanged() {
    const QString normal = NormaliseBidTime(m_bidTime->text());
    if (normal != m_bidTime->text()) {
        const int caret = m_bidTime->cursorPosition();
        // Keeps the normalised text from starting this handler a second time; the lines below
        // already work with it.
        const QSignalBlocker block(m_bidTime);
        m_bidTime->setText(normal);
        m_bidTime->setCursorPosition(std::min(caret, int(normal.size())));
    }
    const qint64 s = FieldValue(m_bidTime);
    m_detail->setText(BidTimeDetail(s, m_item.EndTime));
    // The colour and the warning share one limit and have to change together: 5 seconds is black
    // without a warning, 4 is red with it.
    SetTextColour(m_bidTime, QPalette::Text, s > 4 ? QColor(Qt::black) : QColor(Qt::red));
    m_warning->setVisible(s < 5);
}

void BidSettingsForm::ApplyPreset(qint64 seconds) {
    // The textChanged handler does the rest; the focus then lets the user adjust the preset by
    // typing.
    m_bidTime->setText(QString::number(seconds));
    m_bidTime->setFocus();
}

// --- watch-only

void BidSettingsForm::OnWatchOnlyToggled(bool checked) {
    // The question comes when the user ticks the box, not when it is unticked or filled. If
    // askYesNo is not set, the tick stands without a question.
    if (checked && !m_updating && askYesNo) {
        const bool yes = askYesNo(
            u"チェックすると、このタスクには、ウォッチ(監視)のみ行い、実際に入札されなくなります。本当によろしいですか？"_s);
        if (!yes) {
            const QSignalBlocker block(m_watchOnly);
            m_watchOnly->setChecked(false);
            // The signal is blocked while the tick is taken back, so the local value has to follow
            // for the colour below to be the normal one.
            checked = false;
        }
    }
    QPalette p = m_watchOnly->palette();
    // Taken from the form, since the box's own palette may still hold the red of an earlier tick.
    const QColor normal = palette().color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, checked ? QColor(Qt::red) : normal);
    p.setColor(QPalette::ButtonText, checked ? QColor(Qt::red) : normal);
    m_watchOnly->setPalette(p);
}

// --- typing and pasting

bool BidSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || (edit != m_price && edit != m_bidTime && edit != m_quantity))
        return QGroupBox::eventFilter(watched, event);
    // Both focus events are handled before the field sees them and are then passed on, so
    // QLineEdit still does its own focus work.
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
                edit == m_price ? RemoveChars(NumericFilter(clip), u","_s) : DigitsOnly(clip);
            // Length after the paste, with the selection replaced. In a price field of 8 digits
            // with 3 selected, pasting 2 gives 8 - 3 + 2 = 7 and fits; pasting 4 gives 9 and is
            // refused.
            const qsizetype length =
                edit->text().size() - edit->selectedText().size() + kept.size();
            if (length > edit->maxLength()) {
                QApplication::beep();
                // Reporting the key as handled keeps QLineEdit from running its own paste, which
                // would cut the text to fit.
                return true;
            }
            // Replaces the selection; the change handlers then apply the limits of the quantity or
            // the bid time.
            edit->insert(kept);
            return true;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Only digits can be typed (backspace and the other editing keys carry no
            // printable text).
            const QChar c = text.at(0);
            // The bid time also takes the full-width digits U+FF10 to U+FF19 of Japanese input;
            // its text goes through NormaliseBidTime afterwards.
            const bool digit = (c >= u'0' && c <= u'9') ||
                               (edit == m_bidTime && c >= QChar(0xFF10) && c <= QChar(0xFF19));
            // Swallows the key, so signs, commas, spaces and letters do not reach the field.
            if (!digit) return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace qv
