/*
 * Runs the tabbed dialog that edits the program settings and, in registration mode, also hosts the
 * page for adding or changing a task. The constructor builds the frames, fills the fields from the
 * context's settings and only then connects change tracking, so loading does not count as an edit.
 * Edits stay in the widgets until ApplyOptions writes them back, saves them and asks about a
 * restart. Frames are numbered 1 to 4, with 1 for the task page and 2 to 4 for the settings pages,
 * and the tab index maps to them differently in each mode. The free functions at the end open the
 * dialog for a task and place it on screen.
 */
#include "ui/FormOption.h"

#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "report/MailMessage.h"
#include "app/MainWindowCommands.h"
#include "store/Settings.h"
#include "ui/OptionBindings.h"
#include "ui/OptionPageAccount.h"
#include "ui/OptionPageAdvanced.h"
#include "ui/OptionPageEnvironment.h"
#include "ui/TaskPage.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "web/engine/BrowserSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// Height of the tab strip and also the y position at which every frame starts, so both move
// together.
constexpr int kTabTop = 24;
constexpr int kSidebarWidth = 12;
// Fields, lists and buttons one line high; check boxes and options a little less.
constexpr int kRowHeight = 22;
constexpr int kCheckHeight = 20;
// The test pane: how much the dialog grows, and the pane's gap to the tab strip.
constexpr QSize kTestPaneGrowth(1280, 1200);
constexpr int kPaneGap = 4;

// Joins two paragraphs, a blank line and the question whether to restart now. An empty second
// paragraph still leaves its line break behind, which gives one blank line too many; AskRestarts
// removes it for the proxy text.
QString RestartText(const QString& first, const QString& second) {
    return first + u"\r\n"_s + second + u"\r\n\r\n"_s + u"今すぐ再起動しますか？"_s;
}

const QString kTipOk = u"設定を終了したら押してください。"_s;
const QString kTipCancel = u"設定を破棄してウィンドウを閉じます。"_s;
const QString kTipApply = u"この場で設定の変更を適用します。"_s;
const QString kTipSidebar = u"設定項目左側のサイドバーをクリックするとヘルプを表示します。"_s;

// The size a frame needs now. Its layouts are brought up to date first, the innermost first:
// a page filled while hidden has not laid itself out again yet.
QSize NeededSize(QWidget* frame) {
    // findChildren lists a parent before its children, so walking the list backwards reaches inner
    // layouts before the ones that contain them. An outer layout activated first would add up
    // outdated inner sizes.
    const QList<QWidget*> widgets = frame->findChildren<QWidget*>();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (QLayout* l = (*it)->layout()) {
            l->invalidate();
            l->activate();
        }
    }
    if (QLayout* l = frame->layout()) {
        l->invalidate();
        l->activate();
    }
    // Takes the larger value in each direction, so a frame whose hint is below its minimum still
    // gets the minimum.
    return frame->sizeHint().expandedTo(frame->minimumSizeHint());
}

} // namespace

// Drops carriage returns, line feeds, tabs and the Unicode line and paragraph separators without
// putting a space in their place: "a", tab, "b" becomes "ab". The result is never longer than the
// input, and cleaning it again changes nothing.
QString SingleLineText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u'\r' && c != u'\n' && c != u'\t' && c != QChar(0x2028) && c != QChar(0x2029))
            out += c;
    return out;
}

// The order matters: LoadFields uses the pages that BuildWindow creates and the binder made after
// it, and ConnectChangeTracking follows the loading so that filling the fields does not trigger
// its handlers. The enable rules and Apply buttons are then brought up to date once by hand.
FormOption::FormOption(AppContext& ctx, FormOptionHooks hooks, Mode mode, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_hooks(std::move(hooks)), m_mode(mode) {
    setObjectName(u"FormOption"_s);
    // The launch hooks are replaced as a whole when no start function was given, so OpenExternal
    // can use them without a check.
    if (!m_hooks.launch.startProgram) m_hooks.launch = DefaultLaunchHooks();
    if (m_hooks.pauseReminder) m_hooks.pauseReminder();
    BuildWindow();
    m_binder = std::make_unique<SettingsBinder>(*this);
    LoadFields();
    ConnectChangeTracking();
    UpdateEnableRules();
    UpdateApplyButtons();
    // In registration mode the task page ends the dialog through its Finished signal
    // (ConnectTaskPage), so OK and Cancel on the settings tabs are switched off. Apply stays
    // usable and still follows the changes.
    if (m_mode == Mode::Registration) {
        for (int n = 2; n <= 4; ++n) {
            m_ok[n]->setEnabled(false);
            m_cancel[n]->setEnabled(false);
        }
    }
    SelectTab(0);
}

FormOption::~FormOption() {
    // Whatever closed the dialog, the reminder runs again.
    if (m_hooks.resumeReminder) m_hooks.resumeReminder();
    // The test browser's view goes back to its session, hidden; the dialog never deletes it.
    if (m_testPane && m_testPane->parentWidget() == this) {
        m_testPane->hide();
        m_testPane->setParent(nullptr);
    }
}

// Creates every widget once, hidden frames included, and ends by fitting the window to them. A
// task page is not there yet; SetTaskPage adds it later and fits the window again.
void FormOption::BuildWindow() {
    setWindowTitle(u"　環境設定"_s);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(true);
    setFont(InterfaceFont());

    BuildTabStrips();
    const bool registration = m_mode == Mode::Registration;
    // Both strips exist in either mode and only one is shown, so code that loops over m_tabs needs
    // no mode check.
    m_tabs[0]->setVisible(registration);
    m_tabs[1]->setVisible(!registration);

    // Frame 1: a holder for the task page.
    m_frames[1] = new QWidget(this);
    m_frames[1]->setObjectName(u"FrameOption1"_s);
    auto* holderLayout = new QVBoxLayout(m_frames[1]);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    // The pages must exist before their frames are built: BuildSettingsFrame puts each one beside
    // its sidebar, and frame 4 also connects its restore button to m_advanced.
    m_account = new OptionPageAccount(*this);
    m_environment = new OptionPageEnvironment(*this);
    m_advanced = new OptionPageAdvanced(*this);
    BuildSettingsFrame(2, m_account);
    BuildSettingsFrame(3, m_environment);
    BuildSettingsFrame(4, m_advanced);
    for (int n = 1; n <= 4; ++n) m_frames[n]->hide();

    // Compact rows: fields, lists and buttons of the settings pages one line high.
    for (int n = 2; n <= 4; ++n) {
        for (QWidget* w : m_frames[n]->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue; // the spin box's own field follows the spin box
            // Push buttons are tested here, before the abstract button below, because they are
            // abstract buttons too and would otherwise get the lower check box height.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w))
                w->setFixedHeight(kRowHeight);
            else if (qobject_cast<QAbstractButton*>(w))
                w->setFixedHeight(kCheckHeight); // check boxes and options
        }
    }
    // Compact groups: every row keeps its full height within the window.
    for (QGroupBox* g : findChildren<QGroupBox*>()) {
        if (QLayout* l = g->layout()) {
            l->setContentsMargins(6, 2, 6, 2);
            l->setSpacing(1);
        }
        // A fixed vertical policy stops a group from being stretched or squeezed; spare height
        // goes elsewhere in the page.
        g->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    m_notice = new QLabel(this);
    m_notice->setObjectName(u"TextTest"_s);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setFrameShape(QFrame::Box);
    m_notice->setAutoFillBackground(true);
    m_notice->hide();

    // The test pane: the test browser's view, out of sight until a watched login test.
    m_shrink = new QPushButton(u"ウィンドウを戻す"_s, this);
    m_shrink->setObjectName(u"CommandShrink"_s);
    m_shrink->setToolTip(u"動作確認用に拡大したウィンドウを元のサイズに戻します。"_s);
    m_shrink->hide();
    connect(m_shrink, &QPushButton::clicked, this, &FormOption::ShrinkWindow);
    if (m_hooks.testBrowser && m_hooks.testBrowser->View()) {
        // Taken into the dialog only when a test is watched (ShowTestPane): a browser view that
        // has drawn pages, hidden inside a dialog, leaves the whole dialog black on an X
        // display (seen with the task dialog after a login test).
        m_testPane = m_hooks.testBrowser->View();
        m_testPane->setObjectName(u"WebTest"_s);
        m_testPane->hide();
    }
    FitToPages();
}

void FormOption::BuildTabStrips() {
    struct TabDef {
        QString caption, key, tip;
    };
    const QList<TabDef> regTabs = {
        {u"タスク登録"_s, u"TASK_ADD"_s, u"監視する商品を登録します。"_s},
        {u"アカウント設定"_s, u"ACCOUNT"_s, u"アカウント・パスワードの設定をします。"_s},
        {u"環境設定"_s, u"OPTION"_s, u"クオルヴィンの基本的な動作環境を設定します。"_s},
        {u"高度な設定"_s, u"ADVANCED"_s, u"通常は変更する必要のない高度な設定を行います。"_s},
    };
    const QList<TabDef> setTabs = {
        {u"アカウント設定"_s, u"ACCOUNT"_s, u"アカウント・パスワードの設定をします。"_s},
        {u"環境設定"_s, u"OPTION"_s, u"本ソフトの基本的な動作環境を設定します。"_s},
        {u"高度な設定"_s, u"ADVANCED"_s, u"通常は変更する必要のない高度な設定を行います。"_s},
    };
    // Strip 0 serves registration and has the extra task tab; strip 1 serves settings. Tab 0 is
    // therefore frame 1 in the first and frame 2 in the second.
    for (int s = 0; s < 2; ++s) {
        auto* bar = new QTabBar(this);
        bar->setObjectName(u"TabS%1"_s.arg(s));
        bar->setExpanding(false);
        bar->setDrawBase(false);
        for (const TabDef& t : (s == 0 ? regTabs : setTabs)) {
            const int i = bar->addTab(t.caption);
            bar->setTabData(i, t.key);
            bar->setTabToolTip(i, t.tip);
        }
        bar->move(0, 0);
        m_tabs[s] = bar;
        // Connected after the tabs were added, so the change of index that adding the first tab
        // causes does not reach ShowFrame while the frames do not exist yet. SelectTab makes up
        // for it.
        connect(bar, &QTabBar::currentChanged, this, [this, s](int index) {
            // The index is -1 when a strip has no current tab, and that maps to no frame.
            if (index < 0) return;
            ShowFrame(s == 0 ? index + 1 : index + 2);
        });
    }
}

// Builds one settings frame: the page with its sidebar on top, and below it a row with its own OK,
// Cancel and Apply buttons. The buttons are stored under the frame number, so they can be switched
// together for frames 2 to 4.
void FormOption::BuildSettingsFrame(int n, QWidget* page) {
    auto* frame = new QWidget(this);
    frame->setObjectName(u"FrameOption%1"_s.arg(n));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 4, 4);
    v->setSpacing(4);
    v->addWidget(WithSidebar(page, n), 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_ok[n] = OptionPage::MakeButton(frame, u"CommandOK%1"_s.arg(n), u"OK"_s, kTipOk);
    m_cancel[n] = OptionPage::MakeButton(frame, u"CommandCancel%1"_s.arg(n), u"キャンセル"_s, kTipCancel);
    m_apply[n] = OptionPage::MakeButton(frame, u"CommandApply%1"_s.arg(n), u"適用"_s, kTipApply);
    m_apply[n]->setEnabled(false);
    if (n == 4) {
        auto* restore = OptionPage::MakeButton(
            frame, u"CommandRestore"_s, u"初期化"_s,
            u"高度な設定タブ内の設定を初期化します。高度な設定を弄ってQuorvinの挙動が怪しくなった場合に使用してください。"_s);
        // Position 0 is before the stretch, which keeps this button at the left edge, apart from
        // the other three.
        row->insertWidget(0, restore);
        connect(restore, &QPushButton::clicked, m_advanced, &OptionPageAdvanced::RestoreAdvanced);
    }
    for (QPushButton* b : {m_ok[n], m_cancel[n], m_apply[n]}) row->addWidget(b);
    v->addLayout(row);
    // Settings are written and any restart question is answered before the dialog closes. Cancel
    // skips ApplyOptions, so edits not yet applied are dropped with the widgets.
    connect(m_ok[n], &QPushButton::clicked, this, [this] {
        ApplyOptions();
        accept();
    });
    connect(m_cancel[n], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply[n], &QPushButton::clicked, this, &FormOption::ApplyOptions);
    m_frames[n] = frame;
}

void FormOption::FitToPages() {
    // The designed size, widened and heightened where a page needs more: nothing is cut off
    // and nothing scrolls.
    int width = kWidth;
    int height = kHeight;
    // Frame 1 counts only in registration mode, since the settings mode never shows it. The
    // largest need of all counted frames wins, so the window keeps one size across tabs: a page
    // that needs 700 pixels of height makes it at least 724, tab strip included.
    for (int n = m_mode == Mode::Registration ? 1 : 2; n <= 4; ++n) {
        if (!m_frames[n]) continue;
        const QSize need = NeededSize(m_frames[n]);
        width = std::max(width, need.width());
        height = std::max(height, kTabTop + need.height());
    }
    m_fitSize = QSize(width, height);
    setFixedSize(m_fitSize);
    LayOutFrames();
}

void FormOption::LayOutFrames() {
    // The pages keep the fitted size; a watched login test widens the dialog to the right.
    const QSize page = m_fitSize.isValid() ? m_fitSize : size();
    for (QTabBar* bar : m_tabs) bar->resize(page.width(), kTabTop);
    for (int n = 1; n <= 4; ++n)
        if (m_frames[n]) m_frames[n]->setGeometry(0, kTabTop, page.width(), page.height() - kTabTop);
    if (m_notice) m_notice->setGeometry(width() / 2 - 120, height() / 2 - 30, 240, 60);
}

// Puts a narrow clickable bar to the left of a page and records it under the frame number.
// SidebarSpotAt measures clicks against that bar.
QWidget* FormOption::WithSidebar(QWidget* page, int frame) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto* bar = new QLabel(box);
    bar->setObjectName(u"ImageHelp%1"_s.arg(frame));
    bar->setFixedWidth(kSidebarWidth);
    bar->setToolTip(kTipSidebar);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0x4a, 0x7a, 0xb8));
    bar->setPalette(pal);
    bar->setCursor(Qt::PointingHandCursor);
    // A plain label has no click signal, so the dialog watches the bar's events itself in
    // eventFilter.
    bar->installEventFilter(this);
    m_sidebars[frame] = bar;
    h->addWidget(bar);
    // The page at its full size: the window grows to it (FitToPages), nothing scrolls.
    page->setParent(box);
    h->addWidget(page, 1);
    return box;
}

// The holder frame becomes the page's parent and so deletes it together with the dialog. The
// window is fitted again because the page may need more room than the settings frames.
void FormOption::SetTaskPage(QWidget* page) {
    if (!page) return;
    page->setParent(m_frames[1]);
    m_frames[1]->layout()->addWidget(page);
    FitToPages();
}

// Links the task page and the dialog in both directions: the hooks let the page query, focus and
// apply settings, and its signals drive the title and the result. The hooks capture the dialog,
// which holds as the page is its child and does not outlive it.
void FormOption::ConnectTaskPage(TaskPage* page) {
    if (!page) return;
    SetTaskPage(page);
    m_taskPage = page;
    TaskPageHooks& h = page->Hooks();
    h.mailSettingsComplete = [this] { return MailFieldsComplete(); };
    // Any field name other than "SMTP" leads to the sound field.
    h.showSettingsField = [this](const QString& field) {
        if (field == u"SMTP"_s)
            FocusSmtpField();
        else
            FocusSoundField();
    };
    h.selectLoginSite = [this](int siteRow) { m_account->SelectLoginSite(siteRow); };
    h.applySettings = [this] { ApplyOptions(); };
    connect(page, &TaskPage::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(page, &TaskPage::Finished, this,
            [this](bool accepted) { accepted ? accept() : reject(); });
}

bool FormOption::MailFieldsComplete() const {
    return m_environment->MailFieldsComplete();
}

// A strip reports only a change of index. When the wanted tab is already current, as with tab 0
// right after construction, the frame has to be shown directly or none would appear.
void FormOption::SelectTab(int index) {
    QTabBar* bar = m_tabs[m_mode == Mode::Registration ? 0 : 1];
    if (bar->currentIndex() != index)
        bar->setCurrentIndex(index);
    else
        ShowFrame(m_mode == Mode::Registration ? index + 1 : index + 2);
}

// Expects a frame from 1 to 4. Frame 0 means that none was shown yet, so the first call skips
// ShrinkWindow; later switches close the test pane, which belongs to the tab being left.
void FormOption::ShowFrame(int frame) {
    if (frame == m_currentFrame) return;
    if (m_currentFrame != 0) ShrinkWindow();
    for (int n = 1; n <= 4; ++n) m_frames[n]->setVisible(n == frame);
    m_frames[frame]->move(0, kTabTop);
    m_frames[frame]->raise();
    m_currentFrame = frame;
    // Each settings frame has its own OK button, so the Enter key has to follow the visible one.
    // Registration mode sets no default here, as those buttons are disabled.
    if (m_mode == Mode::Settings && frame >= 2) {
        for (int n = 2; n <= 4; ++n) m_ok[n]->setDefault(n == frame);
    }
}

void FormOption::LoadFields() {
    // While this is set, UpdateApplyButtons returns at once, so a half-filled dialog is never
    // compared with the settings.
    m_loading = true;
    const Settings& s = m_ctx.settings;
    // Every field of the binding table.
    m_binder->Load(s);
    // The fields that are not one widget for one setting.
    m_environment->LoadSender(s.mailAddressFrom);
    m_environment->SetGridColours(s.gridColours);
    m_advanced->LoadProxy(s.proxy);
    m_advanced->LoadEngineModes(s);
    m_account->LoadContextMenuCheck();
    // After the multiplex check was loaded: portable mode overrides it.
    m_account->ApplyPortableMode();
    m_loading = false;
}

// Runs in the constructor, before a task page is added. The searches over the whole dialog below
// therefore find the widgets of the settings pages and leave those of the task page untracked.
void FormOption::ConnectChangeTracking() {
    // Single-line fields: line breaks and tabs never reach the settings. Every line edit of the
    // settings tabs is one (the spin boxes' own fields aside).
    for (int n = 2; n <= 4; ++n) {
        for (QLineEdit* e : m_frames[n]->findChildren<QLineEdit*>()) {
            if (qobject_cast<QAbstractSpinBox*>(e->parentWidget())) continue;
            connect(e, &QLineEdit::textChanged, this, [this, e](const QString& text) {
                const QString clean = SingleLineText(text);
                if (clean != text) {
                    // setText moves the cursor to the end, so the position is kept and limited to
                    // the new length: five characters with one line break and the cursor at 5
                    // become four with the cursor at 4.
                    const int pos = e->cursorPosition();
                    e->setText(clean);
                    e->setCursorPosition(std::min<int>(pos, int(clean.size())));
                    return; // the second change runs the tracking
                }
                UpdateApplyButtons();
            });
            e->installEventFilter(this); // select all on focus
        }
    }
    for (QCheckBox* c : findChildren<QCheckBox*>()) {
        if (c->objectName() == u"CheckContextMenu"_s) continue; // acts at once, no setting
        connect(c, &QCheckBox::toggled, this, [this] {
            UpdateEnableRules();
            UpdateApplyButtons();
        });
    }
    // An additional handler for this one box. It runs after the general one, as slots are called
    // in the order they were connected.
    connect(findChild<QCheckBox*>(u"CheckLaunchRefresh"_s), &QCheckBox::toggled, m_account,
            &OptionPageAccount::OnLaunchRefreshToggled);
    for (QRadioButton* r : findChildren<QRadioButton*>())
        connect(r, &QRadioButton::toggled, this, &FormOption::UpdateApplyButtons);
    for (QSpinBox* s : findChildren<QSpinBox*>())
        connect(s, &QSpinBox::valueChanged, this, &FormOption::UpdateApplyButtons);
    // The engine-mode lists are not compared: a change of them alone leaves Apply disabled.
    for (const QString& name : {u"ComboAuth"_s, u"ComboAPI"_s})
        connect(findChild<QComboBox*>(name), &QComboBox::currentIndexChanged, this, [this] {
            UpdateEnableRules();
            UpdateApplyButtons();
        });
}

void FormOption::UpdateEnableRules() {
    for (OptionPage* page : std::initializer_list<OptionPage*>{m_account, m_environment, m_advanced})
        page->UpdateEnableRules();
}

TaskGridColours FormOption::GridColours() const {
    return m_environment->GridColours();
}

// Changes the page's sample only; the settings take the colours over in ApplyOptions.
void FormOption::SetGridColours(const TaskGridColours& colours) {
    m_environment->SetGridColours(colours);
}

void FormOption::EditGridColour(int row, int column) {
    m_environment->EditGridColour(row, column);
}

// Compares the widgets with the current settings and keeps no flag of its own. Putting a field
// back to its saved value therefore counts as unchanged again.
bool FormOption::AnyFieldChanged() const {
    const Settings& s = m_ctx.settings;
    // The composed values first, then every field of the binding table. Not compared: the
    // engine-mode lists and the context-menu check.
    if (m_environment->ComposedSender() != s.mailAddressFrom) return true;
    if (m_advanced->ComposedProxy() != s.proxy) return true;
    if (!(m_environment->GridColours() == s.gridColours)) return true;
    return m_binder->AnyChanged(s);
}

// Writes the fields of all settings tabs, whichever tab the button was on. The settings are
// changed in place, so each comparison with the old value has to come before its assignment.
void FormOption::ApplyOptions() {
    Settings& s = m_ctx.settings;
    // The sender: one setting composed of four fields; a change drops the stored text that
    // could not be opened.
    const QString sender = m_environment->ComposedSender();
    if (sender != s.mailAddressFrom) s.unopened.erase(u"MAIL ADDRESS FROM"_s);
    s.mailAddressFrom = sender;
    // The colours, read back from the sample grid.
    s.gridColours = m_environment->GridColours();
    // The engine modes.
    const bool engineChanged = m_advanced->ApplyEngineModes(s);
    // The proxy: check, address and port; a change asks its own restart question.
    const QString proxy = m_advanced->ComposedProxy();
    // Taken before the assignment below; afterwards the two values are equal and the restart
    // question would never be asked.
    const bool proxyChanged = proxy != s.proxy;
    s.proxy = proxy;
    // Every field of the binding table.
    const BoundRestarts bound = m_binder->Apply(s);
    // Save and show.
    SaveSettings(m_ctx);
    // The settings now hold what the fields show, so this second comparison normally disables the
    // Apply buttons.
    UpdateApplyButtons();
    if (m_hooks.rebuildTaskGrid) m_hooks.rebuildTaskGrid();
    // Asked last, when the settings are already saved and the grid is rebuilt. A restart then
    // finds the new values, and answering No loses nothing.
    const bool restart = AskRestarts(proxyChanged, bound.multiplex, bound.engine || engineChanged);
    if (restart && m_hooks.restart) m_hooks.restart();
}

// Asks one question for each kind of change, so up to three may follow one another. A single Yes
// is enough: Yes for the proxy and No for the engine still returns true, and the caller restarts
// once.
bool FormOption::AskRestarts(bool proxyChanged, bool multiplexChanged, bool engineChanged) {
    bool restart = false;
    const auto ask = [&](const QString& text) {
        if (UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo) ==
            MsgAnswer::Yes)
            restart = true;
    };
    // Both paragraphs are in the first argument here and the second is empty, so RestartText puts
    // three line breaks before the question. The replacement cuts them to two.
    if (proxyChanged)
        ask(RestartText(
            u"プロキシサーバーの設定が変更されたので、Quorvin を再起動して下さい。\r\n"_s
            u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度プロキシサーバーを使用しない設定に戻して下さい。"_s,
            QString())
                .replace(u"\r\n\r\n\r\n"_s, u"\r\n\r\n"_s));
    if (multiplexChanged)
        ask(RestartText(u"多重起動設定が変更されたので、Quorvin を再起動して下さい。"_s,
                        u"また、うまくデータ取得できなくなった場合は\"多重起動を許可する\"チェックを外して下さい。"_s));
    if (engineChanged)
        ask(RestartText(u"内蔵ブラウザの設定が変更されたので、Quorvin を再起動して下さい。"_s,
                        u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度同時接続数を6に戻して下さい。"_s));
    return restart;
}

void FormOption::FocusSoundField() {
    // Both indexes lead to frame 3, the environment page: 2 + 1 in registration mode, 1 + 2 in
    // settings mode. The tab is switched first because a field on a hidden page cannot take the
    // focus.
    SelectTab(m_mode == Mode::Registration ? 2 : 1);
    m_environment->FocusSoundField();
}

void FormOption::FocusSmtpField() {
    SelectTab(m_mode == Mode::Registration ? 2 : 1);
    m_environment->FocusSmtpField();
}

// One result serves all three buttons: a change on one tab enables Apply on the others too, as
// ApplyOptions writes every tab.
void FormOption::UpdateApplyButtons() {
    if (m_loading) return;
    const bool changed = AnyFieldChanged();
    for (int n = 2; n <= 4; ++n)
        if (m_apply[n]) m_apply[n]->setEnabled(changed);
}

// Saves the settings as they are before anything is edited, so they are stored even if the dialog
// is then closed by its title bar. The message box is modal, and the manual opens after it is
// dismissed.
void FormOption::PrepareFirstRun() {
    for (int n = 2; n <= 4; ++n) m_cancel[n]->setEnabled(false);
    SaveSettings(m_ctx);
    UiMessageBox::Show(this, u"Quorvin"_s,
                       u"ようこそQuorvinへ！\r\n初回起動なので、環境設定をします。\r\nよくわからない場合は、オンラインマニュアルを参照してください。"_s,
                       MsgIcon::Information, MsgButtons::Ok);
    OpenHelp(u"Page_0_HowTo.htm#Option"_s);
}

QString FormOption::HelpAddress(const QString& page) const {
    return ManualPageUrl(m_ctx.siteHosts, page);
}

void FormOption::OpenHelp(const QString& page) {
    // Only http and https addresses leave the program (OpenInExternalBrowser checks).
    OpenExternal(HelpAddress(page), QString());
}

// A failure without a message is passed over silently; only one that carries text brings up a
// warning.
void FormOption::OpenExternal(const QString& address, const QString& browser) {
    const LaunchOutcome out = OpenInExternalBrowser(address, browser, m_hooks.launch);
    if (!out.ok && !out.message.isEmpty())
        UiMessageBox::Show(this, u"Quorvin"_s, out.message, MsgIcon::Warning, MsgButtons::Ok);
}

// Returns an index into m_spots, or -1 when no visible group of this frame lies beside the click.
// Where groups overlap, the first in the list wins.
int FormOption::SidebarSpotAt(int frame, int y) const {
    // The group beside the click: the spot whose group spans y (in the sidebar's coordinates).
    for (int i = 0; i < int(m_spots.size()); ++i) {
        const Spot& spot = m_spots[size_t(i)];
        if (spot.frame != frame || !spot.group->isVisible()) continue;
        const QPoint top = spot.group->mapTo(m_frames[frame], QPoint(0, 0));
        const QPoint barTop = m_sidebars[frame]->mapTo(m_frames[frame], QPoint(0, 0));
        // Group and bar are both mapped to the frame, and the difference is the group's top as
        // seen from the bar. With the bar at 0 and a group 80 high at 130, clicks from 130 to 209
        // match.
        const int y0 = top.y() - barTop.y();
        if (y >= y0 && y < y0 + spot.group->height()) return i;
    }
    return -1;
}

// Serves two kinds of watched widgets: the sidebars, which open the manual page of the group
// beside the click, and the line edits, which select their text on focus.
bool FormOption::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int n = 2; n <= 4; ++n) {
            if (watched == m_sidebars[n]) {
                const int spot = SidebarSpotAt(n, static_cast<QMouseEvent*>(event)->position().toPoint().y());
                if (spot >= 0) OpenHelp(m_spots[size_t(spot)].page);
                // A release on a sidebar ends here even when no group is beside it; releases on
                // other widgets go on to the base class.
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusIn) {
        // Queued because a mouse press that gives the focus is handled after this event and would
        // clear a selection made now.
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

// Widens the dialog to the right and puts the browser view there, below the button that undoes it.
// Does nothing when no test browser was given.
void FormOption::ShowTestPane() {
    if (!m_testPane) return;
    const QSize fit = m_fitSize.isValid() ? m_fitSize : QSize(kWidth, kHeight);
    QSize size = fit + kTestPaneGrowth;
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    // The screen limit comes first and the fitted size last, so the pages stay whole even on a
    // small screen. A fit of 600 by 500 grows to 1880 by 1700; a screen of 1920 by 1040 limits
    // that to 1880 by 1040, and the pane is 1276 wide.
    size = size.expandedTo(fit);
    setFixedSize(size);
    const int left = fit.width() + kPaneGap;
    m_shrink->adjustSize();
    m_shrink->move(left, 0);
    m_shrink->show();
    const int top = m_shrink->height();
    if (m_testPane->parentWidget() != this) m_testPane->setParent(this);
    m_testPane->setGeometry(left, top, std::max(0, size.width() - left),
                            std::max(0, size.height() - top));
    // Needed even if the view was visible before, as setParent hides a widget.
    m_testPane->show();
}

// Also called on a change of tab when nothing was widened; it then only sets the same size again.
void FormOption::ShrinkWindow() {
    if (m_testPane) m_testPane->hide();
    m_shrink->hide();
    setFixedSize(m_fitSize.isValid() ? m_fitSize : QSize(kWidth, kHeight));
}

bool FormOption::TestPaneShown() const {
    return m_testPane && m_testPane->isVisible();
}

// One value for the whole program run, shared by all dialogs and returned by reference so that
// callers can update it. It starts empty and is not saved here.
QString& FormOption::LastSoundFolder() {
    static QString folder;
    return folder;
}

QString& FormOption::LastBrowserFolder() {
    static QString folder;
    return folder;
}

void FormOption::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

// Centres the window over its parent, or on the primary screen without one, then lets
// FitWindowRect adjust the result to the available screen areas. Only the position is taken from
// it, never the size.
void PlaceOverParent(QWidget* window, QWidget* parent) {
    // Before the first show the frame size may not include the title bar and borders yet, so the
    // larger of the two sizes is used.
    QRect r(QPoint(0, 0), window->frameGeometry().size().expandedTo(window->size()));
    if (parent)
        r.moveCenter(parent->frameGeometry().center());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        r.moveCenter(s->availableGeometry().center());
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens << s->availableGeometry();
    window->move(FitWindowRect(r, screens).rect.topLeft());
}

// Runs one task dialog to its end and returns true only if it was accepted. A negative index
// registers a new task, any other opens that task for change. If the page refuses to open, the
// dialog is never shown and the result is false; its destructor resumes the reminder on that path
// too.
bool OpenTaskDialog(AppContext& ctx, FormOptionHooks hooks, int taskIndex, QWidget* parent,
                    const std::function<void(TaskPage&)>& prepare) {
    FormOption dialog(ctx, std::move(hooks), FormOption::Mode::Registration, parent);
    auto* page = new TaskPage(ctx);
    dialog.ConnectTaskPage(page);
    // The caller's changes come after the hooks are connected and before the page is opened, so
    // the page can take them into account.
    if (prepare) prepare(*page);
    const bool opened = taskIndex < 0 ? page->OpenForRegistration() : page->OpenForChange(taskIndex);
    if (!opened) return false;
    dialog.setWindowTitle(page->Caption());
    // Opening the page may have changed the room it needs, so the size is worked out again, and
    // before the placing, which depends on it.
    dialog.FitToPages();
    PlaceOverParent(&dialog, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Looks through the program's top-level windows instead of keeping a flag. A dialog in settings
// mode or one that is not visible does not count.
bool TaskDialogIsOpen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* form = qobject_cast<FormOption*>(w);
        if (form && form->DialogMode() == FormOption::Mode::Registration && form->isVisible())
            return true;
    }
    return false;
}

bool OpenTaskDialogForRegistration(AppContext& ctx, QWidget* parent,
                                   const std::function<void(TaskPage&)>& prepare) {
    return OpenTaskDialog(ctx, FormOptionHooks(), -1, parent, prepare);
}

bool OpenTaskDialogForChange(AppContext& ctx, int taskIndex, QWidget* parent,
                             const std::function<void(TaskPage&)>& prepare) {
    // Without this check a negative index would open the dialog for a new registration instead of
    // a change.
    if (taskIndex < 0) return false;
    return OpenTaskDialog(ctx, FormOptionHooks(), taskIndex, parent, prepare);
}

} // namespace qv
