// Draws the main window's toolbar pictures (resources/toolbar/small/*.png at 16 pixels and
// resources/toolbar/large/*.png at 32) and the item preview's stand-in pictures
// (resources/preview/*.png):
//   draw-toolbar-pictures RESOURCES-FOLDER
// The toolbar pictures are plain shapes on a 16-unit canvas, so that both sizes come from one
// drawing, in the style of the task grid's pictures (tools/gridpictures). The site pictures of
// the toolbar are the grid's. The committed files are this program's output; run it again
// after changing a drawing.
#include "../pictures/PictureKit.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using pictures::Disc;
using pictures::kOutline;
using pictures::kWhite;
using pictures::Stroke;
const QColor kBlue(30, 90, 200);
const QColor kGreen(30, 150, 60);
const QColor kRed(210, 30, 30);

// An arrow head at `tip` pointing in direction `angle` (radians, 0 = right).
QPolygonF ArrowHead(QPointF tip, double angle, double length, double half) {
    const QPointF d(std::cos(angle), std::sin(angle));
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - d * length;
    return QPolygonF({tip, base + n * half, base - n * half});
}

// Window shade: a window rolled up into its title bar, with an arrow up.
void WindowShade(QPainter& p) {
    p.setPen(QPen(QColor(150, 150, 150), 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 5.5, 13, 9));
    p.setPen(QPen(kBlue.darker(140), 1.0));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 4), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(10.5, 3.0, 2.5, 1.0));
    p.setPen(Stroke(kBlue, 1.6));
    p.drawLine(QPointF(8, 13.2), QPointF(8, 8.6));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(ArrowHead(QPointF(8, 6.8), -M_PI / 2, 3.2, 2.6));
}

// A stopwatch: a disc with a button on top and a hand at `angle` (radians, 0 = twelve o'clock).
void Stopwatch(QPainter& p, const QColor& face, const QColor& hand, double angle, bool twoHands) {
    p.setPen(Stroke(kOutline, 1.6));
    p.drawLine(QPointF(8, 1.0), QPointF(8, 2.6));
    p.drawLine(QPointF(6.6, 1.0), QPointF(9.4, 1.0));
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(face);
    p.drawEllipse(QRectF(2.0, 3.0, 12, 12));
    const QPointF centre(8, 9);
    p.setPen(Stroke(hand, 1.6));
    p.drawLine(centre, centre + QPointF(4.2 * std::sin(angle), -4.2 * std::cos(angle)));
    if (twoHands) p.drawLine(centre, centre + QPointF(2.8, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(hand);
    p.drawEllipse(centre, 1.0, 1.0);
}

void Timer(QPainter& p) { Stopwatch(p, kWhite, kOutline, 0, true); }

// The running timer: a green stopwatch whose hand turns by an eighth each frame.
std::function<void(QPainter&)> TimerFrame(int frame) {
    return [frame](QPainter& p) {
        Stopwatch(p, QColor(200, 240, 200), QColor(20, 110, 40), frame * M_PI / 4, false);
        // A small tick at the hand's starting place, so the turn reads as movement.
        p.setPen(Stroke(QColor(20, 110, 40), 1.0));
        p.drawLine(QPointF(8, 3.8), QPointF(8, 4.8));
    };
}

// Shutdown: the power mark (a ring open at the top and a bar), grey when off, white on red
// when on.
void PowerMark(QPainter& p, const QColor& fill, const QColor& mark) {
    Disc(p, fill);
    p.setPen(Stroke(mark, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.4, 4.6, 7.2, 7.2), 60 * 16, -300 * 16);
    p.drawLine(QPointF(8, 3.6), QPointF(8, 8.0));
}

void ShutdownOff(QPainter& p) { PowerMark(p, QColor(220, 220, 220), QColor(110, 110, 110)); }
void ShutdownOn(QPainter& p) { PowerMark(p, kRed, kWhite); }

// Console: a dark screen with a prompt and a cursor.
void Console(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 30), 1.0));
    p.setBrush(QColor(50, 50, 50));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    p.setPen(Stroke(QColor(90, 230, 90), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.0, 5.6), QPointF(6.6, 8.0), QPointF(4.0, 10.4)}));
    p.drawLine(QPointF(8.2, 10.6), QPointF(11.6, 10.6));
}

// Change the view (hide ended auctions): a funnel.
void Change(QPainter& p) {
    p.setPen(QPen(QColor(20, 100, 150), 1.0));
    p.setBrush(QColor(60, 160, 220));
    p.drawPolygon(QPolygonF({QPointF(1.8, 2.5), QPointF(14.2, 2.5), QPointF(9.4, 8.4),
                             QPointF(9.4, 13.6), QPointF(6.6, 14.6), QPointF(6.6, 8.4)}));
    p.setPen(Stroke(kWhite, 1.0));
    p.drawLine(QPointF(4.2, 4.0), QPointF(11.8, 4.0));
}

// File (load a task list): an open yellow folder.
void File(QPainter& p) {
    p.setPen(QPen(QColor(170, 120, 0), 1.0));
    p.setBrush(QColor(235, 180, 40));
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.0, 3.5), QPointF(7.5, 5.0),
                             QPointF(13.5, 5.0), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    p.setBrush(QColor(250, 210, 90));
    p.drawPolygon(QPolygonF({QPointF(3.8, 7.5), QPointF(15.0, 7.5), QPointF(13.2, 13.5),
                             QPointF(1.5, 13.5)}));
}

// Save as: a blue floppy disk with a small pencil.
void SaveAs(QPainter& p) {
    p.setPen(QPen(QColor(20, 50, 120), 1.0));
    p.setBrush(QColor(50, 100, 190));
    p.drawPolygon(QPolygonF({QPointF(1.5, 1.5), QPointF(11.5, 1.5), QPointF(13.5, 3.5),
                             QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 230, 240));
    p.drawRect(QRectF(4.0, 2.0, 6.5, 4.0));
    p.setBrush(kWhite);
    p.drawRect(QRectF(3.5, 8.5, 8.0, 5.0));
    p.setBrush(QColor(50, 100, 190));
    p.drawRect(QRectF(8.0, 2.6, 1.6, 2.8));
    // The pencil, across the lower right corner.
    p.setPen(Stroke(QColor(120, 60, 0), 2.4));
    p.drawLine(QPointF(14.2, 8.6), QPointF(9.6, 13.2));
    p.setPen(Stroke(QColor(250, 190, 40), 1.4));
    p.drawLine(QPointF(14.2, 8.6), QPointF(9.8, 13.0));
}

// Import: a green arrow down into a tray.
void Import(QPainter& p) {
    p.setPen(Stroke(kOutline, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(1.8, 10.0), QPointF(1.8, 14.0), QPointF(14.2, 14.0),
                              QPointF(14.2, 10.0)}));
    p.setPen(Stroke(kGreen, 2.2));
    p.drawLine(QPointF(8, 1.6), QPointF(8, 7.6));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(ArrowHead(QPointF(8, 12.0), M_PI / 2, 4.4, 3.6));
}

// Task (bring the task list up to date): a clipboard with ticked lines.
void Task(QPainter& p) {
    p.setPen(QPen(QColor(110, 80, 40), 1.0));
    p.setBrush(QColor(190, 150, 90));
    p.drawRoundedRect(QRectF(2.5, 2.0, 11, 13), 1.2, 1.2);
    p.setBrush(kWhite);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4.0, 3.5, 8, 10.5));
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(5.5, 1.0, 5, 2.6), 0.8, 0.8);
    for (int row = 0; row < 3; ++row) {
        const double y = 6.0 + row * 2.8;
        p.setPen(Stroke(kGreen, 1.1));
        p.drawPolyline(QPolygonF({QPointF(4.8, y), QPointF(5.6, y + 0.8), QPointF(6.8, y - 0.8)}));
        p.setPen(Stroke(QColor(90, 90, 90), 1.0));
        p.drawLine(QPointF(8.0, y), QPointF(11.0, y));
    }
}

// Help: a blue disc with a question mark.
void Help(QPainter& p) {
    Disc(p, kBlue);
    p.setPen(Stroke(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath q;
    q.moveTo(5.6, 6.2);
    q.cubicTo(5.6, 3.2, 10.4, 3.2, 10.4, 6.0);
    q.cubicTo(10.4, 7.8, 8.0, 7.8, 8.0, 9.6);
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(8.0, 12.0), 1.1, 1.1);
}

// Options: a grey gear.
void Option(QPainter& p) {
    QPainterPath gear;
    const int teeth = 8;
    for (int k = 0; k < teeth * 4; ++k) {
        const double a = (k - 0.5) * 2 * M_PI / (teeth * 4);
        const double r = (k % 4 < 2) ? 7.0 : 5.2;
        const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
        if (k == 0) gear.moveTo(pt);
        else gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(8, 8), 2.2, 2.2);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(QColor(70, 70, 70), 1.0));
    p.setBrush(QColor(150, 150, 155));
    p.drawPath(gear);
}

// Home: a house with a red roof.
void Home(QPainter& p) {
    p.setPen(QPen(QColor(90, 70, 40), 1.0));
    p.setBrush(QColor(245, 235, 210));
    p.drawRect(QRectF(3.5, 7.5, 9, 6.5));
    p.setPen(Stroke(QColor(140, 20, 20), 1.0));
    p.setBrush(kRed);
    p.drawPolygon(QPolygonF({QPointF(8, 1.6), QPointF(14.8, 8.2), QPointF(1.2, 8.2)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(QRectF(6.8, 10.0, 2.6, 4.0));
}

// A fat arrow pointing left (`dir` -1) or right (+1), in blue.
void BigArrow(QPainter& p, int dir) {
    QPolygonF arrow({QPointF(1.6, 8), QPointF(7.6, 2.4), QPointF(7.6, 5.6), QPointF(14.2, 5.6),
                     QPointF(14.2, 10.4), QPointF(7.6, 10.4), QPointF(7.6, 13.6)});
    if (dir > 0)
        for (QPointF& pt : arrow) pt.setX(16 - pt.x());
    p.setPen(QPen(kBlue.darker(150), 1.0));
    p.setBrush(QColor(60, 130, 230));
    p.drawPolygon(arrow);
}

void Back(QPainter& p) { BigArrow(p, -1); }
void Forward(QPainter& p) { BigArrow(p, +1); }

// Refresh: a green arrow running round a circle.
void Refresh(QPainter& p) {
    p.setPen(Stroke(kGreen, 2.2));
    p.setBrush(Qt::NoBrush);
    // Three quarters of a circle from twelve o'clock round to three, then a head pointing up.
    p.drawArc(QRectF(2.6, 2.6, 10.8, 10.8), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(ArrowHead(QPointF(13.4, 3.8), -M_PI / 2, 4.4, 3.0));
}

// Stop: a red octagon with a white bar.
void Stop(QPainter& p) {
    QPolygonF octagon;
    for (int k = 0; k < 8; ++k) {
        const double a = M_PI / 8 + k * M_PI / 4;
        octagon << QPointF(8 + 6.8 * std::cos(a), 8 + 6.8 * std::sin(a));
    }
    p.setPen(QPen(QColor(140, 10, 10), 1.0));
    p.setBrush(kRed);
    p.drawPolygon(octagon);
    p.setPen(Stroke(kWhite, 2.0));
    p.drawLine(QPointF(5.4, 5.4), QPointF(10.6, 10.6));
    p.drawLine(QPointF(10.6, 5.4), QPointF(5.4, 10.6));
}

// Account: a person's head and shoulders.
void Account(QPainter& p) {
    p.setPen(QPen(QColor(30, 70, 130), 1.0));
    p.setBrush(QColor(80, 140, 210));
    QPainterPath body;
    body.moveTo(1.8, 15.0);
    body.cubicTo(1.8, 9.6, 14.2, 9.6, 14.2, 15.0);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(250, 215, 170));
    p.setPen(QPen(QColor(150, 100, 60), 1.0));
    p.drawEllipse(QPointF(8, 5.6), 3.4, 3.6);
}

// Search: a magnifying glass.
void Search(QPainter& p) {
    p.setPen(Stroke(QColor(90, 60, 30), 3.0));
    p.drawLine(QPointF(10.2, 10.2), QPointF(14.0, 14.0));
    p.setPen(QPen(kOutline, 1.6));
    p.setBrush(QColor(200, 230, 250));
    p.drawEllipse(QPointF(6.6, 6.6), 4.6, 4.6);
    p.setPen(Stroke(kWhite, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3.8, 3.8, 5.6, 5.6), 100 * 16, 70 * 16);
}

struct Picture {
    const char* key;
    std::function<void(QPainter&)> draw;
};

bool Save(const QImage& image, const QString& file) {
    if (image.save(file, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// The preview's stand-in when an item has no image: a light frame with a crossed-out photo
// (a mountain and a sun) and the words "NO IMAGE".
QImage NoImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(244, 244, 244));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    const double unit = std::min(double(width), height * 1.2) / 5.0;
    const QRectF photo(width / 2.0 - unit, height * 0.42 - unit * 0.8, unit * 2, unit * 1.6);
    p.setPen(QPen(QColor(160, 160, 160), std::max(1.0, unit / 10)));
    p.setBrush(kWhite);
    p.drawRoundedRect(photo, unit / 8, unit / 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 180, 180));
    p.drawPolygon(QPolygonF({QPointF(photo.left() + unit * 0.2, photo.bottom() - unit * 0.2),
                             QPointF(photo.left() + unit * 0.8, photo.top() + unit * 0.6),
                             QPointF(photo.left() + unit * 1.3, photo.bottom() - unit * 0.5),
                             QPointF(photo.left() + unit * 1.5, photo.top() + unit * 0.9),
                             QPointF(photo.right() - unit * 0.2, photo.bottom() - unit * 0.2)}));
    p.drawEllipse(QPointF(photo.right() - unit * 0.5, photo.top() + unit * 0.45), unit * 0.22,
                  unit * 0.22);
    p.setPen(Stroke(QColor(200, 70, 70), std::max(1.4, unit / 7)));
    p.drawLine(photo.bottomLeft() + QPointF(-unit * 0.15, unit * 0.15),
               photo.topRight() + QPointF(unit * 0.15, -unit * 0.15));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(9, int(unit * 0.55)));
    p.setFont(font);
    p.setPen(QColor(140, 140, 140));
    p.drawText(QRectF(0, photo.bottom() + unit * 0.2, width, height - photo.bottom() - unit * 0.2),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("NO IMAGE"));
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-toolbar-pictures RESOURCES-FOLDER\n");
        return 64;
    }
    // Text needs the font database, hence an application (on the offscreen platform).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    std::vector<Picture> pictures = {
        {"WINDOW_SHADE", WindowShade}, {"TIMER", Timer},
        {"SHUTDOWN_OFF", ShutdownOff}, {"SHUTDOWN_ON", ShutdownOn},
        {"CONSOLE", Console},          {"CHANGE", Change},
        {"FILE", File},                {"SAVE_AS", SaveAs},
        {"IMPORT", Import},            {"TASK", Task},
        {"HELP", Help},                {"OPTION", Option},
        {"HOME", Home},                {"BACK", Back},
        {"FORWARD", Forward},          {"REFRESH", Refresh},
        {"STOP", Stop},                {"ACCOUNT", Account},
        {"SEARCH", Search},
    };
    static const char* const kFrames[] = {"TIMER_ACTIVE",   "TIMER_ACTIVE_1", "TIMER_ACTIVE_2",
                                          "TIMER_ACTIVE_3", "TIMER_ACTIVE_4", "TIMER_ACTIVE_5",
                                          "TIMER_ACTIVE_6", "TIMER_ACTIVE_7"};
    for (int f = 0; f < 8; ++f) pictures.push_back({kFrames[f], TimerFrame(f)});

    for (const char* size : {"small", "large"}) {
        const int scale = size[0] == 'l' ? 2 : 1;
        const QString folder = root + QStringLiteral("/toolbar/") + QLatin1String(size);
        QDir().mkpath(folder);
        for (const Picture& pic : pictures) {
            const QImage image = pictures::RenderOnCanvas(pic.draw, scale);
            if (!Save(image, folder + QLatin1Char('/') + QLatin1String(pic.key) +
                                 QStringLiteral(".png")))
                return 1;
        }
    }
    QDir().mkpath(root + QStringLiteral("/preview"));
    if (!Save(NoImage(76, 80), root + QStringLiteral("/preview/NO_IMAGE_SMALL.png"))) return 1;
    if (!Save(NoImage(230, 132), root + QStringLiteral("/preview/NO_IMAGE_LARGE.png"))) return 1;
    return 0;
}
