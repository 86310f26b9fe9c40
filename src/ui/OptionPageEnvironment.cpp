#include "ui/OptionPageEnvironment.h"

#include "app/AppContext.h"
#include "report/MailMessage.h"
#include "system/SystemIntegration.h"
#include "ui/ColourValues.h"
#include "ui/FormOption.h"
#include "ui/UiMessageBox.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

qint32 ValueOfColour(const QColor& c) {
    return qint32(c.red() + 256 * c.green() + 65536 * c.blue());
}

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

OptionPageEnvironment::OptionPageEnvironment(FormOption& form) : OptionPage(form, 3) {
    BuildMail();
    BuildTourStyle();
    BuildColours();
    BuildOthers();
    Page()->addStretch(1);
}

void OptionPageEnvironment::BuildMail() {
    QGroupBox* mail = AddGroup(u"メール設定"_s, u"Page_6_Option.htm#Mail"_s);
    QGridLayout* mg = GridOf(mail);
    AddLabelledEdits(mail, mg, 0,
                     {{u"SMTPサーバー(送信)"_s, &m_smtp, u"TextMailSMTP"_s},
                      {u"宛先メールアドレス"_s, &m_mailTo, u"TextMailToAddress"_s},
                      {u"宛先のお名前(任意)"_s, nullptr, u"TextMailToName"_s},
                      {u"送信元のメールアドレス"_s, &m_mailFrom, u"TextMailFrAddress"_s},
                      {u"送信者のお名前(任意)"_s, nullptr, u"TextMailFrName"_s}});

    QGroupBox* auth = AddGroup(u"認証設定"_s, QString());
    QGridLayout* ag = GridOf(auth);
    m_authMethod = new QComboBox(auth);
    m_authMethod->setObjectName(u"ComboAuth"_s);
    m_authMethod->addItems({QString::fromUtf16(kMailNoAuth), u"LOGIN"_s, u"CRAM-MD5"_s, u"PLAIN"_s});
    m_authUser = MakeEdit(auth, u"TextAuthAccount"_s);
    m_authPassword = MakeEdit(auth, u"TextAuthPassword"_s, true);
    m_authLabels[0] = new QLabel(u"アカウント名"_s, auth);
    m_authLabels[1] = new QLabel(u"パスワード"_s, auth);
    QCheckBox* toPhone = MakeCheck(auth, u"CheckToPhone"_s, u"携帯"_s);
    toPhone->setToolTip(
        u"携帯メールの場合は、文字数制限などを考慮して、タイトルや本文を短めに構成します。"_s);
    m_patchGarbled = MakeCheck(auth, u"CheckPatchMisconversion"_s, u"文字化け対策"_s);
    m_patchGarbled->setToolTip(
        u"AU等で文字化け・受信エラー等の問題が発生する場合にチェックすると直るかも知れません。直らない場合は諦めてください。"_s);
    QPushButton* testMail = MakeButton(auth, u"CommandTestSendMail"_s, u"送信テスト"_s);
    testMail->setEnabled(Hooks().mailTransport != nullptr);
    connect(testMail, &QPushButton::clicked, this, &OptionPageEnvironment::RunTestMail);
    ag->addWidget(m_authMethod, 0, 0);
    ag->addWidget(m_authLabels[0], 0, 1);
    ag->addWidget(m_authUser, 0, 2);
    ag->addWidget(testMail, 1, 0);
    ag->addWidget(m_authLabels[1], 1, 1);
    ag->addWidget(m_authPassword, 1, 2);
    ag->addWidget(toPhone, 0, 3);
    ag->addWidget(m_patchGarbled, 1, 3);
}

void OptionPageEnvironment::BuildTourStyle() {
    QGroupBox* style = AddGroup(u"待機スタイル"_s, u"Page_6_Option.htm#Style"_s);
    auto* sg = new QGridLayout(style);
    sg->setVerticalSpacing(0);
    sg->setHorizontalSpacing(4);
    const QString styles[6] = {u"そのまま"_s, u"コンパクト表示にする"_s, u"履歴ログを表示する"_s,
                               u"ウィンドウシェードする"_s, u"最小化する"_s,
                               u"タスクトレイに入れる"_s};
    for (int i = 0; i < 6; ++i) {
        auto* option = new QRadioButton(styles[i], style);
        option->setObjectName(u"OptionTourStyle%1"_s.arg(i));
        sg->addWidget(option, i / 2, i % 2);
    }
}

void OptionPageEnvironment::BuildColours() {
    QGroupBox* colours = AddGroup(u"タスクリスト配色"_s, u"Page_6_Option.htm#Color"_s);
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
            Form().UpdateApplyButtons();
        });
        cb->addWidget(b);
    }
    ch->addLayout(cb);
    ch->addStretch(1);
}

void OptionPageEnvironment::BuildOthers() {
    QGroupBox* other = AddGroup(u"その他"_s, u"Page_6_Option.htm#Others"_s);
    QGridLayout* og = GridOf(other);
    og->addWidget(new QLabel(u"通知アラーム"_s, other), 0, 0);
    og->addLayout(SoundRow(other, 0, m_sound), 0, 1);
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
        QPushButton* button = Compact(MakeButton(other, u"CommandBrowser%1"_s.arg(i),
                                                 browsers[i].caption, browsers[i].tip));
        // "IE" means the desktop's default browser: an empty BROWSER setting.
        m_browserPrograms[i] = i == 0 ? QString() : BrowserProgram(browsers[i].code);
        button->setEnabled(i == 0 || !m_browserPrograms[i].isEmpty());
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The program found at loading, provided it is still there.
            if (i == 0 || QFileInfo(m_browserPrograms[i]).isFile())
                m_browser->setText(m_browserPrograms[i]);
        });
        bh->addWidget(button);
    }
    auto* path = Compact(
        MakeButton(other, u"CommandBrowserPath"_s, u"…"_s,
                   u"外部ブラウザとして使用するアプリケーションの実行ファイルを選択します。"_s));
    connect(path, &QPushButton::clicked, this, &OptionPageEnvironment::PickBrowser);
    auto* launchTest = Compact(MakeButton(
        other, u"CommandBrowserLaunch"_s, u"起動"_s,
        u"設定したブラウザが正しく起動できるか確認します。正しく起動できていれば、Yahoo!オークションのトップページが表示されるはずです。"_s));
    connect(launchTest, &QPushButton::clicked, this, &OptionPageEnvironment::LaunchBrowserTest);
    bh->addWidget(path);
    bh->addWidget(launchTest);
    bh->addStretch(1);
    og->addLayout(bh, 2, 0, 1, 2);
    // BUDGET, a row of "その他": the month's wins and open bids may reach it; 0 sets no limit.
    // (The tab with the retries is the dialog's tallest page; a box of its own would make this
    // one taller than the dialog may be.)
    og->addWidget(new QLabel(u"1か月の予算"_s, other), 3, 0);
    QSpinBox* budget = MakeSpin(other, u"TextBudget"_s, 0, 999999999, 11);
    budget->setToolTip(
        u"今月(日本時間)の落札額と結果待ちの入札の最高入札額の合計がこの金額を超える入札はしません。0 で制限なし。"_s);
    og->addLayout(Row(other, {budget, u"円まで入札する (0 で制限なし)"_s}), 3, 1);
}

void OptionPageEnvironment::UpdateEnableRules() {
    const bool auth = m_authMethod->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_authUser, m_authPassword, m_authLabels[0],
                                                      m_authLabels[1]})
        w->setEnabled(auth);
}

void OptionPageEnvironment::LoadSender(const QString& stored) {
    const MailSenderParts sender = SplitMailSender(stored);
    m_mailFrom->setText(sender.address);
    m_authUser->setText(sender.user);
    m_authPassword->setText(sender.password);
    // A method that is none of the list's leaves the list unselected.
    const QStringList methods = {QString(), u"LOGIN"_s, u"CRAM-MD5"_s, u"PLAIN"_s};
    m_authMethod->setCurrentIndex(int(methods.indexOf(sender.method.toUpper())));
}

QString OptionPageEnvironment::ComposedSender() const {
    MailSenderParts p;
    p.address = m_mailFrom->text();
    p.user = m_authUser->text();
    p.password = m_authPassword->text();
    p.method = m_authMethod->currentIndex() < 0 ? QString() : m_authMethod->currentText();
    const QString composed = ComposeMailSender(p);
    // Nothing entered at all: the sender stays unset rather than becoming "<>".
    return composed == u"<>"_s ? QString() : composed;
}

bool OptionPageEnvironment::MailFieldsComplete() const {
    return !m_smtp->text().trimmed().isEmpty() && !m_mailTo->text().trimmed().isEmpty() &&
           !m_mailFrom->text().trimmed().isEmpty();
}

void OptionPageEnvironment::FocusSmtpField() {
    m_smtp->setFocus();
}

void OptionPageEnvironment::FocusSoundField() {
    m_sound.field->setFocus();
}

TaskGridColours OptionPageEnvironment::GridColours() const {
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

void OptionPageEnvironment::SetGridColours(const TaskGridColours& c) {
    const QPalette pal = Form().palette();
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

void OptionPageEnvironment::EditGridColour(int row, int column) {
    if (row < 0 || row > 1 || column < 1 || column > 4) return;
    QTableWidgetItem* item = m_gridColor->item(row, column);
    const QColor initial =
        column == 4 ? item->background().color() : item->foreground().color();
    std::optional<QColor> chosen;
    if (Hooks().pickColour) {
        chosen = Hooks().pickColour(initial);
    } else {
        const QColor c = QColorDialog::getColor(initial, &Form());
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
    Form().UpdateApplyButtons();
}

void OptionPageEnvironment::RunTestMail() {
    if (!Hooks().mailTransport) return;
    DialogTestMailView view(&Form(), Notice());
    TestMailInput input;
    input.smtpServer = m_smtp->text();
    input.mailAddressTo = m_mailTo->text();
    input.sender.address = m_mailFrom->text();
    input.sender.user = m_authUser->text();
    input.sender.password = m_authPassword->text();
    input.sender.method = m_authMethod->currentIndex() < 0 ? QString() : m_authMethod->currentText();
    input.patchGarbled = m_patchGarbled->isChecked();
    qv::RunTestMail(*Hooks().mailTransport, view, input, Ctx().clock.Now());
    view.ShowSendingNotice(false);
    Form().setEnabled(true);
}

void OptionPageEnvironment::PickBrowser() {
    PickInto(m_browser, kBrowserChooserFilter, FormOption::LastBrowserFolder(),
             Ctx().startup.programFilesFolder, true);
}

void OptionPageEnvironment::LaunchBrowserTest() {
    const int row = std::clamp(Ctx().currentSite.Row, 0, 1);
    const QString url = Ctx().siteTable.Rows[size_t(row)].StartUrl;
    const LaunchOutcome out = OpenInExternalBrowser(url, m_browser->text(), Hooks().launch);
    if (!out.ok && !out.message.isEmpty())
        UiMessageBox::Show(&Form(), u"Quorvin"_s, out.message, MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace qv
