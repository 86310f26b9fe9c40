/*
 * Shows a single web page in a window of its own, under a note that tells the user what to check
 * there. AccountStatusContent fills the Content for the registration check; the constructor builds
 * the widgets from it, installs the host filter and the status connections, sizes the window and
 * starts the page last. LayOut places the children by hand, from the constructor and again on
 * every resize. The window deletes itself when closed, so it has to be created with new and a
 * pointer kept past the close dangles.
 */
#include "ui/FormConf.h"

#include "notify/desktop/Desktop.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include <QGuiApplication>
#include <QShortcut>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 4;
constexpr int kButtonHeight = 26;

} // namespace

FormConf::Content AccountStatusContent(const SiteHosts& hosts) {
    FormConf::Content c;
    c.title = u"ヤフオク!利用登録を確認する専用ブラウザ"_s;
    c.note = u"※下のブラウザ内で、利用登録を確認してこのウィンドウを閉じて下さい。"_s;
    c.statusText = u"※利用登録を確認したら、閉じるボタン等でこのウィンドウを閉じて下さい。"_s;
    c.address = hosts.Url(QString::fromLatin1(role::kYahooRegistrationStatusHost),
                          u"/jp/show/entry_navi"_s);
    c.refusedHost = hosts.Value(QString::fromLatin1(role::kRakutenAffiliateStaticHost));
    return c;
}

FormConf::FormConf(BrowserProfile& profile, Content content, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(u"FormConf"_s);
    setWindowTitle(u"確認専用ブラウザ"_s);
    // An empty title keeps the general caption set just before.
    if (!content.title.isEmpty()) setWindowTitle(content.title);
    setAttribute(Qt::WA_DeleteOnClose);
    ApplyInterfaceFont(this);

    m_close = new QPushButton(u"このブラウザを閉じる"_s, this);
    m_close->setObjectName(u"CommandClose"_s);
    m_close->setToolTip(u"このブラウザを閉じます。"_s);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes too, wherever the focus is (also inside the page).
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    m_note = new QLabel(content.note, this);
    m_note->setObjectName(u"LabelNote"_s);
    m_note->setStyleSheet(u"color: red;"_s);

    m_session = std::make_unique<BrowserSession>(profile, this);
    m_session->View()->setObjectName(u"WebConf"_s);
    // New windows open here (the session's own rule without a handler); the static host of
    // the affiliate service is refused over either scheme.
    const QString refused = content.refusedHost;
    // True lets a navigation through. The host is captured by value because `content` ends with
    // the constructor, while the filter stays with the session.
    m_session->SetNavigationFilter([refused](const QUrl& url, bool) {
        return !SiteHosts::UrlOnHost(url, refused);
    });

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_statusPanel[i] = new QLabel(m_status);
        m_statusPanel[i]->setObjectName(u"StatusPanel%1"_s.arg(i + 1));
        // Stretch 0 keeps the caller's text at its own width; stretch 1 gives the rest of the bar
        // to the browser's changing text.
        m_status->addWidget(m_statusPanel[i], i == 0 ? 0 : 1);
    }
    m_statusPanel[0]->setText(content.statusText);
    connect(m_session->Page(), &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { m_statusPanel[1]->setText(url); });
    connect(m_session->Page(), &QWebEnginePage::loadStarted, this,
            [this] { m_statusPanel[1]->setText(m_session->Page()->requestedUrl().toString()); });
    connect(m_session->Page(), &QWebEnginePage::loadFinished, this,
            [this](bool) { m_statusPanel[1]->clear(); });

    // 960 x 800, or the screen where smaller; centred on the screen.
    QRect area(0, 0, kWidth, kHeight);
    if (const QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    resize(std::min(kWidth, area.width()), std::min(kHeight, area.height()));
    // On a free area of 1920 x 1040 the centres are (959, 519) and (479, 399), so the window lands
    // at (480, 120).
    move(area.center() - rect().center());
    LayOut();

    // Comes last, so that the filter and the status connections already cover the first page.
    if (!content.address.isEmpty()) m_session->NavigatePlain(content.address);
}

// Defined here because the header only declares BrowserSession, and unique_ptr needs the complete
// type to delete it.
FormConf::~FormConf() = default;

QString FormConf::Note() const {
    return m_note->text();
}

QString FormConf::StatusText() const {
    return m_statusPanel[0]->text();
}

QString FormConf::BrowserStatusText() const {
    return m_statusPanel[1]->text();
}

void FormConf::LayOut() {
    const int w = width();
    m_close->setGeometry(kMargin, kMargin, m_close->sizeHint().width() + 16, kButtonHeight);
    // The note starts after the button, whose width follows its caption and font; the note gets
    // what is left, down to 0.
    const int noteLeft = m_close->geometry().right() + 2 * kMargin;
    m_note->setGeometry(noteLeft, kMargin, std::max(0, w - noteLeft - kMargin), kButtonHeight);
    const int statusHeight = m_status->sizeHint().height();
    m_status->setGeometry(0, height() - statusHeight, w, statusHeight);
    // 4 + 26 + 4 puts the page 34 pixels below the top edge.
    const int top = kMargin + kButtonHeight + kMargin;
    // Between the button row and the status bar, never below 0 high.
    m_session->View()->setGeometry(0, top, w, std::max(0, height() - statusHeight - top));
}

void FormConf::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

} // namespace qv
