/*
 * Sorts input events by the window they are headed for and swallows, by returning true from the
 * event filter, those for the form or its pop-ups that must not get through.
 */
#include "ui/BusyInputGate.h"

#include <QEvent>
#include <QKeyEvent>

namespace qv {

bool BusyInputGate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    const bool pointer =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::Wheel ||
        type == QEvent::ContextMenu || type == QEvent::DragEnter || type == QEvent::DragMove ||
        type == QEvent::Drop || type == QEvent::TouchBegin || type == QEvent::TouchUpdate ||
        type == QEvent::TouchEnd || type == QEvent::TabletPress || type == QEvent::TabletRelease;
    if ((!key && !pointer) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    QWidget* window = w->window();
    if (window == &m_form) {
        // Keys go on to the task commands, which refuse them with their message.
        if (key) return false;
        const bool looking = type == QEvent::MouseButtonPress ||
                             type == QEvent::MouseButtonRelease || type == QEvent::Wheel;
        // Widgets inside the grid count as the grid, so a press on one of them passes, while a
        // double click there leaves `looking` false and is swallowed.
        return !(looking && (w == &m_grid || m_grid.isAncestorOf(w)));
    }
    if (window->windowType() != Qt::Popup || !FromForm(window)) return false;
    return !(key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape);
}

bool BusyInputGate::FromForm(const QWidget* w) const {
    // parentWidget() leads across window borders, so a menu whose parent sits anywhere inside the
    // form is found too.
    for (; w; w = w->parentWidget())
        if (w == &m_form) return true;
    return false;
}

} // namespace qv
