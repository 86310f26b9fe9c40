/*
 * Shows a modal box built from the program's own icon, button and answer types, and translates
 * Qt's result back into a MsgAnswer. When answers are queued, Show takes the oldest one instead
 * and records the text and the default button, so no event loop runs. The queue and both records
 * are shared by the whole process and outlive a single test unless emptied.
 */
#include "ui/UiMessageBox.h"

#include <QMessageBox>
#include <deque>

namespace qv {

namespace {
std::deque<MsgAnswer>& Queue() {
    static std::deque<MsgAnswer> queue;
    return queue;
}
// Empty before the first queued answer, and also when the last such box named no default button.
std::optional<MsgAnswer>& LastDefault() {
    static std::optional<MsgAnswer> last;
    return last;
}
QStringList& AnsweredTexts() {
    static QStringList texts;
    return texts;
}
} // namespace

MsgAnswer UiMessageBox::Show(QWidget* parent, const QString& title, const QString& text,
                             MsgIcon icon, MsgButtons buttons,
                             std::optional<MsgAnswer> defaultButton) {
    // The queued answer is returned as it stands, without being compared with the buttons the
    // caller offers.
    if (!Queue().empty()) {
        const MsgAnswer answer = Queue().front();
        Queue().pop_front();
        AnsweredTexts() << text;
        LastDefault() = defaultButton;
        return answer;
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    if (defaultButton) {
        switch (*defaultButton) {
        case MsgAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
        case MsgAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
        case MsgAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
        case MsgAnswer::No: box.setDefaultButton(QMessageBox::No); break;
        }
    }
    // Any result other than the three named ones counts as Cancel, so a caller always gets an
    // answer.
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
    }
}

void UiMessageBox::SetNextAnswer(MsgAnswer answer) { Queue().push_back(answer); }
const QStringList& UiMessageBox::Answered() { return AnsweredTexts(); }
// Clears the texts only; queued answers and the last default button remain.
void UiMessageBox::ClearAnswered() { AnsweredTexts().clear(); }
std::optional<MsgAnswer> UiMessageBox::LastDefaultButton() { return LastDefault(); }

} // namespace qv
