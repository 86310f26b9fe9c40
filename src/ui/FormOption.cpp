#include "ui/FormOption.h"

#include "app/AppContext.h"
#include "app/MailMessage.h"
#include "app/MainWindowCommands.h"
#include "app/Settings.h"
#include "sites/BidFlows.h"
#include "notify/desktop/SoundPlayer.h"
#include "ui/ColourValues.h"
#include "ui/FormConf.h"
#include "ui/UiMessageBox.h"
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
#include <QWebEngineView>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabTop = 24;
constexpr int kSidebarWidth = 12;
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

QLabel* LinkLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(u"<a href=\"#\">"_s + text.toHtmlEscaped() + u"</a>"_s, parent);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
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
const QString kBrowserChooserFilter = u"ブラウザの実行ファイル(*.exe)|*.exe"_s;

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
    // The test browser's view goes back to its session, hidden; the dialog never deletes it.
    if (m_testPane) {
        m_testPane->hide();
        m_testPane->setParent(nullptr);
    }
}

void FormOption::BuildWindow() {
    setWindowTitle(u"　環境設定"_s);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(true);
    setFixedSize(kWidth, kHeight);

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
        bar->resize(kWidth, kTabTop);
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
        m_ok[n] = new QPushButton(u"OK"_s, frame);
        m_ok[n]->setObjectName(u"CommandOK%1"_s.arg(n));
        m_ok[n]->setToolTip(kTipOk);
        m_cancel[n] = new QPushButton(u"キャンセル"_s, frame);
        m_cancel[n]->setObjectName(u"CommandCancel%1"_s.arg(n));
        m_cancel[n]->setToolTip(kTipCancel);
        m_apply[n] = new QPushButton(u"適用"_s, frame);
        m_apply[n]->setObjectName(u"CommandApply%1"_s.arg(n));
        m_apply[n]->setToolTip(kTipApply);
        m_apply[n]->setEnabled(false);
        if (n == 4) {
            auto* restore = new QPushButton(u"初期化"_s, frame);
            restore->setObjectName(u"CommandRestore"_s);
            restore->setToolTip(
                u"高度な設定タブ内の設定を初期化します。高度な設定を弄ってQuorvinの挙動が怪しくなった場合に使用してください。"_s);
            row->insertWidget(0, restore);
            connect(restore, &QPushButton::clicked, this, &FormOption::RestoreAdvanced);
        }
        row->addWidget(m_ok[n]);
        row->addWidget(m_cancel[n]);
        row->addWidget(m_apply[n]);
        v->addLayout(row);
        connect(m_ok[n], &QPushButton::clicked, this, [this] {
            ApplyOptions();
            accept();
        });
        connect(m_cancel[n], &QPushButton::clicked, this, &QDialog::reject);
        connect(m_apply[n], &QPushButton::clicked, this, &FormOption::ApplyOptions);
        m_frames[n] = frame;
    }
    for (int n = 1; n <= 4; ++n) {
        m_frames[n]->setGeometry(0, kTabTop, kWidth, kHeight - kTabTop);
        m_frames[n]->hide();
    }

    // Compact groups: every row keeps its full height within the fixed window.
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
    m_notice->setGeometry(kWidth / 2 - 120, kHeight / 2 - 30, 240, 60);
    m_notice->hide();

    // The test pane: the test browser's view, out of sight until a watched login test.
    m_shrink = new QPushButton(u"ウィンドウを戻す"_s, this);
    m_shrink->setObjectName(u"CommandShrink"_s);
    m_shrink->setToolTip(u"動作確認用に拡大したウィンドウを元のサイズに戻します。"_s);
    m_shrink->hide();
    connect(m_shrink, &QPushButton::clicked, this, &FormOption::ShrinkWindow);
    if (m_hooks.testBrowser && m_hooks.testBrowser->View()) {
        m_testPane = m_hooks.testBrowser->View();
        m_testPane->setParent(this);
        m_testPane->setObjectName(u"WebTest"_s);
        m_testPane->hide();
    }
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
    // Rows keep their full height; a page taller than the fixed window scrolls.
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    h->addWidget(scroll, 1);
    return box;
}

QWidget* FormOption::BuildAccountFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    m_tabSite = new QTabBar(page);
    m_tabSite->setObjectName(u"TabSite"_s);
    m_tabSite->addTab(u"ヤフオク!"_s);
    m_tabSite->setTabData(0, u"YAHOO"_s);
    m_tabSite->setTabToolTip(0, u"ヤフオク!のログイン設定"_s);
    m_tabSite->addTab(u"楽天オークション"_s);
    m_tabSite->setTabData(1, u"RAKUTEN"_s);
    m_tabSite->setTabToolTip(1, u"楽天オークションのログイン設定"_s);
    v->addWidget(m_tabSite);

    auto siteFrame = [&](int site) {
        auto* g = new QGroupBox(site == 0 ? u"       Yahoo!オークション ログイン設定"_s
                                          : u"       楽天オークション ログイン設定"_s,
                                page);
        auto* grid = new QGridLayout(g);
        grid->setVerticalSpacing(2);
        QLineEdit* id = MakeEdit(g, site == 0 ? u"TextYahooEMail"_s : u"TextRakutenEMail"_s);
        QLineEdit* pw =
            MakeEdit(g, site == 0 ? u"TextYahooPassword"_s : u"TextRakutenPassword"_s, true);
        QCheckBox* restore =
            MakeCheck(g, site == 0 ? u"CheckYahooRestore"_s : u"CheckRakutenRestore"_s,
                      u"終了時にこのアカウントでログイン"_s);
        QLineEdit* timeout =
            MakeEdit(g, site == 0 ? u"TextYahooTimeOut"_s : u"TextRakutenTimeOut"_s);
        timeout->setMaxLength(3);
        timeout->setMaximumWidth(50);
        grid->addWidget(new QLabel(site == 0 ? u"Yahoo!JAPAN ID"_s : u"ユーザID(メールアドレス)"_s, g), 0, 0);
        grid->addWidget(id, 0, 1, 1, 3);
        grid->addWidget(new QLabel(u"パスワード"_s, g), 1, 0);
        grid->addWidget(pw, 1, 1, 1, 3);
        grid->addWidget(restore, 2, 0, 1, 4);
        grid->addWidget(new QLabel(u"タイムアウト時間"_s, g), 3, 0);
        auto* th = new QHBoxLayout;
        th->addWidget(timeout);
        th->addWidget(new QLabel(u"秒"_s, g));
        th->addStretch(1);
        grid->addLayout(th, 3, 1);
        auto* test = new QPushButton(u"ログインテスト"_s, g);
        test->setObjectName(u"CommandTestLogin%1"_s.arg(site));
        test->setToolTip(
            site == 0
                ? u"現在の設定でヤフオク!にログインできるか確かめます。シフトキーを押しながら開始すると、ログイン過程を見ることが出来ます。"_s
                : u"現在の設定で楽天オークションにログインできるか確かめます。"_s);
        connect(test, &QPushButton::clicked, this, [this, site] { RunLoginTest(site); });
        grid->addWidget(test, 3, 2);
        auto* multi = new QPushButton(u"複数"_s, g);
        multi->setObjectName(u"CommandMultiAccount%1"_s.arg(site));
        if (site == 0)
            multi->setToolTip(
                u"マルチアカウントの編集を行います。通常はアカウントは一つで十分ですので編集の必要はありません。"_s);
        multi->setEnabled(bool(m_hooks.openAccountManager));
        connect(multi, &QPushButton::clicked, this, [this, site] {
            if (m_hooks.openAccountManager) m_hooks.openAccountManager(site);
        });
        grid->addWidget(multi, 3, 3);
        auto* reg = LinkLabel(g, site == 0 ? u"Yahoo!JAPAN IDを作成する"_s : u"楽天会員登録をする"_s);
        reg->setObjectName(u"LabelRegister%1"_s.arg(site));
        connect(reg, &QLabel::linkActivated, this, [this, site] {
            const QString url =
                site == 0 ? m_ctx.hosts.Url(QString::fromLatin1(role::kYahooIdRegistrationHost), u"/config/eval_register"_s)
                          : m_ctx.hosts.Url(QString::fromLatin1(role::kRakutenMembershipHelpHost), u"/myrakuten/help/"_s);
            OpenInExternalBrowser(url, QString(), m_hooks.launch);
        });
        grid->addWidget(reg, 4, 0, 1, site == 0 ? 3 : 4);
        if (site == 0) {
            auto* status = new QPushButton(u"利用登録"_s, g);
            status->setObjectName(u"CommandAccountStatus"_s);
            status->setToolTip(
                u"ヤフオク!でどこまでの入札が可能かを確認する為に、利用登録確認ページを表示します。"_s);
            status->setEnabled(m_hooks.browserProfile != nullptr);
            connect(status, &QPushButton::clicked, this, &FormOption::OpenAccountStatus);
            grid->addWidget(status, 4, 3);
        }
        if (site == 0) {
            m_yahooEmail = id;
            m_yahooPassword = pw;
            m_yahooRestore = restore;
            m_yahooTimeout = timeout;
        } else {
            m_rakutenEmail = id;
            m_rakutenPassword = pw;
            m_rakutenRestore = restore;
            m_rakutenTimeout = timeout;
        }
        m_siteFrames[site] = g;
        m_spots.push_back({2, g, site == 0 ? u"Page_6_Option.htm#Account_Yahoo"_s
                                           : u"Page_6_Option.htm#Account_Rakuten"_s});
        v->addWidget(g);
    };
    siteFrame(0);
    siteFrame(1);
    m_siteFrames[1]->hide();
    connect(m_tabSite, &QTabBar::currentChanged, this, [this](int i) {
        m_siteFrames[0]->setVisible(i == 0);
        m_siteFrames[1]->setVisible(i == 1);
    });

    auto* ui = new QGroupBox(u"インターフェイス"_s, page);
    auto* uv = new QVBoxLayout(ui);
    uv->setSpacing(0);
    m_multiplex = MakeCheck(ui, u"CheckMultiplex"_s, u"多重起動を許可する(※要再起動)"_s);
    m_largeIcon = MakeCheck(ui, u"CheckLargeIcon"_s, u"ツールバーのアイコンを大きくする(※要再起動)"_s);
    m_confirmTimer =
        MakeCheck(ui, u"CheckConfirmTimer"_s, u"終了時にタイマー動作確認のメッセージを表示"_s);
    uv->addWidget(m_multiplex);
    uv->addWidget(m_largeIcon);
    uv->addWidget(m_confirmTimer);
    v->addWidget(ui);
    m_spots.push_back({2, ui, u"Page_6_Option.htm#Interface"_s});

    auto* launch = new QGroupBox(u"起動時の処理"_s, page);
    auto* lv = new QVBoxLayout(launch);
    lv->setSpacing(0);
    m_launchRefresh = MakeCheck(launch, u"CheckLaunchRefresh"_s, u"入札タスクを最新の状態に更新する"_s);
    m_launchMyShortcut = MakeCheck(launch, u"CheckLaunchMyShortCut"_s,
                                   u"ヤフオク!の\"保存した検索条件\"を同期する"_s);
    lv->addWidget(m_launchRefresh);
    lv->addWidget(m_launchMyShortcut);
    v->addWidget(launch);
    m_spots.push_back({2, launch, u"Page_6_Option.htm#Launch"_s});

    auto* fail = new QGroupBox(u"入札失敗時の処理"_s, page);
    auto* fg = new QGridLayout(fail);
    fg->setVerticalSpacing(2);
    m_failureSound = MakeCheck(fail, u"CheckFailureSound"_s, u"アラームを鳴らす"_s);
    fg->addWidget(m_failureSound, 0, 0);
    m_retry = MakeCheck(fail, u"CheckRetry"_s, u"リトライする"_s);
    m_retryInterval = MakeSpin(fail, u"TextRetryInterval"_s, 3, 9999, 4);
    m_retryTimes = MakeSpin(fail, u"TextRetryTimes"_s, 1, 10, 2);
    auto* rh = new QHBoxLayout;
    rh->addWidget(m_retry);
    rh->addWidget(m_retryInterval);
    rh->addWidget(new QLabel(u"秒間隔で、"_s, fail));
    rh->addWidget(m_retryTimes);
    rh->addWidget(new QLabel(u"回までリトライ"_s, fail));
    rh->addStretch(1);
    fg->addLayout(rh, 1, 0, 1, 2);
    v->addWidget(fail);
    m_spots.push_back({2, fail, u"Page_6_Option.htm#Failsafe"_s});
    // Sound field 1 lives in this group.
    auto soundRow = [this](QWidget* parent, int i) {
        auto* h = new QHBoxLayout;
        m_sound[i] = MakeEdit(parent, u"TextSound%1"_s.arg(i));
        m_soundPlay[i] = new QPushButton(u"▶"_s, parent);
        m_soundPlay[i]->setObjectName(u"CommandPlay%1"_s.arg(i));
        m_soundPlay[i]->setToolTip(u"サウンドの試聴を行います。"_s);
        m_soundPlay[i]->setFixedWidth(28);
        m_soundPick[i] = new QPushButton(u"…"_s, parent);
        m_soundPick[i]->setObjectName(u"CommandPick%1"_s.arg(i));
        m_soundPick[i]->setToolTip(u"サウンドファイルを選択します。"_s);
        m_soundPick[i]->setFixedWidth(28);
        connect(m_soundPlay[i], &QPushButton::clicked, this, [this, i] {
            if (m_hooks.playSound) m_hooks.playSound(m_sound[i]->text());
        });
        connect(m_soundPick[i], &QPushButton::clicked, this, [this, i] { PickSound(i); });
        h->addWidget(m_sound[i], 1);
        h->addWidget(m_soundPlay[i]);
        h->addWidget(m_soundPick[i]);
        return h;
    };
    fg->addLayout(soundRow(fail, 1), 0, 1);

    auto* ctxBox = new QGroupBox(u"インターネットエクスプローラーの右クリックメニュー"_s, page);
    auto* cv = new QVBoxLayout(ctxBox);
    m_contextMenu = MakeCheck(ctxBox, u"CheckContextMenu"_s, kContextMenuText);
    cv->addWidget(m_contextMenu);
    v->addWidget(ctxBox);
    m_spots.push_back({2, ctxBox, u"Page_6_Option.htm#ContextMenu"_s});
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

    auto* disp = new QGroupBox(u"タスク表示項目"_s, page);
    auto* dh = new QHBoxLayout(disp);
    const QString dispNames[5] = {u"CheckDispID"_s, u"CheckDispSellerID"_s,
                                  u"CheckDispSellerLocation"_s, u"CheckDispBids"_s,
                                  u"CheckDispBidOrBuy"_s};
    const QString dispCaps[5] = {u"入札ID"_s, u"出品者"_s, u"出品地域"_s, u"入札数"_s,
                                 u"即決価格"_s};
    for (int i = 0; i < 5; ++i) {
        m_disp[i] = MakeCheck(disp, dispNames[i], dispCaps[i]);
        dh->addWidget(m_disp[i]);
    }
    v->addWidget(disp);
    v->addStretch(1);
    return page;
}

QWidget* FormOption::BuildOptionFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    auto* mail = new QGroupBox(u"メール設定"_s, page);
    auto* mg = new QGridLayout(mail);
    mg->setVerticalSpacing(2);
    m_smtp = MakeEdit(mail, u"TextMailSMTP"_s);
    m_mailTo = MakeEdit(mail, u"TextMailToAddress"_s);
    m_mailToName = MakeEdit(mail, u"TextMailToName"_s);
    m_mailFrom = MakeEdit(mail, u"TextMailFrAddress"_s);
    m_mailFromName = MakeEdit(mail, u"TextMailFrName"_s);
    int r = 0;
    for (auto [label, edit] : {std::pair{u"SMTPサーバー(送信)"_s, m_smtp},
                               std::pair{u"宛先メールアドレス"_s, m_mailTo},
                               std::pair{u"宛先のお名前(任意)"_s, m_mailToName},
                               std::pair{u"送信元のメールアドレス"_s, m_mailFrom},
                               std::pair{u"送信者のお名前(任意)"_s, m_mailFromName}}) {
        mg->addWidget(new QLabel(label, mail), r, 0);
        mg->addWidget(edit, r, 1);
        ++r;
    }
    v->addWidget(mail);
    m_spots.push_back({3, mail, u"Page_6_Option.htm#Mail"_s});

    auto* auth = new QGroupBox(u"認証設定"_s, page);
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
    m_testMail = new QPushButton(u"送信テスト"_s, auth);
    m_testMail->setObjectName(u"CommandTestSendMail"_s);
    m_testMail->setEnabled(m_hooks.mailTransport != nullptr);
    connect(m_testMail, &QPushButton::clicked, this, &FormOption::RunTestMail);
    ag->addWidget(m_auth, 0, 0);
    ag->addWidget(m_authAccountLabel, 0, 1);
    ag->addWidget(m_authAccount, 0, 2);
    ag->addWidget(m_toPhone, 2, 1);
    ag->addWidget(m_authPasswordLabel, 1, 1);
    ag->addWidget(m_authPassword, 1, 2);
    ag->addWidget(m_patchGarbled, 2, 2);
    ag->addWidget(m_testMail, 1, 0);
    v->addWidget(auth);

    auto* style = new QGroupBox(u"待機スタイル"_s, page);
    auto* sg = new QGridLayout(style);
    sg->setVerticalSpacing(0);
    const QString styles[6] = {u"そのまま"_s, u"コンパクト表示にする"_s, u"履歴ログを表示する"_s,
                               u"ウィンドウシェードする"_s, u"最小化する"_s,
                               u"タスクトレイに入れる"_s};
    for (int i = 0; i < 6; ++i) {
        m_tourStyle[i] = new QRadioButton(styles[i], style);
        m_tourStyle[i]->setObjectName(u"OptionTourStyle%1"_s.arg(i));
        sg->addWidget(m_tourStyle[i], i / 2, i % 2);
        sg->setHorizontalSpacing(4);
    }
    v->addWidget(style);
    m_spots.push_back({3, style, u"Page_6_Option.htm#Style"_s});

    auto* colours = new QGroupBox(u"タスクリスト配色"_s, page);
    auto* ch = new QVBoxLayout(colours);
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
    for (int rr = 0; rr < 2; ++rr) {
        m_gridColor->setRowHeight(rr, 20);
        const QString texts[5] = {rr == 0 ? u"有効→"_s : u"無効→"_s, u"タイトル"_s,
                                  u"12:00:00"_s, u"15,000"_s, QString()};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(c == 3 ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
            if (c >= 1) {
                const QString what[4] = {u"の文字色を変更できます。"_s,
                                         u"の残り時間の文字色を変更できます。"_s,
                                         u"の現在価格の文字色を変更できます。"_s,
                                         u"の背景色を変更できます。"_s};
                item->setToolTip(u"このセルをダブルクリックすると、"_s +
                                 (rr == 0 ? u"有効なタスク"_s : u"無効なタスク"_s) +
                                 what[c - 1]);
            }
            m_gridColor->setItem(rr, c, item);
        }
    }
    m_gridColor->setFixedSize(64 + 72 * 3 + 40 + 2, 42);
    connect(m_gridColor, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { EditGridColour(row, col); });
    ch->addWidget(m_gridColor);
    auto* cb = new QHBoxLayout;
    auto* std0 = new QPushButton(u"標準"_s, colours);
    std0->setObjectName(u"CommandColor0"_s);
    std0->setToolTip(u"タスクリストの配色をデフォルトに戻します。"_s);
    auto* vivid = new QPushButton(u"鮮明"_s, colours);
    vivid->setObjectName(u"CommandColor1"_s);
    vivid->setToolTip(u"タスクリストの配色をビビッドな配色にします。"_s);
    connect(std0, &QPushButton::clicked, this, [this] {
        SetGridColours(StandardGridColours());
        UpdateApplyButtons();
    });
    connect(vivid, &QPushButton::clicked, this, [this] {
        SetGridColours(VividGridColours());
        UpdateApplyButtons();
    });
    std0->setMaximumWidth(44);
    vivid->setMaximumWidth(44);
    cb->addWidget(std0);
    cb->addWidget(vivid);
    cb->addStretch(1);
    ch->addLayout(cb);
    v->addWidget(colours);
    m_spots.push_back({3, colours, u"Page_6_Option.htm#Color"_s});

    auto* other = new QGroupBox(u"その他"_s, page);
    auto* og = new QGridLayout(other);
    og->setVerticalSpacing(2);
    og->addWidget(new QLabel(u"通知アラーム"_s, other), 0, 0);
    {
        auto* h = new QHBoxLayout;
        const int i = 0;
        m_sound[i] = MakeEdit(other, u"TextSound0"_s);
        m_soundPlay[i] = new QPushButton(u"▶"_s, other);
        m_soundPlay[i]->setObjectName(u"CommandPlay0"_s);
        m_soundPlay[i]->setToolTip(u"サウンドの試聴を行います。"_s);
        m_soundPlay[i]->setFixedWidth(28);
        m_soundPick[i] = new QPushButton(u"…"_s, other);
        m_soundPick[i]->setObjectName(u"CommandPick0"_s);
        m_soundPick[i]->setToolTip(u"サウンドファイルを選択します。"_s);
        m_soundPick[i]->setFixedWidth(28);
        connect(m_soundPlay[i], &QPushButton::clicked, this, [this] {
            if (m_hooks.playSound) m_hooks.playSound(m_sound[0]->text());
        });
        connect(m_soundPick[i], &QPushButton::clicked, this, [this] { PickSound(0); });
        h->addWidget(m_sound[i], 1);
        h->addWidget(m_soundPlay[i]);
        h->addWidget(m_soundPick[i]);
        og->addLayout(h, 0, 1);
    }
    og->addWidget(new QLabel(u"外部ブラウザ"_s, other), 1, 0);
    m_browser = MakeEdit(other, u"TextBrowser"_s);
    og->addWidget(m_browser, 1, 1);
    auto* bh = new QHBoxLayout;
    const QString codes[4] = {u"IE"_s, u"FF"_s, u"OP"_s, u"GC"_s};
    const QString caps[4] = {u"既定"_s, u"Firefox"_s, u"Opera"_s, u"Chrome"_s};
    const QString tips[4] = {u"Internet Explorerを外部ブラウザとして設定します。"_s,
                             u"FireFoxを外部ブラウザとして設定します。"_s,
                             u"Operaを外部ブラウザとして設定します。"_s,
                             u"GoogleChromeを外部ブラウザとして設定します。"_s};
    for (int i = 0; i < 4; ++i) {
        m_browserButtons[i] = new QPushButton(caps[i], other);
        m_browserButtons[i]->setObjectName(u"CommandBrowser%1"_s.arg(i));
        m_browserButtons[i]->setToolTip(tips[i]);
        // "IE" means the desktop's default browser: an empty BROWSER setting.
        m_browserPrograms[i] = i == 0 ? QString() : BrowserProgram(codes[i]);
        m_browserButtons[i]->setEnabled(i == 0 || !m_browserPrograms[i].isEmpty());
        connect(m_browserButtons[i], &QPushButton::clicked, this, [this, i] {
            // The program found at loading, provided it is still there.
            if (i == 0 || QFileInfo(m_browserPrograms[i]).isFile())
                m_browser->setText(m_browserPrograms[i]);
        });
        bh->addWidget(m_browserButtons[i]);
    }
    auto* path = new QPushButton(u"…"_s, other);
    path->setObjectName(u"CommandBrowserPath"_s);
    path->setToolTip(u"外部ブラウザとして使用するアプリケーションの実行ファイルを選択します。"_s);
    connect(path, &QPushButton::clicked, this, &FormOption::PickBrowser);
    auto* launchTest = new QPushButton(u"起動"_s, other);
    launchTest->setObjectName(u"CommandBrowserLaunch"_s);
    launchTest->setToolTip(
        u"設定したブラウザが正しく起動できるか確認します。正しく起動できていれば、Yahoo!オークションのトップページが表示されるはずです。"_s);
    connect(launchTest, &QPushButton::clicked, this, &FormOption::LaunchBrowserTest);
    bh->addWidget(path);
    bh->addWidget(launchTest);
    og->addLayout(bh, 2, 0, 1, 2);
    v->addWidget(other);
    m_spots.push_back({3, other, u"Page_6_Option.htm#Others"_s});
    v->addStretch(1);
    return page;
}

QWidget* FormOption::BuildAdvancedFrame() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(3);

    auto* rem = new QGroupBox(u"リマインダ"_s, page);
    auto* rg = new QGridLayout(rem);
    rg->setVerticalSpacing(2);
    m_reminder = MakeCheck(rem, u"CheckReminder"_s, u"リマインダを使用する。"_s);
    m_reminderLimit = MakeSpin(rem, u"TextReminder"_s, 5, 60, 2);
    m_reminderAlarm = MakeCheck(rem, u"CheckReminderAlarm"_s, u"警告音を鳴らす"_s);
    m_reminderTimer = MakeCheck(rem, u"CheckReminderTimer"_s, u"タイマーをオンにする"_s);
    rg->addWidget(m_reminder, 0, 0);
    auto* rh = new QHBoxLayout;
    rh->addWidget(m_reminderLimit);
    rh->addWidget(new QLabel(u"分後に作動"_s, rem));
    rh->addStretch(1);
    rg->addLayout(rh, 0, 1);
    rg->addWidget(m_reminderAlarm, 1, 0);
    {
        auto* h = new QHBoxLayout;
        m_sound[2] = MakeEdit(rem, u"TextSound2"_s);
        m_soundPlay[2] = new QPushButton(u"▶"_s, rem);
        m_soundPlay[2]->setObjectName(u"CommandPlay2"_s);
        m_soundPlay[2]->setToolTip(u"サウンドの試聴を行います。"_s);
        m_soundPlay[2]->setFixedWidth(28);
        m_soundPick[2] = new QPushButton(u"…"_s, rem);
        m_soundPick[2]->setObjectName(u"CommandPick2"_s);
        m_soundPick[2]->setToolTip(u"サウンドファイルを選択します。"_s);
        m_soundPick[2]->setFixedWidth(28);
        connect(m_soundPlay[2], &QPushButton::clicked, this, [this] {
            if (m_hooks.playSound) m_hooks.playSound(m_sound[2]->text());
        });
        connect(m_soundPick[2], &QPushButton::clicked, this, [this] { PickSound(2); });
        h->addWidget(m_sound[2], 1);
        h->addWidget(m_soundPlay[2]);
        h->addWidget(m_soundPick[2]);
        rg->addLayout(h, 1, 1);
    }
    rg->addWidget(m_reminderTimer, 2, 0);
    v->addWidget(rem);
    m_spots.push_back({4, rem, u"Page_6_Option.htm#Reminder"_s});

    auto* note = new QLabel(
        u"*以下の項目は、通常変更の必要はありません。動作に問題がある場合や、チューニングしたい場合に、理解の上で変更してください(詳細はヘルプをクリック)。"_s,
        page);
    note->setObjectName(u"LabelNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: red;"_s);
    v->addWidget(note);

    auto* api = new QGroupBox(u"ヤフオク!"_s, page);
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
    v->addWidget(api);
    m_spots.push_back({4, api, u"Page_6_Option.htm#Advanced_YahooAPI"_s});

    auto* tune = new QGroupBox(u"チューニング [IE "_s + m_ctx.startup.engineVersion + u"]"_s, page);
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
    auto* ph = new QHBoxLayout;
    ph->addWidget(m_playTime);
    ph->addWidget(new QLabel(u"秒"_s, tune));
    ph->addStretch(1);
    tg->addLayout(ph, 0, 1);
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
    v->addWidget(tune);
    m_spots.push_back({4, tune, u"Page_6_Option.htm#Advanced_PlayTime"_s});

    auto* proxy = new QGroupBox(u"プロキシ サーバー"_s, page);
    auto* pg = new QGridLayout(proxy);
    pg->setVerticalSpacing(2);
    m_proxyUse = MakeCheck(proxy, u"CheckProxyUse"_s, u"接続にプロキシ サーバーを使用する。"_s);
    m_proxyAddress = MakeEdit(proxy, u"TextProxyAdrs"_s);
    m_proxyPort = MakeEdit(proxy, u"TextProxyPort"_s);
    m_proxyPort->setMaximumWidth(60);
    m_getProxy = new QPushButton(u"取得"_s, proxy);
    m_getProxy->setObjectName(u"CommandGetProxyIE"_s);
    m_getProxy->setToolTip(u"IEのプロキシ設定をコピーします。"_s);
    connect(m_getProxy, &QPushButton::clicked, this, [this] {
        // The desktop's proxy: the environment's http_proxy ("http://host:port/").
        QString value = qEnvironmentVariable("http_proxy");
        if (value.isEmpty()) value = qEnvironmentVariable("HTTP_PROXY");
        const QUrl url = QUrl::fromUserInput(value);
        if (value.isEmpty() || !url.isValid()) return;
        m_proxyAddress->setText(url.host());
        m_proxyPort->setText(url.port() > 0 ? QString::number(url.port()) : QString());
    });
    m_proxySearch = new QPushButton(u"検索"_s, proxy);
    m_proxySearch->setObjectName(u"CommandGoProxySearch"_s);
    m_proxySearch->setToolTip(
        u"プロキシ検索サイトを表示します。ここから、適切なプロキシサーバーを取得できます。"_s);
    connect(m_proxySearch, &QPushButton::clicked, this, [this] {
        OpenInExternalBrowser(m_ctx.hosts.Url(QString::fromLatin1(role::kProxyListHost), u"/"_s),
                              m_ctx.settings.browser, m_hooks.launch);
    });
    pg->addWidget(m_proxyUse, 0, 0, 1, 4);
    pg->addWidget(new QLabel(u"アドレス"_s, proxy), 1, 0);
    pg->addWidget(m_proxyAddress, 1, 1);
    pg->addWidget(new QLabel(u"ポート"_s, proxy), 1, 2);
    pg->addWidget(m_proxyPort, 1, 3);
    auto* pb = new QHBoxLayout;
    pb->addStretch(1);
    pb->addWidget(m_getProxy);
    pb->addWidget(m_proxySearch);
    pg->addLayout(pb, 2, 0, 1, 4);
    v->addWidget(proxy);
    m_spots.push_back({4, proxy, u"Page_6_Option.htm#ProxyServer"_s});

    auto* cmd = new QGroupBox(u"コマンドライン"_s, page);
    cmd->setToolTip(
        u"コマンドラインから起動するにはパスを設定する必要があります。このボタンをクリックすると、環境変数に設定できます。"_s);
    auto* cmh = new QHBoxLayout(cmd);
    m_setPath = new QPushButton(u"パスを設定"_s, cmd);
    m_setPath->setObjectName(u"CommandSetPath"_s);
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
    v->addWidget(cmd);
    m_spots.push_back({4, cmd, u"Page_6_Option.htm#CommandLine"_s});
    v->addStretch(1);
    return page;
}

void FormOption::SetTaskPage(QWidget* page) {
    if (!page) return;
    page->setParent(m_taskPageHolder);
    m_taskPageHolder->layout()->addWidget(page);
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
    const bool disp[5] = {s.dispId, s.dispSellerId, s.dispSellerLocation, s.dispBids,
                          s.dispBidOrBuy};
    for (int i = 0; i < 5; ++i) m_disp[i]->setChecked(disp[i]);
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
    const bool disp[5] = {s.dispId, s.dispSellerId, s.dispSellerLocation, s.dispBids,
                          s.dispBidOrBuy};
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
    if (!(GridColours() == s.gridColours)) return true;
    for (int i = 0; i < 5; ++i)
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
    bool autoChanged = false;
    const auto takeMode = [&](QComboBox* box, bool& isAuto, int& mode) {
        if (box->currentIndex() < 0) return; // unselected: the stored mode stays
        const QString t = box->currentText();
        const bool newAuto = t == u"自動"_s;
        if (newAuto != isAuto) autoChanged = true;
        isAuto = newAuto;
        mode = newAuto ? IeMajorVersion(m_ctx.startup.engineVersion) : t.mid(3).toInt();
    };
    takeMode(m_browserMode, s.browserModeAuto, s.browserMode);
    takeMode(m_documentMode, s.documentModeAuto, s.documentMode);
    // The engine is rewritten when an AUTO value changed or a mode differs from what the
    // engine configuration last read or wrote; it takes effect at the next start.
    const bool engineChanged =
        autoChanged || quint32(s.browserMode) * 1000 != m_ctx.startup.browserEmulation ||
        quint32(s.documentMode) * 10000 != m_ctx.startup.documentMode;
    if (engineChanged) {
        m_ctx.startup.browserEmulation = quint32(s.browserMode) * 1000;
        m_ctx.startup.documentMode = quint32(s.documentMode) * 10000;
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
    OpenInExternalBrowser(HelpAddress(page), QString(), m_hooks.launch);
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
    UiMessageBox::Show(this, u"Quorvin"_s, report.text, report.icon, MsgButtons::Ok);
    m_notice->hide();
    setEnabled(true);
}

void FormOption::ShowTestPane() {
    if (!m_testPane) return;
    QSize size(kWidth + kGrowWidth, kHeight + kGrowHeight);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(QSize(kWidth, kHeight));
    setFixedSize(size);
    const int left = kWidth + kPaneGap;
    m_shrink->adjustSize();
    m_shrink->move(left, 0);
    m_shrink->show();
    const int top = m_shrink->height();
    m_testPane->setGeometry(left, top, std::max(0, size.width() - left),
                            std::max(0, size.height() - top));
    m_testPane->show();
}

void FormOption::ShrinkWindow() {
    if (m_testPane) m_testPane->hide();
    m_shrink->hide();
    setFixedSize(kWidth, kHeight);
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

} // namespace qv
