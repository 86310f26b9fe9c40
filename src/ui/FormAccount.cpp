/*
 * Edits one site's accounts on a private copy of the list and puts the copy in force only when OK
 * is pressed. The constructor builds the widgets, fills m_list through AddEntry and ends with
 * Rebuild; the toolbar's commands then change m_list and call Rebuild, which brings the grid, the
 * empty hint and the status up to date. The grid model reads m_list by reference, so a change has
 * to be followed by such a rebuild. accept() replaces the shared list, saves the file and signals
 * the change, while cancel leaves the shared list as it was. Edit() runs it all as a modal dialog.
 */
#include "ui/FormAccount.h"

#include "app/AccountAccess.h"
#include "app/AppContext.h"
#include "app/MainWindowCommands.h"
#include "system/SystemIntegration.h"
#include "notify/desktop/Desktop.h"
#include "ui/GridPictures.h"
#include "ui/UiFonts.h"
#include "ui/UiMessageBox.h"
#include "util/SiteIds.h"
#include "util/Text.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace qv {

namespace {

constexpr int kClientHeight = 384;
constexpr int kMinWidth = 320;
constexpr int kColumnWidths[3] = {16, 96, 96};

QString SiteDisplayName(const QString& site) {
    if (site == kRakuten) return QStringLiteral("楽天オークション");
    return QStringLiteral("ヤフオク!");
}

int AccountRowOf(const QString& site) {
    return site == kRakuten ? kSiteRowRakuten : kSiteRowYahoo;
}

// The password field masks with "*", whatever the style's own mask character is.
class AsteriskStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// The toolbar's pictures, drawn here (16 × 16, twice the pixels for sharp screens).
enum class Picture { Clear, Add, Remove, Down, Up, HidePassword };

QIcon MakePicture(Picture kind) {
    QPixmap pm(32, 32);
    // With a pixel ratio of 2 the painter works in 16 × 16 logical units on 32 × 32 pixels, so
    // every coordinate below lies between 0 and 16.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(40, 150, 60), red(200, 50, 45), blue(40, 95, 185), grey(90, 90, 90);
    auto pen = [&](const QColor& c, qreal w) {
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    switch (kind) {
    case Picture::Clear: // an eraser
        p.setPen(QPen(grey, 1));
        p.setBrush(QColor(240, 120, 130));
        p.drawPolygon(QPolygonF({{2, 10}, {8, 4}, {14, 10}, {8, 16}}));
        p.setBrush(QColor(230, 230, 235));
        p.drawPolygon(QPolygonF({{2, 10}, {5, 7}, {11, 13}, {8, 16}}));
        break;
    case Picture::Add:
        pen(green, 2.6);
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case Picture::Remove:
        pen(red, 2.4);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Picture::Down:
    case Picture::Up: {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        const bool up = kind == Picture::Up;
        QPolygonF arrow = up ? QPolygonF({{8, 2}, {14, 9}, {10, 9}, {10, 14}, {6, 14}, {6, 9}, {2, 9}})
                             : QPolygonF({{8, 14}, {14, 7}, {10, 7}, {10, 2}, {6, 2}, {6, 7}, {2, 7}});
        p.drawPolygon(arrow);
        break;
    }
    case Picture::HidePassword: // asterisks on a field
        p.setPen(QPen(grey, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 4.5, 15, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 30));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(4 + i * 4, 8), 1.4, 1.4);
        break;
    }
    p.end();
    return QIcon(pm);
}

// The vertical bar at the left edge: a click opens the manual page of this window.
class HelpBar final : public QFrame {
public:
    explicit HelpBar(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), m_onClick(std::move(onClick)) {
        setFixedWidth(8);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(70, 110, 170));
        setPalette(pal);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral(
            "設定項目左側のサイドバーをクリックするとヘルプを表示します。"));
        setObjectName(QStringLiteral("HelpBar"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release counts only inside the bar, so a press can still be taken back by dragging
        // off before letting go. An empty callback is skipped, as calling an empty std::function
        // throws.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// The grid's rows: position, ID, password (masked while hidden), memo.
class AccountGridModel final : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy: the list belongs to the form, and whoever changes it must
    // call Reset afterwards, or the view goes on with an outdated row count.
    AccountGridModel(const AccountList& list, QObject* parent)
        : QAbstractTableModel(parent), m_list(list) {}
    // A full model reset also makes the view drop its selection, which is why Rebuild selects the
    // row again afterwards.
    void Reset(bool hidden) {
        beginResetModel();
        m_hidden = hidden;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_list.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 4;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= m_list.size()) return {};
        const AccountEntry& e = m_list[size_t(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0: return QString::number(index.row());
            case 1: return e.LoginId;
            case 2:
                // A password that is stored but could not be opened has no length to show: it gets
                // eight asterisks while hidden and an empty cell when passwords are visible. Other
                // passwords are masked with one asterisk per character, so "abcde" gives five.
                if (e.Password.isEmpty() && !e.SealedUnopened.isEmpty())
                    return m_hidden ? QStringLiteral("********") : QString();
                return m_hidden ? QString(e.Password.size(), u'*') : e.Password;
            case 3: return e.Memo;
            }
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        if (role == Qt::BackgroundRole && index.column() == 0)
            return QApplication::palette().brush(QPalette::Button); // the fixed column
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            // The grid's format: a cell per column, "<" marks left-aligned contents.
            static const QStringList names = [] {
                // Splitting at the bars gives four cells, the first one empty for the position
                // column; removing "<" leaves ID, パスワード and メモ. Being static, the list is built
                // once, at the first call.
                QStringList cells = QStringLiteral("|<ID|<パスワード|<メモ").split(u'|');
                for (QString& c : cells)
                    c.remove(u'<');
                return cells;
            }();
            return section >= 0 && section < names.size() ? names[section] : QString();
        }
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const AccountList& m_list;
    bool m_hidden = true;
};

QString FormAccount::CleanFieldText(const QString& text) {
    return RemoveChars(text, QStringLiteral("\r\n\t"));
}

// QRect::right() is the last pixel inside, hence the + 1; the window then overlaps its neighbour
// by 8 pixels and is centred on its height. A neighbour at x 100, y 50, 800 wide and 600 high puts
// a 384 high window at x 892, y 158.
QRect FormAccount::PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen) {
    QRect r(QPoint(beside.right() + 1 - 8, beside.top() + (beside.height() - size.height()) / 2),
            size);
    // The left and top edges are corrected last, so they win when the window is larger than the
    // screen: its upper left corner stays visible.
    if (r.right() > screen.right()) r.moveRight(screen.right());
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r;
}

FormAccount::FormAccount(AppContext& ctx, const QString& site, QWidget* beside)
    : QDialog(beside), m_ctx(ctx), m_site(site), m_row(AccountRowOf(site)) {
    setObjectName(QStringLiteral("FormAccount"));
    setFont(InterfaceFont());
    setWindowTitle(QStringLiteral("アカウント編集 - ") + SiteDisplayName(site));
    BuildWindow();

    // The working list: every entry through the add rule, in order.
    for (const AccountEntry& e : ctx.accounts.ForRow(m_row))
        AddEntry(e, nullptr);

    QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(std::max(kMinWidth, avail.width()));
    setFixedHeight(kClientHeight);
    // Aims at 580 pixels. The inner max keeps the upper limit from falling below the lower one,
    // which std::clamp does not allow: a 500 pixel wide screen gives 500, a 300 pixel one gives
    // 320.
    const QSize size(std::clamp(580, kMinWidth, std::max(kMinWidth, avail.width())),
                     kClientHeight);
    resize(size);
    if (beside) {
        setGeometry(PlaceBeside(beside->frameGeometry(), size, avail));
    } else {
        move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    Rebuild(-1);
}

FormAccount::~FormAccount() = default;

void FormAccount::BuildWindow() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new HelpBar(
        [this] {
            Q_EMIT ExternalPageRequested(ManualPageUrl(
                m_ctx.siteHosts, QStringLiteral("Page_6_Option.htm#AccountEditTool")));
        },
        this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->setSpacing(4);
    outer->addLayout(body, 1);

    // Site picture, toolbar, status.
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("SitePicture"));
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setPixmap(GridPictureIcon(SitePicturePosition(m_site)).pixmap(16, 16));
    picture->setFixedSize(26, 26);
    picture->setAlignment(Qt::AlignCenter);
    picture->setToolTip(QStringLiteral("編集対象のオークション開催サイトです。"));
    top->addWidget(picture);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("AccountToolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [this](const char* key, const char* tip, Picture pic) {
        QAction* a = m_toolbar->addAction(MakePicture(pic), QString::fromUtf8(key));
        a->setObjectName(QString::fromUtf8(key));
        a->setToolTip(QString::fromUtf8(tip));
        return a;
    };
    connect(add("初期化", "全アカウントをクリアします。", Picture::Clear), &QAction::triggered,
            this, &FormAccount::Clear);
    connect(add("追加", "アカウントを追加します。", Picture::Add), &QAction::triggered, this,
            &FormAccount::AddFromFields);
    connect(add("削除", "アカウントを削除します。", Picture::Remove), &QAction::triggered, this,
            &FormAccount::RemoveSelected);
    connect(add("下へ", "アカウントを一つ下に移動します。", Picture::Down), &QAction::triggered,
            this, [this] { MoveSelected(+1); });
    connect(add("上へ", "アカウントを一つ上に移動します。", Picture::Up), &QAction::triggered,
            this, [this] { MoveSelected(-1); });
    m_hide = add("パスワード隠蔽", "押すと、パスワードを\"*\"で隠します。", Picture::HidePassword);
    m_hide->setCheckable(true);
    // Checked before the signal is connected: SetPasswordsHidden works on the password field, the
    // model and the grid, none of which has been made at this point.
    m_hide->setChecked(true);
    connect(m_hide, &QAction::toggled, this, &FormAccount::SetPasswordsHidden);
    top->addWidget(m_toolbar, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setToolTip(
        QStringLiteral("選択行番号と、登録されているアカウントの総数を表示します。"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setMinimumWidth(56);
    top->addWidget(m_status);
    body->addLayout(top);

    // The fields.
    auto makeEdit = [this](const char* name, const char* tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setToolTip(QString::fromUtf8(tip));
        e->installEventFilter(this);
        // Enter acts as "追加" (QLineEdit never beeps on it).
        connect(e, &QLineEdit::returnPressed, this, &FormAccount::AddFromFields);
        // Line breaks and tabs never stay in a field, typed or pasted.
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
            const QString clean = CleanFieldText(text);
            // setText below emits textChanged again; that second call finds nothing left to clean
            // and ends here.
            if (clean == text) return;
            // setText moves the cursor to the end, so its place is worked out anew by subtracting
            // the removed characters in front of it. With "ab", a tab and "cd" and the cursor at
            // 3, one character is dropped and the cursor goes to 2.
            const int cursor = e->cursorPosition();
            const int removedBefore =
                int(text.left(cursor).size() - CleanFieldText(text.left(cursor)).size());
            e->setText(clean);
            e->setCursorPosition(cursor - removedBefore);
        });
        return e;
    };
    m_id = makeEdit("IdField", "ログインに使用するID(Eメールアドレス)を設定して下さい。");
    m_password = makeEdit("PasswordField", "ログインの際のパスワードを設定して下さい。");
    m_password->setStyle(new AsteriskStyle);
    // A widget does not own the style set on it; as a child of the field the style is deleted
    // along with it.
    m_password->style()->setParent(m_password);
    m_password->setEchoMode(QLineEdit::Password);
    m_memo = makeEdit("MemoField", "用途を忘れないようにメモできます。");
    // Each field with its visible label (the grid's column names), so that nobody has to hover
    // to learn which is which.
    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(2);
    const auto label = [this](const char* name, const QString& text, QLineEdit* field) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        l->setBuddy(field);
        l->setToolTip(field->toolTip());
        return l;
    };
    fields->addWidget(label("IdLabel", QStringLiteral("ID"), m_id), 0, 0);
    fields->addWidget(m_id, 0, 1);
    fields->addWidget(label("PasswordLabel", QStringLiteral("パスワード"), m_password), 0, 2);
    fields->addWidget(m_password, 0, 3);
    fields->addWidget(label("MemoLabel", QStringLiteral("メモ"), m_memo), 1, 0);
    fields->addWidget(m_memo, 1, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    body->addLayout(fields);

    // The grid, and the hint behind it while it is empty.
    m_model = new AccountGridModel(m_list, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("AccountGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Lifts the style's minimum width, which could otherwise widen the 16 pixel position column
    // and keep the memo column from shrinking to 0.
    m_grid->horizontalHeader()->setMinimumSectionSize(0);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { SelectRow(index.row()); });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        m_id->setFocus(Qt::MouseFocusReason);
    });
    body->addWidget(m_grid, 1);
    m_empty = new QLabel(
        QStringLiteral("アカウントががありません。テキストボックスで入力して下さい。"),
        m_grid->viewport());
    m_empty->setObjectName(QStringLiteral("EmptyHint"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_grid->viewport()->installEventFilter(this); // the hint follows the grid's size

    // OK and cancel at the bottom right.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setToolTip(QStringLiteral("設定を終了したら押してください。"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would then
    // press one of them besides adding the account.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setToolTip(QStringLiteral("設定を破棄してウィンドウを閉じます。"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &FormAccount::accept);
    connect(cancel, &QPushButton::clicked, this, &FormAccount::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    body->addLayout(buttons);
}

bool FormAccount::eventFilter(QObject* watched, QEvent* event) {
    if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::Resize)
        LayOutColumns();
    // Getting the focus selects the field's whole text.
    if (event->type() == QEvent::FocusIn) {
        // Delayed to the next turn of the event loop, since the mouse press that gives the focus
        // goes on to place the cursor and would undo the selection. With e as context the call
        // lapses if the field is deleted first.
        if (auto* e = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

// The one way into m_list, both for the stored accounts and for the fields. Returns false with the
// list and changedRow untouched when the check refuses the entry; otherwise changedRow, if given,
// receives the row that was changed or appended.
bool FormAccount::AddEntry(const AccountEntry& entry, int* changedRow) {
    // A password that could not be opened is checked as if it were there (its entry stays).
    const bool unopened = entry.Password.isEmpty() && !entry.SealedUnopened.isEmpty();
    if (!CheckAccountEntry(m_ctx, m_site, entry.LoginId,
                           unopened ? QStringLiteral("*") : entry.Password)
             .accepted)
        return false;
    // Login IDs are unique in the list: a known ID is overwritten where it stands and keeps its
    // position, a new one goes to the end. With A, B, C in the list, adding B again changes row 1,
    // adding D gives row 3. The comparison is exact, upper and lower case included.
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].LoginId == entry.LoginId) {
            m_list[i].Password = entry.Password;
            m_list[i].Memo = entry.Memo;
            // Replaced together with the password, so that the sealed value of an earlier entry
            // cannot stay beside a new password.
            m_list[i].SealedUnopened = entry.SealedUnopened;
            if (changedRow) *changedRow = int(i);
            return true;
        }
    }
    m_list.push_back(entry);
    if (changedRow) *changedRow = int(m_list.size()) - 1;
    return true;
}

void FormAccount::AddFromFields() {
    const AccountEntry entry{CleanFieldText(m_id->text()), CleanFieldText(m_password->text()),
                             CleanFieldText(m_memo->text())};
    // AddEntry makes the same check but returns only a bool; it is made here first to have the
    // reason for the message.
    const AccountCheck check =
        CheckAccountEntry(m_ctx, m_site, entry.LoginId, entry.Password);
    if (!check.accepted) {
        // The fields keep what was typed, for correction.
        UiMessageBox::Show(this, windowTitle(),
                           QStringLiteral("アカウントを登録できませんでした。") + check.reason,
                           MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    int row = -1;
    AddEntry(entry, &row);
    // Has to go before Rebuild, whose UpdateStatus would show the old override instead of the new
    // count.
    m_statusOverride.clear();
    Rebuild(row);
    ClearFields();
    m_id->setFocus(Qt::OtherFocusReason);
}

void FormAccount::ClearFields() {
    m_id->clear();
    m_password->clear();
    m_memo->clear();
}

void FormAccount::Clear() {
    const MsgAnswer answer = UiMessageBox::Show(
        this, windowTitle(),
        SiteDisplayName(m_site) +
            QStringLiteral("用の全アカウント(既定のアカウント以外)をクリアします。よろしいですか？"),
        MsgIcon::Question, MsgButtons::YesNo);
    if (answer != MsgAnswer::Yes) return;
    m_list.clear();
    Rebuild(-1);
    // Set after Rebuild and shown by a second UpdateStatus, this replaces the "----" of an empty
    // list until an account is added.
    m_statusOverride = QStringLiteral("0 個");
    UpdateStatus();
}

void FormAccount::RemoveSelected() {
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= m_list.size()) return;
    m_list.erase(m_list.begin() + row);
    m_statusOverride.clear();
    // The row that moves up into the gap gets selected, so repeated presses remove one account
    // after another. With four rows, removing row 1 selects row 1 again and removing the last, row
    // 3, selects row 2; an emptied list gives -1, no selection.
    Rebuild(m_list.empty() ? -1 : std::min(row, int(m_list.size()) - 1));
}

void FormAccount::MoveSelected(int step) {
    const int row = SelectedRow();
    const int other = row + step;
    // row is tested by itself, because with nothing selected it is -1 and a step down would give
    // the valid looking row 0 for other.
    if (row < 0 || other < 0 || size_t(row) >= m_list.size() || size_t(other) >= m_list.size())
        return;
    std::swap(m_list[size_t(row)], m_list[size_t(other)]);
    Rebuild(other);
}

void FormAccount::SetPasswordsHidden(bool hidden) {
    // Calls from code go through the button, so that its state and the display cannot differ:
    // setChecked emits toggled, which calls this method again with both states equal, and that
    // call does the work.
    if (m_hide->isChecked() != hidden) {
        m_hide->setChecked(hidden); // comes back here through toggled
        return;
    }
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The selected row is read before the call, and so before the model reset clears it.
    Rebuild(SelectedRow());
}

bool FormAccount::PasswordsHidden() const {
    return m_hide->isChecked();
}

int FormAccount::SelectedRow() const {
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A click in the grid ends up here. Unlike the selection made in Rebuild, this copies the entry
// into the fields, from where AddFromFields with the same ID writes the changes back to its row.
void FormAccount::SelectRow(int row) {
    if (row < 0 || size_t(row) >= m_list.size()) return; // an empty grid: nothing
    m_grid->selectRow(row);
    const AccountEntry& e = m_list[size_t(row)];
    m_id->setText(e.LoginId);
    m_password->setText(e.Password);
    m_memo->setText(e.Memo);
    UpdateStatus();
}

// To be called after every change of m_list. The order counts: the model is reset first, so that
// the view knows the new rows when one is selected. A row outside the list, such as -1, leaves
// nothing selected.
void FormAccount::Rebuild(int selectRow) {
    m_model->Reset(m_hide->isChecked());
    if (selectRow >= 0 && size_t(selectRow) < m_list.size()) m_grid->selectRow(selectRow);
    m_empty->setVisible(m_list.empty());
    LayOutColumns();
    UpdateStatus();
}

QString FormAccount::StatusText() const {
    return m_status->text();
}

void FormAccount::UpdateStatus() {
    if (!m_statusOverride.isEmpty()) {
        m_status->setText(m_statusOverride);
        return;
    }
    m_status->setText(m_list.empty() ? QStringLiteral("----")
                                     : QStringLiteral("全 %1 個").arg(m_list.size()));
}

// The first three columns take 16 + 96 + 96 = 208 pixels; 20 more are held back, and the memo gets
// the rest. A 500 pixel wide grid leaves it 272, one of 228 or less leaves 0.
void FormAccount::LayOutColumns() {
    QHeaderView* header = m_grid->horizontalHeader();
    int used = 0;
    for (int c = 0; c < 3; ++c) {
        header->resizeSection(c, kColumnWidths[c]);
        used += kColumnWidths[c];
    }
    header->resizeSection(3, std::max(0, m_grid->width() - 20 - used));
    m_empty->setGeometry(m_grid->viewport()->rect().adjusted(8, 8, -8, -8));
}

void FormAccount::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutColumns();
}

// ForRow hands out the shared list by reference, so the assignment puts the new accounts into use
// at once, before the file is written. A failed save is reported but does not undo it, and the
// dialog still closes as accepted.
void FormAccount::accept() {
    AccountList& live = m_ctx.accounts.ForRow(m_row);
    live = m_list;
    const QString file = AccountFileName(m_ctx, m_site);
    if (!SaveAccountList(m_ctx, file, m_list)) {
        // The accounts are in use from now on; only their file could not be written.
        m_ctx.console.WriteDebugLog(QStringLiteral("x Account file could not be saved - ") + file);
        UiMessageBox::Show(this, windowTitle(),
                           QStringLiteral("アカウントファイルを保存できませんでした。\n") + file +
                               QStringLiteral("\n変更したアカウントはこのまま使われますが、次回の起動時には元に戻ります。"),
                           MsgIcon::Warning, MsgButtons::Ok);
    }
    // Emitted after the shared list is replaced and before the dialog closes, so a receiver
    // already finds the new accounts.
    Q_EMIT AccountsChanged(m_site);
    QDialog::accept();
}

// Runs the window modally and returns true only when it was closed through accept(). The window
// lives on the stack, so nothing may hold on to it once this returns.
bool FormAccount::Edit(AppContext& ctx, const QString& site, QWidget* beside) {
    FormAccount window(ctx, site, beside);
    connect(&window, &FormAccount::ExternalPageRequested, &window, [&ctx](const QString& address) {
        const LaunchOutcome out =
            OpenInExternalBrowser(address, ctx.settings.browser, DesktopLaunchHooks());
        if (!out.ok && !out.message.isEmpty())
            ctx.host.MessageBox(out.message, MsgIcon::Warning, MsgButtons::Ok);
    });
    return window.exec() == QDialog::Accepted;
}

} // namespace qv
