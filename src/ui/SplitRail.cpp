#include "ui/SplitRail.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace qv {

namespace {

// The handle: the style's own splitter handle with the rail's white grip at its left end.
class RailHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // Pressing or moving with the left button puts the split line where the pointer is (not
    // where the handle was grabbed).
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) FollowPointer(event);
        else QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) FollowPointer(event);
        else QSplitterHandle::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent* event) override {
        QSplitterHandle::paintEvent(event);
        QPainter p(this);
        const QRect grip(1, 0, RailSplitter::kRailWidth - 2, height());
        p.fillRect(QRect(0, 0, RailSplitter::kRailWidth, height()), QColor(128, 128, 128));
        p.fillRect(grip.adjusted(0, 1, 0, -1), Qt::white);
    }

private:
    void FollowPointer(QMouseEvent* event) {
        event->accept();
        if (auto* rail = qobject_cast<RailSplitter*>(splitter()))
            Q_EMIT rail->RailPointer(mapTo(rail, event->position().toPoint()).y());
    }
};

} // namespace

int SplitFromRail(int y, int railHeight) {
    return std::clamp(y, 0, std::max(0, railHeight));
}

int GridHeightForSplit(int split, int railTop, int room) {
    return std::clamp(railTop + std::max(0, split), 0, std::max(0, room));
}

RailSplitter::RailSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setHandleWidth(5);
}

void RailSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    Q_EMIT RailResized();
}

QSplitterHandle* RailSplitter::createHandle() {
    return new RailHandle(orientation(), this);
}

} // namespace qv
