// Draws the first-registration hint's pictures (resources/memorandum/*.png):
//   draw-memorandum-pictures RESOURCES-FOLDER
// MEMORANDUM_ARROW.png is the arrow that bounces under the timer button, MEMORANDUM_NOTE.png
// the note beside it. Plain shapes and one line of text in the interface font; the committed
// files are this program's output, run it again after changing a drawing.
#include "../pictures/PictureKit.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor kOrange(240, 120, 20);
const QColor kOrangeDark(170, 70, 0);

// An arrow pointing up: a wide head over a shaft, with a white rim so that it stands out on
// the toolbar and on the grid alike.
QImage Arrow() {
    QImage image(24, 34, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(12, 1.5);
    path.lineTo(22.5, 14);
    path.lineTo(16, 14);
    path.lineTo(16, 32.5);
    path.lineTo(8, 32.5);
    path.lineTo(8, 14);
    path.lineTo(1.5, 14);
    path.closeSubpath();
    p.setPen(QPen(pictures::kWhite, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(kOrangeDark, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kOrange);
    p.drawPath(path);
    p.end();
    return image;
}

// A small yellow note: "押してね！" beside a little stopwatch.
QImage Note() {
    QImage image(112, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(190, 160, 40), 1.0));
    p.setBrush(QColor(255, 244, 170));
    p.drawRoundedRect(QRectF(0.5, 0.5, 111, 29), 4, 4);
    // The stopwatch of the timer button, in the note's left end.
    p.save();
    p.translate(5, 7);
    p.setPen(pictures::Stroke(pictures::kOutline, 1.4));
    p.drawLine(QPointF(8, 1.0), QPointF(8, 2.6));
    p.setPen(QPen(pictures::kOutline, 1.2));
    p.setBrush(QColor(120, 200, 120));
    p.drawEllipse(QRectF(2.0, 3.0, 12, 12));
    p.setPen(pictures::Stroke(pictures::kOutline, 1.4));
    p.drawLine(QPointF(8, 9), QPointF(8, 5.2));
    p.drawLine(QPointF(8, 9), QPointF(10.8, 9));
    p.restore();
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(120, 60, 0));
    p.drawText(QRectF(24, 0, 86, 30), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("押してね！"));
    p.end();
    return image;
}

bool Save(const QImage& image, const QString& file) {
    if (image.save(file, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-memorandum-pictures RESOURCES-FOLDER\n");
        return 64;
    }
    // Text needs the font database, hence an application (on the offscreen platform).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/memorandum");
    QDir().mkpath(folder);
    if (!Save(Arrow(), folder + QStringLiteral("/MEMORANDUM_ARROW.png"))) return 1;
    if (!Save(Note(), folder + QStringLiteral("/MEMORANDUM_NOTE.png"))) return 1;
    return 0;
}
