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
#include "app/TaskListCommands.h"
#include "ui/BidSettingsForm.h"
#include "ui/GridPictures.h"
#include "ui/TaskItemPane.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "util/PriceRules.h"
#include "util/SiteIds.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// The lowest acceptable bid for the item.
Currency LowestBid(const ItemInfo& item) {
    return MinimumBidPrice(item.Site, item.CurrentPrice, item.Bids, item.StartPrice);
}

} // namespace

TaskPage::TaskPage(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(u"TaskPage"_s);
    setFont(InterfaceFont());
    setToolTip(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    m_itemPane = new TaskItemPane(Item(), this);
    layout->addWidget(m_itemPane);
    ConnectItemPane();
    m_form = new BidSettingsForm(Item(), this);
    m_form->askYesNo = [this](const QString& question) { return AskYesNo(question, false); };
    connect(m_form, &BidSettingsForm::MarketSearchRequested, this, &TaskPage::SearchMarketPrice);
    connect(m_form, &BidSettingsForm::IncrementTableRequested, this, &TaskPage::ShowIncrementTable);
    connect(m_form, &BidSettingsForm::SettingsFieldRequested, this, [this](const QString& field) {
        if (m_hooks.showSettingsField) m_hooks.showSettingsField(field);
    });
    layout->addWidget(m_form);
    BuildButtons();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TaskPage::RefreshRemainingTime);
}

TaskPage::~TaskPage() = default;

// Returns the live slot, not a copy. Both opening methods overwrite it, so a reference obtained
// earlier shows the new item afterwards.
const ItemInfo& TaskPage::Item() const {
    return m_ctx.items[kDialogItemSlot];
}
// Row of the item's site in the task defaults, the site table and the account list: 1 for Rakuten,
// 0 for everything else. These tables have to keep the same row order.
int TaskPage::SiteRow() const {
    return Item().Site == kRakuten ? 1 : 0;
}

// The item site's name in the site table ("ヤフオク!" or "楽天オークション" when unnamed).
QString TaskPage::SiteName() const {
    const QString name = m_ctx.siteTable.Rows[size_t(SiteRow())].Name;
    if (!name.isEmpty()) return name;
    return SiteRow() == 1 ? u"楽天オークション"_s : u"ヤフオク!"_s;
}

void TaskPage::ConnectItemPane() {
    connect(m_itemPane, &TaskItemPane::ItemPageClicked, this,
            [this] { OpenExternal(Item().AffiliateUrl); });
    connect(m_itemPane, &TaskItemPane::SellerClicked, this,
            [this] { OpenExternal(Item().SellerRatingUrl); });
    connect(m_itemPane, &TaskItemPane::KeyClicked, this, &TaskPage::CopyTitleAndKey);
    connect(m_itemPane, &TaskItemPane::SubpageChosen, this, &TaskPage::OpenSubpage);
    connect(m_itemPane, &TaskItemPane::SaveDefaultsChosen, this, &TaskPage::SaveSiteDefaults);
    connect(m_itemPane, &TaskItemPane::DiscardDefaultsChosen, this, &TaskPage::DiscardSiteDefaults);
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
    // Leaves the page without registering anything. Finished(false) is emitted even if the item
    // has no usable address or no web pane is connected.
    connect(m_showInBrowser, &QPushButton::clicked, this, [this] {
        if (m_hooks.showInWebPane && IsWebPageAddress(Item().AffiliateUrl))
            m_hooks.showInWebPane(Item().AffiliateUrl);
        Q_EMIT Finished(false);
    });
    m_register = new QPushButton(u"登録"_s, this);
    m_register->setObjectName(u"RegisterButton"_s);
    m_register->setToolTip(u"この商品をタスクに登録します。"_s);
    // In a dialog this makes Enter register the task.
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
    // The signal is sent on every call, even if the mode stays the same, so the surrounding window
    // can take its caption from it whenever an item is opened.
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
    const TaskDialogVerdict verdict =
        CheckItemForRegistration(item.AuctionId, item.EndTime, m_ctx.clock.Now());
    if (!verdict.Accepted()) {
        ShowMessage(verdict.message, verdict.kind);
        return false;
    }
    const Currency minimum = LowestBid(item);
    Fill(Mode::Register,
         BidSettingsForNewTask(m_ctx.settings.taskDefaults[size_t(SiteRow())], item.Quantity,
                               minimum),
         minimum);
    return true;
}

bool TaskPage::OpenForChange(int taskIndex) {
    if (taskIndex < 0 || taskIndex >= m_ctx.tasks.Count()) return false;
    const BidTask task = m_ctx.tasks.at(taskIndex);
    ItemInfo& slot = m_ctx.items[kDialogItemSlot];
    {
        ItemReaderDeps env = MakeItemReaderDeps(m_ctx);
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
    const TaskDialogVerdict verdict =
        CheckItemForChange(task.Site, slot.AuctionId, slot.EndTime, m_ctx.clock.Now());
    if (!verdict.Accepted()) {
        if (AskYesNo(verdict.message, true)) {
            m_ctx.tasks.DeleteTask(taskIndex, true);
            SaveList();
        }
        return false;
    }
    const Currency minimum = LowestBid(Item());
    Fill(Mode::Change, BidSettingsOfTask(task, minimum), minimum);
    return true;
}

void TaskPage::Fill(Mode mode, const BidSettingsValues& values, Currency minimum) {
    m_itemPane->ShowItem(SiteName(), ItemPicture());
    RefreshRemainingTime();
    m_form->Fill(values, minimum, SiteAccounts(), GroupNamesOf(m_ctx.tasks.Tasks()));
    m_hold->setChecked(values.hold);
    if (m_hooks.selectLoginSite) m_hooks.selectLoginSite(SiteRow());
    SetMode(mode);
    m_delete->setEnabled(m_ctx.tasks.FindTask(Item().Site, Item().AuctionId) >= 0);
}

// The item's first picture (null when there is none or it cannot be loaded).
QPixmap TaskPage::ItemPicture() const {
    QPixmap picture;
    const QString imageUrl = Item().Images[0].Url;
    if (IsWebPageAddress(imageUrl)) {
        if (m_hooks.loadImage) {
            picture = m_hooks.loadImage(imageUrl);
        } else if (m_ctx.fetcher) {
            picture.loadFromData(m_ctx.fetcher->DownloadDirect(imageUrl, QString(), 5000));
        }
    }
    return picture;
}

QStringList TaskPage::SiteAccounts() const {
    QStringList ids;
    for (const AccountEntry& e : m_ctx.accounts.ForRow(SiteRow()))
        ids << e.LoginId;
    return ids;
}

void TaskPage::RebuildAccounts() {
    m_form->RebuildAccounts(SiteAccounts());
}

void TaskPage::RefreshRemainingTime() {
    m_itemPane->ShowRemainingTime(m_ctx.clock.Now());
}

void TaskPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshed at once, because the first tick comes a full second after the start and an old
    // time would show until then.
    RefreshRemainingTime();
    m_clockTimer->start();
}

void TaskPage::hideEvent(QHideEvent* event) {
    m_clockTimer->stop();
    QWidget::hideEvent(event);
}

// --- bid price and bid time

Currency TaskPage::BidPrice() const {
    return m_form->BidPrice();
}

Currency TaskPage::MinimumPrice() const {
    return m_form->Minimum();
}

void TaskPage::UnitUp() {
    m_form->UnitUp();
}

void TaskPage::UnitDown() {
    m_form->UnitDown();
}

void TaskPage::ResetPrice() {
    m_form->ResetPrice();
}

void TaskPage::ApplyPreset(qint64 seconds) {
    m_form->ApplyPreset(seconds);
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
    OpenExternal(MarketSearchUrl(m_ctx.siteHosts, Item().Site, words));
}

void TaskPage::ShowIncrementTable() {
    OpenExternal(BidIncrementHelpUrl(m_ctx.siteHosts, Item().Site));
}

// --- the fields, registering and deleting

TaskDialogFields TaskPage::Fields() const {
    TaskDialogFields f = m_form->Fields();
    f.holdPressed = m_hold->isChecked();
    return f;
}

bool TaskPage::Register() {
    const ItemInfo& item = Item();
    RegistrationRequest request;
    request.site = item.Site;
    request.startPrice = item.StartPrice;
    request.minimumPrice = m_form->Minimum();
    request.bidPrice = BidPrice();
    request.quantity = m_form->QuantityValue();
    request.bidTime = m_form->BidTimeValue();
    request.mail = m_form->MailTicked();
    if (request.mail)
        request.mailSettingsComplete =
            m_hooks.mailSettingsComplete
                ? m_hooks.mailSettingsComplete()
                : MailSettingsComplete(m_ctx.settings.smtpServer, m_ctx.settings.mailAddressTo,
                                       m_ctx.settings.mailAddressFrom);
    const TaskDialogVerdict verdict = CheckRegistration(request);
    if (!verdict.Accepted()) {
        ShowMessage(verdict.message, verdict.kind);
        m_form->FocusField(verdict.focus);
        return false;
    }
    if (m_hooks.stopTourTimer) m_hooks.stopTourTimer();
    // A task for the same item is replaced, never doubled.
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
    // The list is changed and saved only if the task still exists. Settings are applied and the
    // page is closed with success in either case.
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
    m_ctx.settings.taskDefaults[size_t(SiteRow())] = m_form->AsDefaults();
    ShowMessage(u"現在の入札設定を "_s + SiteName() + u" のデフォルトとして登録しました。"_s,
                NoticeKind::Information);
}

void TaskPage::DiscardSiteDefaults() {
    m_ctx.settings.taskDefaults[size_t(SiteRow())] = TaskDefaults();
    ShowMessage(SiteName() + u" のデフォルト入札設定を破棄しました。"_s, NoticeKind::Information);
}

void TaskPage::SaveList() {
    // The hook replaces the whole saving step, including the choice of the file.
    if (m_hooks.saveTaskList) {
        m_hooks.saveTaskList();
        return;
    }
    // The file in use comes first. Only a list without one falls back to the default path, and
    // only if a data folder is known.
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
    if (!out.ok && !out.message.isEmpty()) ShowMessage(out.message, NoticeKind::Warning);
}

void TaskPage::OpenSubpage(const QString& kind) {
    const ItemInfo& item = Item();
    QString address;
    if (item.Site == kRakuten) {
        address = RakutenAffiliateLink(RakutenSubpageUrl(item.Url, kind), m_ctx.siteHosts);
    } else {
        address = UnwrapAffiliateLink(YahooSubpageUrl(item.Url, item.AuctionId, kind, m_ctx.siteHosts),
                                      m_ctx.siteHosts);
        if (!IsYahooAddress(address, m_ctx.siteHosts)) return;
    }
    OpenExternal(address);
}

void TaskPage::CopyTitleAndKey() {
    const QString text = Item().Title + u"("_s + Item().AuctionId + u")"_s;
    if (m_hooks.copyToClipboard)
        m_hooks.copyToClipboard(text);
    else
        QGuiApplication::clipboard()->setText(text);
    ShowMessage(u"クリップボードに、商品名とオークション番号をコピーしました。"_s,
                NoticeKind::Information);
}

void TaskPage::ShowMessage(const QString& text, NoticeKind kind) {
    UiMessageBox::Show(this, u"Quorvin"_s, text,
                       kind == NoticeKind::Warning ? MsgIcon::Warning : MsgIcon::Information,
                       MsgButtons::Ok);
}

bool TaskPage::AskYesNo(const QString& text, bool defaultNo) {
    // Without defaultNo, no preferred answer is passed on. Every result other than Yes, including
    // a dismissed box, counts as No.
    return UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo,
                              defaultNo ? std::optional(MsgAnswer::No) : std::nullopt) ==
           MsgAnswer::Yes;
}

} // namespace qv
