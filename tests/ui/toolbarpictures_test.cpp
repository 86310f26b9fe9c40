// The toolbar's and the item preview's pictures: every key in both sizes, the timer animation,
// unknown keys; and a contact sheet of all of them in build/screenshots/toolbar-pictures.png
// for a reviewer to look at.
#include "ui/ToolbarPictures.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The toolbar's picture keys as the main window asks for them.
const QStringList kButtonKeys = {
    u"WINDOW_SHADE"_s, u"TIMER"_s,   u"SHUTDOWN_OFF"_s, u"SHUTDOWN_ON"_s, u"CONSOLE"_s,
    u"CHANGE"_s,       u"FILE"_s,    u"SAVE_AS"_s,      u"IMPORT"_s,      u"TASK"_s,
    u"HELP"_s,         u"OPTION"_s,  u"HOME"_s,         u"BACK"_s,        u"FORWARD"_s,
    u"REFRESH"_s,      u"STOP"_s,    u"ACCOUNT"_s,      u"SEARCH"_s,      u"YAHOO"_s,
    u"RAKUTEN"_s,      u"TIMER_ACTIVE"_s,
};

// Whether a picture shows something: a fair share of visible pixels, in more than one colour.
void ExpectDrawn(const QImage& picture, const QString& what) {
    // One fixed format lets pixels of differently stored pictures be counted and compared as plain
    // ARGB values.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Pixels below about a quarter opacity count neither towards the area nor as a colour.
            if (qAlpha(px) < 64) continue;
            ++visible;
            // The value includes alpha, so one hue at two opacities counts as two colours.
            colours.insert(px);
        }
    const int area = image.width() * image.height();
    // At least a fifth must be visible: a 16x16 picture has 256 pixels and needs 52, since 51 * 5
    // = 255 falls short.
    EXPECT_GE(visible * 5, area) << what.toStdString() << ": too few visible pixels";
    EXPECT_GE(colours.size(), 3u) << what.toStdString() << ": uniform";
}

// Fast transformation picks the nearest pixel instead of blending, so each source pixel stays a
// sharp block; factor 4 turns 16x16 into 64x64.
QImage Enlarged(const QPixmap& picture, int factor) {
    return picture.toImage().scaled(picture.size() * factor, Qt::IgnoreAspectRatio,
                                    Qt::FastTransformation);
}

} // namespace

TEST(ToolbarPictures, EveryKeyInBothSizes) {
    for (const QString& key : kButtonKeys) {
        EXPECT_TRUE(ToolbarPictureKeys().contains(key)) << key.toStdString();
        for (bool large : {false, true}) {
            const QPixmap picture = ToolbarPicture(key, large);
            const QString what = key + (large ? u" large"_s : u" small"_s);
            // A null picture ends the whole test here, because the size and pixel checks below
            // would mean nothing.
            ASSERT_FALSE(picture.isNull()) << what.toStdString();
            EXPECT_EQ(picture.size(), large ? QSize(32, 32) : QSize(16, 16)) << what.toStdString();
            ExpectDrawn(picture.toImage(), what);
            const QIcon icon = ToolbarIcon(key, large);
            EXPECT_FALSE(icon.isNull()) << what.toStdString();
        }
    }
    // Different keys give different pictures (no key falls back to another's file).
    std::set<QByteArray> seen;
    // This walks the library's own key list, not the button list above, so keys that only the
    // library knows are compared too.
    for (const QString& key : ToolbarPictureKeys()) {
        const QImage image = ToolbarPicture(key, false).toImage();
        // The byte array copies the pixels, so the set's entries stay valid after the image goes
        // out of scope.
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                               image.sizeInBytes());
        // The second member is false when equal bytes are already in the set, which marks a
        // repeated picture.
        EXPECT_TRUE(seen.insert(bytes).second) << key.toStdString() << " repeats a picture";
    }
}

// Preview pictures take no size flag: the key itself selects the size, and neither picture is
// square.
TEST(ToolbarPictures, PreviewStandIns) {
    const QPixmap small = PreviewPicture(u"NO_IMAGE_SMALL"_s);
    const QPixmap large = PreviewPicture(u"NO_IMAGE_LARGE"_s);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(small.size(), QSize(76, 80));
    EXPECT_EQ(large.size(), QSize(230, 132));
    ExpectDrawn(small.toImage(), u"NO_IMAGE_SMALL"_s);
    ExpectDrawn(large.toImage(), u"NO_IMAGE_LARGE"_s);
}

TEST(ToolbarPictures, TimerFramesAllDiffer) {
    for (bool large : {false, true}) {
        std::vector<QImage> frames;
        for (int f = 0; f < kTimerAnimationFrames; ++f) {
            const QPixmap frame = TimerAnimationFrame(f, large);
            ASSERT_FALSE(frame.isNull()) << f;
            EXPECT_EQ(frame.width(), large ? 32 : 16) << f;
            ExpectDrawn(frame.toImage(), u"frame %1"_s.arg(f));
            frames.push_back(frame.toImage());
        }
        // Starting b after a compares each pair once and never a frame with itself.
        for (size_t a = 0; a < frames.size(); ++a)
            for (size_t b = a + 1; b < frames.size(); ++b)
                EXPECT_NE(frames[a], frames[b]) << "frames " << a << " and " << b;
        // The first frame is "TIMER_ACTIVE", the stopped timer is another picture, and the
        // counter wraps round.
        EXPECT_EQ(frames[0], ToolbarPicture(u"TIMER_ACTIVE"_s, large).toImage());
        EXPECT_NE(frames[0], ToolbarPicture(u"TIMER"_s, large).toImage());
        // An index of the frame count plus 3 must come back to frame 3, so this check needs an
        // animation of at least four frames.
        EXPECT_EQ(TimerAnimationFrame(kTimerAnimationFrames + 3, large).toImage(), frames[3]);
    }
}

TEST(ToolbarPictures, UnknownKeysGiveNothing) {
    for (bool large : {false, true}) {
        EXPECT_TRUE(ToolbarPicture(u"NO_SUCH_PICTURE"_s, large).isNull());
        // Lookup is case-sensitive: "TIMER" has a picture, its lower-case form has none.
        EXPECT_TRUE(ToolbarPicture(u"timer"_s, large).isNull());
        EXPECT_TRUE(ToolbarPicture(QString(), large).isNull());
        EXPECT_TRUE(ToolbarPicture(u"TIMER_ACTIVE_8"_s, large).isNull());
        // The toolbar and preview key sets are separate: each function returns a null pixmap for
        // the other's keys.
        EXPECT_TRUE(ToolbarPicture(u"NO_IMAGE_SMALL"_s, large).isNull());
        EXPECT_TRUE(ToolbarIcon(u"NO_SUCH_PICTURE"_s, large).isNull());
    }
    EXPECT_TRUE(PreviewPicture(u"TIMER"_s).isNull());
    EXPECT_TRUE(PreviewPicture(u"NO_IMAGE"_s).isNull());
}

// Every picture at its own size, the small one also enlarged four times, with its key.
TEST(ToolbarPictures, ContactSheet) {
    const QStringList keys = ToolbarPictureKeys();
    const int columns = 5, cellW = 200, cellH = 96, top = 36;
    // Rounds up so that a partly filled last row gets its space: 22 keys give (22 + 4) / 5 = 5
    // rows.
    const int rows = int((keys.size() + columns - 1) / columns);
    const int previewTop = top + rows * cellH + 8;
    // Below previewTop, 132 is the height of the large preview picture and 40 leaves room for its
    // label, which ends 154 pixels down.
    QImage sheet(columns * cellW, previewTop + 132 + 40, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn;
    // transparent parts of the pictures then show this light grey.
    sheet.fill(QColor(250, 250, 250));
    QPainter p(&sheet);
    QFont font(u"Noto Sans CJK JP"_s);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 0, sheet.width() - 16, top), Qt::AlignVCenter,
               u"ツールバーの絵（16 px・32 px・16 px を4倍に拡大）と商品プレビューの絵"_s);
    for (int i = 0; i < keys.size(); ++i) {
        // Cells fill row by row: i = 7 is column 2 of row 1, so x = 400 and y = 36 + 96 = 132.
        const int x = (i % columns) * cellW, y = top + (i / columns) * cellH;
        p.setPen(QColor(220, 220, 220));
        // A one-pixel outline covers one pixel more than the given width and height, hence the - 1
        // to stay inside the cell.
        p.drawRect(x, y, cellW - 1, cellH - 1);
        const QPixmap small = ToolbarPicture(keys[i], false);
        const QPixmap large = ToolbarPicture(keys[i], true);
        // The offsets centre all three pictures on y + 40: 16 pixels from y + 32, 32 from y + 24
        // and 64 from y + 8.
        p.drawPixmap(x + 8, y + 8 + 24, small);
        p.drawPixmap(x + 32, y + 8 + 16, large);
        p.drawImage(QPoint(x + 76, y + 8), Enlarged(small, 4));
        // The cell outline left the pen light grey, so it goes back to black for the label.
        p.setPen(Qt::black);
        p.drawText(QRect(x + 4, y + cellH - 20, cellW - 8, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   keys[i]);
    }
    int x = 8;
    for (const QString& key : {u"NO_IMAGE_SMALL"_s, u"NO_IMAGE_LARGE"_s}) {
        const QPixmap picture = PreviewPicture(key);
        p.drawPixmap(x, previewTop, picture);
        p.setPen(Qt::black);
        p.drawText(QRect(x, previewTop + 136, 240, 18), Qt::AlignLeft | Qt::AlignVCenter, key);
        // A narrow picture still advances by 140 plus the gap: the small one is 76 wide, so the
        // next starts at 8 + 164 = 172.
        x += std::max(picture.width(), 140) + 24;
    }
    // Painting has to finish before the image is saved, while the painter object itself lives
    // until the end of the test.
    p.end();
    // The directory macro must expand to a string literal, as it is joined to the file name at
    // compile time. The result of mkpath is not checked here; a directory that could not be made
    // shows up as a failed save.
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/toolbar-pictures.png");
    ASSERT_TRUE(sheet.save(file)) << file.toStdString();
    // Reading the file back shows that it decodes as an image of the full sheet size.
    EXPECT_EQ(QImage(file).size(), sheet.size());
}
