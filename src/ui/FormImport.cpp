#include "ui/FormImport.h"

#include "app/AppContext.h"
#include "report/Console.h"
#include "app/MainWindowCommands.h"
#include "store/SettingsStore.h"
#include "ports/WindowHost.h"
#include "notify/desktop/Desktop.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserSession.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

const QString FormImport::kWelcome = u"ようこそインポート・同期ターミナルへ！"_s;

namespace {

const QString kTitle = u"インポート"_s;
const QString kCaptionCancel = u"キャンセル"_s;
const QString kCaptionClose = u"閉じる"_s;
const QString kTipClose = u"ウィンドウを閉じます。"_s;
const QString kManualPage = u"Page_2_Import.htm"_s;
// The question marks' anchors, by their number.
const char* const kHelpAnchors[4] = {"#MyShortCutAdvance", "#CSV", "#Export", "#MyShortCut"};
// A lower bound for the opening width: the constructor takes the larger of this and what the
// layout asks for.
constexpr int kContentWidth = 600;

// The vertical bar at the left edge: a click opens the window's manual page.
class ImportHelpBar final : public QFrame {
public:
    ImportHelpBar(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), m_onClick(std::move(onClick)) {
        setObjectName(u"SideBar"_s);
        setFixedWidth(10);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(70, 110, 170));
        setPalette(pal);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"ここをクリックするとインポートのヘルプを表示します。"_s);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on the release and only inside the bar, so a press can be taken back by moving off
        // it before letting go. An empty callback is tolerated.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& tip) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Push buttons in a QDialog are auto-default, so Enter in the seller ID box could also press
    // one of them. With this off, Enter there just adds the ID to the history.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- the drop area

ImportDropArea::ImportDropArea(QWidget* parent) : QLabel(parent) {
    setObjectName(u"ImageDrop"_s);
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setText(u"ここにURLや\nテキストファイルを\nドロップ"_s);
    setToolTip(u"オークションのURLやリンク、URLを書いたテキストファイルをここにドラッグ＆"
               u"ドロップするとインポートします。"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(250, 250, 236));
    setPalette(pal);
}

// Sorts a drop into files or text, not both. Local files win: a file dropped together with a link
// yields the file alone. Without files the plain text is used, and the first web address serves
// only when the data carries no text. If nothing fits, both parts stay empty and dropEvent refuses
// the drop.
ImportDropArea::Drop ImportDropArea::Classify(const QMimeData& mime) {
    Drop drop;
    QString webAddress;
    if (mime.hasUrls()) {
        for (const QUrl& url : mime.urls()) {
            if (url.isLocalFile())
                drop.files << url.toLocalFile();
            else if (webAddress.isEmpty())
                webAddress = url.toString();
        }
    }
    if (!drop.files.isEmpty()) return drop;
    drop.text = mime.hasText() && !mime.text().isEmpty() ? mime.text() : webAddress;
    return drop;
}

// Looks at the offered formats only; whether they hold anything usable is decided in dropEvent,
// where Classify reads the content.
void ImportDropArea::dragEnterEvent(QDragEnterEvent* event) {
    if (isEnabled() && (event->mimeData()->hasUrls() || event->mimeData()->hasText()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImportDropArea::dragMoveEvent(QDragMoveEvent* event) {
    if (isEnabled()) event->acceptProposedAction();
}

void ImportDropArea::dropEvent(QDropEvent* event) {
    const Drop drop = Classify(*event->mimeData());
    // Checked again because a run may have disabled the area since the drag entered, and because
    // data that offered a format can still turn out empty.
    if (!isEnabled() || drop.IsEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The import runs after the drop has ended: the dragging program waits for the drop.
    QPointer<ImportDropArea> self(this);
    // The lambda holds its own copy of `drop`, since the event and its mime data are gone by the
    // time the timer fires.
    QTimer::singleShot(0, this, [self, drop] {
        if (!self) return;
        if (!drop.files.isEmpty())
            Q_EMIT self->FilesDropped(drop.files);
        else
            Q_EMIT self->TextDropped(drop.text);
    });
}

// --- the window

FormImport::FormImport(AppContext& ctx, BrowserSessions* sessions, FormImportHooks hooks,
                       QWidget* over)
    // Not a child of the main window: the drops and the paste disable the main window while
    // they run, and a child window (and every box over it) would be disabled with it.
    : QDialog(nullptr), m_ctx(ctx), m_sessions(sessions), m_hooks(std::move(hooks)),
      m_owner(over) {
    setObjectName(u"FormImport"_s);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(kTitle);
    setFont(InterfaceFont());
    // The desktop's launch functions step in only when the caller gave neither of the two; a
    // caller that set just one keeps its own set unchanged.
    if (!m_hooks.launch.startProgram && !m_hooks.launch.openWithDesktop)
        m_hooks.launch = DesktopLaunchHooks();
    // Has to run before the loading steps below, which write straight into the widgets created
    // here.
    BuildWindow();

    // Opening: options, seller IDs, saved searches, the web pane, the first console line.
    LoadOptions();
    m_sellerIds = LoadSellerIdHistory(ctx);
    FillSellerIds();
    FillSavedSearches();
    m_consoleText = kWelcome + u"\r\n"_s;
    ShowConsoleText();
    WriteImportConsole(u"←実行したいボタンを押すか、URLをドラッグ＆ドロップしてください。"_s);

    // The web pane is still hidden at this point, so the height measured here is the one without
    // it, to which Shrink later returns.
    adjustSize();
    m_normalHeight = height();
    resize(std::max(width(), kContentWidth), m_normalHeight);
    CentreOverParent();
}

FormImport::~FormImport() {
    // The session's view lives in the window: the session lets go of it first.
    m_session.reset();
}

// Blocks until the window is closed. The window lives on the stack, so `sessions` and `ctx` must
// outlast this call, and `over` serves only to place it.
void FormImport::Run(AppContext& ctx, BrowserSessions* sessions, FormImportHooks hooks,
                     QWidget* over) {
    FormImport window(ctx, sessions, std::move(hooks), over);
    // exec returns only once the close has been finished, which happens after the running
    // action has returned (EndAction): the window is destroyed after every loop using it.
    window.exec();
}

void FormImport::BuildWindow() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ImportHelpBar([this] { OpenHelp(-1); }, this));

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addLayout(column, 1);

    m_content = new QWidget(this);
    m_content->setObjectName(u"ImportContent"_s);
    auto* body = new QVBoxLayout(m_content);
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(6);
    body->addWidget(BuildSourceGroup());
    body->addWidget(BuildOptionGroup());

    m_progress = new QProgressBar(m_content);
    m_progress->setObjectName(u"PBar"_s);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(14);
    body->addWidget(m_progress);

    m_console = new QPlainTextEdit(m_content);
    m_console->setObjectName(u"TextCons"_s);
    m_console->setReadOnly(true);
    m_console->setFont(FixedPitchFont());
    m_console->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_console->setMinimumHeight(QFontMetrics(m_console->font()).lineSpacing() * 10 + 12);
    m_console->setToolTip(u"インポートと同期の経過を表示します。"_s);
    body->addWidget(m_console, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_shrink = MakeButton(m_content, u"CommandShrink"_s, u"ウィンドウを戻す"_s,
                          u"広げたウィンドウを元の高さに戻します。"_s);
    m_shrink->hide();
    connect(m_shrink, &QPushButton::clicked, this, &FormImport::Shrink);
    m_cancel = MakeButton(m_content, u"CommandCancel"_s, kCaptionCancel,
                          u"インポートせずにウィンドウを閉じます。"_s);
    connect(m_cancel, &QPushButton::clicked, this, &FormImport::reject);
    bottom->addWidget(m_shrink);
    bottom->addWidget(m_cancel);
    body->addLayout(bottom);
    column->addWidget(m_content);

    // The web pane lies under the window's normal height: Shift on an import button grows
    // the window so that the pages can be watched.
    m_webHolder = new QWidget(this);
    m_webHolder->setObjectName(u"WebHolder"_s);
    auto* webLayout = new QVBoxLayout(m_webHolder);
    webLayout->setContentsMargins(8, 0, 8, 8);
    if (m_sessions) {
        m_session = m_sessions->CreateSession(m_webHolder);
        QWebEngineView* view = m_session->View();
        view->setObjectName(u"WebImport"_s);
        view->setAcceptDrops(false);
        view->page()->setAudioMuted(true);
        m_session->SetRefererAddress(m_ctx.refererAddress);
        AppContext* ctx = &m_ctx;
        m_session->SetDebugLog([ctx](const QString& line) { ctx->console.WriteDebugLog(line); });
        // The affiliate service's static pages are never loaded here (page or frame).
        const SiteHosts* hosts = &m_ctx.siteHosts;
        m_session->SetNavigationFilter([hosts](const QUrl& url, bool) {
            return !SiteHosts::UrlOnHost(
                url, hosts->Value(QString::fromLatin1(role::kRakutenAffiliateStaticHost)));
        });
        webLayout->addWidget(view);
    }
    m_webHolder->hide();
    column->addWidget(m_webHolder, 1);
}

QWidget* FormImport::BuildSourceGroup() {
    auto* group = new QGroupBox(u"インポート元"_s, m_content);
    group->setObjectName(u"FrameSource"_s);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // The order matters: RunImport casts a button's index straight to ImportSource and fetches the
    // main browser's address for index 4. A new or moved entry has to match that enumeration.
    const struct {
        const char16_t* caption;
        const char16_t* tip;
    } buttons[6] = {
        {u"ヤフオク! ウォッチリスト",
         u"ヤフオク!のウォッチリストにある商品をインポートします。(Shiftキーを押しながらで"
         u"ページの様子を表示)"},
        {u"保存した検索条件", u"選んだ\"保存した検索条件\"で見つかる商品をインポートします。"},
        {u"指定IDの出品商品", u"入力したYahoo!JAPAN IDの出品している商品をインポートします。"},
        {u"楽天オークション ウォッチリスト",
         u"楽天オークションのウォッチリストにある商品をインポートします。"},
        {u"内部ブラウザのページ",
         u"メインウィンドウのブラウザで表示しているページのリンク先をインポートします。"},
        {u"ＣＳＶファイル", u"ＣＳＶファイルからタスクを入札設定ごとインポートします。"},
    };
    for (int i = 0; i < 6; ++i) {
        m_import[i] = MakeButton(group, u"CommandImport"_s + QString::number(i),
                                 QString::fromUtf16(buttons[i].caption),
                                 QString::fromUtf16(buttons[i].tip));
        m_import[i]->setMinimumWidth(216);
        connect(m_import[i], &QPushButton::clicked, this, [this, i] { RunImport(i); });
    }
    // Makes a question mark whose number indexes kHelpAnchors. Mark 3 beside the saved-search list
    // opens "#MyShortCut", and mark 0 beside the sync button opens "#MyShortCutAdvance".
    const auto helpMark = [this, group](int mark) {
        auto* b = new QToolButton(group);
        b->setObjectName(u"HelpMark"_s + QString::number(mark));
        b->setText(u"？"_s);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(u"QToolButton { color: #2a5db0; font-weight: bold; }"_s);
        b->setToolTip(u"ヘルプを表示します。"_s);
        connect(b, &QToolButton::clicked, this, [this, mark] { OpenHelp(mark); });
        return b;
    };

    m_myShortCut = new QComboBox(group);
    m_myShortCut->setObjectName(u"ComboMyShortCut"_s);
    m_myShortCut->setToolTip(u"インポートする\"保存した検索条件\"を選びます。"_s);
    m_myShortCut->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_myShortCut->setMinimumContentsLength(14);
    m_mirror = MakeButton(group, u"CommandMirrorring"_s, u"同期"_s,
                          u"ヤフオク!の\"保存した検索条件\"を読み込んで、検索ブックマークと"
                          u"この一覧を同じにします。"_s);

    m_yahooId = new QComboBox(group);
    m_yahooId->setObjectName(u"ComboYahooID"_s);
    m_yahooId->setEditable(true);
    // Keeps the combo box from adding the typed text on Enter itself; PushTypedSellerId does that,
    // and rebuilds the list from the history.
    m_yahooId->setInsertPolicy(QComboBox::NoInsert);
    m_yahooId->setToolTip(u"出品者のYahoo!JAPAN IDを入力します。(Enterキーで履歴に追加)"_s);
    m_yahooId->setMinimumContentsLength(14);
    connect(m_yahooId->lineEdit(), &QLineEdit::returnPressed, this,
            &FormImport::PushTypedSellerId);

    m_drop = new ImportDropArea(group);
    m_drop->setMinimumWidth(120);
    // The braces fill Drop in the order files, text. Each of the two signals leaves the other part
    // empty, which is how ImportDropped tells them apart.
    connect(m_drop, &ImportDropArea::TextDropped, this,
            [this](const QString& text) { ImportDropped({{}, text}); });
    connect(m_drop, &ImportDropArea::FilesDropped, this,
            [this](const QStringList& files) { ImportDropped({files, {}}); });

    m_export = MakeButton(group, u"CommandExportCSV"_s, u"ＣＳＶエクスポート"_s,
                          u"タスクリストをＣＳＶファイルに書き出します。"_s);
    m_exportExtend = new QCheckBox(u"現在価格・入札件数を出力"_s, group);
    m_exportExtend->setObjectName(u"CheckExportExtend"_s);
    m_exportExtend->setToolTip(u"エクスポートするファイルに現在価格と入札件数も書き出します。"_s);
    connect(m_export, &QPushButton::clicked, this, &FormImport::ExportCsv);
    connect(m_mirror, &QPushButton::clicked, this, &FormImport::SyncSavedSearchList);

    grid->addWidget(m_import[0], 0, 0);
    grid->addWidget(m_import[1], 1, 0);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_myShortCut, 1);
    searchRow->addWidget(helpMark(3));
    searchRow->addWidget(m_mirror);
    searchRow->addWidget(helpMark(0));
    grid->addLayout(searchRow, 1, 1);
    grid->addWidget(m_import[2], 2, 0);
    grid->addWidget(m_yahooId, 2, 1);
    grid->addWidget(m_import[3], 3, 0);
    grid->addWidget(m_import[4], 4, 0);
    // Spans rows 3 and 4, beside the two buttons that have no field of their own.
    grid->addWidget(m_drop, 3, 1, 2, 1);
    grid->addWidget(m_import[5], 5, 0);
    auto* csvRow = new QHBoxLayout;
    csvRow->addWidget(helpMark(1));
    csvRow->addStretch(1);
    csvRow->addWidget(m_export);
    csvRow->addWidget(m_exportExtend);
    csvRow->addWidget(helpMark(2));
    grid->addLayout(csvRow, 5, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* FormImport::BuildOptionGroup() {
    auto* group = new QGroupBox(u"インポート設定"_s, m_content);
    group->setObjectName(u"FrameOption"_s);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    m_useDefault = new QCheckBox(u"デフォルトを適用"_s, group);
    m_useDefault->setObjectName(u"CheckUseDefault"_s);
    m_useDefault->setToolTip(u"インポートしたタスクにサイト毎のデフォルトの入札設定を適用し、"
                             u"ＣＳＶファイルの入札設定は使いません。"_s);
    m_confirmByPage = new QCheckBox(u"ページ毎に続行を確認"_s, group);
    m_confirmByPage->setObjectName(u"CheckConfirmByPage"_s);
    m_confirmByPage->setToolTip(u"次のページがあるとき、続けてインポートするかを確認します。"_s);

    m_bidPriceLabel = new QLabel(u"入札額調整"_s, group);
    m_bidPriceLabel->setObjectName(u"LabelBidPrice"_s);
    m_bidPrice = new QComboBox(group);
    m_bidPrice->setObjectName(u"ComboBidPrice"_s);
    // The position of an item is the value stored as adjustBidPrice (0, 1 or 2), so reordering the
    // items would change the meaning of saved settings.
    m_bidPrice->addItems({u"何もしない"_s, u"最低入札価格に調整"_s, u"インポートしない"_s});
    m_bidPrice->setToolTip(u"ＣＳＶファイルの入札額が最低入札価格に満たないときの扱いです。"_s);

    m_limitLabel = new QLabel(u"最大インポート件数"_s, group);
    m_limitLabel->setObjectName(u"LabelLimit"_s);
    m_limit = new QLineEdit(group);
    m_limit->setObjectName(u"TextLimit"_s);
    m_limit->setAlignment(Qt::AlignRight);
    m_limit->setMaxLength(8);
    m_limit->setFixedWidth(QFontMetrics(m_limit->font()).horizontalAdvance(u"000000"_s) + 12);
    m_limit->setToolTip(u"一回のインポートで登録するタスクの最大数です。"_s);
    connect(m_limit, &QLineEdit::textChanged, this, &FormImport::OnLimitTextChanged);

    // The spinner: two small arrow buttons beside the box.
    m_limitSpinner = new QWidget(group);
    m_limitSpinner->setObjectName(u"UpDownLimit"_s);
    auto* spin = new QVBoxLayout(m_limitSpinner);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    const int arrowHeight = std::max(10, m_limit->sizeHint().height() / 2);
    m_limitUp = new QToolButton(m_limitSpinner);
    m_limitUp->setObjectName(u"UpDownLimitUp"_s);
    m_limitUp->setArrowType(Qt::UpArrow);
    // Holding the arrow down repeats its clicks, and SetLimitValue stops the count at either end
    // of the range.
    m_limitUp->setAutoRepeat(true);
    m_limitUp->setFixedSize(16, arrowHeight);
    m_limitDown = new QToolButton(m_limitSpinner);
    m_limitDown->setObjectName(u"UpDownLimitDown"_s);
    m_limitDown->setArrowType(Qt::DownArrow);
    m_limitDown->setAutoRepeat(true);
    m_limitDown->setFixedSize(16, arrowHeight);
    spin->addWidget(m_limitUp);
    spin->addWidget(m_limitDown);
    connect(m_limitUp, &QToolButton::clicked, this, [this] { SetLimitValue(m_limitValue + 1); });
    connect(m_limitDown, &QToolButton::clicked, this,
            [this] { SetLimitValue(m_limitValue - 1); });

    grid->addWidget(m_useDefault, 0, 0);
    grid->addWidget(m_bidPriceLabel, 0, 1, Qt::AlignRight);
    grid->addWidget(m_bidPrice, 0, 2);
    grid->addWidget(m_confirmByPage, 1, 0);
    grid->addWidget(m_limitLabel, 1, 1, Qt::AlignRight);
    auto* limitRow = new QHBoxLayout;
    limitRow->setSpacing(0);
    limitRow->addWidget(m_limit);
    limitRow->addWidget(m_limitSpinner);
    limitRow->addStretch(1);
    grid->addLayout(limitRow, 1, 2);
    grid->setColumnStretch(0, 1);
    return group;
}

// --- options and histories

void FormImport::LoadOptions() {
    SettingsStore store(m_ctx.startup);
    const ImportOptions o = ReadImportOptions(store);
    // The context gets the options as read from the store, before the widgets narrow them to their
    // own ranges.
    m_ctx.settings.import = o;
    m_useDefault->setChecked(o.useDefault != 0);
    m_confirmByPage->setChecked(o.confirmByPage != 0);
    // A stored value outside the list is brought to the nearest item: 7 selects item 2, and -1
    // selects item 0.
    m_bidPrice->setCurrentIndex(std::clamp(o.adjustBidPrice, 0, 2));
    SetLimitValue(o.limit);
}

// Writes the state of the widgets to the context and the settings store, then the seller IDs.
// Called by reject before it asks anything, so the values are saved even if the user then decides
// to keep the window open.
void FormImport::SaveOptionsAndHistory() {
    const ImportOptions o = CurrentImportOptions();
    m_ctx.settings.import = o;
    SettingsStore store(m_ctx.startup);
    WriteImportOptions(store, o);
    // The text in the box is remembered as it stands, even if Enter was not pressed. Such an ID
    // comes back as the current text, but does not become an entry of the list.
    m_sellerIds.current = m_yahooId->currentText();
    m_sellerIds.entries.clear();
    for (int i = 0; i < m_yahooId->count(); ++i) m_sellerIds.entries << m_yahooId->itemText(i);
    SaveSellerIdHistory(m_ctx, m_sellerIds);
}

ImportOptions FormImport::CurrentImportOptions() const {
    ImportOptions o;
    o.useDefault = m_useDefault->isChecked() ? 1 : 0;
    // The index is -1 when nothing is selected; that counts as item 0, which changes no bids.
    o.adjustBidPrice = std::max(0, m_bidPrice->currentIndex());
    o.limit = m_limitValue;
    o.confirmByPage = m_confirmByPage->isChecked() ? 1 : 0;
    return o;
}

void FormImport::FillSavedSearches() {
    m_myShortCut->clear();
    // Items are added in the order of savedSearches, because RunImport passes the selected index
    // on as the index into that list.
    for (const SavedSearch& s : m_ctx.settings.savedSearches) m_myShortCut->addItem(s.name);
    // -1 for an empty list is what RunImport recognises as a missing saved search.
    m_myShortCut->setCurrentIndex(m_myShortCut->count() > 0 ? 0 : -1);
}

// Rebuilds the list from the history and restores the current ID. Filling an empty combo box
// selects its first entry and overwrites the edit text, so setEditText must come last; an ID that
// is not in the history is then still shown.
void FormImport::FillSellerIds() {
    const QString text = m_sellerIds.current;
    m_yahooId->clear();
    m_yahooId->addItems(m_sellerIds.entries);
    const int match = int(m_sellerIds.entries.indexOf(text));
    if (match >= 0) m_yahooId->setCurrentIndex(match);
    m_yahooId->setEditText(text);
}

void FormImport::PushTypedSellerId() {
    const QString id = m_yahooId->currentText().trimmed();
    if (id.isEmpty()) return;
    // The history is changed first and the box refilled from it, so the two keep the same order
    // and entries.
    PushSellerId(m_sellerIds, id);
    m_sellerIds.current = id;
    FillSellerIds();
}

// Runs on every change of the limit box, typed or pasted. FilterImportLimit returns both the
// number and the text that may stay; m_limitValue takes the number, and the box is rewritten only
// if the text differs.
void FormImport::OnLimitTextChanged(const QString& text) {
    if (m_filteringLimit) return;
    QString filtered;
    const int value = FilterImportLimit(text, kLimitMinimum, kLimitMaximum, &filtered);
    m_limitValue = value;
    if (filtered != text) {
        // setText emits textChanged again; the flag makes that nested call return at once. The
        // cursor keeps its place unless the text became shorter: from position 5 in a text cut to
        // 3 characters it goes to 3.
        m_filteringLimit = true;
        const int cursor = m_limit->cursorPosition();
        m_limit->setText(filtered);
        m_limit->setCursorPosition(std::min<int>(cursor, int(filtered.size())));
        m_filteringLimit = false;
    }
}

void FormImport::SetLimitValue(int value) {
    // m_limitValue is set here directly, because the flag below keeps OnLimitTextChanged from
    // reading the new text.
    m_limitValue = std::clamp(value, kLimitMinimum, kLimitMaximum);
    m_filteringLimit = true;
    m_limit->setText(QString::number(m_limitValue));
    m_filteringLimit = false;
}

// --- console and progress

void FormImport::WriteImportConsole(const QString& line) {
    // The full text is kept in m_consoleText and shown anew for each line. Replacing it resets the
    // cursor and the scroll position, hence the two steps that go back to the end.
    m_consoleText = AppendPaneText(m_consoleText, line, kConsoleLimit);
    ShowConsoleText();
    m_console->moveCursor(QTextCursor::End);
    m_console->verticalScrollBar()->setValue(m_console->verticalScrollBar()->maximum());
}

void FormImport::ShowConsoleText() {
    // The pane breaks lines at LF; the text keeps its CR LF for the length rule.
    m_console->setPlainText(QString(m_consoleText).replace(u"\r\n"_s, u"\n"_s));
}

// Empties the kept text as well as the pane; otherwise the next written line would bring the old
// lines back.
void FormImport::ClearConsole() {
    m_consoleText.clear();
    m_console->clear();
}

void FormImport::SetImportProgress(int value, int maximum) {
    // A maximum of 0 would turn the bar into a busy indicator.
    const int max = std::max(1, maximum);
    m_progress->setRange(0, max);
    // With a maximum of 0 the range becomes 0 to 1, so a value of 0 shows an empty bar and a value
    // of 5 is cut to 1, a full bar.
    m_progress->setValue(std::clamp(value, 0, max));
}

// --- running actions

QList<QWidget*> FormImport::RunControls() const {
    // The controls locked during a run. The cancel and shrink buttons and the help marks are left
    // out on purpose of use: the user must still be able to stop the run or fold the window.
    QList<QWidget*> list;
    for (QPushButton* b : m_import) list << b;
    list << m_export << m_mirror << m_drop << m_useDefault << m_confirmByPage << m_exportExtend
         << m_bidPriceLabel << m_bidPrice << m_myShortCut << m_yahooId << m_limitLabel << m_limit
         << m_limitSpinner;
    return list;
}

void FormImport::SetControlsEnabled(bool enabled) {
    for (QWidget* w : RunControls()) w->setEnabled(enabled);
}

// Starts a run, or returns false if one is active or the window is closing. After true the caller
// must reach EndAction, or the controls stay disabled and reject treats the window as busy.
bool FormImport::BeginAction() {
    if (m_running || m_closed) return false;
    m_running = true;
    SetControlsEnabled(false);
    return true;
}

// Ends a run and completes a close that was asked for during it. The base class's reject is called
// by name, because the override returns at once when m_closed is set. ActionFinished is emitted in
// both cases; true tells the caller to show nothing more.
bool FormImport::EndAction() {
    m_running = false;
    m_busy = false;
    SetControlsEnabled(true);
    const bool closed = m_closed;
    if (closed) QDialog::reject(); // the close asked for during the run
    Q_EMIT ActionFinished();
    return closed;
}

// Used once an action has completed: the button's first tooltip promises to close without
// importing, which no longer fits.
void FormImport::ShowClose() {
    m_cancel->setText(kCaptionClose);
    m_cancel->setToolTip(kTipClose);
}

void FormImport::Information(const QString& text) {
    UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Information, MsgButtons::Ok);
}

void FormImport::Warning(const QString& text) {
    UiMessageBox::Show(this, u"Quorvin"_s, text, MsgIcon::Warning, MsgButtons::Ok);
}

ScriptedBrowser& FormImport::Browser() {
    if (m_session) return *m_session;
    // A window without a web pane (a program without the browser engine): no page ever
    // loads, so the web sources report that they could not read their page.
    static NoPageBrowser none;
    return none;
}

void FormImport::RunImport(int index) {
    // A click is ignored while a run is active or the window is on its way out; the index check
    // keeps the cast to ImportSource within the six buttons.
    if (index < 0 || index > 5 || m_running || m_closed) return;
    ImportSourceRequest request;
    request.source = ImportSource(index);
    request.savedSearch = m_myShortCut->currentIndex();
    request.sellerId = m_yahooId->currentText();
    if (index == 4 && m_hooks.mainBrowserUrl) request.mainBrowserUrl = m_hooks.mainBrowserUrl();
    // A missing saved search or seller ID stops with the core's box before anything changes.
    const bool precondition =
        (request.source == ImportSource::SavedSearch &&
         (request.savedSearch < 0 ||
          size_t(request.savedSearch) >= m_ctx.settings.savedSearches.size())) ||
        (request.source == ImportSource::Seller && request.sellerId.trimmed().isEmpty());
    if (precondition) {
        RunImportSource(m_ctx, *this, Browser(), request);
        return;
    }
    if (!BeginAction()) return;
    ClearConsole();
    // Starts again from 0 for each run, as the drop and the paste do, so counts of earlier runs do
    // not add up.
    runningImportCount = 0;
    // Shift is read once, as the run begins; letting go of it later does not fold the window.
    if (m_ctx.host.IsShiftHeld()) GrowForWatching();
    const ImportOutcome outcome = RunImportSource(m_ctx, *this, Browser(), request);
    if (EndAction()) return;
    // A run that was cancelled or did not start leaves the cancel caption in place and shows no
    // completion box.
    if (outcome == ImportOutcome::Cancelled || outcome == ImportOutcome::NotStarted) return;
    ShowClose();
    Information(u"インポートを完了しました。"_s);
}

void FormImport::ExportCsv() {
    if (!BeginAction()) return;
    ClearConsole();
    // The checkbox is read as the run starts; it is among the disabled controls, so it cannot
    // change during the export.
    const ExportOutcome outcome = RunTaskCsvExport(m_ctx, *this, m_exportExtend->isChecked());
    if (EndAction()) return;
    if (outcome == ExportOutcome::Done) ShowClose();
}

void FormImport::SyncSavedSearchList() {
    if (!BeginAction()) return;
    ClearConsole();
    // A negative result leaves the bookmarks as they were and skips the hook. 0 means the list is
    // now empty: the hook is called, but the button keeps its caption. A positive result also
    // turns the button into a close button.
    const int n = RunSavedSearchSync(m_ctx, *this, Browser());
    // The list changed (also to empty) unless the page was not recognised.
    if (n >= 0 && m_hooks.savedSearchesChanged) m_hooks.savedSearchesChanged();
    // Refilled while the controls are still disabled, so the user cannot start an import with an
    // index into the old list.
    FillSavedSearches();
    if (EndAction()) return;
    if (n > 0) ShowClose();
}

void FormImport::ImportDropped(const ImportDropArea::Drop& drop) {
    if (drop.IsEmpty()) return;
    if (!BeginAction()) return;
    ClearConsole();
    runningImportCount = 0;
    if (!drop.files.isEmpty())
        ImportDroppedFiles(m_ctx, *this, drop.files);
    else
        ImportDroppedText(m_ctx, *this, Browser(), drop.text);
    if (EndAction()) return;
    ShowClose();
    Information(u"インポートを完了しました。"_s);
}

// True when a paste belongs to the focused widget itself. Focus usually sits on an inner child,
// such as the line edit within the seller ID box, so ancestors are checked too.
bool FormImport::PasteTargetExcluded(QWidget* focus) const {
    if (!focus) return false;
    QList<QWidget*> excluded{m_myShortCut, m_yahooId, m_limit, m_console};
    if (m_session && m_session->View()) excluded << m_session->View();
    for (QWidget* w : excluded)
        if (w && (w == focus || w->isAncestorOf(focus))) return true;
    return false;
}

// The result says whether the key was used up. False hands it on to the focused field's normal
// handling; true is also returned when a run is active or the window is closing, so that the paste
// is dropped without effect.
bool FormImport::PasteFromClipboard() {
    if (PasteTargetExcluded(QApplication::focusWidget())) return false;
    if (m_running || m_closed) return true;
    const QString text = QGuiApplication::clipboard()->text();
    if (!BeginAction()) return true;
    // Unlike the buttons and the drop, a paste keeps the earlier console lines and ends without a
    // completion box.
    runningImportCount = 0;
    ImportPastedText(m_ctx, *this, Browser(), text);
    if (EndAction()) return true;
    ShowClose();
    return true;
}

void FormImport::keyPressEvent(QKeyEvent* event) {
    // Reached only when the focused widget did not consume the key; a line edit handles its own
    // paste first.
    if (event->matches(QKeySequence::Paste) && PasteFromClipboard()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- closing

void FormImport::reject() {
    // Escape and the title bar's close button arrive here as well as the cancel button, since
    // QDialog sends them all to reject.
    if (m_closed) return; // already on its way out
    SaveOptionsAndHistory();
    // The question is asked from within the run's own event processing, so the run cannot return
    // before it is answered and m_running still holds afterwards.
    if (m_running) {
        if (UiMessageBox::Show(this, u"Quorvin"_s,
                               u"インポート中ですが、中止してインポートウィンドウを閉じますか？"_s,
                               MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // The running loop stops at its next step; EndAction finishes the close after it.
        m_closed = true;
        // Hiding also asks the loop of exec to end, but that loop lies beneath the run on the call
        // stack and comes back only when the run has returned.
        hide();
        return;
    }
    m_closed = true;
    QDialog::reject();
}

// --- window size and place

void FormImport::GrowForWatching() {
    // A second call would record the grown height as the normal one, and Shrink could then not go
    // back.
    if (m_grown) return;
    m_normalHeight = height();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1280, 1024);
    // The height of the title bar and borders; resize counts without them, while the screen's free
    // area has to hold them too.
    const int frame = frameGeometry().height() - height();
    const int target = std::min(m_normalHeight + kGrowPixels, avail.height() - frame);
    m_grown = true;
    m_webHolder->show();
    m_shrink->show();
    // Applies the layout with the pane now visible, so that the resize below works with the new
    // minimum size.
    layout()->activate();
    // The window does not get lower than it was. With a normal height of 700, a frame of 30 and a
    // free area of 720, the target is at most 690, so it stays at 700.
    resize(width(), std::max(target, m_normalHeight));
    // A window grown past the bottom edge moves up.
    if (frameGeometry().bottom() > avail.bottom())
        move(x(), std::max(avail.top(), avail.bottom() - frameGeometry().height() + 1));
}

void FormImport::Shrink() {
    if (!m_grown) return;
    // Cleared so that a later run with Shift can grow the window again.
    m_grown = false;
    m_webHolder->hide();
    m_shrink->hide();
    // The window's minimum follows the hidden pane before the height goes back.
    layout()->activate();
    resize(width(), m_normalHeight);
}

// Centres the window over its owner's top-level window, or on the primary screen without one, and
// then moves it into the free area of that screen.
void FormImport::CentreOverParent() {
    QWidget* owner = m_owner ? m_owner->window() : nullptr;
    QScreen* s = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1280, 1024);
    const QRect over = owner ? owner->frameGeometry() : avail;
    QRect r(QPoint(0, 0), size());
    r.moveCenter(over.center());
    // Right and bottom are corrected before left and top, so a window too large for the screen
    // keeps its top left corner visible. At 1400 wide on a 1280 screen, centring gives a left of
    // -60, the right edge moves it to -120, and the left edge brings it to 0.
    if (r.right() > avail.right()) r.moveRight(avail.right());
    if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    if (r.left() < avail.left()) r.moveLeft(avail.left());
    if (r.top() < avail.top()) r.moveTop(avail.top());
    move(r.topLeft());
}

// --- help

QString FormImport::HelpAddress(int mark) const {
    QString page = kManualPage;
    if (mark >= 0 && mark < 4) page += QString::fromLatin1(kHelpAnchors[mark]);
    return ManualPageUrl(m_ctx.siteHosts, page);
}

void FormImport::OpenHelp(int mark) {
    const QString address = HelpAddress(mark);
    // An address that is no web page opens nothing and shows no message.
    if (!IsWebPageAddress(address)) return;
    const LaunchOutcome out = OpenInExternalBrowser(address, m_ctx.settings.browser, m_hooks.launch);
    // A failure is shown only if the launcher gave a text for it.
    if (!out.ok && !out.message.isEmpty()) Warning(out.message);
}

} // namespace qv
