// Draws the task grid's pictures (resources/grid/*.png) at 16 and 32 pixels:
//   draw-grid-pictures OUTPUT-FOLDER [SHEET.png]
// SHEET.png, when given, is a contact sheet of every picture enlarged four times, for review.
// The pictures are plain shapes on a 16-unit canvas, so that both sizes come from one drawing.
// The committed files are this program's output; run it again after changing a drawing.
#include "../pictures/PictureKit.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using pictures::Disc;
using pictures::kOutline;
using pictures::kWhite;
using pictures::Stroke;

void Box(QPainter& p, const QColor& border, const QColor& fill) {
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
}

// Task active: a ticked box.
void Active(QPainter& p) {
    Box(p, QColor(40, 80, 160), kWhite);
    p.setPen(Stroke(QColor(20, 140, 40), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.8, 8.2), QPointF(7.0, 10.6), QPointF(11.4, 5.2)}));
}

// Task on hold: an empty grey box with a pause mark.
void Hold(QPainter& p) {
    Box(p, QColor(140, 140, 140), QColor(236, 236, 236));
    p.setPen(Stroke(QColor(150, 150, 150), 1.4));
    p.drawLine(QPointF(6.6, 6.0), QPointF(6.6, 10.0));
    p.drawLine(QPointF(9.4, 6.0), QPointF(9.4, 10.0));
}

// First site: an orange-red square with a "Y" drawn in strokes.
void SiteFirst(QPainter& p) {
    p.setPen(QPen(QColor(170, 30, 20), 1.0));
    p.setBrush(QColor(225, 60, 40));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    p.setPen(Stroke(kWhite, 2.0));
    p.drawLine(QPointF(5.0, 4.5), QPointF(8.0, 8.0));
    p.drawLine(QPointF(11.0, 4.5), QPointF(8.0, 8.0));
    p.drawLine(QPointF(8.0, 8.0), QPointF(8.0, 11.8));
}

// Second site: a dark red disc with an "R" drawn in strokes.
void SiteSecond(QPainter& p) {
    Disc(p, QColor(160, 10, 40));
    p.setPen(Stroke(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath r;
    r.moveTo(5.8, 11.8);
    r.lineTo(5.8, 4.4);
    r.lineTo(8.6, 4.4);
    r.cubicTo(11.2, 4.4, 11.2, 8.2, 8.6, 8.2);
    r.lineTo(5.8, 8.2);
    r.moveTo(8.4, 8.2);
    r.lineTo(10.8, 11.8);
    p.drawPath(r);
}

// 0 stopped: grey disc with a white square.
void Stopped(QPainter& p) {
    Disc(p, QColor(128, 128, 128));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(5.5, 5.5, 5, 5));
}

// 1 ended: a chequered flag on a pole.
void Ended(QPainter& p) {
    p.setPen(Stroke(QColor(70, 70, 70), 1.4));
    p.drawLine(QPointF(3.5, 2.0), QPointF(3.5, 14.5));
    const QRectF flag(4.2, 2.5, 9.6, 7.2);
    p.setPen(QPen(QColor(40, 40, 40), 0.8));
    p.setBrush(kWhite);
    p.drawRect(flag);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    const double w = flag.width() / 4, h = flag.height() / 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            if ((row + col) % 2 == 0)
                p.drawRect(QRectF(flag.left() + col * w, flag.top() + row * h, w, h));
}

// 2 watching: green disc with clock hands.
void Watching(QPainter& p) {
    Disc(p, QColor(30, 150, 60));
    p.setPen(Stroke(kWhite, 1.6));
    p.drawLine(QPointF(8, 8), QPointF(8, 4.4));
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

// 3 processing: orange disc with an hourglass.
void Processing(QPainter& p) {
    Disc(p, QColor(235, 140, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({QPointF(5.0, 4.2), QPointF(11.0, 4.2), QPointF(8.0, 8.0)}));
    p.drawPolygon(QPolygonF({QPointF(5.0, 11.8), QPointF(11.0, 11.8), QPointF(8.0, 8.0)}));
}

// 4 bid placed: blue disc with an arrow up.
void BidPlaced(QPainter& p) {
    Disc(p, QColor(30, 90, 200));
    p.setPen(Stroke(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 12), QPointF(8, 4.6));
    p.drawPolyline(QPolygonF({QPointF(4.8, 7.6), QPointF(8, 4.4), QPointF(11.2, 7.6)}));
}

// 5 won: a gold star.
void Won(QPainter& p) {
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
        const double a = -M_PI / 2 + k * M_PI / 5;
        const double r = k % 2 == 0 ? 7.0 : 3.0;
        star << QPointF(8 + r * std::cos(a), 8.6 + r * std::sin(a));
    }
    p.setPen(QPen(QColor(170, 120, 0), 1.0));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(star);
}

void Cross(QPainter& p) {
    p.setPen(Stroke(kWhite, 2.0));
    p.drawLine(QPointF(5.4, 5.4), QPointF(10.6, 10.6));
    p.drawLine(QPointF(10.6, 5.4), QPointF(5.4, 10.6));
}

// 6 failed: red disc with a cross.
void Failed(QPainter& p) {
    Disc(p, QColor(210, 30, 30));
    Cross(p);
}

// 7 failed at login: a red padlock.
void FailedLogin(QPainter& p) {
    p.setPen(Stroke(QColor(120, 20, 20), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.6, 1.8, 6.8, 8.0), 0, 180 * 16);
    p.drawLine(QPointF(4.6, 5.8), QPointF(4.6, 7.5));
    p.drawLine(QPointF(11.4, 5.8), QPointF(11.4, 7.5));
    p.setPen(QPen(QColor(140, 10, 10), 1.0));
    p.setBrush(QColor(210, 30, 30));
    p.drawRoundedRect(QRectF(2.5, 7.0, 11, 7.5), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(6.9, 8.6, 2.2, 2.2));
    p.drawRect(QRectF(7.5, 10.2, 1.0, 2.6));
}

// 8 failed because the price had passed the bid: red square with a yen sign.
void FailedPrice(QPainter& p) {
    p.setPen(QPen(QColor(140, 10, 10), 1.0));
    p.setBrush(QColor(210, 30, 30));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    p.setPen(Stroke(kWhite, 1.6));
    p.drawLine(QPointF(4.8, 3.8), QPointF(8, 8));
    p.drawLine(QPointF(11.2, 3.8), QPointF(8, 8));
    p.drawLine(QPointF(8, 8), QPointF(8, 12.4));
    p.setPen(Stroke(kWhite, 1.2));
    p.drawLine(QPointF(5.4, 8.6), QPointF(10.6, 8.6));
    p.drawLine(QPointF(5.4, 10.8), QPointF(10.6, 10.8));
}

// 9 placed but outbid at once: a yellow warning triangle.
void FailedOutbid(QPainter& p) {
    p.setPen(QPen(QColor(160, 110, 0), 1.0));
    p.setBrush(QColor(250, 195, 30));
    p.drawPolygon(QPolygonF({QPointF(8, 1.6), QPointF(14.6, 13.8), QPointF(1.4, 13.8)}));
    p.setPen(Stroke(QColor(40, 40, 40), 1.8));
    p.drawLine(QPointF(8, 5.6), QPointF(8, 9.4));
    p.drawPoint(QPointF(8, 11.8));
}

// 11 won (result read after the end): a gold disc with a white tick.
void ResultWon(QPainter& p) {
    Disc(p, QColor(215, 160, 10));
    p.setPen(Stroke(kWhite, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.6, 8.2), QPointF(7.0, 10.8), QPointF(11.6, 5.2)}));
}

// 12 lost (another bidder won): a slate disc with a white arrow down.
void ResultLost(QPainter& p) {
    Disc(p, QColor(100, 100, 140));
    p.setPen(Stroke(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 4.0), QPointF(8, 11.4));
    p.drawPolyline(QPolygonF({QPointF(4.8, 8.4), QPointF(8, 11.6), QPointF(11.2, 8.4)}));
}

// 13 result not known: a light grey disc with a white question mark.
void ResultUnknown(QPainter& p) {
    Disc(p, QColor(150, 150, 150));
    p.setPen(Stroke(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath q;
    q.moveTo(5.6, 6.2);
    q.cubicTo(5.6, 3.4, 10.4, 3.4, 10.4, 6.2);
    q.cubicTo(10.4, 7.8, 8.0, 8.0, 8.0, 9.8);
    p.drawPath(q);
    p.drawPoint(QPointF(8, 12.2));
}

struct Picture {
    const char* name;
    std::function<void(QPainter&)> draw;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: draw-grid-pictures OUTPUT-FOLDER [SHEET.png]\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const std::vector<Picture> pictures = {
        {"task_active", Active},   {"task_hold", Hold},
        {"site_yahoo", SiteFirst}, {"site_rakuten", SiteSecond},
        {"state_0", Stopped},      {"state_1", Ended},
        {"state_2", Watching},     {"state_3", Processing},
        {"state_4", BidPlaced},    {"state_5", Won},
        {"state_6", Failed},       {"state_7", FailedLogin},
        {"state_8", FailedPrice},  {"state_9", FailedOutbid},
        {"state_11", ResultWon},   {"state_12", ResultLost},
        {"state_13", ResultUnknown},
    };
    for (const Picture& pic : pictures) {
        for (int scale : {1, 2}) {
            const QImage image = pictures::RenderOnCanvas(pic.draw, scale);
            const QString file = folder + QLatin1Char('/') + QString::fromLatin1(pic.name) +
                                 (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            if (!image.save(file, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    if (argc == 3) {
        const int cell = 16 * 4 + 8;
        QImage sheet(cell * int(pictures.size()), cell * 2, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        for (size_t i = 0; i < pictures.size(); ++i) {
            for (int scale : {1, 2}) {
                const QString file =
                    folder + QLatin1Char('/') + QString::fromLatin1(pictures[i].name) +
                    (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
                const QImage image(file);
                p.drawImage(QRect(int(i) * cell + 4, (scale - 1) * cell + 4, 64, 64), image);
            }
        }
        p.end();
        if (!sheet.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 1;
    }
    return 0;
}
