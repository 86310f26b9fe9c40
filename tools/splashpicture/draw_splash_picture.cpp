// Draws the splash window's picture (resources/splash/logo.png, 420 x 150 pixels):
//   draw-splash-picture RESOURCES-FOLDER
// A stopwatch with a gavel's head over an evening-blue band and the program's name, from plain
// shapes and the system's sans-serif font. The committed file is this program's output; run
// it again after changing the drawing.
#include "../pictures/PictureKit.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

using pictures::kWhite;
using pictures::Stroke;

// Most measures are fractions of `r`; corner radii and the pens of ticks and hand are fixed
// pixels. Later shapes cover earlier ones: the rim hides the lower end of the side button, and the
// hub hides the start of the hand. Pen and brush stay changed afterwards.
void Stopwatch(QPainter& p, QPointF centre, double r) {
    // Crown and side button.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 190, 60));
    p.drawRoundedRect(QRectF(centre.x() - r * 0.18, centre.y() - r * 1.32, r * 0.36, r * 0.26), 3, 3);
    p.drawRect(QRectF(centre.x() - r * 0.07, centre.y() - r * 1.1, r * 0.14, r * 0.16));
    // Face.
    QRadialGradient face(centre - QPointF(r * 0.3, r * 0.3), r * 1.4);
    // The gradient's centre lies up and to the left of the watch's, so the face looks lit from
    // there.
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(205, 220, 240));
    // The pen runs along the middle of the outline, so the rim reaches 0.06 r beyond the radius.
    p.setPen(QPen(QColor(230, 190, 60), r * 0.12));
    p.setBrush(face);
    p.drawEllipse(centre, r, r);
    // Ticks, every fifth second longer.
    for (int i = 0; i < 60; i += 5) {
        const double a = i / 60.0 * 2 * M_PI;
        // Angles run clockwise from twelve and y grows downwards, hence sine for x and minus
        // cosine for y: i = 15 gives (1, 0), three o'clock.
        const QPointF d(std::sin(a), -std::cos(a));
        // The ticks at 0, 15, 30 and 45 start further in and are thicker than the other eight.
        const double inner = i % 15 == 0 ? 0.72 : 0.8;
        p.setPen(Stroke(QColor(40, 60, 100), i % 15 == 0 ? 2.4 : 1.4));
        p.drawLine(centre + d * r * inner, centre + d * r * 0.9);
    }
    // The last seconds before the end, in red.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40, 170));
    QPainterPath slice;
    slice.moveTo(centre);
    // Qt counts these degrees counterclockwise from three o'clock: 90 is twelve, and a sweep of 30
    // goes back to eleven, seconds 55 to 60.
    slice.arcTo(QRectF(centre.x() - r * 0.66, centre.y() - r * 0.66, r * 1.32, r * 1.32), 90, 30);
    slice.closeSubpath();
    p.drawPath(slice);
    // The hand, just before twelve.
    const double a = -0.35;
    // The angle is in radians: -0.35 is about 20 degrees before twelve, so the hand lies within
    // the red slice and reaches beyond it, 0.78 r against 0.66 r.
    p.setPen(Stroke(QColor(200, 30, 30), 2.6));
    p.drawLine(centre, centre + QPointF(std::sin(a), -std::cos(a)) * r * 0.78);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 100));
    p.drawEllipse(centre, r * 0.09, r * 0.09);
}

void Gavel(QPainter& p, QPointF at, double size) {
    // `at` becomes the origin and the pivot, so the parts below are plain upright rectangles. The
    // restore at the end keeps the shift and rotation from affecting later drawing.
    p.save();
    p.translate(at);
    p.rotate(-35);
    p.setPen(QPen(QColor(90, 50, 20), 1.2));
    p.setBrush(QColor(170, 105, 50));
    p.drawRoundedRect(QRectF(-size * 0.07, -size * 0.1, size * 0.14, size * 0.9), 3, 3);
    // The head is drawn after the handle and covers its upper end.
    p.setBrush(QColor(140, 80, 35));
    p.drawRoundedRect(QRectF(-size * 0.38, -size * 0.32, size * 0.76, size * 0.3), 5, 5);
    p.setBrush(QColor(230, 190, 60));
    p.drawRect(QRectF(-size * 0.22, -size * 0.32, size * 0.05, size * 0.3));
    p.drawRect(QRectF(size * 0.17, -size * 0.32, size * 0.05, size * 0.3));
    p.restore();
}

QImage Logo() {
    QImage image(420, 150, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient band(0, 0, 420, 150);
    band.setColorAt(0, QColor(18, 40, 92));
    band.setColorAt(1, QColor(24, 110, 150));
    // A new QImage holds undefined pixels; this fill covers them all before anything is drawn on
    // top.
    p.fillRect(image.rect(), band);
    // Faint rings behind the watch.
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        // The radii are 66, 82, 98 and 114; all but the smallest run over the picture's edge and
        // are clipped.
        p.setPen(QPen(QColor(255, 255, 255, 22), 2));
        p.drawEllipse(QPointF(78, 80), 50.0 + i * 16, 50.0 + i * 16);
    }
    Stopwatch(p, QPointF(78, 82), 46);
    Gavel(p, QPointF(122, 112), 48);

    QFont name(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same whatever the screen's resolution, so it fits the
    // fixed rectangles.
    name.setPixelSize(50);
    name.setBold(true);
    p.setFont(name);
    // The name is drawn twice: first in translucent black, two pixels right and down, as a shadow,
    // then in white.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(162, 30, 250, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvin"));
    p.setPen(kWhite);
    p.drawText(QRectF(160, 28, 250, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvin"));
    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(15);
    p.setFont(tag);
    p.setPen(QColor(200, 225, 245));
    p.drawText(QRectF(163, 92, 250, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("auction sniping on time"));
    p.setPen(QPen(QColor(230, 190, 60), 2));
    p.drawLine(QPointF(163, 90), QPointF(400, 90));
    // Painting must be finished before the image is handed out.
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing text needs the application object, so it must exist before Logo is called.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw-splash-picture RESOURCES-FOLDER\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/splash");
    // The result can be ignored: without the folder the save below fails and reports it.
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/logo.png");
    // The format follows from the file's suffix, and an existing picture is overwritten.
    if (!Logo().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
