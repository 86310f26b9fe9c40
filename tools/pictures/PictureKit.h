#pragma once
// What the picture-drawing programs share: the 16-unit canvas every small picture is drawn on
// (rendered at 16 or 32 pixels from one drawing), the common colours and strokes.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <functional>

namespace pictures {

inline const QColor kWhite(255, 255, 255);
inline const QColor kOutline(60, 60, 60);

// A pen with round ends and joins.
inline QPen Stroke(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A filled disc over the whole canvas with a darker rim.
inline void Disc(QPainter& p, const QColor& fill) {
    p.setPen(QPen(fill.darker(140), 1.0));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// One drawing on the 16-unit canvas, antialiased, at 16 × scale pixels on transparency.
inline QImage RenderOnCanvas(const std::function<void(QPainter&)>& draw, int scale) {
    QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return image;
}

} // namespace pictures
