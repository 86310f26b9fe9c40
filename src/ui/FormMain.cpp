#include "ui/FormMain.h"
#include "ui/BusyInputGate.h"
#include "ui/FormMainPorts.h"
#include "ui/ToolbarPictures.h"

#include "store/Settings.h"
#include "notify/desktop/Desktop.h"
#include "notify/desktop/Tray.h"
#include "sites/SiteTable.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskList.h"
#include "tour/BidGate.h"
#include "util/Clock.h"
#include "ui/FormLogo.h"
#include "ui/GridTask.h"
#include "ui/ItemPreviewPane.h"
#include "ui/MainTimers.h"
#include "ui/SplitRail.h"
#include "ui/SearchBox.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "util/SiteIds.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace qv {

namespace {

// The web pane's place until the pane is handed in: white, and telling when it shows.
class WebPanePlaceholder final : public QWidget {
public:
    WebPanePlaceholder(QWidget* parent, std::function<void()> shown)
        : QWidget(parent), m_shown(std::move(shown)) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        m_shown();
    }

private:
    std::function<void()> m_shown;
};

// Check makes the action checkable, DropDown gives it a menu beside the button, and Plain just
// triggers.
enum class Kind { Plain, Check, DropDown };

// The caption is more than a label: it becomes the action's object name and its key in m_actions.
// Changing one here means changing it in the constants below, in TourButtonCaptions and in the
// literal lookups too.
struct ToolbarButton {
    const char16_t* caption;
    const char* picture;
    const char16_t* toolTip;
    Kind kind;
};

// In toolbar order. The site button's picture and tooltip follow the current site.
const ToolbarButton kToolbar[] = {
    {u"ウィンドウシェード", "WINDOW_SHADE", u"ウィンドウシェードをします。", Kind::Plain},
    {u"タイマー", "TIMER", u"巡回開始・停止", Kind::Check},
    {u"シャットダウン", "SHUTDOWN_OFF", u"ONにすると全タスク完了時にシャットダウンします。",
     Kind::Check},
    {u"コンソール", "CONSOLE", u"コンソールを表示します。", Kind::Check},
    {u"表示切替", "CHANGE", u"終了済みオークションを非表示にします。", Kind::Check},
    {u"ファイル", "FILE", u"タスクリストを読み込みます。", Kind::DropDown},
    {u"保存", "SAVE_AS", u"名前をつけてタスクリストを保存します。", Kind::Plain},
    {u"インポート", "IMPORT", u"インポート・同期ウィンドウを表示します。", Kind::Plain},
    {u"タスク", "TASK", u"タスクリストの最新の状態に更新します。", Kind::DropDown},
    {u"ヘルプ", "HELP", u"オンラインヘルプを表示します。", Kind::DropDown},
    {u"環境設定", "OPTION", u"環境設定ウィンドウを表示します。", Kind::Plain},
    {u"ＷＥＢ：ホーム", "HOME", u"ホームに戻ります。", Kind::Plain},
    {u"ＷＥＢ：戻る", "BACK", u"前のページに戻ります。", Kind::Plain},
    {u"ＷＥＢ：進む", "FORWARD", u"先のページに進みます。", Kind::Plain},
    {u"ＷＥＢ：更新", "REFRESH", u"現在のページを再表示します。", Kind::Plain},
    {u"ＷＥＢ：停止", "STOP", u"現在の頁の読み込みを中止します。", Kind::Plain},
    {u"アカウント", "ACCOUNT", u"マイオークションを表示します。", Kind::DropDown},
    {u"サイト選択", kSiteYahoo, u"ヤフオク!", Kind::DropDown},
    {u"商品検索", "SEARCH", u"テキストボックスに入力した内容を検索します。", Kind::DropDown},
};

// These must equal the table's captions character for character, full-width letters included,
// because Action finds a button by its exact caption.
const QString kTimer = QStringLiteral("タイマー");
const QString kShutdown = QStringLiteral("シャットダウン");
const QString kConsole = QStringLiteral("コンソール");
const QString kDisplaySwitch = QStringLiteral("表示切替");
const QString kShade = QStringLiteral("ウィンドウシェード");
const QString kWebBack = QStringLiteral("ＷＥＢ：戻る");
const QString kWebForward = QStringLiteral("ＷＥＢ：進む");

} // namespace

QIcon ToolbarPicture(const QString& key) {
    // The drawn pictures, small and large in one icon, so the toolbar picks by its icon size.
    QIcon icon;
    for (const bool large : {false, true}) {
        const QPixmap picture = qv::ToolbarPicture(key, large);
        // A size without a picture is skipped, so a key without any picture gives an empty icon.
        if (!picture.isNull()) icon.addPixmap(picture);
    }
    return icon;
}

// A number without a case, such as 0 or 3, gives a null icon, and the status bar setters then
// clear their lamp.
QIcon StatusLampPicture(int picture) {
    QStyle* style = QApplication::style();
    switch (picture) {
    case 1: return style->standardIcon(QStyle::SP_MediaStop);
    case 2: return style->standardIcon(QStyle::SP_BrowserReload);
    case 4: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case 5: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 6: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 7: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default: return {};
    }
}

const QStringList& FormMain::ToolbarCaptions() {
    static const QStringList captions = [] {
        QStringList list;
        for (const ToolbarButton& b : kToolbar) list << QString::fromUtf16(b.caption);
        return list;
    }();
    return captions;
}

// The buttons that SetTourButtonsEnabled switches together. Shade, timer, shutdown, console and
// help are left out, so the tour calls do not lock them and the timer button can still stop a
// tour.
const QStringList& FormMain::TourButtonCaptions() {
    static const QStringList captions = {
        QStringLiteral("表示切替"),     QStringLiteral("ファイル"),   QStringLiteral("保存"),
        QStringLiteral("インポート"),   QStringLiteral("タスク"),     QStringLiteral("環境設定"),
        QStringLiteral("ＷＥＢ：ホーム"), QStringLiteral("ＷＥＢ：戻る"), QStringLiteral("ＷＥＢ：進む"),
        QStringLiteral("ＷＥＢ：更新"), QStringLiteral("ＷＥＢ：停止"), QStringLiteral("アカウント"),
        QStringLiteral("サイト選択"),   QStringLiteral("商品検索")};
    return captions;
}

FormMain::FormMain(TaskList& tasks, Settings& settings, const Clock& clock, CTray* tray,
                   QWidget* parent)
    : QMainWindow(parent), m_tasks(tasks), m_settings(settings), m_clock(clock), m_tray(tray) {
    setObjectName(QStringLiteral("FormMain"));
    setFont(InterfaceFont());
    // Created without a parent; BuildPanes puts it into the grid area, which then owns it.
    m_grid = new GridTask(m_tasks, m_settings, clock);
    BuildToolbar();
    BuildPanes();
    BuildStatusBar();
    // Comes after BuildPanes because the connection below needs m_itemPreview.
    m_timers = new MainTimers(*this, m_tasks, m_settings, m_tray, this);
    connect(m_timers, &MainTimers::PreviewRemainingTimeTick, m_itemPreview,
            &ItemPreviewPane::RefreshRemainingTime);
    resize(960, 640);
    LayOut();
    // The window itself holds the focus when it opens, so the search box keeps showing its
    // placeholder until the user goes there.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
}

FormMain::~FormMain() {
    delete m_noTrayNotice.data();
    // A web pane still handed in belongs to its browser session, which deletes it.
    if (m_webPane && m_webPane != m_webPlaceholder) {
        m_webPane->hide();
        m_webPane->setParent(nullptr);
    }
}

void FormMain::BuildToolbar() {
    auto* bar = addToolBar(QStringLiteral("TBar"));
    bar->setObjectName(QStringLiteral("TBar"));
    bar->setMovable(false);
    // Pictures only, as nineteen captions do not fit a window's width; each button's caption
    // and tooltip stay on its action.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    for (const ToolbarButton& b : kToolbar) {
        const QString caption = QString::fromUtf16(b.caption);
        auto* action = new QAction(caption, this);
        action->setObjectName(caption);
        action->setToolTip(QString::fromUtf16(b.toolTip));
        action->setCheckable(b.kind == Kind::Check);
        if (b.kind == Kind::DropDown) {
            auto* menu = new QMenu(this);
            menu->setObjectName(caption + QStringLiteral("Menu"));
            action->setMenu(menu);
        }
        SetActionPicture(action, QString::fromLatin1(b.picture));
        bar->addAction(action);
        if (b.kind == Kind::DropDown)
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        m_actions[caption] = action;
    }
    m_search = new SearchBox(this);
    ReloadSearchHistory();
    connect(m_search, &SearchBox::SearchRequested, this, &FormMain::RunSearch);
    connect(Action(QStringLiteral("商品検索")), &QAction::triggered, this, &FormMain::RunSearch);
    RebuildSavedSearchMenu();
    // Wide enough for the whole placeholder (its grey text is the box's only label).
    const int placeholderWidth =
        m_search->lineEdit()->fontMetrics().horizontalAdvance(SearchPlaceholder());
    m_search->setMinimumWidth(
        std::max(160, placeholderWidth + m_search->sizeHint().width() -
                          m_search->lineEdit()->sizeHint().width() + 16));
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(m_search);
    // While the shutdown button is hidden an empty space of its size stands in its place, so
    // that the buttons after it do not move when a tour shows it.
    auto* gap = new QWidget(bar);
    gap->setObjectName(QStringLiteral("ShutdownGap"));
    m_shutdownGap = bar->insertWidget(Action(kShutdown), gap);

    // The shutdown button is shown only while a tour runs.
    Action(kShutdown)->setVisible(false);
    Action(kShutdown)->setEnabled(false);
    UpdateShutdownGap();
    Action(kWebBack)->setEnabled(false);
    Action(kWebForward)->setEnabled(false);

    connect(Action(kTimer), &QAction::triggered, this, [this](bool checked) {
        if (checked) Q_EMIT TourStartRequested();
        else Q_EMIT TourStopRequested();
    });
    connect(Action(kShutdown), &QAction::toggled, this, [this](bool down) {
        SetShutdownButtonPicture(down ? QStringLiteral("SHUTDOWN_ON")
                                      : QStringLiteral("SHUTDOWN_OFF"));
    });
    connect(Action(kConsole), &QAction::triggered, this, [this](bool checked) {
        ShowConsole(checked);
    });
    connect(Action(kDisplaySwitch), &QAction::toggled, this, [this](bool down) {
        m_grid->SetHideEnded(down);
        m_grid->RebuildTaskGrid();
    });
    connect(Action(kShade), &QAction::triggered, this, [this] { ToggleWindowShade(); });
}

void FormMain::BuildPanes() {
    m_central = new QWidget(this);
    auto* row = new QHBoxLayout(m_central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_splitter = new RailSplitter(m_central);
    m_splitter->setObjectName(QStringLiteral("PictureSplit"));
    m_splitter->setChildrenCollapsible(false);

    // Above the split line: the item preview column (its attribute list reaches the grid's
    // bottom) and the grid over its "no task" label; below it the web or console pane over
    // the whole width.
    auto* upper = new QWidget(m_splitter);
    auto* upperRow = new QHBoxLayout(upper);
    upperRow->setContentsMargins(0, 0, 0, 0);
    upperRow->setSpacing(1);
    m_itemPreview = new ItemPreviewPane(m_clock, upper);
    m_preview = m_itemPreview;
    m_itemPreview->SetBrowserSetting([this] { return m_settings.browser; });
    upperRow->addWidget(m_preview);

    // The grid over its "no task" label: an empty list hides the grid and the label shows.
    auto* gridArea = new QWidget(upper);
    auto* stack = new QGridLayout(gridArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_noTask = new QLabel(
        QStringLiteral("タスクがありません。　まずは、↑の検索ボックスで商品を検索しましょう。"),
        gridArea);
    m_noTask->setObjectName(QStringLiteral("LabelNoTask"));
    m_noTask->setFrameShape(QFrame::Box);
    m_noTask->setAlignment(Qt::AlignCenter);
    m_noTask->setWordWrap(true);
    stack->addWidget(m_noTask, 0, 0);
    m_grid->setParent(gridArea);
    m_grid->setObjectName(QStringLiteral("GridTask"));
    stack->addWidget(m_grid, 0, 0);
    m_grid->raise();
    upperRow->addWidget(gridArea, 1);
    m_splitter->addWidget(upper);

    m_lower = new QStackedWidget(m_splitter);
    // The web pane's place, until the pane is handed in or made when it first shows.
    m_webPane = new WebPanePlaceholder(m_lower, [this] { QueueWebPane(); });
    m_webPane->setObjectName(QStringLiteral("WebMain"));
    m_webPane->setAutoFillBackground(true);
    QPalette white = m_webPane->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_webPane->setPalette(white);
    m_lower->addWidget(m_webPane);
    m_webPlaceholder = m_webPane;
    m_console = new QPlainTextEdit(m_lower);
    m_console->setObjectName(QStringLiteral("TextCons"));
    m_console->setReadOnly(true);
    m_console->setFont(FixedPitchFont());
    m_console->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lower->addWidget(m_console);
    m_splitter->addWidget(m_lower);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Small minimums, so that a short window (the tour's 225 px, the shade) is possible.
    m_grid->setMinimumHeight(kPaneMinimumHeight);
    m_noTask->setMinimumHeight(kPaneMinimumHeight);
    // The split may reach the rail's bottom, leaving the pane no height (its own minimum
    // would keep the split above it).
    m_lower->setMinimumHeight(0);
    m_lower->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    connect(static_cast<RailSplitter*>(m_splitter), &RailSplitter::RailPointer, this,
            [this](int y) {
                m_settings.split = SplitFromRail(y - kRailTop, RailHeight());
                LayOut();
            });
    connect(static_cast<RailSplitter*>(m_splitter), &RailSplitter::RailResized, this,
            &FormMain::LayOut);
    row->addWidget(m_splitter, 1);
    setCentralWidget(m_central);
}

void FormMain::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("SBar"));
    m_markLabel = new QLabel(this);
    m_markLabel->setObjectName(QStringLiteral("マーク"));
    m_markLabel->setFixedWidth(20);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("ステータス"));
    m_busyLamp = new QLabel(this);
    m_busyLamp->setObjectName(QStringLiteral("ビジーLamp"));
    m_busyLamp->setFixedWidth(20);
    m_busyLabel = new QLabel(QStringLiteral("消灯"), this);
    m_busyLabel->setObjectName(QStringLiteral("ビジー"));
    m_reminderLabel = new QLabel(QStringLiteral("--:--"), this);
    m_reminderLabel->setObjectName(QStringLiteral("リマインダ"));
    m_reminderLabel->setToolTip(QStringLiteral("リマインダの残り時間です。"));
    bar->addWidget(m_markLabel);
    bar->addWidget(m_statusLabel, 1);
    m_budgetLabel = new QLabel(this);
    m_budgetLabel->setObjectName(QStringLiteral("予算"));
    m_budgetLabel->setToolTip(QStringLiteral(
        "今月(日本時間)の落札額の合計と、環境設定の1か月の予算です。"));
    bar->addPermanentWidget(m_budgetLabel);
    bar->addPermanentWidget(m_busyLamp);
    bar->addPermanentWidget(m_busyLabel);
    bar->addPermanentWidget(m_reminderLabel);
    SetBusyPanel(1, QStringLiteral("消灯"));
    UpdateBudgetPanel();
}

QString FormMain::BudgetText() const { return m_budgetLabel->text(); }

void FormMain::UpdateBudgetPanel() {
    m_budgetLabel->setText(
        BudgetStatusText(MonthWonTotalYen(m_tasks.Tasks(), m_clock.Now()), m_settings.budget));
}

// Returns null for a caption that is not in the toolbar. Most callers here use the result
// directly, so they must pass captions from the table.
QAction* FormMain::Action(const QString& caption) const {
    const auto it = m_actions.find(caption);
    return it == m_actions.end() ? nullptr : it->second;
}

QString FormMain::ActionPicture(const QString& caption) const {
    QAction* action = Action(caption);
    // An unknown caption gives a null action, which is not a key of the map, so the answer is an
    // empty string.
    const auto it = m_pictures.find(action);
    return it == m_pictures.end() ? QString() : it->second;
}

// The key is kept beside the icon because an icon cannot be turned back into its key:
// SetLargeIcons needs it to draw the other size and ActionPicture to report it.
void FormMain::SetActionPicture(QAction* action, const QString& pictureKey) {
    m_pictures[action] = pictureKey;
    action->setIcon(ToolbarIcon(pictureKey, m_largeIcons));
}

void FormMain::SetLargeIcons(bool large) {
    m_largeIcons = large;
    const int size = large ? kLargeIconSize : kSmallIconSize;
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("TBar"))) bar->setIconSize(QSize(size, size));
    for (const auto& [action, key] : m_pictures) action->setIcon(ToolbarIcon(key, large));
    UpdateShutdownGap();
    LayOut();
}

void FormMain::UpdateShutdownGap() {
    auto* bar = findChild<QToolBar*>(QStringLiteral("TBar"));
    if (!bar || !m_shutdownGap) return;
    QAction* shutdown = Action(kShutdown);
    if (QWidget* gap = bar->widgetForAction(m_shutdownGap)) {
        if (QWidget* button = bar->widgetForAction(shutdown))
            gap->setFixedSize(button->sizeHint());
    }
    m_shutdownGap->setVisible(!shutdown->isVisible());
}

int FormMain::RailHeight() const {
    // A splitter lower than the rail's top would give a negative height, hence the floor of zero.
    return std::max(0, m_splitter->height() - kRailTop);
}

int FormMain::SplitLine() const {
    // value(0) gives 0 if the splitter has no panes yet.
    return m_splitter->sizes().value(0);
}

// The picture changes on every second call. A counter going from 1 to 2 gives frame 1 and the key
// TIMER_ACTIVE_1, and the next call just counts on to 3. At the wrap to 0 the frame is 0, whose
// key has no number.
void FormMain::AdvanceTimerAnimation() {
    m_animationCounter = (m_animationCounter + 1) % (2 * kTimerAnimationFrames);
    if (m_animationCounter % 2 != 0) return;
    const int frame = m_animationCounter / 2;
    SetActionPicture(Action(kTimer), frame == 0 ? QStringLiteral("TIMER_ACTIVE")
                                                : QStringLiteral("TIMER_ACTIVE_%1").arg(frame));
}

QString FormMain::StatusText() const { return m_statusLabel->text(); }
QString FormMain::BusyText() const { return m_busyLabel->text(); }
// isHidden asks about this widget's own state, so the answer stays true while the window shade
// hides the whole central area.
bool FormMain::IsPreviewShown() const { return !m_preview->isHidden(); }
bool FormMain::IsWebPaneShown() const {
    return !m_lower->isHidden() && m_lower->currentWidget() == m_webPane;
}
bool FormMain::IsSearchBoxEnabled() const { return m_search->isEnabled(); }

void FormMain::ReloadSearchHistory() {
    // The cleaned list goes back into the settings first, so the box and the settings hold the
    // same entries.
    m_settings.searchHistory = CleanSearchHistory(m_settings.searchHistory);
    m_search->SetHistory(m_settings.searchHistory);
}

void FormMain::RunSearch() {
    // The item-code search lets events run while it waits: a second Enter meanwhile is ignored.
    if (m_searching) return;
    // Set before anything that can let events run, such as the message box, and cleared on the
    // single way out at the end.
    m_searching = true;
    const QString text = m_search->currentText();
    const QString warning = SearchLengthWarning(text);
    // The warning informs and does not stop the search.
    if (!warning.isEmpty()) MessageBox(warning, MsgIcon::Information, MsgButtons::Ok);
    // Uncovers the web pane, where the result is to appear.
    ShowConsole(false);
    EnsureMinimumHeight();
    const SearchDecision d = DecideSearch(text, m_searchEnv);
    // The two parts of the decision are independent: there may be an address to open, a text for
    // the history, both or neither.
    if (!d.navigateTo.isEmpty()) Q_EMIT NavigateRequested(d.navigateTo);
    if (!d.pushText.isEmpty()) {
        PushSearchHistory(m_settings.searchHistory, d.pushText);
        m_search->SetHistory(m_settings.searchHistory);
        // The box ends up showing the text that went into the history, in place of what was typed.
        m_search->setEditText(d.pushText);
    }
    LayOut();
    m_searching = false;
}

void FormMain::RebuildSavedSearchMenu() {
    QMenu* menu = Action(QStringLiteral("商品検索"))->menu();
    // clear deletes the actions the menu owns, and their connections go with them, so rebuilding
    // leaves no old handlers behind.
    menu->clear();
    QStringList names;
    for (const SavedSearch& s : m_settings.savedSearches) names << s.name;
    for (const SavedSearchMenuEntry& e : SavedSearchMenu(names)) {
        if (e.kind == SavedSearchMenuEntry::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        // A name is shown as it is: "&" would otherwise mark a shortcut letter.
        QString caption = e.caption;
        // "A & B" becomes "A && B", which the menu draws as "A & B". The change is made on a copy,
        // so the entry keeps its plain name.
        QAction* entry = menu->addAction(caption.replace(u'&', QStringLiteral("&&")));
        // The entry is captured by value because the loop's variable is gone by the time of the
        // click.
        connect(entry, &QAction::triggered, this, [this, e] {
            using K = SavedSearchMenuEntry::Kind;
            const SiteHosts& hosts = m_searchEnv.Hosts();
            if (e.kind == K::HowToRegister) {
                Q_EMIT ExternalPageRequested(
                    ManualPageUrl(hosts, QStringLiteral("Page_2_Import.htm#MyShortCut")));
            } else if (e.kind == K::SavedSearchList) {
                Q_EMIT NavigateRequested(
                    m_searchEnv.Sites().Row(QString::fromLatin1(kSiteYahoo)).MenuUrl[12]);
            } else if (e.search >= 0 && size_t(e.search) < m_settings.savedSearches.size()) {
                // The entry stores an index, not the search itself, and the index was tested
                // against the list as it is at the click. If the list has become shorter since the
                // menu was built, such an entry opens nothing.
                const QString address =
                    SavedSearchAddress(m_settings.savedSearches[size_t(e.search)].link, hosts);
                if (!address.isEmpty()) Q_EMIT NavigateRequested(address);
            }
            // Runs for all kinds of entry, even when no page was opened.
            ShowConsole(false);
        });
    }
}

// The values are stored even when the buttons may not change now; SetTourButtonsEnabled applies
// them when it enables the buttons again.
void FormMain::SetWebHistory(bool canGoBack, bool canGoForward) {
    m_canGoBack = canGoBack;
    m_canGoForward = canGoForward;
    // Only while the reload button is enabled: a tour keeps all web buttons disabled.
    if (!Action(QStringLiteral("ＷＥＢ：更新"))->isEnabled()) return;
    Action(kWebBack)->setEnabled(canGoBack);
    Action(kWebForward)->setEnabled(canGoForward);
}

void FormMain::ShowItemPreview(int slot) {
    static const ItemInfo kNoItem;
    // Without an item table, or with a slot outside 0 to kItemSlotCount - 1, the preview gets an
    // empty item under kCurrentItemSlot.
    const bool known = m_items && slot >= 0 && slot < kItemSlotCount;
    m_itemPreview->ShowItem(known ? (*m_items)[size_t(slot)] : kNoItem,
                            known ? slot : kCurrentItemSlot);
}

void FormMain::SetSiteButton(const QString& siteId, const QString& siteName) {
    QAction* site = Action(QStringLiteral("サイト選択"));
    // The site's id serves directly as the key of its toolbar picture.
    SetActionPicture(site, siteId);
    site->setToolTip(siteName);
}

void FormMain::SetReminderPanel(const QString& text) { m_reminderLabel->setText(text); }
QString FormMain::ReminderText() const { return m_reminderLabel->text(); }

// Gives the panes room again before a search result is shown. A window below 320 pixels grows to
// 640; one that is minimised, maximised, shaded or at least 320 high is left alone.
void FormMain::EnsureMinimumHeight() {
    constexpr int kLowest = 320, kRaised = 640;
    if (WindowState() != 0 || m_shadeHeight != 0 || height() >= kLowest) return;
    const QRect screen = ScreenPixels();
    QRect r = geometry();
    r.setHeight(kRaised);
    if (screen.isValid()) {
        // Growing downwards may pass the screen's end, so the window is moved up. With its top at
        // 700 the bottom would be 1339; on a screen ending at 1039 the top moves to 400.
        if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
        if (r.top() < screen.top()) {
            // On a screen lower than 640 the move has pushed the top out of sight. With 600 usable
            // pixels from 0 the top would be -40, so it is set to 0 and the height cut to 600.
            r.moveTop(screen.top());
            r.setHeight(std::min(kRaised, screen.height()));
        }
    }
    setGeometry(r);
}

// --- What the core's ports reach

WindowHost& FormMain::Ports() {
    if (!m_ports) m_ports = std::make_unique<FormMainPorts>(*this);
    return *m_ports;
}

MsgAnswer FormMain::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) {
    return UiMessageBox::Show(this, QStringLiteral("Quorvin"), text, icon, buttons);
}

// With the folder "lists" and the name "a.csv" the dialog starts at "lists/a.csv"; an absolute
// name ignores the folder, and an empty name leaves just the folder.
QString FormMain::SaveFileDialog(const QString& filter, const QString& initialFolder,
                                 const QString& proposedName) {
    // The proposed name may be a list's full path already.
    const QString start = proposedName.isEmpty()               ? initialFolder
                          : QDir::isAbsolutePath(proposedName) ? proposedName
                                                               : initialFolder + QLatin1Char('/') + proposedName;
    return UiFileDialog::Save(this, filter, start);
}

QString FormMain::OpenFileDialog(const QString& filter, const QString& initialFolder) {
    return UiFileDialog::Open(this, filter, initialFolder);
}

// No value means the user cancelled; an empty string means OK was pressed on an empty box. Callers
// must keep the two apart.
std::optional<QString> FormMain::InputBox(const QString& title, const QString& prompt) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

void FormMain::RebuildTaskGrid() {
    m_grid->RebuildTaskGrid();
    UpdateBudgetPanel();
}
void FormMain::RenderTaskRow(int index) {
    m_grid->RenderTaskRow(index);
    // A result or a changed setting shows in the panel with the row.
    UpdateBudgetPanel();
}
void FormMain::SelectTaskRow(int index) { m_grid->SelectTaskRow(index); }

void FormMain::UpdateCaption() {
    if (m_captionSource) setWindowTitle(m_captionSource());
}

bool FormMain::SetDisplayRefreshRunning(bool running) {
    return m_grid->SetDisplayRefreshRunning(running);
}

bool FormMain::IsShiftHeld() const {
    // Asks the system for the keys held now. The state Qt keeps from the last event could be out
    // of date during a long operation.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void FormMain::SetConsoleText(const QString& text) {
    m_console->setPlainText(text);
    // Replacing the text puts the view at the start, so the newest lines at the end are scrolled
    // back into sight.
    m_console->verticalScrollBar()->setValue(m_console->verticalScrollBar()->maximum());
}

void FormMain::SetStatusPanel(const QString& text, int markPicture) {
    // The same again (the tour sets the panels every second): nothing to redraw.
    if (markPicture == m_markPicture && text == m_statusLabel->text()) return;
    m_statusLabel->setText(text);
    m_markPicture = markPicture;
    const QIcon icon = StatusLampPicture(markPicture);
    m_markLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
}

void FormMain::SetBusyPanel(int picture, const QString& text) {
    if (picture == m_busyPicture && text == m_busyLabel->text()) return;
    m_busyPicture = picture;
    const QIcon icon = StatusLampPicture(picture);
    m_busyLamp->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    m_busyLabel->setText(text);
}

// Delivers position and size in twips for saving. The remembered normal geometry comes first, so a
// window that is maximised, minimised or shaded is still saved with its normal size; state and
// shadeHeight tell the rest.
WindowGeometry FormMain::Geometry() const {
    const QRect r = m_normalGeometry.isValid() ? m_normalGeometry : geometry();
    WindowGeometry g;
    g.left = r.left() * kTwipsPerPixel;
    g.top = r.top() * kTwipsPerPixel;
    g.width = r.width() * kTwipsPerPixel;
    g.height = r.height() * kTwipsPerPixel;
    g.state = WindowState();
    g.shadeHeight = m_shadeHeight * kTwipsPerPixel;
    return g;
}

// The counterpart of Geometry. The normal rectangle is set before the state, so that leaving a
// maximised state later has a size to return to. A width or height of zero or less keeps the
// present place.
void FormMain::PlaceWindow(const WindowGeometry& g) {
    if (g.width > 0 && g.height > 0) {
        setGeometry(g.left / kTwipsPerPixel, g.top / kTwipsPerPixel, g.width / kTwipsPerPixel,
                    g.height / kTwipsPerPixel);
        // Stored by hand because RememberNormalGeometry ignores a window that is not yet visible.
        m_normalGeometry = geometry();
    }
    SetWindowState(g.state);
    if (g.shadeHeight > 0 && g.state == 0) {
        // The window was shaded when it was saved: shade it again, restoring to that height.
        SetWindowShaded(true);
        // The shading has just noted the present height as the one to return to; the saved height
        // replaces it.
        m_shadeHeight = g.shadeHeight / kTwipsPerPixel;
    }
}

QRect FormMain::ScreenPixels() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen the result is an invalid rectangle, which EnsureMinimumHeight tests for
    // before using it.
    return s ? s->availableGeometry() : QRect();
}

void FormMain::OpenWithAssociatedApp(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// --- TourWindow

void FormMain::SetTimerButton(bool down, const QString& picture) {
    QAction* timer = Action(kTimer);
    {
        // The button only has to show the state here, so toggled is held back. The block ends
        // before the picture is set.
        const QSignalBlocker block(timer);
        timer->setChecked(down);
    }
    SetActionPicture(timer, picture);
    // The timers are created late in the constructor, so the pointer is tested.
    if (m_timers) m_timers->OnTimerButton(down);
}

void FormMain::SetShutdownButton(bool enabled, bool down, bool visible) {
    QAction* shutdown = Action(kShutdown);
    {
        const QSignalBlocker block(shutdown);
        shutdown->setChecked(down);
    }
    shutdown->setEnabled(enabled);
    shutdown->setVisible(visible);
    UpdateShutdownGap();
}

void FormMain::SetShutdownButtonPicture(const QString& picture) {
    SetActionPicture(Action(kShutdown), picture);
}

bool FormMain::IsShutdownButtonDown() const { return Action(kShutdown)->isChecked(); }

void FormMain::SetTourButtonsEnabled(bool enabled) {
    for (const QString& caption : TourButtonCaptions()) Action(caption)->setEnabled(enabled);
    if (enabled) {
        // The loop has just enabled back and forward with the rest, so both are set again from the
        // stored history state.
        Action(kWebBack)->setEnabled(m_canGoBack);
        Action(kWebForward)->setEnabled(m_canGoForward);
    }
}

void FormMain::SetCompactLayout(bool compact) {
    if (compact && !m_compact) {
        // The user's own size, whatever the tour's style does to the window meanwhile.
        m_geometryBeforeCompact = WindowState() == 0 && m_shadeHeight == 0 && isVisible()
                                      ? geometry()
                                      : m_normalGeometry;
    }
    m_compact = compact;
    m_preview->setVisible(!compact);
    m_search->setEnabled(!compact);
    LayOut();
}

void FormMain::ShowConsole(bool shown) {
    m_consoleShown = shown;
    {
        QAction* console = Action(kConsole);
        const QSignalBlocker block(console);
        console->setChecked(shown);
    }
    m_settings.console = shown ? 1 : 0;
    // A short (compact) window grows until the console shows its lines.
    if (shown && m_compact && WindowState() == 0 && m_shadeHeight == 0) {
        const int needed = CompactHeightWithConsole();
        if (height() < needed) SetWindowHeight(needed);
    }
    LayOut();
}

int FormMain::ConsoleMinimumHeight() const {
    const QFontMetrics metrics(m_console->font());
    const int frame = 2 * m_console->frameWidth();
    const int margins = int(2 * m_console->document()->documentMargin());
    // The lines stay readable above a horizontal scroll bar (long lines do not wrap).
    const int scrollBar = m_console->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                          m_console);
    return kConsoleMinimumLines * metrics.lineSpacing() + frame + margins + scrollBar;
}

int FormMain::CompactHeightWithConsole() const {
    if (!m_consoleShown) return 0;
    // Toolbar, status bar and frames: everything of the window that is not the panes.
    const int chrome = height() - m_splitter->height();
    // The grid keeps its header and a few rows above the console.
    const int gridRows = 4 * std::max(1, m_grid->verticalHeader()->defaultSectionSize());
    const int grid = std::max(kPaneMinimumHeight, gridRows);
    return chrome + grid + m_splitter->handleWidth() + ConsoleMinimumHeight();
}

void FormMain::LayOut() {
    // The console pane, else the web pane outside the compact layout, else the grid alone.
    if (m_consoleShown) m_lower->setCurrentWidget(m_console);
    else m_lower->setCurrentWidget(m_webPane);
    const bool lowerShown = m_consoleShown || !m_compact;
    if (m_shadeHeight == 0) m_lower->setVisible(lowerShown);
    // The grid ends at the rail's top + SPLIT while a pane is shown under it; a console keeps
    // its lines in view as long as the grid keeps its own minimum.
    if (lowerShown) {
        const int total = m_splitter->height() - m_splitter->handleWidth();
        int gridHeight = GridHeightForSplit(m_settings.split, kRailTop, total);
        if (m_consoleShown)
            gridHeight = std::min(gridHeight,
                                  std::max(kPaneMinimumHeight, total - ConsoleMinimumHeight()));
        const QSignalBlocker block(m_splitter);
        m_splitter->setSizes({gridHeight, std::max(0, total - gridHeight)});
    }
    m_grid->ApplyTitleWidth();
}

// 0 is normal, 1 minimised, 2 maximised. A window with both flags counts as minimised, since that
// is tested first.
int FormMain::WindowState() const {
    const Qt::WindowStates s = windowState();
    if (s.testFlag(Qt::WindowMinimized)) return 1;
    if (s.testFlag(Qt::WindowMaximized)) return 2;
    return 0;
}

// Each case changes just the minimised and maximised flags and leaves the other window states
// alone; a number other than 1 or 2 means normal.
void FormMain::SetWindowState(int state) {
    switch (state) {
    case 1: setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized); break;
    case 2: setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); break;
    default: setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
}

void FormMain::SetWindowHeight(int pixels) {
    // The minimum height follows panes hidden just before (the compact layout) at once.
    layout()->activate();
    // A console shown in the compact window keeps its lines.
    if (m_compact) pixels = std::max(pixels, CompactHeightWithConsole());
    resize(width(), pixels);
}

void FormMain::ApplyWindowGeometry() {
    // After the compact layout: the size the user had before it, not the tour's.
    if (!m_compact && m_geometryBeforeCompact.isValid()) {
        m_normalGeometry = m_geometryBeforeCompact;
        m_geometryBeforeCompact = QRect();
    }
    if (WindowState() == 0 && m_normalGeometry.isValid() && m_shadeHeight == 0)
        setGeometry(m_normalGeometry);
}

// The height left with the central area hidden: the size hints of the toolbars plus that of the
// status bar.
int FormMain::ShadedHeight() const {
    int h = 0;
    for (QToolBar* bar : findChildren<QToolBar*>()) h += bar->sizeHint().height();
    return h + statusBar()->sizeHint().height();
}

// m_shadeHeight is both the height to return to and the sign of being shaded: 0 means not shaded.
// A maximised window is not shaded.
void FormMain::ToggleWindowShade() {
    if (WindowState() == 2) return;
    if (m_shadeHeight == 0) {
        // Noted before the resize, so that RememberNormalGeometry sees the window as shaded and
        // does not take the low height for its normal one.
        m_shadeHeight = height();
        // Hidden before the resize, because the minimum heights of the panes would keep the window
        // taller.
        m_central->setVisible(false);
        setMinimumHeight(0);
        resize(width(), ShadedHeight());
    } else {
        const int restore = m_shadeHeight;
        // Cleared before the resize, so that the restored size is remembered as normal again and
        // LayOut may show the lower pane.
        m_shadeHeight = 0;
        m_central->setVisible(true);
        resize(width(), restore);
    }
    LayOut();
}

void FormMain::SetWindowShaded(bool shaded) {
    // Calling it twice with the same value changes nothing, so callers need not ask for the state
    // first.
    if (shaded != IsWindowShaded()) ToggleWindowShade();
}

void FormMain::HideWindow() {
    if (m_tray && HideToTray(this, *m_tray)) return;
    // Without a tray the window is minimised (HideToTray did when it had a tray object); the
    // user is told once that the tour goes on and where the window is.
    if (!m_tray) SetWindowState(1);
    ShowNoTrayNotice();
}

const QString& FormMain::NoTrayNoticeText() {
    static const QString text = QStringLiteral(
        "巡回（自動入札）は続いています。\n"
        "システムトレイが使えないため、ウィンドウを最小化しました。\n"
        "ウィンドウを元に戻すには、タスクバーやウィンドウの一覧（Alt+Tab など）で Quorvin "
        "を選んで下さい。");
    return text;
}

void FormMain::ShowNoTrayNotice() {
    if (m_noTrayNoticeShown) return;
    m_noTrayNoticeShown = true;
    // Not modal and not owned by the minimised window: it stays in view and the tour's timers
    // run on while it is open.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quorvin"),
                                NoTrayNoticeText(), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("NoTrayNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_noTrayNotice = box;
    box->show();
}

void FormMain::SetRemainingTimeText(int index, const QString& text) {
    m_grid->SetRemainingTimeText(index, text);
}

void FormMain::SetStatePicture(int index, int state) { m_grid->SetStatePicture(index, state); }

void FormMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc just leaves a request, which the code running a long operation has to look at. The
        // key arrives here when the focused control has not used it.
        m_stopRequested = true;
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void FormMain::RememberNormalGeometry() {
    // The compact layout's sizes are the tour's, not the user's: they are not remembered.
    if (WindowState() == 0 && m_shadeHeight == 0 && !m_compact && isVisible())
        m_normalGeometry = geometry();
}

void FormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RememberNormalGeometry();
    // The split depends on the splitter's height, so it is worked out again after each resize.
    LayOut();
}

void FormMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberNormalGeometry();
}

// --- Load and close

void FormMain::SetWebPane(QWidget* pane) {
    // Null means going back to the window's own placeholder. Handing in the pane already in place
    // changes nothing.
    QWidget* next = pane ? pane : m_webPlaceholder;
    if (next == m_webPane) return;
    // Asked before the removal, because the stack then switches to another page by itself and the
    // answer would be lost.
    const bool showing = m_lower->currentWidget() == m_webPane;
    const int index = m_lower->indexOf(m_webPane);
    m_lower->removeWidget(m_webPane);
    // A pane handed back leaves the window without being deleted by it.
    if (m_webPane != m_webPlaceholder) {
        m_webPane->hide();
        m_webPane->setParent(nullptr);
    }
    m_webPane = next;
    // The new pane takes the old one's position in the stack, which also becomes its parent.
    m_lower->insertWidget(index, m_webPane);
    if (showing) m_lower->setCurrentWidget(m_webPane);
    LayOut();
}

void FormMain::SetWebPaneSource(std::function<QWidget*()> source) {
    m_webPaneSource = std::move(source);
    if (m_webPaneSource && m_webPlaceholder->isVisible()) QueueWebPane();
}

void FormMain::QueueWebPane() {
    if (m_webPaneQueued || !m_webPaneSource) return;
    m_webPaneQueued = true;
    QTimer::singleShot(0, this, &FormMain::MakeWebPaneIfShown);
}

void FormMain::MakeWebPaneIfShown() {
    m_webPaneQueued = false;
    // Still on screen, and nothing was handed in meanwhile.
    if (!m_webPaneSource || m_webPane != m_webPlaceholder || !m_webPlaceholder->isVisible())
        return;
    const std::function<QWidget*()> source = std::move(m_webPaneSource);
    m_webPaneSource = nullptr;
    if (QWidget* pane = source()) SetWebPane(pane);
}

// The pointer is borrowed: whoever registers the window must pass null before it is destroyed.
void FormMain::SetSplashWindow(FormLogo* splash) { m_splash = splash; }

void FormMain::SetSplashText(const QString& text) {
    // With no splash window registered the text is dropped.
    if (m_splash) m_splash->SetText(text);
}

void FormMain::SetMainWindowBusy(bool busy) {
    const int before = m_busyDepth;
    m_busyDepth = std::max(0, m_busyDepth + (busy ? 1 : -1));
    if (before == 0 && m_busyDepth > 0) {
        if (!m_busyGate) m_busyGate = new BusyInputGate(*this, *m_grid);
        qApp->installEventFilter(m_busyGate);
    } else if (before > 0 && m_busyDepth == 0 && m_busyGate) {
        qApp->removeEventFilter(m_busyGate);
    }
}

// The last step of closing: CloseRequested asks the program, and this call afterwards lets the
// close through. The flag must be set before close, whose event would otherwise be refused and ask
// again.
void FormMain::CloseFinally() {
    m_closingFinally = true;
    close();
}

void FormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Disabling the window (the start-up refresh, any long operation) takes the focus from it;
    // shown or activated without one, the window hands it to its first control, the search
    // box, whose placeholder a focus then wipes. Enabled again, the window takes the focus
    // back, unless the user was typing in the box.
    if (event->type() != QEvent::EnabledChange || !isEnabled()) return;
    QWidget* focus = focusWidget();
    const bool inSearchBox = focus && (focus == m_search || m_search->isAncestorOf(focus));
    if (!focus || (inSearchBox && m_search->IsShowingPlaceholder()))
        setFocus(Qt::OtherFocusReason);
}

void FormMain::closeEvent(QCloseEvent* event) {
    if (m_closingFinally) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The program decides (and runs the close sequence); a disabled window is in the middle of
    // a long operation, which a close must not cut in half.
    event->ignore();
    if (IsBusy())
        Q_EMIT OperationRefusedWhileBusy();
    else
        Q_EMIT CloseRequested();
}

} // namespace qv
