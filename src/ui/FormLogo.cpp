/*
 * Shows a small frameless window with a picture, a message pane and one button, and turns a click
 * on the button, the pane or the picture into a call of the cancel handler. SetText replaces the
 * pane's whole text and paints it at once. LoadTaskListThroughSplash uses the window for one load:
 * it registers it with the main window, so that progress texts reach it, runs the load, and
 * unregisters it before it is destroyed.
 */
#include "ui/FormLogo.h"
#include "ui/MainTimers.h"

#include "app/AppContext.h"
#include "app/Lifecycle.h"
#include "ui/FormMain.h"
#include "ui/UiFonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

// The picture is compiled into this static library; registering the resource by name keeps the
// linker from dropping it.
static void InitSplashResources() {
    // The macro declares an external function and must be used outside any namespace, so this
    // helper stands before qv opens.
    Q_INIT_RESOURCE(splash);
}

namespace qv {

const QString& FormLogo::CancelCaption() {
    static const QString caption =
        QStringLiteral("入札タスクのオークション情報更新をキャンセル");
    return caption;
}

FormLogo::FormLogo(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormLogo"));
    setFont(InterfaceFont());
    // The window may live on the stack, as in LoadTaskListThroughSplash, so closing must not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(18, 40, 92));
    setPalette(back);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 6);
    column->setSpacing(4);
    InitSplashResources();
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("PictureLogo"));
    picture->setPixmap(QPixmap(QStringLiteral(":/splash/logo.png")));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);

    m_pane = new QPlainTextEdit(this);
    m_pane->setObjectName(QStringLiteral("TextMessage"));
    m_pane->setReadOnly(true);
    m_pane->setFrameShape(QFrame::NoFrame);
    m_pane->setFocusPolicy(Qt::NoFocus);
    m_pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int lineHeight = QFontMetrics(m_pane->font()).lineSpacing();
    // Room for seven lines plus 8 pixels: a line spacing of 15 gives 113.
    m_pane->setFixedHeight(lineHeight * 7 + 8);
    QPalette text = m_pane->palette();
    text.setColor(QPalette::Base, QColor(12, 28, 66));
    text.setColor(QPalette::Text, QColor(225, 235, 250));
    m_pane->setPalette(text);
    // A click on the pane counts as a click on the window.
    m_pane->viewport()->installEventFilter(this);
    m_pane->viewport()->setCursor(Qt::ArrowCursor);
    column->addWidget(m_pane);

    m_button = new QPushButton(CancelCaption(), this);
    m_button->setObjectName(QStringLiteral("CommandCancel"));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, &FormLogo::Cancel);
    // The width is fixed first, so adjustSize settles just the height.
    setFixedWidth(422);
    adjustSize();
}

void FormLogo::SetText(const QString& text) {
    m_pane->setPlainText(text);
    // setPlainText leaves the view at the start, so the end is scrolled into sight.
    m_pane->verticalScrollBar()->setValue(m_pane->verticalScrollBar()->maximum());
    // repaint draws immediately, without waiting for an event loop that a running load may not
    // reach.
    if (isVisible()) m_pane->repaint();
    Q_EMIT TextShown(text);
}

QString FormLogo::Text() const { return m_pane->toPlainText(); }

void FormLogo::CentreOnScreen() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
}

void FormLogo::CentreOver(const QWidget* window) {
    // Without a window to refer to, the screen's centre serves instead.
    if (!window) return CentreOnScreen();
    QRect r = frameGeometry();
    r.moveCenter(window->frameGeometry().center());
    move(r.topLeft());
}

void FormLogo::mousePressEvent(QMouseEvent* event) {
    Cancel();
    QWidget::mousePressEvent(event);
}

bool FormLogo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pane->viewport() && event->type() == QEvent::MouseButtonPress) {
        Cancel();
        // The press is consumed here and does not go on to the text pane.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FormLogo::Cancel() {
    if (m_cancel) m_cancel();
}

bool LoadTaskListThroughSplash(FormMain& window, AppContext& ctx, const QString& path,
                               bool merge) {
    FormLogo splash(&window);
    // A click just sets the flag; the load ends when the code doing it looks at the flag.
    splash.SetCancelHandler([&ctx] { ctx.refreshCancelled = true; });
    splash.CentreOver(&window);
    window.SetSplashWindow(&splash);
    ClearSplashPane(ctx);
    splash.show();
    // The reminder does not count while the splash window is open.
    window.Timers().SuspendReminder();
    const bool loaded = LoadTaskListWithProgress(ctx, path, merge);
    window.Timers().ResumeReminder();
    // The main window holds a plain pointer to this local object, so it is cleared before the
    // object goes.
    window.SetSplashWindow(nullptr);
    splash.close();
    return loaded;
}

} // namespace qv
