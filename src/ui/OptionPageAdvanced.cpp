#include "ui/OptionPageAdvanced.h"

#include "app/AppContext.h"
#include "system/SystemIntegration.h"
#include "ui/FormOption.h"
#include "ui/UiMessageBox.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

QString ComposeProxy(bool use, const QString& address, const QString& port) {
    QString value = address.trimmed() + u':' + port.trimmed();
    if (!use) value.prepend(u'*');
    return value;
}

OptionPageAdvanced::OptionPageAdvanced(FormOption& form) : OptionPage(form, 4) {
    BuildReminder();

    auto* note = new QLabel(
        u"*以下の項目は、通常変更の必要はありません。動作に問題がある場合や、チューニングしたい場合に、理解の上で変更してください(詳細はヘルプをクリック)。"_s,
        this);
    note->setObjectName(u"LabelNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: red;"_s);
    Page()->addWidget(note);

    BuildTuning();
    BuildProxy();
    BuildCommandLine();
    Page()->addStretch(1);
}

void OptionPageAdvanced::BuildReminder() {
    QGroupBox* rem = AddGroup(u"リマインダ"_s, u"Page_6_Option.htm#Reminder"_s);
    QGridLayout* rg = GridOf(rem);
    m_reminder = MakeCheck(rem, u"CheckReminder"_s, u"リマインダを使用する。"_s);
    QSpinBox* limit = MakeSpin(rem, u"TextReminder"_s, 5, 60, 2);
    m_reminderAlarm = MakeCheck(rem, u"CheckReminderAlarm"_s, u"警告音を鳴らす"_s);
    QCheckBox* timer = MakeCheck(rem, u"CheckReminderTimer"_s, u"タイマーをオンにする"_s);
    m_reminderRest[0] = limit;
    m_reminderRest[1] = timer;
    rg->addWidget(m_reminder, 0, 0);
    rg->addLayout(Row(rem, {limit, u"分後に作動"_s}), 0, 1);
    rg->addWidget(m_reminderAlarm, 1, 0);
    rg->addLayout(SoundRow(rem, 2, m_reminderSound), 1, 1);
    rg->addWidget(timer, 2, 0);
}

void OptionPageAdvanced::BuildTuning() {
    QGroupBox* api = AddGroup(u"ヤフオク!"_s, u"Page_6_Option.htm#Advanced_YahooAPI"_s);
    auto* ah = new QHBoxLayout(api);
    m_api = new QComboBox(api);
    m_api->setObjectName(u"ComboAPI"_s);
    m_api->addItems({u"Version 1"_s, u"Version 2"_s});
    ah->addWidget(new QLabel(u"APIバージョン"_s, api));
    ah->addWidget(m_api);
    auto* apiHelp = LinkLabel(api, u"APIバージョンについて詳しい説明を見る"_s);
    apiHelp->setObjectName(u"LabelHelp5"_s);
    connect(apiHelp, &QLabel::linkActivated, this,
            [this] { Form().OpenHelp(u"Page_6_Option.htm#Advanced_YahooAPI"_s); });
    ah->addWidget(apiHelp, 1);

    QGroupBox* tune = AddGroup(u"チューニング [内蔵ブラウザ "_s + Ctx().startup.engineVersion + u"]"_s,
                               u"Page_6_Option.htm#Advanced_PlayTime"_s);
    tune->setObjectName(u"FrameTuning"_s);
    QGridLayout* tg = GridOf(tune);
    m_playTime = MakeSpin(tune, u"TextPlayTime"_s, 1, 300, 4);
    m_maxConnections = MakeSpin(tune, u"TextMaxConnections"_s, 1, 16, 4);
    m_modes[0] = new QComboBox(tune);
    m_modes[0]->setObjectName(u"ComboBrowserMode"_s);
    m_modes[1] = new QComboBox(tune);
    m_modes[1]->setObjectName(u"ComboDocumentMode"_s);
    tg->addWidget(new QLabel(u"入札直前の余裕期間"_s, tune), 0, 0);
    tg->addLayout(Row(tune, {m_playTime, u"秒"_s}), 0, 1);
    tg->addWidget(new QLabel(u"同時接続数"_s, tune), 1, 0);
    tg->addWidget(m_maxConnections, 1, 1);
    tg->addWidget(new QLabel(u"ブラウザモード"_s, tune), 0, 2);
    tg->addWidget(m_modes[0], 0, 3);
    tg->addWidget(new QLabel(u"ドキュメントモード"_s, tune), 1, 2);
    tg->addWidget(m_modes[1], 1, 3);
    auto* tuneHelp = LinkLabel(tune, u"チューニングについて詳しい説明を見る"_s);
    tuneHelp->setObjectName(u"LabelHelp6"_s);
    connect(tuneHelp, &QLabel::linkActivated, this,
            [this] { Form().OpenHelp(u"Page_6_Option.htm#Advanced_PlayTime"_s); });
    tg->addWidget(tuneHelp, 2, 0, 1, 4);
}

void OptionPageAdvanced::BuildProxy() {
    QGroupBox* proxy = AddGroup(u"プロキシ サーバー"_s, u"Page_6_Option.htm#ProxyServer"_s);
    QGridLayout* pg = GridOf(proxy);
    m_proxyUse = MakeCheck(proxy, u"CheckProxyUse"_s, u"接続にプロキシ サーバーを使用する。"_s);
    m_proxyAddress = MakeEdit(proxy, u"TextProxyAdrs"_s);
    m_proxyPort = MakeEdit(proxy, u"TextProxyPort"_s);
    m_proxyPort->setMaximumWidth(60);
    m_proxyTools[0] = Compact(MakeButton(proxy, u"CommandGetProxyIE"_s, u"取得"_s,
                                         u"システムのプロキシ設定(環境変数 http_proxy)をコピーします。"_s));
    connect(m_proxyTools[0], &QPushButton::clicked, this, [this] {
        // The desktop's proxy: the environment's http_proxy ("http://host:port/").
        QString value = qEnvironmentVariable("http_proxy");
        if (value.isEmpty()) value = qEnvironmentVariable("HTTP_PROXY");
        const QUrl url = QUrl::fromUserInput(value);
        if (value.isEmpty() || !url.isValid()) return;
        m_proxyAddress->setText(url.host());
        m_proxyPort->setText(url.port() > 0 ? QString::number(url.port()) : QString());
    });
    m_proxyTools[1] = Compact(MakeButton(
        proxy, u"CommandGoProxySearch"_s, u"検索"_s,
        u"プロキシ検索サイトを表示します。ここから、適切なプロキシサーバーを取得できます。"_s));
    connect(m_proxyTools[1], &QPushButton::clicked, this, [this] {
        Form().OpenExternal(Ctx().siteHosts.Url(QString::fromLatin1(role::kProxyListHost), u"/"_s),
                            Ctx().settings.browser);
    });
    // The check, then address and port with the two tools on the same row.
    pg->addWidget(m_proxyUse, 0, 0, 1, 6);
    pg->addWidget(new QLabel(u"アドレス"_s, proxy), 1, 0);
    pg->addWidget(m_proxyAddress, 1, 1);
    pg->addWidget(new QLabel(u"ポート"_s, proxy), 1, 2);
    pg->addWidget(m_proxyPort, 1, 3);
    pg->addWidget(m_proxyTools[0], 1, 4);
    pg->addWidget(m_proxyTools[1], 1, 5);
    pg->setColumnStretch(1, 1);
}

void OptionPageAdvanced::BuildCommandLine() {
    QGroupBox* cmd = AddGroup(u"コマンドライン"_s, u"Page_6_Option.htm#CommandLine"_s);
    cmd->setToolTip(
        u"コマンドラインから起動するにはパスを設定する必要があります。このボタンをクリックすると、環境変数に設定できます。"_s);
    auto* cmh = new QHBoxLayout(cmd);
    QPushButton* setPath = MakeButton(cmd, u"CommandSetPath"_s, u"パスを設定"_s);
    cmh->addWidget(setPath);
    cmh->addStretch(1);
    const QString exe = Ctx().startup.programFolder + u'/' + Ctx().startup.programExecutable;
    if (SearchPathLink(exe).Contains()) {
        setPath->setEnabled(false);
        setPath->setToolTip(u"既に設定してあるので、再設定する必要はありません。"_s);
    }
    connect(setPath, &QPushButton::clicked, this, [this, exe, setPath] {
        SearchPathLink(exe).Add();
        setPath->setEnabled(false);
        UiMessageBox::Show(&Form(), u"Quorvin"_s,
                           u"パスを追加しました。反映するにはWindowsを再起動してからご利用下さい。"_s,
                           MsgIcon::Information, MsgButtons::Ok);
    });
}

void OptionPageAdvanced::UpdateEnableRules() {
    const bool rem = m_reminder->isChecked();
    m_reminderAlarm->setEnabled(rem);
    for (QWidget* w : m_reminderRest) w->setEnabled(rem);
    m_reminderSound.SetEnabled(rem && m_reminderAlarm->isChecked());
    const bool proxy = m_proxyUse->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_proxyAddress, m_proxyPort,
                                                      m_proxyTools[0], m_proxyTools[1]})
        w->setEnabled(proxy);
}

void OptionPageAdvanced::LoadProxy(const QString& stored) {
    QString p = stored;
    const bool use = !p.startsWith(u'*') && !p.isEmpty() && p != u":"_s;
    if (p.startsWith(u'*')) p.remove(0, 1);
    const qsizetype colon = p.indexOf(u':');
    m_proxyUse->setChecked(use);
    m_proxyAddress->setText(colon < 0 ? p : p.left(colon));
    m_proxyPort->setText(colon < 0 ? QString() : p.mid(colon + 1));
}

QString OptionPageAdvanced::ComposedProxy() const {
    return ComposeProxy(m_proxyUse->isChecked(), m_proxyAddress->text(), m_proxyPort->text());
}

void OptionPageAdvanced::LoadEngineModes(const Settings& s) {
    const StartupState& startup = Ctx().startup;
    const int major = IeMajorVersion(startup.engineVersion);
    for (QComboBox* box : m_modes) {
        box->clear();
        box->addItem(u"自動"_s);
        for (int ver = 11; ver >= 8; --ver)
            if (major > ver - 1) box->addItem(u"IE %1"_s.arg(ver));
    }
    // A mode the list does not offer leaves it unselected.
    const auto selectMode = [](QComboBox* box, bool isAuto, quint32 engineValue, int div) {
        const QString text = isAuto ? u"自動"_s : u"IE %1"_s.arg(engineValue / quint32(div));
        box->setCurrentIndex(box->findText(text));
    };
    selectMode(m_modes[0], s.browserModeAuto, startup.browserEmulation, 1000);
    selectMode(m_modes[1], s.documentModeAuto, startup.documentMode, 10000);
}

bool OptionPageAdvanced::ApplyEngineModes(Settings& s) {
    // The settings only; the engine reads them at the next start.
    StartupState& startup = Ctx().startup;
    const int engineMajor = IeMajorVersion(startup.engineVersion);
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
    takeMode(m_modes[0], s.browserModeAuto, s.browserMode);
    takeMode(m_modes[1], s.documentModeAuto, s.documentMode);
    // A restart is needed only when the values the engine configuration writes at the next
    // start differ: the same rule (the engine's own default caps a mode) on both sides, so a
    // mode the engine cannot take, or "自動" stored as a number, asks nothing.
    const BrowserEngineValues engineAfter = BrowserEngineTargets(engineMajor, engineOptions());
    const bool engineChanged =
        engineAfter.browserEmulation != engineBefore.browserEmulation ||
        engineAfter.documentCompatibleMode != engineBefore.documentCompatibleMode;
    if (engineChanged) {
        startup.browserEmulation = engineAfter.browserEmulation;
        startup.documentMode = engineAfter.documentCompatibleMode;
    }
    return engineChanged;
}

void OptionPageAdvanced::RestoreAdvanced() {
    if (UiMessageBox::Show(&Form(), u"Quorvin"_s,
                           u"高度な設定を初期化します(それ以外はそのまま)。よろしいですか？"_s,
                           MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_api->setCurrentIndex(1);
    m_playTime->setValue(15);
    m_maxConnections->setValue(6);
    m_proxyUse->setChecked(false);
    m_proxyAddress->clear();
    m_proxyPort->clear();
    Form().ApplyOptions();
}

} // namespace qv
