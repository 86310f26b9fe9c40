#pragma once
// The program's message boxes. Tests tell the next answers beforehand, so that no modal loop
// opens; every text asked is recorded while answers are queued.
#include "app/WindowHost.h"

#include <QStringList>

class QWidget;

namespace qv {

class UiMessageBox {
public:
    // Shows the box (or takes the next queued answer) and returns the button chosen.
    static MsgAnswer Show(QWidget* parent, const QString& title, const QString& text,
                          MsgIcon icon, MsgButtons buttons);
    // Tests: the next Show returns this answer without opening a box.
    static void SetNextAnswer(MsgAnswer answer);
    // Tests: the texts answered from the queue, oldest first; cleared by ClearAnswered.
    static const QStringList& Answered();
    static void ClearAnswered();
};

} // namespace qv
