#pragma once
// The program's message boxes. Tests tell the next answers beforehand, so that no modal loop
// opens; every text asked is recorded while answers are queued.
#include "ports/WindowHost.h"

#include <QStringList>
#include <optional>

class QWidget;

namespace qv {

class UiMessageBox {
public:
    // Shows the box (or takes the next queued answer) and returns the button chosen.
    // defaultButton: the button Enter chooses (the box's own choice when absent).
    static MsgAnswer Show(QWidget* parent, const QString& title, const QString& text,
                          MsgIcon icon, MsgButtons buttons,
                          std::optional<MsgAnswer> defaultButton = std::nullopt);
    // Tests: the next Show returns this answer without opening a box.
    static void SetNextAnswer(MsgAnswer answer);
    // Tests: the texts answered from the queue, oldest first; cleared by ClearAnswered.
    static const QStringList& Answered();
    static void ClearAnswered();
    // Tests: the default button asked for by the last box answered from the queue.
    static std::optional<MsgAnswer> LastDefaultButton();
};

} // namespace qv
