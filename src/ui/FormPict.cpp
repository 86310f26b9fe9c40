/*
 * Shows one of up to three item pictures in a frameless window that resizes itself to fit. Open
 * stores the images and sets the option buttons silently, then shows either the current picture or
 * a message. A later choice of option runs ShowImage through the toggled signal, and ShowImage
 * reads the addresses Open stored, so Open comes first. Both paths end in Place, which needs the
 * final size to centre the window.
 */
#include "ui/FormPict.h"

#include "tour/ItemPreview.h"
#include "ui/ToolbarPictures.h"
#include "ui/UiFonts.h"
#include "util/AtomicWrite.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

const char16_t* const kOptionTips[] = {u"１番目の商品画像を表示します。",
                                       u"２番目の商品画像を表示します。",
                                       u"３番目の商品画像を表示します。"};
constexpr int kMessageMargin = 16;

} // namespace

FormPict::FormPict(QWidget* mainWindow, PictureFetcher fetcher, QString pictureFile)
    : QFrame(mainWindow, Qt::Window | Qt::FramelessWindowHint), m_main(mainWindow),
      m_fetch(std::move(fetcher)), m_file(std::move(pictureFile)) {
    setObjectName(u"FormPict"_s);
    // Closing only hides the window, so the same object can be opened again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(InterfaceFont());
    // The thin frame: one pixel on every side, so the window is the picture plus 2 px.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    m_picture = new QLabel(this);
    m_picture->setObjectName(u"PicturePict"_s);
    m_picture->setAlignment(Qt::AlignCenter);
    // A click on the picture reaches the window, which closes.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->move(1, 1);
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(this);
        option->setObjectName(u"OptionPict%1"_s.arg(i));
        option->setToolTip(QString::fromUtf16(kOptionTips[i]));
        option->setAutoFillBackground(false);
        option->move(6 + 20 * i, 6);
        option->resize(option->sizeHint());
        connect(option, &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled also fires for the button being switched off; without this test its picture
            // would be fetched too.
            if (on) ShowImage(i);
        });
        m_options[size_t(i)] = option;
    }
}

void FormPict::Open(const std::array<ItemImage, 3>& images, int current) {
    m_images = images;
    const ViewerOptions o = ComposeViewerOptions(images, current);
    for (int i = 0; i < 3; ++i) {
        QRadioButton* option = m_options[size_t(i)];
        // With signals live, setChecked would run ShowImage here and the picture would be fetched
        // a second time below.
        const QSignalBlocker block(option);
        // Qt will not uncheck the chosen button of an exclusive group, so exclusivity is lifted
        // while an old choice is cleared.
        option->setAutoExclusive(false);
        option->setChecked(o.currentHasLarge && i == current);
        option->setAutoExclusive(true);
        option->setVisible(o.visible[size_t(i)]);
        option->raise();
    }
    if (o.currentHasLarge) {
        ShowImage(current);
    } else {
        m_shown = -1;
        m_picture->setPixmap(QPixmap());
        m_picture->setText(u"この商品には拡大画像ファイルがありません。"_s);
        // A text of 200 x 20 gives a label of 232 x 52 and a window of 234 x 54.
        const QSize text = m_picture->sizeHint() + QSize(2 * kMessageMargin, 2 * kMessageMargin);
        m_picture->resize(text);
        resize(text + QSize(2, 2));
        Place();
    }
    show();
    raise();
}

void FormPict::ShowImage(int image) {
    if (image < 0 || image >= 3) return;
    const QString url = m_images[size_t(image)].Url;
    QByteArray bytes;
    // The fetcher returns the bytes directly, so this call waits for the download.
    if (!url.isEmpty() && m_fetch) bytes = m_fetch(url, kTimeLimitSeconds);
    QImage picture;
    if (!bytes.isEmpty()) {
        // The bytes are stored as downloaded, not re-encoded from the decoded image.
        if (!m_file.isEmpty()) WriteFileAtomically(m_file, bytes);
        picture.loadFromData(bytes);
    } else if (!m_file.isEmpty()) {
        // No stale picture of an earlier item stays behind under this name.
        QFile::remove(m_file);
    }
    // A picture that cannot be had shows the built-in stand-in.
    const QPixmap shown =
        picture.isNull() ? PreviewPicture(u"NO_IMAGE_LARGE"_s) : QPixmap::fromImage(picture);
    m_shown = image;
    // A QLabel holds text or a pixmap, not both: clearing the text after setPixmap would drop the
    // picture.
    m_picture->setText(QString());
    m_picture->setPixmap(shown);
    m_picture->resize(shown.size());
    resize(shown.size() + QSize(2, 2));
    Place();
}

QString FormPict::MessageText() const { return m_picture->text(); }

QSize FormPict::PictureSize() const {
    return m_picture->pixmap().isNull() ? QSize() : m_picture->pixmap().size();
}

void FormPict::Place() {
    if (!m_main) return;
    const QRect main = m_main->frameGeometry();
    // A main window at x 100, 1000 wide, puts a 402 wide viewer at x 399. A wider viewer overhangs
    // equally on both sides.
    move(main.x() + (main.width() - width()) / 2, main.y() + kBelowMainTop);
}

void FormPict::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();
}

} // namespace qv
