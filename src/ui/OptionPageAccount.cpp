#include "ui/OptionPageAccount.h"

#include "app/AppContext.h"
#include "system/SystemIntegration.h"
#include "sites/BidFlows.h"
#include "ui/FormConf.h"
#include "ui/FormOption.h"
#include "ui/UiMessageBox.h"
#include "util/SiteIds.h"
#include "web/SiteHosts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

namespace {
const QString kPortableSuffix = u"(ポータブル版では変更不可)"_s;
} // namespace

OptionPageAccount::OptionPageAccount(FormOption& form) : OptionPage(form, 2) {
    BuildLogin();

    QGroupBox* ui = AddGroup(u"インターフェイス"_s, u"Page_6_Option.htm#Interface"_s);
    auto* uv = new QVBoxLayout(ui);
    AddChecks(ui, uv,
              {{&m_multiplex, u"CheckMultiplex"_s, u"多重起動を許可する(※要再起動)"_s},
               {nullptr, u"CheckLargeIcon"_s, u"ツールバーのアイコンを大きくする(※要再起動)"_s},
               {nullptr, u"CheckConfirmTimer"_s, u"終了時にタイマー動作確認のメッセージを表示"_s}});

    QGroupBox* launch = AddGroup(u"起動時の処理"_s, u"Page_6_Option.htm#Launch"_s);
    auto* lv = new QVBoxLayout(launch);
    AddChecks(launch, lv,
              {{&m_launchRefresh, u"CheckLaunchRefresh"_s, u"入札タスクを最新の状態に更新する"_s},
               {nullptr, u"CheckLaunchMyShortCut"_s, u"ヤフオク!の\"保存した検索条件\"を同期する"_s}});

    QGroupBox* fail = AddGroup(u"入札失敗時の処理"_s, u"Page_6_Option.htm#Failsafe"_s);
    QGridLayout* fg = GridOf(fail);
    m_failureSound = MakeCheck(fail, u"CheckFailureSound"_s, u"アラームを鳴らす"_s);
    fg->addWidget(m_failureSound, 0, 0);
    fg->addLayout(SoundRow(fail, 1, m_failureSoundFile), 0, 1);
    m_retry = MakeCheck(fail, u"CheckRetry"_s, u"リトライする"_s);
    m_retrySpins[0] = MakeSpin(fail, u"TextRetryInterval"_s, 3, 9999, 4);
    m_retrySpins[1] = MakeSpin(fail, u"TextRetryTimes"_s, 1, 10, 2);
    fg->addLayout(Row(fail, {m_retry, m_retrySpins[0], u"秒間隔で、"_s, m_retrySpins[1],
                             u"回までリトライ"_s}),
                  1, 0, 1, 2);

    QGroupBox* ctxBox =
        AddGroup(u"ブラウザから開く (デスクトップエントリ)"_s, u"Page_6_Option.htm#ContextMenu"_s);
    auto* cv = new QVBoxLayout(ctxBox);
    m_contextMenu = MakeCheck(ctxBox, u"CheckContextMenu"_s, kContextMenuText);
    cv->addWidget(m_contextMenu);
    connect(m_contextMenu, &QCheckBox::toggled, this, &OptionPageAccount::ToggleContextMenu);

    QGroupBox* disp = AddGroup(u"タスク表示項目"_s, QString());
    auto* dh = new QHBoxLayout(disp);
    AddChecks(disp, dh,
              {{nullptr, u"CheckDispID"_s, u"入札ID"_s},
               {nullptr, u"CheckDispSellerID"_s, u"出品者"_s},
               {nullptr, u"CheckDispSellerLocation"_s, u"出品地域"_s},
               {nullptr, u"CheckDispBids"_s, u"入札数"_s},
               {nullptr, u"CheckDispBidOrBuy"_s, u"即決価格"_s},
               {nullptr, u"CheckDispGroup"_s, u"グループ"_s}});
    Page()->addStretch(1);
}

void OptionPageAccount::BuildLogin() {
    m_tabSite = new QTabBar(this);
    m_tabSite->setObjectName(u"TabSite"_s);
    m_tabSite->addTab(u"ヤフオク!"_s);
    m_tabSite->setTabData(0, QString(kYahoo));
    m_tabSite->setTabToolTip(0, u"ヤフオク!のログイン設定"_s);
    m_tabSite->addTab(u"楽天オークション"_s);
    m_tabSite->setTabData(1, QString(kRakuten));
    m_tabSite->setTabToolTip(1, u"楽天オークションのログイン設定"_s);
    Page()->addWidget(m_tabSite);

    // The two sites' login frames: the same controls under each site's names.
    struct SiteDef {
        QString title, idLabel, suffix, testTip, multiTip, registerText, help;
    };
    const SiteDef sites[2] = {
        {u"       Yahoo!オークション ログイン設定"_s, u"Yahoo!JAPAN ID"_s, u"Yahoo"_s,
         u"現在の設定でヤフオク!にログインできるか確かめます。シフトキーを押しながら開始すると、ログイン過程を見ることが出来ます。"_s,
         u"マルチアカウントの編集を行います。通常はアカウントは一つで十分ですので編集の必要はありません。"_s,
         u"Yahoo!JAPAN IDを作成する"_s, u"Page_6_Option.htm#Account_Yahoo"_s},
        {u"       楽天オークション ログイン設定"_s, u"ユーザID(メールアドレス)"_s, u"Rakuten"_s,
         u"現在の設定で楽天オークションにログインできるか確かめます。"_s, QString(),
         u"楽天会員登録をする"_s, u"Page_6_Option.htm#Account_Rakuten"_s},
    };
    for (int site = 0; site < 2; ++site) {
        const SiteDef& d = sites[site];
        QGroupBox* g = AddGroup(d.title, d.help);
        QGridLayout* grid = GridOf(g);
        AddLabelledEdits(g, grid, 0,
                         {{d.idLabel, &m_loginId[site], u"Text%1EMail"_s.arg(d.suffix)},
                          {u"パスワード"_s, &m_loginPassword[site],
                           u"Text%1Password"_s.arg(d.suffix), true}},
                         3);
        grid->addWidget(MakeCheck(g, u"Check%1Restore"_s.arg(d.suffix),
                                  u"終了時にこのアカウントでログイン"_s),
                        2, 0, 1, 2);
        QLineEdit* timeout = MakeEdit(g, u"Text%1TimeOut"_s.arg(d.suffix));
        timeout->setMaxLength(3);
        timeout->setMaximumWidth(50);
        grid->addWidget(new QLabel(u"タイムアウト時間"_s, g), 3, 0);
        grid->addLayout(Row(g, {timeout, u"秒"_s}), 3, 1);
        auto* test = MakeButton(g, u"CommandTestLogin%1"_s.arg(site), u"ログインテスト"_s, d.testTip);
        connect(test, &QPushButton::clicked, this, [this, site] { RunLoginTest(site); });
        grid->addWidget(test, 3, 2);
        auto* multi =
            Compact(MakeButton(g, u"CommandMultiAccount%1"_s.arg(site), u"複数"_s, d.multiTip));
        multi->setEnabled(bool(Hooks().openAccountManager));
        connect(multi, &QPushButton::clicked, this, [this, site] {
            if (!Hooks().openAccountManager) return;
            Hooks().openAccountManager(site);
            AccountsChanged();
        });
        grid->addWidget(multi, 3, 3);
        auto* reg = LinkLabel(g, d.registerText);
        reg->setObjectName(u"LabelRegister%1"_s.arg(site));
        connect(reg, &QLabel::linkActivated, this, [this, site] {
            const SiteHosts& hosts = Ctx().siteHosts;
            const QString url =
                site == 0 ? hosts.Url(QString::fromLatin1(role::kYahooIdRegistrationHost), u"/config/eval_register"_s)
                          : hosts.Url(QString::fromLatin1(role::kRakutenMembershipHelpHost), u"/myrakuten/help/"_s);
            Form().OpenExternal(url, QString());
        });
        grid->addWidget(reg, 2, 2, 1, 2, Qt::AlignRight);
        if (site == 0) {
            auto* status = new QPushButton(u"利用登録"_s, g);
            status->setObjectName(u"CommandAccountStatus"_s);
            status->setToolTip(
                u"ヤフオク!でどこまでの入札が可能かを確認する為に、利用登録確認ページを表示します。"_s);
            status->setEnabled(Hooks().browserProfile != nullptr);
            connect(status, &QPushButton::clicked, this, &OptionPageAccount::OpenAccountStatus);
            grid->addWidget(status, 4, 3);
        }
        m_siteFrames[site] = g;
    }
    m_siteFrames[1]->hide();
    connect(m_tabSite, &QTabBar::currentChanged, this, [this](int i) {
        m_siteFrames[0]->setVisible(i == 0);
        m_siteFrames[1]->setVisible(i == 1);
    });
}

void OptionPageAccount::UpdateEnableRules() {
    m_failureSoundFile.SetEnabled(m_failureSound->isChecked());
    for (QSpinBox* spin : m_retrySpins) spin->setEnabled(m_retry->isChecked());
}

void OptionPageAccount::SelectLoginSite(int siteRow) {
    m_tabSite->setCurrentIndex(siteRow == 1 ? 1 : 0);
}

QString OptionPageAccount::ProgramFile() const {
    return Ctx().startup.programFolder + u'/' + Ctx().startup.programExecutable;
}

void OptionPageAccount::LoadContextMenuCheck() {
    const bool installed = ContextMenuEntry(ProgramFile()).IsInstalled();
    m_contextMenu->setChecked(installed);
    m_contextMenu->setToolTip(ContextMenuCheckTip(installed));
}

void OptionPageAccount::ToggleContextMenu(bool on) {
    // The entry itself, at once and independent of Apply.
    if (Loading()) return;
    ContextMenuEntry entry(ProgramFile());
    if (on)
        entry.Install();
    else
        entry.Remove();
    m_contextMenu->setToolTip(ContextMenuCheckTip(entry.IsInstalled()));
}

void OptionPageAccount::ApplyPortableMode() {
    if (Ctx().startup.runMode != RunMode::Portable) return;
    m_multiplex->setChecked(false);
    m_multiplex->setEnabled(false);
    m_multiplex->setText(m_multiplex->text() + kPortableSuffix);
}

void OptionPageAccount::OnLaunchRefreshToggled(bool checked) {
    if (Loading() || checked) return;
    const QString text =
        u"チェックを外すと、起動時に入札タスクを最新の情報に更新する作業を省略するようになります。\r\n"_s
        u"起動が速くなる反面、オークションの厳密な現在の状態が起動時に反映されない場合があります。\r\n"_s
        u"なので、基本的にチェックしたままにしておいて下さい。\r\n\r\n"_s
        u"チェックを解除しますか？\r\n"_s
        u"※よくわかる方のみ変更して下さい｡ "_s;
    if (UiMessageBox::Show(&Form(), u"Quorvin"_s, text, MsgIcon::Question, MsgButtons::YesNo) ==
        MsgAnswer::No)
        m_launchRefresh->setChecked(true);
}

void OptionPageAccount::RunLoginTest(int siteRow) {
    const bool watch = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const auto& rows = Ctx().siteTable.Rows;
    const QString site = siteRow >= 0 && size_t(siteRow) < rows.size() ? rows[size_t(siteRow)].Id
                                                                       : QString();
    BidEngine* engine = Hooks().engineFor ? Hooks().engineFor(site) : nullptr;
    if (!engine) return;
    if (watch) Form().ShowTestPane();
    Form().setEnabled(false);
    QLabel* notice = Notice();
    notice->setText(u"ログインテスト中…"_s);
    notice->show();
    notice->raise();
    // The values as typed, applied or not.
    const int i = siteRow == 0 ? 0 : 1;
    const LoginTestReport report = LoginTest(*engine, m_loginId[i]->text(), m_loginPassword[i]->text());
    QString text = report.text;
    // The test runs through the proxy in use; one typed here is not in use yet.
    if (!report.ok && TypedProxy() != Ctx().settings.proxy) text += u"\r\n\r\n"_s + kProxyNotInUseYet;
    UiMessageBox::Show(&Form(), u"Quorvin"_s, text, report.icon, MsgButtons::Ok);
    notice->hide();
    Form().setEnabled(true);
}

void OptionPageAccount::OpenAccountStatus() {
    if (!Hooks().browserProfile) return;
    // A window of its own over the dialog, closed with it at the latest.
    auto* conf = new FormConf(*Hooks().browserProfile, AccountStatusContent(Ctx().siteHosts), &Form());
    conf->setWindowModality(Qt::ApplicationModal);
    conf->show();
}

} // namespace qv
