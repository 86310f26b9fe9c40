#include "ui/FormOption.h"

#include "app/AppContext.h"
#include "app/ProgramState.h"
#include "report/MailMessage.h"
#include "app/MainWindowCommands.h"
#include "store/Settings.h"
#include "sites/BidFlows.h"
#include "notify/desktop/SoundPlayer.h"
#include "ui/ColourValues.h"
#include "ui/TaskPage.h"
#include "ui/UiFonts.h"
#include "ui/FormConf.h"
#include "ui/UiMessageBox.h"
#include "util/SiteIds.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <variant>
#include <QWebEngineView>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabTop = 24;
constexpr int kSidebarWidth = 12;
constexpr int kRowHeight = 22;
constexpr int kCheckHeight = 20;
constexpr int kTimeoutMin = 5;
constexpr int kTimeoutMax = 1000;
// The test pane: how much the dialog grows, and the pane's gap to the tab strip.
constexpr int kGrowWidth = 1280;
constexpr int kGrowHeight = 1200;
constexpr int kPaneGap = 4;

qint32 ValueOfColour(const QColor& c) {
    return qint32(c.red() + 256 * c.green() + 65536 * c.blue());
}

QString RestartText(const QString& first, const QString& second) {
    return first + u"\r\n"_s + second + u"\r\n\r\n"_s + u"今すぐ再起動しますか？"_s;
}

const QString kTipOk = u"設定を終了したら押してください。"_s;
const QString kTipCancel = u"設定を破棄してウィンドウを閉じます。"_s;
const QString kTipApply = u"この場で設定の変更を適用します。"_s;
const QString kTipSidebar = u"設定項目左側のサイドバーをクリックするとヘルプを表示します。"_s;
const QString kPortableSuffix = u"(ポータブル版では変更不可)"_s;

class DialogTestMailView final : public TestMailView {
public:
    DialogTestMailView(QWidget* dialog, QLabel* notice) : m_dialog(dialog), m_notice(notice) {}
    void SetDialogEnabled(bool enabled) override { m_dialog->setEnabled(enabled); }
    void ShowSendingNotice(bool visible) override {
        m_notice->setText(u"メール送信中…"_s);
        m_notice->setVisible(visible);
        if (visible) m_notice->raise();
        QCoreApplication::processEvents();
    }
    void ShowWarning(const QString& text) override {
        UiMessageBox::Show(m_dialog, u"Quorvin"_s, text, MsgIcon::Warning, MsgButtons::Ok);
    }
    void ShowInformation(const QString& text) override {
        UiMessageBox::Show(m_dialog, u"Quorvin"_s, text, MsgIcon::Information, MsgButtons::Ok);
    }

private:
    QWidget* m_dialog;
    QLabel* m_notice;
};

// Line edit whose change runs the dialog's cleaning and change tracking.
QLineEdit* MakeEdit(QWidget* parent, const QString& name, bool password = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

QSpinBox* MakeSpin(QWidget* parent, const QString& name, int min, int max, int maxChars) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setAccelerated(true);
    // At most maxChars characters typed.
    if (auto* edit = s->findChild<QLineEdit*>()) edit->setMaxLength(maxChars);
    s->setMinimumWidth(64);
    s->setMaximumWidth(80);
    return s;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& tip = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

// A small button only as wide as its caption (the picture buttons of the design).
QPushButton* Compact(QPushButton* b) {
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
    return b;
}

QLabel* LinkLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(u"<a href=\"#\">"_s + text.toHtmlEscaped() + u"</a>"_s, parent);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

// The size a frame needs now. Its layouts are brought up to date first, the innermost first:
// a page filled while hidden has not laid itself out again yet.
QSize NeededSize(QWidget* frame) {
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
    return frame->sizeHint().expandedTo(frame->minimumSizeHint());
}

// One row of a table of controls: a check box, a labelled field or a plain label.
struct CheckDef {
    QCheckBox** box;
    QString name, caption;
};
struct EditDef {
    QString label;
    QLineEdit** edit;
    QString name;
    bool password = false;
};

// The check boxes of a table, in order, into the layout.
void AddChecks(QWidget* parent, QBoxLayout* layout, std::initializer_list<CheckDef> defs) {
    for (const CheckDef& d : defs) {
        *d.box = MakeCheck(parent, d.name, d.caption);
        layout->addWidget(*d.box);
    }
}

// Labels in column 0 and their fields in column 1 (spanning `span` columns), from `row` on.
void AddLabelledEdits(QWidget* parent, QGridLayout* grid, int row,
                      std::initializer_list<EditDef> defs, int span = 1) {
    for (const EditDef& d : defs) {
        *d.edit = MakeEdit(parent, d.name, d.password);
        grid->addWidget(new QLabel(d.label, parent), row, 0);
        grid->addWidget(*d.edit, row, 1, 1, span);
        ++row;
    }
}

// Widgets side by side (a text is a label), then a stretch.
QHBoxLayout* Row(QWidget* parent, std::initializer_list<std::variant<QWidget*, QString>> parts) {
    auto* h = new QHBoxLayout;
    for (const auto& part : parts) {
        if (const auto* w = std::get_if<QWidget*>(&part))
            h->addWidget(*w);
        else
            h->addWidget(new QLabel(std::get<QString>(part), parent));
    }
    h->addStretch(1);
    return h;
}

} // namespace

TaskGridColours StandardGridColours() {
    return TaskGridColours{}; // the settings' defaults: the system colours
}

TaskGridColours VividGridColours() {
    TaskGridColours c;
    c.enableNormal = 0;
    c.enableTime = 255;
    c.enablePrice = 16711680;
    c.enableBack = 16777215;
    c.disableNormal = 0;
    c.disableTime = 0;
    c.disablePrice = 0;
    c.disableBack = 12566463;
    return c;
}

QString ComposeProxy(bool use, const QString& address, const QString& port) {
    QString value = address.trimmed() + u':' + port.trimmed();
    if (!use) value.prepend(u'*');
    return value;
}

const QString kSoundChooserFilter = u"サウンド (*.wav;*.mp3)|*.wav;*.mp3"_s;
const QString kBrowserChooserFilter = u"ブラウザのプログラム(*)|*"_s;

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
#ifndef Q_OS_WIN
            // Programs here have no extension: the chooser lists every file.
            if (pattern.compare(u"*.exe"_s, Qt::CaseInsensitive) == 0) {
                patterns << u"*"_s;
                continue;
            }
#endif
            patterns << pattern;
        }
        patterns.removeDuplicates();
        // The description's own pattern list in brackets gives way to the real one.
        QString description = parts[i].trimmed();
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0 && description.endsWith(u')')) description = description.left(open).trimmed();
        out << description + u" ("_s + patterns.join(u' ') + u')';
    }
    return out.join(u";;"_s);
}

QString SingleLineText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u'\r' && c != u'\n' && c != u'\t' && c != QChar(0x2028) && c != QChar(0x2029))
            out += c;
    return out;
}

FormOption::FormOption(AppContext& ctx, FormOptionHooks hooks, Mode mode, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_hooks(std::move(hooks)), m_mode(mode) {
    setObjectName(u"FormOption"_s);
    if (!m_hooks.launch.startProgram) m_hooks.launch = DefaultLaunchHooks();
    if (m_hooks.pauseReminder) m_hooks.pauseReminder();
    BuildWindow();
    LoadFields();
    ConnectChangeTracking();
    UpdateEnableRules();
    UpdateApplyButtons();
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

void FormOption::BuildWindow() {
    setWindowTitle(u"　環境設定"_s);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(true);
    setFont(InterfaceFont());

    // Tab strips.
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
        connect(bar, &QTabBar::currentChanged, this, [this, s](int index) {
            if (index < 0) return;
            ShowFrame(s == 0 ? index + 1 : index + 2);
        });
    }
    const bool registration = m_mode == Mode::Registration;
    m_tabs[0]->setVisible(registration);
    m_tabs[1]->setVisible(!registration);

    // Frame 1: a holder for the task page.
    m_taskPageHolder = new QWidget(this);
    m_taskPageHolder->setObjectName(u"FrameOption1"_s);
    auto* holderLayout = new QVBoxLayout(m_taskPageHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_frames[1] = m_taskPageHolder;

    QWidget* pages[5] = {nullptr, nullptr, BuildAccountFrame(), BuildOptionFrame(),
                         BuildAdvancedFrame()};
    for (int n = 2; n <= 4; ++n) {
        auto* frame = new QWidget(this);
        frame->setObjectName(u"FrameOption%1"_s.arg(n));
        auto* v = new QVBoxLayout(frame);
        v->setContentsMargins(0, 0, 4, 4);
        v->setSpacing(4);
        v->addWidget(WithSidebar(pages[n], n), 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        m_ok[n] = MakeButton(frame, u"CommandOK%1"_s.arg(n), u"OK"_s, kTipOk);
        m_cancel[n] = MakeButton(frame, u"CommandCancel%1"_s.arg(n), u"キャンセル"_s, kTipCancel);
        m_apply[n] = MakeButton(frame, u"CommandApply%1"_s.arg(n), u"適用"_s, kTipApply);
        m_apply[n]->setEnabled(false);
        if (n == 4) {
            auto* restore = MakeButton(
                frame, u"CommandRestore"_s, u"初期化"_s,
                u"高度な設定タブ内の設定を初期化します。高度な設定を弄ってQuorvinの挙動が怪しくなった場合に使用してください。"_s);
            row->insertWidget(0, restore);
            connect(restore, &QPushButton::clicked, this, &FormOption::RestoreAdvanced);
        }
        for (QPushButton* b : {m_ok[n], m_cancel[n], m_apply[n]}) row->addWidget(b);
        v->addLayout(row);
        connect(m_ok[n], &QPushButton::clicked, this, [this] {
            ApplyOptions();
            accept();
        });
        connect(m_cancel[n], &QPushButton::clicked, this, &QDialog::reject);
        connect(m_apply[n], &QPushButton::clicked, this, &FormOption::ApplyOptions);
        m_frames[n] = frame;
    }
    for (int n = 1; n <= 4; ++n) m_frames[n]->hide();

    // Compact rows: fields, lists and buttons of the settings pages one line high.
    for (int n = 2; n <= 4; ++n) {
        for (QWidget* w : m_frames[n]->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue; // the spin box's own field follows the spin box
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

void FormOption::FitToPages() {
    // The designed size, widened and heightened where a page needs more: nothing is cut off
    // and nothing scrolls.
    int width = kWidth;
    int height = kHeight;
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
    bar->installEventFilter(this);
    m_sidebars[frame] = bar;
    h->addWidget(bar);
    // The page at its full size: the window grows to it (FitToPages), nothing scrolls.
    page->setParent(box);
    h->addWidget(page, 1);
    return box;
}

QGroupBox* FormOption::AddGroup(QBoxLayout* page, const QString& title, int frame,
                                const QString& help) {
    auto* g = new QGroupBox(title, page->parentWidget());
    page->addWidget(g);
    if (!help.isEmpty()) m_spots.push_back({frame, g, help});
    return g;
}

QHBoxLayout* FormOption::SoundRow(QWidget* parent, int i) {
    auto* h = new QHBoxLayout;
    m_sound[i] = MakeEdit(parent, u"TextSound%1"_s.arg(i));
    m_soundPlay[i] = MakeButton(parent, u"CommandPlay%1"_s.arg(i), u"▶"_s,
                                u"サウンドの試聴を行います。"_s);
    m_soundPick[i] = MakeButton(parent, u"CommandPick%1"_s.arg(i), u"…"_s,
                                u"サウンドファイルを選択します。"_s);
    m_soundPlay[i]->setFixedWidth(28);
    m_soundPick[i]->setFixedWidth(28);
    connect(m_soundPlay[i], &QPushButton::clicked, this, [this, i] {
        if (m_hooks.playSound) m_hooks.playSound(m_sound[i]->text());
    });
    connect(m_soundPick[i], &QPushButton::clicked, this, [this, i] { PickSound(i); });
    h->addWidget(m_sound[i], 1);
    h->addWidget(m_soundPlay[i]);
    h->addWidget(m_soundPick[i]);
    return h;
}

QWidget* FormOption::BuildAccountFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    m_tabSite = new QTabBar(page);
    m_tabSite->setObjectName(u"TabSite"_s);
    m_tabSite->addTab(u"ヤフオク!"_s);
    m_tabSite->setTabData(0, QString(kYahoo));
    m_tabSite->setTabToolTip(0, u"ヤフオク!のログイン設定"_s);
    m_tabSite->addTab(u"楽天オークション"_s);
    m_tabSite->setTabData(1, QString(kRakuten));
    m_tabSite->setTabToolTip(1, u"楽天オークションのログイン設定"_s);
    v->addWidget(m_tabSite);

    // The two sites' login frames: the same controls under each site's names.
    struct SiteDef {
        QString title, idLabel, suffix, testTip, multiTip, registerText, help;
        QLineEdit **id, **password, **timeout;
        QCheckBox** restore;
    };
    const SiteDef sites[2] = {
        {u"       Yahoo!オークション ログイン設定"_s, u"Yahoo!JAPAN ID"_s, u"Yahoo"_s,
         u"現在の設定でヤフオク!にログインできるか確かめます。シフトキーを押しながら開始すると、ログイン過程を見ることが出来ます。"_s,
         u"マルチアカウントの編集を行います。通常はアカウントは一つで十分ですので編集の必要はありません。"_s,
         u"Yahoo!JAPAN IDを作成する"_s, u"Page_6_Option.htm#Account_Yahoo"_s, &m_yahooEmail,
         &m_yahooPassword, &m_yahooTimeout, &m_yahooRestore},
        {u"       楽天オークション ログイン設定"_s, u"ユーザID(メールアドレス)"_s, u"Rakuten"_s,
         u"現在の設定で楽天オークションにログインできるか確かめます。"_s, QString(),
         u"楽天会員登録をする"_s, u"Page_6_Option.htm#Account_Rakuten"_s, &m_rakutenEmail,
         &m_rakutenPassword, &m_rakutenTimeout, &m_rakutenRestore},
    };
    for (int site = 0; site < 2; ++site) {
        const SiteDef& d = sites[site];
        QGroupBox* g = AddGroup(v, d.title, 2, d.help);
        auto* grid = new QGridLayout(g);
        grid->setVerticalSpacing(2);
        AddLabelledEdits(g, grid, 0,
                         {{d.idLabel, d.id, u"Text%1EMail"_s.arg(d.suffix)},
                          {u"パスワード"_s, d.password, u"Text%1Password"_s.arg(d.suffix), true}},
                         3);
        *d.restore = MakeCheck(g, u"Check%1Restore"_s.arg(d.suffix),
                               u"終了時にこのアカウントでログイン"_s);
        grid->addWidget(*d.restore, 2, 0, 1, 2);
        *d.timeout = MakeEdit(g, u"Text%1TimeOut"_s.arg(d.suffix));
        (*d.timeout)->setMaxLength(3);
        (*d.timeout)->setMaximumWidth(50);
        grid->addWidget(new QLabel(u"タイムアウト時間"_s, g), 3, 0);
        grid->addLayout(Row(g, {*d.timeout, u"秒"_s}), 3, 1);
        auto* test = MakeButton(g, u"CommandTestLogin%1"_s.arg(site), u"ログインテスト"_s, d.testTip);
        connect(test, &QPushButton::clicked, this, [this, site] { RunLoginTest(site); });
        grid->addWidget(test, 3, 2);
        auto* multi =
            Compact(MakeButton(g, u"CommandMultiAccount%1"_s.arg(site), u"複数"_s, d.multiTip));
        multi->setEnabled(bool(m_hooks.openAccountManager));
        connect(multi, &QPushButton::clicked, this, [this, site] {
            if (!m_hooks.openAccountManager) return;
            m_hooks.openAccountManager(site);
            // The task tab offers the accounts as they are now.
            if (m_taskPage) m_taskPage->RebuildAccounts();
        });
        grid->addWidget(multi, 3, 3);
        auto* reg = LinkLabel(g, d.registerText);
        reg->setObjectName(u"LabelRegister%1"_s.arg(site));
        connect(reg, &QLabel::linkActivated, this, [this, site] {
            const QString url =
                site == 0 ? m_ctx.hosts.Url(QString::fromLatin1(role::kYahooIdRegistrationHost), u"/config/eval_register"_s)
                          : m_ctx.hosts.Url(QString::fromLatin1(role::kRakutenMembershipHelpHost), u"/myrakuten/help/"_s);
            OpenExternal(url, QString());
        });
        grid->addWidget(reg, 2, 2, 1, 2, Qt::AlignRight);
        if (site == 0) {
            auto* status = new QPushButton(u"利用登録"_s, g);
            status->setObjectName(u"CommandAccountStatus"_s);
            status->setToolTip(
                u"ヤフオク!でどこまでの入札が可能かを確認する為に、利用登録確認ページを表示します。"_s);
            status->setEnabled(m_hooks.browserProfile != nullptr);
            connect(status, &QPushButton::clicked, this, &FormOption::OpenAccountStatus);
            grid->addWidget(status, 4, 3);
        }
        m_siteFrames[site] = g;
    }
    m_siteFrames[1]->hide();
    connect(m_tabSite, &QTabBar::currentChanged, this, [this](int i) {
        m_siteFrames[0]->setVisible(i == 0);
        m_siteFrames[1]->setVisible(i == 1);
    });

    QGroupBox* ui = AddGroup(v, u"インターフェイス"_s, 2, u"Page_6_Option.htm#Interface"_s);
    auto* uv = new QVBoxLayout(ui);
    AddChecks(ui, uv,
              {{&m_multiplex, u"CheckMultiplex"_s, u"多重起動を許可する(※要再起動)"_s},
               {&m_largeIcon, u"CheckLargeIcon"_s, u"ツールバーのアイコンを大きくする(※要再起動)"_s},
               {&m_confirmTimer, u"CheckConfirmTimer"_s,
                u"終了時にタイマー動作確認のメッセージを表示"_s}});

    QGroupBox* launch = AddGroup(v, u"起動時の処理"_s, 2, u"Page_6_Option.htm#Launch"_s);
    auto* lv = new QVBoxLayout(launch);
    AddChecks(launch, lv,
              {{&m_launchRefresh, u"CheckLaunchRefresh"_s, u"入札タスクを最新の状態に更新する"_s},
               {&m_launchMyShortcut, u"CheckLaunchMyShortCut"_s,
                u"ヤフオク!の\"保存した検索条件\"を同期する"_s}});

    QGroupBox* fail = AddGroup(v, u"入札失敗時の処理"_s, 2, u"Page_6_Option.htm#Failsafe"_s);
    auto* fg = new QGridLayout(fail);
    fg->setVerticalSpacing(2);
    m_failureSound = MakeCheck(fail, u"CheckFailureSound"_s, u"アラームを鳴らす"_s);
    fg->addWidget(m_failureSound, 0, 0);
    fg->addLayout(SoundRow(fail, 1), 0, 1);
    m_retry = MakeCheck(fail, u"CheckRetry"_s, u"リトライする"_s);
    m_retryInterval = MakeSpin(fail, u"TextRetryInterval"_s, 3, 9999, 4);
    m_retryTimes = MakeSpin(fail, u"TextRetryTimes"_s, 1, 10, 2);
    fg->addLayout(Row(fail, {m_retry, m_retryInterval, u"秒間隔で、"_s, m_retryTimes,
                             u"回までリトライ"_s}),
                  1, 0, 1, 2);

    QGroupBox* ctxBox = AddGroup(v, u"ブラウザから開く (デスクトップエントリ)"_s, 2,
                                 u"Page_6_Option.htm#ContextMenu"_s);
    auto* cv = new QVBoxLayout(ctxBox);
    m_contextMenu = MakeCheck(ctxBox, u"CheckContextMenu"_s, kContextMenuText);
    cv->addWidget(m_contextMenu);
    connect(m_contextMenu, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        const QString exe = m_ctx.startup.programFolder + u'/' + m_ctx.startup.programExecutable;
        ContextMenuEntry entry(exe);
        if (on)
            entry.Install();
        else
            entry.Remove();
        m_contextMenu->setToolTip(ContextMenuCheckTip(entry.IsInstalled()));
    });

    QGroupBox* disp = AddGroup(v, u"タスク表示項目"_s, 2, QString());
    auto* dh = new QHBoxLayout(disp);
    AddChecks(disp, dh,
              {{&m_disp[0], u"CheckDispID"_s, u"入札ID"_s},
               {&m_disp[1], u"CheckDispSellerID"_s, u"出品者"_s},
               {&m_disp[2], u"CheckDispSellerLocation"_s, u"出品地域"_s},
               {&m_disp[3], u"CheckDispBids"_s, u"入札数"_s},
               {&m_disp[4], u"CheckDispBidOrBuy"_s, u"即決価格"_s},
               {&m_disp[5], u"CheckDispGroup"_s, u"グループ"_s}});
    v->addStretch(1);
    return page;
}

QWidget* FormOption::BuildOptionFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    QGroupBox* mail = AddGroup(v, u"メール設定"_s, 3, u"Page_6_Option.htm#Mail"_s);
    auto* mg = new QGridLayout(mail);
    mg->setVerticalSpacing(2);
    AddLabelledEdits(mail, mg, 0,
                     {{u"SMTPサーバー(送信)"_s, &m_smtp, u"TextMailSMTP"_s},
                      {u"宛先メールアドレス"_s, &m_mailTo, u"TextMailToAddress"_s},
                      {u"宛先のお名前(任意)"_s, &m_mailToName, u"TextMailToName"_s},
                      {u"送信元のメールアドレス"_s, &m_mailFrom, u"TextMailFrAddress"_s},
                      {u"送信者のお名前(任意)"_s, &m_mailFromName, u"TextMailFrName"_s}});

    QGroupBox* auth = AddGroup(v, u"認証設定"_s, 3, QString());
    auto* ag = new QGridLayout(auth);
    ag->setVerticalSpacing(2);
    m_auth = new QComboBox(auth);
    m_auth->setObjectName(u"ComboAuth"_s);
    m_auth->addItems({QString::fromUtf16(kMailNoAuth), u"LOGIN"_s, u"CRAM-MD5"_s, u"PLAIN"_s});
    m_authAccount = MakeEdit(auth, u"TextAuthAccount"_s);
    m_authPassword = MakeEdit(auth, u"TextAuthPassword"_s, true);
    m_authAccountLabel = new QLabel(u"アカウント名"_s, auth);
    m_authPasswordLabel = new QLabel(u"パスワード"_s, auth);
    m_toPhone = MakeCheck(auth, u"CheckToPhone"_s, u"携帯"_s);
    m_toPhone->setToolTip(
        u"携帯メールの場合は、文字数制限などを考慮して、タイトルや本文を短めに構成します。"_s);
    m_patchGarbled = MakeCheck(auth, u"CheckPatchMisconversion"_s, u"文字化け対策"_s);
    m_patchGarbled->setToolTip(
        u"AU等で文字化け・受信エラー等の問題が発生する場合にチェックすると直るかも知れません。直らない場合は諦めてください。"_s);
    m_testMail = MakeButton(auth, u"CommandTestSendMail"_s, u"送信テスト"_s);
    m_testMail->setEnabled(m_hooks.mailTransport != nullptr);
    connect(m_testMail, &QPushButton::clicked, this, &FormOption::RunTestMail);
    ag->addWidget(m_auth, 0, 0);
    ag->addWidget(m_authAccountLabel, 0, 1);
    ag->addWidget(m_authAccount, 0, 2);
    ag->addWidget(m_testMail, 1, 0);
    ag->addWidget(m_authPasswordLabel, 1, 1);
    ag->addWidget(m_authPassword, 1, 2);
    ag->addWidget(m_toPhone, 0, 3);
    ag->addWidget(m_patchGarbled, 1, 3);

    QGroupBox* style = AddGroup(v, u"待機スタイル"_s, 3, u"Page_6_Option.htm#Style"_s);
    auto* sg = new QGridLayout(style);
    sg->setVerticalSpacing(0);
    sg->setHorizontalSpacing(4);
    const QString styles[6] = {u"そのまま"_s, u"コンパクト表示にする"_s, u"履歴ログを表示する"_s,
                               u"ウィンドウシェードする"_s, u"最小化する"_s,
                               u"タスクトレイに入れる"_s};
    for (int i = 0; i < 6; ++i) {
        m_tourStyle[i] = new QRadioButton(styles[i], style);
        m_tourStyle[i]->setObjectName(u"OptionTourStyle%1"_s.arg(i));
        sg->addWidget(m_tourStyle[i], i / 2, i % 2);
    }

    QGroupBox* colours = AddGroup(v, u"タスクリスト配色"_s, 3, u"Page_6_Option.htm#Color"_s);
    auto* ch = new QHBoxLayout(colours);
    m_gridColor = new QTableWidget(2, 5, colours);
    m_gridColor->setObjectName(u"GridColor"_s);
    m_gridColor->horizontalHeader()->hide();
    m_gridColor->verticalHeader()->hide();
    m_gridColor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridColor->setSelectionMode(QAbstractItemView::NoSelection);
    m_gridColor->setFocusPolicy(Qt::NoFocus);
    m_gridColor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridColor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridColor->setMouseTracking(true);
    const int widths[5] = {64, 72, 72, 72, 40};
    for (int c = 0; c < 5; ++c) m_gridColor->setColumnWidth(c, widths[c]);
    const QString what[4] = {u"の文字色を変更できます。"_s, u"の残り時間の文字色を変更できます。"_s,
                             u"の現在価格の文字色を変更できます。"_s, u"の背景色を変更できます。"_s};
    for (int rr = 0; rr < 2; ++rr) {
        m_gridColor->setRowHeight(rr, 20);
        const QString texts[5] = {rr == 0 ? u"有効→"_s : u"無効→"_s, u"タイトル"_s,
                                  u"12:00:00"_s, u"15,000"_s, QString()};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(c == 3 ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
            if (c >= 1)
                item->setToolTip(u"このセルをダブルクリックすると、"_s +
                                 (rr == 0 ? u"有効なタスク"_s : u"無効なタスク"_s) + what[c - 1]);
            m_gridColor->setItem(rr, c, item);
        }
    }
    m_gridColor->setFixedSize(64 + 72 * 3 + 40 + 2, 42);
    connect(m_gridColor, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { EditGridColour(row, col); });
    ch->addWidget(m_gridColor);
    // The presets beside the sample grid.
    auto* cb = new QHBoxLayout;
    const std::pair<QString, QString> presets[2] = {
        {u"標準"_s, u"タスクリストの配色をデフォルトに戻します。"_s},
        {u"鮮明"_s, u"タスクリストの配色をビビッドな配色にします。"_s}};
    for (int i = 0; i < 2; ++i) {
        auto* b = MakeButton(colours, u"CommandColor%1"_s.arg(i), presets[i].first,
                             presets[i].second);
        Compact(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            SetGridColours(i == 0 ? StandardGridColours() : VividGridColours());
            UpdateApplyButtons();
        });
        cb->addWidget(b);
    }
    ch->addLayout(cb);
    ch->addStretch(1);

    QGroupBox* other = AddGroup(v, u"その他"_s, 3, u"Page_6_Option.htm#Others"_s);
    auto* og = new QGridLayout(other);
    og->setVerticalSpacing(2);
    og->addWidget(new QLabel(u"通知アラーム"_s, other), 0, 0);
    og->addLayout(SoundRow(other, 0), 0, 1);
    og->addWidget(new QLabel(u"外部ブラウザ"_s, other), 1, 0);
    m_browser = MakeEdit(other, u"TextBrowser"_s);
    og->addWidget(m_browser, 1, 1);
    auto* bh = new QHBoxLayout;
    struct BrowserDef {
        QString code, caption, tip;
    };
    const BrowserDef browsers[4] = {
        {u"IE"_s, u"既定"_s, u"デスクトップの既定のブラウザを外部ブラウザとして使います。"_s},
        {u"FF"_s, u"Firefox"_s, u"FireFoxを外部ブラウザとして設定します。"_s},
        {u"OP"_s, u"Opera"_s, u"Operaを外部ブラウザとして設定します。"_s},
        {u"GC"_s, u"Chrome"_s, u"GoogleChromeを外部ブラウザとして設定します。"_s}};
    for (int i = 0; i < 4; ++i) {
        m_browserButtons[i] = Compact(MakeButton(other, u"CommandBrowser%1"_s.arg(i),
                                                 browsers[i].caption, browsers[i].tip));
        // "IE" means the desktop's default browser: an empty BROWSER setting.
        m_browserPrograms[i] = i == 0 ? QString() : BrowserProgram(browsers[i].code);
        m_browserButtons[i]->setEnabled(i == 0 || !m_browserPrograms[i].isEmpty());
        connect(m_browserButtons[i], &QPushButton::clicked, this, [this, i] {
            // The program found at loading, provided it is still there.
            if (i == 0 || QFileInfo(m_browserPrograms[i]).isFile())
                m_browser->setText(m_browserPrograms[i]);
        });
        bh->addWidget(m_browserButtons[i]);
    }
    auto* path = Compact(
        MakeButton(other, u"CommandBrowserPath"_s, u"…"_s,
                   u"外部ブラウザとして使用するアプリケーションの実行ファイルを選択します。"_s));
    connect(path, &QPushButton::clicked, this, &FormOption::PickBrowser);
    auto* launchTest = Compact(MakeButton(
        other, u"CommandBrowserLaunch"_s, u"起動"_s,
        u"設定したブラウザが正しく起動できるか確認します。正しく起動できていれば、Yahoo!オークションのトップページが表示されるはずです。"_s));
    connect(launchTest, &QPushButton::clicked, this, &FormOption::LaunchBrowserTest);
    bh->addWidget(path);
    bh->addWidget(launchTest);
    bh->addStretch(1);
    og->addLayout(bh, 2, 0, 1, 2);
    // BUDGET, a row of "その他": the month's wins and open bids may reach it; 0 sets no limit.
    // (The tab with the retries is the dialog's tallest page; a box of its own would make this
    // one taller than the dialog may be.)
    og->addWidget(new QLabel(u"1か月の予算"_s, other), 3, 0);
    m_budget = MakeSpin(other, u"TextBudget"_s, 0, 999999999, 11);
    m_budget->setToolTip(
        u"今月(日本時間)の落札額と結果待ちの入札の最高入札額の合計がこの金額を超える入札はしません。0 で制限なし。"_s);
    og->addLayout(Row(other, {m_budget, u"円まで入札する (0 で制限なし)"_s}), 3, 1);
    v->addStretch(1);
    return page;
}

QWidget* FormOption::BuildAdvancedFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    QGroupBox* rem = AddGroup(v, u"リマインダ"_s, 4, u"Page_6_Option.htm#Reminder"_s);
    auto* rg = new QGridLayout(rem);
    rg->setVerticalSpacing(2);
    m_reminder = MakeCheck(rem, u"CheckReminder"_s, u"リマインダを使用する。"_s);
    m_reminderLimit = MakeSpin(rem, u"TextReminder"_s, 5, 60, 2);
    m_reminderAlarm = MakeCheck(rem, u"CheckReminderAlarm"_s, u"警告音を鳴らす"_s);
    m_reminderTimer = MakeCheck(rem, u"CheckReminderTimer"_s, u"タイマーをオンにする"_s);
    rg->addWidget(m_reminder, 0, 0);
    rg->addLayout(Row(rem, {m_reminderLimit, u"分後に作動"_s}), 0, 1);
    rg->addWidget(m_reminderAlarm, 1, 0);
    rg->addLayout(SoundRow(rem, 2), 1, 1);
    rg->addWidget(m_reminderTimer, 2, 0);

    auto* note = new QLabel(
        u"*以下の項目は、通常変更の必要はありません。動作に問題がある場合や、チューニングしたい場合に、理解の上で変更してください(詳細はヘルプをクリック)。"_s,
        page);
    note->setObjectName(u"LabelNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: red;"_s);
    v->addWidget(note);

    QGroupBox* api = AddGroup(v, u"ヤフオク!"_s, 4, u"Page_6_Option.htm#Advanced_YahooAPI"_s);
    auto* ah = new QHBoxLayout(api);
    m_api = new QComboBox(api);
    m_api->setObjectName(u"ComboAPI"_s);
    m_api->addItems({u"Version 1"_s, u"Version 2"_s});
    ah->addWidget(new QLabel(u"APIバージョン"_s, api));
    ah->addWidget(m_api);
    auto* apiHelp = LinkLabel(api, u"APIバージョンについて詳しい説明を見る"_s);
    apiHelp->setObjectName(u"LabelHelp5"_s);
    connect(apiHelp, &QLabel::linkActivated, this,
            [this] { OpenHelp(u"Page_6_Option.htm#Advanced_YahooAPI"_s); });
    ah->addWidget(apiHelp, 1);

    QGroupBox* tune = AddGroup(v, u"チューニング [内蔵ブラウザ "_s + m_ctx.startup.engineVersion + u"]"_s, 4,
                               u"Page_6_Option.htm#Advanced_PlayTime"_s);
    tune->setObjectName(u"FrameTuning"_s);
    auto* tg = new QGridLayout(tune);
    tg->setVerticalSpacing(2);
    m_playTime = MakeSpin(tune, u"TextPlayTime"_s, 1, 300, 4);
    m_maxConnections = MakeSpin(tune, u"TextMaxConnections"_s, 1, 16, 4);
    m_browserMode = new QComboBox(tune);
    m_browserMode->setObjectName(u"ComboBrowserMode"_s);
    m_documentMode = new QComboBox(tune);
    m_documentMode->setObjectName(u"ComboDocumentMode"_s);
    tg->addWidget(new QLabel(u"入札直前の余裕期間"_s, tune), 0, 0);
    tg->addLayout(Row(tune, {m_playTime, u"秒"_s}), 0, 1);
    tg->addWidget(new QLabel(u"同時接続数"_s, tune), 1, 0);
    tg->addWidget(m_maxConnections, 1, 1);
    tg->addWidget(new QLabel(u"ブラウザモード"_s, tune), 0, 2);
    tg->addWidget(m_browserMode, 0, 3);
    tg->addWidget(new QLabel(u"ドキュメントモード"_s, tune), 1, 2);
    tg->addWidget(m_documentMode, 1, 3);
    auto* tuneHelp = LinkLabel(tune, u"チューニングについて詳しい説明を見る"_s);
    tuneHelp->setObjectName(u"LabelHelp6"_s);
    connect(tuneHelp, &QLabel::linkActivated, this,
            [this] { OpenHelp(u"Page_6_Option.htm#Advanced_PlayTime"_s); });
    tg->addWidget(tuneHelp, 2, 0, 1, 4);

    QGroupBox* proxy = AddGroup(v, u"プロキシ サーバー"_s, 4, u"Page_6_Option.htm#ProxyServer"_s);
    auto* pg = new QGridLayout(proxy);
    pg->setVerticalSpacing(2);
    m_proxyUse = MakeCheck(proxy, u"CheckProxyUse"_s, u"接続にプロキシ サーバーを使用する。"_s);
    m_proxyAddress = MakeEdit(proxy, u"TextProxyAdrs"_s);
    m_proxyPort = MakeEdit(proxy, u"TextProxyPort"_s);
    m_proxyPort->setMaximumWidth(60);
    m_getProxy = Compact(MakeButton(proxy, u"CommandGetProxyIE"_s, u"取得"_s,
                                    u"システムのプロキシ設定(環境変数 http_proxy)をコピーします。"_s));
    connect(m_getProxy, &QPushButton::clicked, this, [this] {
        // The desktop's proxy: the environment's http_proxy ("http://host:port/").
        QString value = qEnvironmentVariable("http_proxy");
        if (value.isEmpty()) value = qEnvironmentVariable("HTTP_PROXY");
        const QUrl url = QUrl::fromUserInput(value);
        if (value.isEmpty() || !url.isValid()) return;
        m_proxyAddress->setText(url.host());
        m_proxyPort->setText(url.port() > 0 ? QString::number(url.port()) : QString());
    });
    m_proxySearch = Compact(MakeButton(
        proxy, u"CommandGoProxySearch"_s, u"検索"_s,
        u"プロキシ検索サイトを表示します。ここから、適切なプロキシサーバーを取得できます。"_s));
    connect(m_proxySearch, &QPushButton::clicked, this, [this] {
        OpenExternal(m_ctx.hosts.Url(QString::fromLatin1(role::kProxyListHost), u"/"_s),
                     m_ctx.settings.browser);
    });
    // The check, then address and port with the two tools on the same row.
    pg->addWidget(m_proxyUse, 0, 0, 1, 6);
    pg->addWidget(new QLabel(u"アドレス"_s, proxy), 1, 0);
    pg->addWidget(m_proxyAddress, 1, 1);
    pg->addWidget(new QLabel(u"ポート"_s, proxy), 1, 2);
    pg->addWidget(m_proxyPort, 1, 3);
    pg->addWidget(m_getProxy, 1, 4);
    pg->addWidget(m_proxySearch, 1, 5);
    pg->setColumnStretch(1, 1);

    QGroupBox* cmd = AddGroup(v, u"コマンドライン"_s, 4, u"Page_6_Option.htm#CommandLine"_s);
    cmd->setToolTip(
        u"コマンドラインから起動するにはパスを設定する必要があります。このボタンをクリックすると、環境変数に設定できます。"_s);
    auto* cmh = new QHBoxLayout(cmd);
    m_setPath = MakeButton(cmd, u"CommandSetPath"_s, u"パスを設定"_s);
    cmh->addWidget(m_setPath);
    cmh->addStretch(1);
    {
        const QString exe = m_ctx.startup.programFolder + u'/' + m_ctx.startup.programExecutable;
        SearchPathLink link(exe);
        if (link.Contains()) {
            m_setPath->setEnabled(false);
            m_setPath->setToolTip(u"既に設定してあるので、再設定する必要はありません。"_s);
        }
        connect(m_setPath, &QPushButton::clicked, this, [this, exe] {
            SearchPathLink(exe).Add();
            m_setPath->setEnabled(false);
            UiMessageBox::Show(this, u"Quorvin"_s,
                               u"パスを追加しました。反映するにはWindowsを再起動してからご利用下さい。"_s,
                               MsgIcon::Information, MsgButtons::Ok);
        });
    }
    v->addStretch(1);
    return page;
}

void FormOption::SetTaskPage(QWidget* page) {
    if (!page) return;
    page->setParent(m_taskPageHolder);
    m_taskPageHolder->layout()->addWidget(page);
    FitToPages();
}

void FormOption::ConnectTaskPage(TaskPage* page) {
    if (!page) return;
    SetTaskPage(page);
    m_taskPage = page;
    TaskPageHooks& h = page->Hooks();
    h.mailSettingsComplete = [this] { return MailFieldsComplete(); };
    h.showSettingsField = [this](const QString& field) {
        if (field == u"SMTP"_s)
            FocusSmtpField();
        else
            FocusSoundField();
    };
    h.selectLoginSite = [this](int siteRow) { m_tabSite->setCurrentIndex(siteRow == 1 ? 1 : 0); };
    h.applySettings = [this] { ApplyOptions(); };
    connect(page, &TaskPage::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(page, &TaskPage::Finished, this,
            [this](bool accepted) { accepted ? accept() : reject(); });
}

bool FormOption::MailFieldsComplete() const {
    return !m_smtp->text().trimmed().isEmpty() && !m_mailTo->text().trimmed().isEmpty() &&
           !m_mailFrom->text().trimmed().isEmpty();
}

void FormOption::SelectTab(int index) {
    QTabBar* bar = m_tabs[m_mode == Mode::Registration ? 0 : 1];
    if (bar->currentIndex() != index)
        bar->setCurrentIndex(index);
    else
        ShowFrame(m_mode == Mode::Registration ? index + 1 : index + 2);
}

void FormOption::ShowFrame(int frame) {
    if (frame == m_currentFrame) return;
    if (m_currentFrame != 0) ShrinkWindow();
    for (int n = 1; n <= 4; ++n) m_frames[n]->setVisible(n == frame);
    m_frames[frame]->move(0, kTabTop);
    m_frames[frame]->raise();
    m_currentFrame = frame;
    if (m_mode == Mode::Settings && frame >= 2) {
        for (int n = 2; n <= 4; ++n) m_ok[n]->setDefault(n == frame);
    }
}

void FormOption::LoadFields() {
    m_loading = true;
    const Settings& s = m_ctx.settings;
    m_smtp->setText(s.smtpServer);
    const MailSenderParts sender = SplitMailSender(s.mailAddressFrom);
    m_mailFrom->setText(sender.address);
    m_authAccount->setText(sender.user);
    m_authPassword->setText(sender.password);
    const QString method = sender.method.toUpper();
    const QStringList methods = {QString(), u"LOGIN"_s, u"CRAM-MD5"_s, u"PLAIN"_s};
    m_auth->setCurrentIndex(int(methods.indexOf(method)));
    m_mailTo->setText(s.mailAddressTo);
    m_mailToName->setText(s.mailNameTo);
    m_mailFromName->setText(s.mailNameFrom);
    m_toPhone->setChecked(s.toPhone != 0);
    m_patchGarbled->setChecked(s.patchGarbled != 0);
    SetGridColours(s.gridColours);
    m_browser->setText(s.browser);
    m_yahooEmail->setText(s.yahooEmail);
    m_yahooPassword->setText(s.yahooPassword);
    m_yahooRestore->setChecked(s.yahooRestore != 0);
    m_yahooTimeout->setText(QString::number(s.yahooTimeout / 1000));
    m_rakutenEmail->setText(s.rakutenEmail);
    m_rakutenPassword->setText(s.rakutenPassword);
    m_rakutenRestore->setChecked(s.rakutenRestore != 0);
    m_rakutenTimeout->setText(QString::number(s.rakutenTimeout / 1000));
    for (int i = 0; i < 6; ++i) m_tourStyle[i]->setChecked(i == s.tourStyle);
    m_sound[0]->setText(s.sound);
    m_sound[1]->setText(s.soundError);
    m_sound[2]->setText(s.soundReminder);
    const bool disp[6] = {s.dispId,   s.dispSellerId, s.dispSellerLocation,
                          s.dispBids, s.dispBidOrBuy, s.dispGroup};
    for (int i = 0; i < 6; ++i) m_disp[i]->setChecked(disp[i]);
    m_reminder->setChecked(s.reminderEnabled);
    m_reminderLimit->setValue(std::clamp<int>(s.reminderLimit, 5, 60));
    m_reminderAlarm->setChecked(s.reminderAlarm);
    m_reminderTimer->setChecked(s.reminderTimer);
    m_launchRefresh->setChecked(s.launchRefresh != 0);
    m_launchMyShortcut->setChecked(s.launchMyShortcut != 0);
    m_failureSound->setChecked(s.failureSound != 0);
    m_retry->setChecked(s.retry != 0);
    m_retryInterval->setValue(s.retryInterval);
    m_retryTimes->setValue(s.retryTimes);
    m_budget->setValue(std::clamp(s.budget, 0, 999999999));
    {
        QString p = s.proxy;
        const bool use = !p.startsWith(u'*') && !p.isEmpty() && p != u":"_s;
        if (p.startsWith(u'*')) p.remove(0, 1);
        const qsizetype colon = p.indexOf(u':');
        m_proxyUse->setChecked(use);
        m_proxyAddress->setText(colon < 0 ? p : p.left(colon));
        m_proxyPort->setText(colon < 0 ? QString() : p.mid(colon + 1));
    }
    {
        const QString exe = m_ctx.startup.programFolder + u'/' + m_ctx.startup.programExecutable;
        const bool installed = ContextMenuEntry(exe).IsInstalled();
        m_contextMenu->setChecked(installed);
        m_contextMenu->setToolTip(ContextMenuCheckTip(installed));
    }
    m_multiplex->setChecked(s.multiplex != 0);
    if (m_ctx.startup.runMode == RunMode::Portable) {
        m_multiplex->setChecked(false);
        m_multiplex->setEnabled(false);
        m_multiplex->setText(m_multiplex->text() + kPortableSuffix);
    }
    m_largeIcon->setChecked(s.largeIcon != 0);
    m_confirmTimer->setChecked(s.confirmTimer != 0);
    m_api->setCurrentIndex(std::clamp(s.yahooApi - 1, 0, 1));
    m_playTime->setValue(s.tuningPlayTime);
    m_maxConnections->setValue(s.maxConnections);
    // Engine modes: the versions the installed engine offers.
    const int major = IeMajorVersion(m_ctx.startup.engineVersion);
    for (QComboBox* box : {m_browserMode, m_documentMode}) {
        box->clear();
        box->addItem(u"自動"_s);
        for (int ver = 11; ver >= 8; --ver)
            if (major > ver - 1) box->addItem(u"IE %1"_s.arg(ver));
    }
    const auto selectMode = [](QComboBox* box, bool isAuto, quint32 engineValue, int div) {
        const QString text = isAuto ? u"自動"_s : u"IE %1"_s.arg(engineValue / quint32(div));
        box->setCurrentIndex(box->findText(text));
    };
    selectMode(m_browserMode, s.browserModeAuto, m_ctx.startup.browserEmulation, 1000);
    selectMode(m_documentMode, s.documentModeAuto, m_ctx.startup.documentMode, 10000);
    m_loading = false;
}

void FormOption::ConnectChangeTracking() {
    // Single-line fields: line breaks and tabs never reach the settings.
    const QList<QLineEdit*> cleaned = {m_smtp,          m_mailTo,        m_mailToName,
                                       m_mailFrom,      m_mailFromName,  m_authAccount,
                                       m_authPassword,  m_sound[0],      m_sound[1],
                                       m_sound[2],      m_browser,       m_proxyAddress,
                                       m_proxyPort,     m_rakutenEmail,  m_rakutenPassword,
                                       m_yahooEmail,    m_yahooPassword, m_yahooTimeout,
                                       m_rakutenTimeout};
    for (QLineEdit* e : cleaned) {
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString& text) {
            const QString clean = SingleLineText(text);
            if (clean != text) {
                const int pos = e->cursorPosition();
                e->setText(clean);
                e->setCursorPosition(std::min<int>(pos, int(clean.size())));
                return; // the second change runs the tracking
            }
            UpdateApplyButtons();
        });
        e->installEventFilter(this); // select all on focus
    }
    for (QCheckBox* c : findChildren<QCheckBox*>()) {
        if (c == m_contextMenu) continue;
        connect(c, &QCheckBox::toggled, this, [this] {
            UpdateEnableRules();
            UpdateApplyButtons();
        });
    }
    connect(m_launchRefresh, &QCheckBox::toggled, this, &FormOption::OnLaunchRefreshToggled);
    for (QRadioButton* r : m_tourStyle)
        connect(r, &QRadioButton::toggled, this, &FormOption::UpdateApplyButtons);
    for (QSpinBox* s : findChildren<QSpinBox*>())
        connect(s, &QSpinBox::valueChanged, this, &FormOption::UpdateApplyButtons);
    for (QComboBox* c : {m_auth, m_api})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            UpdateEnableRules();
            UpdateApplyButtons();
        });
}

void FormOption::UpdateEnableRules() {
    const bool auth = m_auth->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_authAccount, m_authPassword,
                                                      m_authAccountLabel, m_authPasswordLabel})
        w->setEnabled(auth);
    const bool fail = m_failureSound->isChecked();
    m_sound[1]->setEnabled(fail);
    m_soundPlay[1]->setEnabled(fail);
    m_soundPick[1]->setEnabled(fail);
    const bool retry = m_retry->isChecked();
    m_retryInterval->setEnabled(retry);
    m_retryTimes->setEnabled(retry);
    const bool rem = m_reminder->isChecked();
    m_reminderLimit->setEnabled(rem);
    m_reminderAlarm->setEnabled(rem);
    m_reminderTimer->setEnabled(rem);
    const bool remSound = rem && m_reminderAlarm->isChecked();
    m_sound[2]->setEnabled(remSound);
    m_soundPlay[2]->setEnabled(remSound);
    m_soundPick[2]->setEnabled(remSound);
    const bool proxy = m_proxyUse->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_proxyAddress, m_proxyPort, m_getProxy,
                                                      m_proxySearch})
        w->setEnabled(proxy);
}

void FormOption::OnLaunchRefreshToggled(bool checked) {
    if (m_loading || checked) return;
    const QString text =
        u"チェックを外すと、起動時に入札タスクを最新の情報に更新する作業を省略するようになります。\r\n"_s
        u"起動が速くなる反面、オークションの厳密な現在の状態が起動時に反映されない場合があります。\r\n"_s
        u"なので、基本的にチェックしたままにしておいて下さい。\r\n\r\n"_s
        u"チェックを解除しますか？\r\n"_s
        u"※よくわかる方のみ変更して下さい｡ "_s;
    if (UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo) ==
        MsgAnswer::No)
        m_launchRefresh->setChecked(true);
}

QString FormOption::ComposedSender() const {
    MailSenderParts p;
    p.address = m_mailFrom->text();
    p.user = m_authAccount->text();
    p.password = m_authPassword->text();
    p.method = m_auth->currentIndex() < 0 ? QString() : m_auth->currentText();
    const QString composed = ComposeMailSender(p);
    // Nothing entered at all: the sender stays unset rather than becoming "<>".
    return composed == u"<>"_s ? QString() : composed;
}

QString FormOption::ComposedProxy() const {
    return ComposeProxy(m_proxyUse->isChecked(), m_proxyAddress->text(), m_proxyPort->text());
}

int FormOption::TimeoutField(QLineEdit* field) const {
    bool ok = false;
    const int n = field->text().trimmed().toInt(&ok);
    return std::clamp(ok ? n : kTimeoutMin, kTimeoutMin, kTimeoutMax);
}

TaskGridColours FormOption::GridColours() const {
    TaskGridColours c;
    const auto fg = [this](int r, int col) {
        return ValueOfColour(m_gridColor->item(r, col)->foreground().color());
    };
    const auto bg = [this](int r) {
        return ValueOfColour(m_gridColor->item(r, 4)->background().color());
    };
    // A cell still showing a system colour keeps the system value, so that "標準" stores the
    // same encodings as the defaults.
    const auto value = [this](int r, int col, bool back, qint32 computed) {
        const QVariant sys = m_gridColor->item(r, col)->data(back ? Qt::UserRole + 1 : Qt::UserRole);
        if (sys.isValid() && sys.toInt() < 0) return qint32(sys.toInt());
        return computed;
    };
    c.enableNormal = value(0, 1, false, fg(0, 1));
    c.enableTime = value(0, 2, false, fg(0, 2));
    c.enablePrice = value(0, 3, false, fg(0, 3));
    c.enableBack = value(0, 4, true, bg(0));
    c.disableNormal = value(1, 1, false, fg(1, 1));
    c.disableTime = value(1, 2, false, fg(1, 2));
    c.disablePrice = value(1, 3, false, fg(1, 3));
    c.disableBack = value(1, 4, true, bg(1));
    return c;
}

void FormOption::SetGridColours(const TaskGridColours& c) {
    const QPalette pal = palette();
    const auto setFg = [&](int r, int col, qint32 v) {
        QTableWidgetItem* item = m_gridColor->item(r, col);
        QColor colour = ColourFromValue(v, pal);
        if (!colour.isValid()) colour = pal.color(QPalette::WindowText);
        item->setForeground(colour);
        item->setData(Qt::UserRole, v);
    };
    const auto setBg = [&](int r, qint32 v) {
        QColor colour = ColourFromValue(v, pal);
        if (!colour.isValid()) colour = pal.color(QPalette::Base);
        for (int col = 1; col <= 4; ++col) {
            m_gridColor->item(r, col)->setBackground(colour);
            m_gridColor->item(r, col)->setData(Qt::UserRole + 1, v);
        }
    };
    setFg(0, 1, c.enableNormal);
    setFg(0, 2, c.enableTime);
    setFg(0, 3, c.enablePrice);
    setBg(0, c.enableBack);
    setFg(1, 1, c.disableNormal);
    setFg(1, 2, c.disableTime);
    setFg(1, 3, c.disablePrice);
    setBg(1, c.disableBack);
}

void FormOption::EditGridColour(int row, int column) {
    if (row < 0 || row > 1 || column < 1 || column > 4) return;
    QTableWidgetItem* item = m_gridColor->item(row, column);
    const QColor initial =
        column == 4 ? item->background().color() : item->foreground().color();
    std::optional<QColor> chosen;
    if (m_hooks.pickColour) {
        chosen = m_hooks.pickColour(initial);
    } else {
        const QColor c = QColorDialog::getColor(initial, this);
        if (c.isValid()) chosen = c;
    }
    if (chosen && chosen->isValid()) {
        if (column == 4) {
            for (int col = 1; col <= 4; ++col) {
                m_gridColor->item(row, col)->setBackground(*chosen);
                m_gridColor->item(row, col)->setData(Qt::UserRole + 1, ValueOfColour(*chosen));
            }
        } else {
            item->setForeground(*chosen);
            item->setData(Qt::UserRole, ValueOfColour(*chosen));
        }
    }
    UpdateApplyButtons();
}

bool FormOption::AnyFieldChanged() const {
    const Settings& s = m_ctx.settings;
    const auto num = [](const QString& t) { return t; };
    const bool disp[6] = {s.dispId,   s.dispSellerId, s.dispSellerLocation,
                          s.dispBids, s.dispBidOrBuy, s.dispGroup};
    int style = -1;
    for (int i = 0; i < 6; ++i)
        if (m_tourStyle[i]->isChecked()) style = i;
    if (m_smtp->text() != s.smtpServer) return true;
    if (ComposedSender() != s.mailAddressFrom) return true;
    if (m_mailTo->text() != s.mailAddressTo) return true;
    if (m_mailFromName->text() != s.mailNameFrom) return true;
    if (m_mailToName->text() != s.mailNameTo) return true;
    if (m_toPhone->isChecked() != (s.toPhone != 0)) return true;
    if (m_patchGarbled->isChecked() != (s.patchGarbled != 0)) return true;
    if (m_yahooEmail->text() != s.yahooEmail) return true;
    if (m_yahooPassword->text() != s.yahooPassword) return true;
    if (m_yahooRestore->isChecked() != (s.yahooRestore != 0)) return true;
    if (num(m_yahooTimeout->text()) != QString::number(s.yahooTimeout / 1000)) return true;
    if (m_rakutenEmail->text() != s.rakutenEmail) return true;
    if (m_rakutenPassword->text() != s.rakutenPassword) return true;
    if (m_rakutenRestore->isChecked() != (s.rakutenRestore != 0)) return true;
    if (num(m_rakutenTimeout->text()) != QString::number(s.rakutenTimeout / 1000)) return true;
    if (ComposedProxy() != s.proxy) return true;
    if (m_sound[0]->text() != s.sound || m_sound[1]->text() != s.soundError ||
        m_sound[2]->text() != s.soundReminder)
        return true;
    if (m_browser->text() != s.browser) return true;
    if (style != s.tourStyle) return true;
    if (m_launchRefresh->isChecked() != (s.launchRefresh != 0)) return true;
    if (m_launchMyShortcut->isChecked() != (s.launchMyShortcut != 0)) return true;
    if (m_failureSound->isChecked() != (s.failureSound != 0)) return true;
    if (m_retry->isChecked() != (s.retry != 0)) return true;
    if (m_retryInterval->value() != s.retryInterval) return true;
    if (m_retryTimes->value() != s.retryTimes) return true;
    if (m_budget->value() != std::max(0, s.budget)) return true;
    if (!(GridColours() == s.gridColours)) return true;
    for (int i = 0; i < 6; ++i)
        if (m_disp[i]->isChecked() != disp[i]) return true;
    if (m_reminder->isChecked() != s.reminderEnabled) return true;
    if (m_reminderLimit->value() != s.reminderLimit) return true;
    if (m_reminderAlarm->isChecked() != s.reminderAlarm) return true;
    if (m_reminderTimer->isChecked() != s.reminderTimer) return true;
    if (m_multiplex->isChecked() != (s.multiplex != 0)) return true;
    if (m_largeIcon->isChecked() != (s.largeIcon != 0)) return true;
    if (m_confirmTimer->isChecked() != (s.confirmTimer != 0)) return true;
    if (m_api->currentIndex() + 1 != s.yahooApi) return true;
    if (m_playTime->value() != s.tuningPlayTime) return true;
    if (m_maxConnections->value() != s.maxConnections) return true;
    return false;
}

void FormOption::UpdateApplyButtons() {
    if (m_loading) return;
    const bool changed = AnyFieldChanged();
    for (int n = 2; n <= 4; ++n)
        if (m_apply[n]) m_apply[n]->setEnabled(changed);
}

void FormOption::ApplyOptions() {
    Settings& s = m_ctx.settings;
    // 1. Mail.
    s.smtpServer = m_smtp->text();
    const QString sender = ComposedSender();
    if (sender != s.mailAddressFrom) s.unopened.erase(u"MAIL ADDRESS FROM"_s);
    s.mailAddressFrom = sender;
    s.mailAddressTo = m_mailTo->text();
    s.mailNameFrom = m_mailFromName->text();
    s.mailNameTo = m_mailToName->text();
    s.toPhone = m_toPhone->isChecked() ? 1 : 0;
    s.patchGarbled = m_patchGarbled->isChecked() ? 1 : 0;
    // 2. Colours.
    s.gridColours = GridColours();
    // 3. Engine modes: the settings only; the engine reads them at the next start.
    const int engineMajor = IeMajorVersion(m_ctx.startup.engineVersion);
    const auto engineOptions = [&s] {
        BrowserEngineOptions o;
        o.browserModeAuto = s.browserModeAuto;
        o.browserMode = s.browserMode;
        o.documentModeAuto = s.documentModeAuto;
        o.documentMode = s.documentMode;
        return o;
    };
    const BrowserEngineValues engineBefore = BrowserEngineTargets(engineMajor, engineOptions());
    const auto takeMode = [&](QComboBox* box, bool& isAuto, int& mode) {
        if (box->currentIndex() < 0) return; // unselected: the stored mode stays
        const QString t = box->currentText();
        const bool newAuto = t == u"自動"_s;
        isAuto = newAuto;
        mode = newAuto ? engineMajor : t.mid(3).toInt();
    };
    takeMode(m_browserMode, s.browserModeAuto, s.browserMode);
    takeMode(m_documentMode, s.documentModeAuto, s.documentMode);
    // A restart is needed only when the values the engine configuration writes at the next
    // start differ: the same rule (the engine's own default caps a mode) on both sides, so a
    // mode the engine cannot take, or "自動" stored as a number, asks nothing.
    const BrowserEngineValues engineAfter = BrowserEngineTargets(engineMajor, engineOptions());
    const bool engineChanged =
        engineAfter.browserEmulation != engineBefore.browserEmulation ||
        engineAfter.documentCompatibleMode != engineBefore.documentCompatibleMode;
    if (engineChanged) {
        m_ctx.startup.browserEmulation = engineAfter.browserEmulation;
        m_ctx.startup.documentMode = engineAfter.documentCompatibleMode;
    }
    // 4. Login.
    if (m_yahooPassword->text() != s.yahooPassword) s.unopened.erase(u"YAHOO PASSWORD"_s);
    if (m_rakutenPassword->text() != s.rakutenPassword) s.unopened.erase(u"RAKUTEN PASSWORD"_s);
    s.yahooEmail = m_yahooEmail->text();
    s.yahooPassword = m_yahooPassword->text();
    s.yahooRestore = m_yahooRestore->isChecked() ? 1 : 0;
    const int yt = TimeoutField(m_yahooTimeout);
    m_yahooTimeout->setText(QString::number(yt));
    s.yahooTimeout = yt * 1000;
    s.rakutenEmail = m_rakutenEmail->text();
    s.rakutenPassword = m_rakutenPassword->text();
    s.rakutenRestore = m_rakutenRestore->isChecked() ? 1 : 0;
    const int rt = TimeoutField(m_rakutenTimeout);
    m_rakutenTimeout->setText(QString::number(rt));
    s.rakutenTimeout = rt * 1000;
    // 5. Tour style.
    for (int i = 0; i < 6; ++i)
        if (m_tourStyle[i]->isChecked()) s.tourStyle = i;
    // 6. Sounds, browser, launch and failure checks.
    s.sound = m_sound[0]->text();
    s.soundError = m_sound[1]->text();
    s.soundReminder = m_sound[2]->text();
    s.browser = m_browser->text();
    s.launchRefresh = m_launchRefresh->isChecked() ? 1 : 0;
    s.launchMyShortcut = m_launchMyShortcut->isChecked() ? 1 : 0;
    s.failureSound = m_failureSound->isChecked() ? 1 : 0;
    s.retry = m_retry->isChecked() ? 1 : 0;
    s.retryInterval = m_retryInterval->value();
    s.retryTimes = m_retryTimes->value();
    s.budget = m_budget->value();
    // 7. Proxy.
    const QString proxy = ComposedProxy();
    const bool proxyChanged = proxy != s.proxy;
    s.proxy = proxy;
    // 8. Display and reminder.
    s.dispId = m_disp[0]->isChecked();
    s.dispSellerId = m_disp[1]->isChecked();
    s.dispSellerLocation = m_disp[2]->isChecked();
    s.dispBids = m_disp[3]->isChecked();
    s.dispBidOrBuy = m_disp[4]->isChecked();
    s.dispGroup = m_disp[5]->isChecked();
    s.reminderEnabled = m_reminder->isChecked();
    s.reminderLimit = m_reminderLimit->value();
    s.reminderAlarm = m_reminderAlarm->isChecked();
    s.reminderTimer = m_reminderTimer->isChecked();
    // 9. Interface.
    const int multiplex = m_multiplex->isChecked() ? 1 : 0;
    const bool multiplexChanged = multiplex != s.multiplex;
    s.multiplex = multiplex;
    s.largeIcon = m_largeIcon->isChecked() ? 1 : 0;
    s.confirmTimer = m_confirmTimer->isChecked() ? 1 : 0;
    // 10. Web API and tuning.
    s.yahooApi = m_api->currentIndex() + 1;
    s.tuningPlayTime = m_playTime->value();
    const bool connectionsChanged = m_maxConnections->value() != s.maxConnections;
    s.maxConnections = m_maxConnections->value();
    // 11. Save and show.
    SaveSettings(m_ctx);
    UpdateApplyButtons();
    if (m_hooks.rebuildTaskGrid) m_hooks.rebuildTaskGrid();
    // The restart questions, in order, each also after an earlier Yes.
    bool restart = false;
    const auto ask = [&](const QString& text) {
        if (UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo) ==
            MsgAnswer::Yes)
            restart = true;
    };
    if (proxyChanged)
        ask(RestartText(
            u"プロキシサーバーの設定が変更されたので、Quorvin を再起動して下さい。\r\n"_s
            u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度プロキシサーバーを使用しない設定に戻して下さい。"_s,
            QString())
                .replace(u"\r\n\r\n\r\n"_s, u"\r\n\r\n"_s));
    if (multiplexChanged)
        ask(RestartText(u"多重起動設定が変更されたので、Quorvin を再起動して下さい。"_s,
                        u"また、うまくデータ取得できなくなった場合は\"多重起動を許可する\"チェックを外して下さい。"_s));
    if (connectionsChanged || engineChanged)
        ask(RestartText(u"内蔵ブラウザの設定が変更されたので、Quorvin を再起動して下さい。"_s,
                        u"また、もしもQuorvinからオークションサイトにアクセスできなくなった場合は一度同時接続数を6に戻して下さい。"_s));
    // 12. Restart.
    if (restart && m_hooks.restart) m_hooks.restart();
}

void FormOption::RestoreAdvanced() {
    if (UiMessageBox::Show(this, u"Quorvin"_s,
                           u"高度な設定を初期化します(それ以外はそのまま)。よろしいですか？"_s,
                           MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_api->setCurrentIndex(1);
    m_playTime->setValue(15);
    m_maxConnections->setValue(6);
    m_proxyUse->setChecked(false);
    m_proxyAddress->clear();
    m_proxyPort->clear();
    ApplyOptions();
}

void FormOption::FocusSoundField() {
    SelectTab(m_mode == Mode::Registration ? 2 : 1);
    m_sound[0]->setFocus();
}

void FormOption::FocusSmtpField() {
    SelectTab(m_mode == Mode::Registration ? 2 : 1);
    m_smtp->setFocus();
}

void FormOption::PrepareFirstRun() {
    for (int n = 2; n <= 4; ++n) m_cancel[n]->setEnabled(false);
    SaveSettings(m_ctx);
    UiMessageBox::Show(this, u"Quorvin"_s,
                       u"ようこそQuorvinへ！\r\n初回起動なので、環境設定をします。\r\nよくわからない場合は、オンラインマニュアルを参照してください。"_s,
                       MsgIcon::Information, MsgButtons::Ok);
    OpenHelp(u"Page_0_HowTo.htm#Option"_s);
}

QString FormOption::HelpAddress(const QString& page) const {
    return ManualPageUrl(m_ctx.hosts, page);
}

void FormOption::OpenHelp(const QString& page) {
    // Only http and https addresses leave the program (OpenInExternalBrowser checks).
    OpenExternal(HelpAddress(page), QString());
}

void FormOption::OpenExternal(const QString& address, const QString& browser) {
    const LaunchOutcome out = OpenInExternalBrowser(address, browser, m_hooks.launch);
    if (!out.ok && !out.message.isEmpty())
        UiMessageBox::Show(this, u"Quorvin"_s, out.message, MsgIcon::Warning, MsgButtons::Ok);
}

int FormOption::SidebarSpotAt(int frame, int y) const {
    // The group beside the click: the spot whose group spans y (in the sidebar's coordinates).
    for (int i = 0; i < int(m_spots.size()); ++i) {
        const Spot& spot = m_spots[size_t(i)];
        if (spot.frame != frame || !spot.group->isVisible()) continue;
        const QPoint top = spot.group->mapTo(m_frames[frame], QPoint(0, 0));
        const QPoint barTop = m_sidebars[frame]->mapTo(m_frames[frame], QPoint(0, 0));
        const int y0 = top.y() - barTop.y();
        if (y >= y0 && y < y0 + spot.group->height()) return i;
    }
    return -1;
}

bool FormOption::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int n = 2; n <= 4; ++n) {
            if (watched == m_sidebars[n]) {
                const int spot = SidebarSpotAt(n, static_cast<QMouseEvent*>(event)->position().toPoint().y());
                if (spot >= 0) OpenHelp(m_spots[size_t(spot)].page);
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusIn) {
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void FormOption::RunLoginTest(int siteRow) {
    const bool watch = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const auto& rows = m_ctx.siteTable.Rows;
    const QString site = siteRow >= 0 && size_t(siteRow) < rows.size() ? rows[size_t(siteRow)].Id
                                                                       : QString();
    BidEngine* engine = m_hooks.engineFor ? m_hooks.engineFor(site) : nullptr;
    if (!engine) return;
    if (watch) ShowTestPane();
    setEnabled(false);
    m_notice->setText(u"ログインテスト中…"_s);
    m_notice->show();
    m_notice->raise();
    QLineEdit* id = siteRow == 0 ? m_yahooEmail : m_rakutenEmail;
    QLineEdit* pw = siteRow == 0 ? m_yahooPassword : m_rakutenPassword;
    // The values as typed, applied or not.
    const LoginTestReport report = LoginTest(*engine, id->text(), pw->text());
    QString text = report.text;
    // The test runs through the proxy in use; one typed here is not in use yet.
    if (!report.ok && ComposedProxy() != m_ctx.settings.proxy)
        text += u"\r\n\r\n"_s + kProxyNotInUseYet;
    UiMessageBox::Show(this, u"Quorvin"_s, text, report.icon, MsgButtons::Ok);
    m_notice->hide();
    setEnabled(true);
}

void FormOption::ShowTestPane() {
    if (!m_testPane) return;
    const QSize fit = m_fitSize.isValid() ? m_fitSize : QSize(kWidth, kHeight);
    QSize size(fit.width() + kGrowWidth, fit.height() + kGrowHeight);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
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
    m_testPane->show();
}

void FormOption::ShrinkWindow() {
    if (m_testPane) m_testPane->hide();
    m_shrink->hide();
    setFixedSize(m_fitSize.isValid() ? m_fitSize : QSize(kWidth, kHeight));
}

bool FormOption::TestPaneShown() const {
    return m_testPane && m_testPane->isVisible();
}

void FormOption::OpenAccountStatus() {
    if (!m_hooks.browserProfile) return;
    // A window of its own over the dialog, closed with it at the latest.
    auto* conf = new FormConf(*m_hooks.browserProfile, AccountStatusContent(m_ctx.hosts), this);
    conf->setWindowModality(Qt::ApplicationModal);
    conf->show();
}

void FormOption::RunTestMail() {
    if (!m_hooks.mailTransport) return;
    DialogTestMailView view(this, m_notice);
    TestMailInput input;
    input.smtpServer = m_smtp->text();
    input.mailAddressTo = m_mailTo->text();
    input.sender.address = m_mailFrom->text();
    input.sender.user = m_authAccount->text();
    input.sender.password = m_authPassword->text();
    input.sender.method = m_auth->currentIndex() < 0 ? QString() : m_auth->currentText();
    input.patchGarbled = m_patchGarbled->isChecked();
    qv::RunTestMail(*m_hooks.mailTransport, view, input, m_ctx.clock.Now());
    view.ShowSendingNotice(false);
    setEnabled(true);
}

QString& FormOption::LastSoundFolder() {
    static QString folder;
    return folder;
}

QString& FormOption::LastBrowserFolder() {
    static QString folder;
    return folder;
}

QString FormOption::PickExistingFile(const QString& filter, const QString& folder,
                                     const QString& current, bool program) {
    // The field's file is preselected in the starting folder.
    QString start = folder;
    const QString name = QFileInfo(current).fileName();
    if (!name.isEmpty()) start = QDir(folder).filePath(name);
    const QString qtFilter = QtFileFilter(filter);
    QString file;
    if (m_hooks.pickFile) {
        file = m_hooks.pickFile(qtFilter, start);
    } else {
        QFileDialog dialog(this, QString(), start, qtFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (program) {
            // Programs carry no extension here: the chooser lists the files one may run.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        }
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    // File and folder must exist (a program must be one that may run); a cancel, or anything
    // else, changes nothing.
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) return {};
    if (program && !info.isExecutable()) return {};
    return file;
}

void FormOption::PickSound(int i) {
    QString& last = LastSoundFolder();
    const QString folder = SoundDialogFolder(last, m_ctx.startup.systemMediaFolder);
    const QString file = PickExistingFile(kSoundChooserFilter, folder, m_sound[i]->text(), false);
    if (file.isEmpty()) return;
    last = QFileInfo(file).absolutePath();
    m_sound[i]->setText(file);
}

void FormOption::PickBrowser() {
    QString& last = LastBrowserFolder();
    const QString folder = SoundDialogFolder(last, m_ctx.startup.programFilesFolder);
    const QString file = PickExistingFile(kBrowserChooserFilter, folder, m_browser->text(), true);
    if (file.isEmpty()) return;
    last = QFileInfo(file).absolutePath();
    m_browser->setText(file);
}

void FormOption::LaunchBrowserTest() {
    const int row = std::clamp(m_ctx.currentSite.Row, 0, 1);
    const QString url = m_ctx.siteTable.Rows[size_t(row)].StartUrl;
    const LaunchOutcome out = OpenInExternalBrowser(url, m_browser->text(), m_hooks.launch);
    if (!out.ok && !out.message.isEmpty())
        UiMessageBox::Show(this, u"Quorvin"_s, out.message, MsgIcon::Warning, MsgButtons::Ok);
}

void FormOption::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void PlaceOverParent(QWidget* window, QWidget* parent) {
    QRect r(QPoint(0, 0), window->frameGeometry().size().expandedTo(window->size()));
    if (parent)
        r.moveCenter(parent->frameGeometry().center());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        r.moveCenter(s->availableGeometry().center());
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens << s->availableGeometry();
    window->move(FitWindowRect(r, screens).rect.topLeft());
}

bool OpenTaskDialog(AppContext& ctx, FormOptionHooks hooks, int taskIndex, QWidget* parent,
                    const std::function<void(TaskPage&)>& prepare) {
    FormOption dialog(ctx, std::move(hooks), FormOption::Mode::Registration, parent);
    auto* page = new TaskPage(ctx);
    dialog.ConnectTaskPage(page);
    if (prepare) prepare(*page);
    const bool opened = taskIndex < 0 ? page->OpenForRegistration() : page->OpenForChange(taskIndex);
    if (!opened) return false;
    dialog.setWindowTitle(page->Caption());
    dialog.FitToPages();
    PlaceOverParent(&dialog, parent);
    return dialog.exec() == QDialog::Accepted;
}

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
    if (taskIndex < 0) return false;
    return OpenTaskDialog(ctx, FormOptionHooks(), taskIndex, parent, prepare);
}

} // namespace qv
