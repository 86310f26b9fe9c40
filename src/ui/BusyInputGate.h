#pragma once
// The input a disabled window would lose, held back from a busy one (FormMain's
// SetMainWindowBusy). The grid keeps what only looks (selecting rows, scrolling); its commands
// (double click, the hold column, the context menu) go. Menus that pop up from the window lose
// their clicks and keys, Esc aside.
#include <QObject>
#include <QWidget>

namespace qv {

class BusyInputGate final : public QObject {
public:
    BusyInputGate(QWidget& form, QWidget& grid) : QObject(&form), m_form(form), m_grid(grid) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FromForm(const QWidget* w) const;
    QWidget& m_form;
    QWidget& m_grid;
};

} // namespace qv
