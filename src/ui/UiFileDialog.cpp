/*
 * Opens the system's file dialogs unless an answer is waiting in a process-wide queue. Save and
 * Open share that queue and the record of starting paths, so answers must be queued in the order
 * the dialogs will be asked for, whichever kind they are.
 */
#include "ui/UiFileDialog.h"

#include <QFileDialog>
#include <deque>

namespace qv {

namespace {

std::deque<QString>& Queue() {
    static std::deque<QString> queue;
    return queue;
}

QStringList& AskedPaths() {
    static QStringList asked;
    return asked;
}

bool TakeQueued(const QString& start, QString& answer) {
    // With nothing queued the real dialog opens and its starting path is not recorded.
    if (Queue().empty()) return false;
    answer = Queue().front();
    Queue().pop_front();
    AskedPaths() << start;
    return true;
}

} // namespace

QString UiFileDialog::DialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Walks the pairs: "Lists|*.a;*.b" becomes "Lists (*.a *.b)", as Qt separates patterns by
    // spaces. A last text without a pattern is kept alone, and an empty pair is dropped.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts[i].trimmed();
        const QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (text.isEmpty() && pattern.isEmpty()) continue;
        if (pattern.isEmpty() || text.contains(QLatin1Char('(')))
            entries << text;
        else
            entries << text + QStringLiteral(" (") + QString(pattern).replace(u';', u' ') +
                           QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString UiFileDialog::Save(QWidget* parent, const QString& filter, const QString& start) {
    QString answer;
    if (TakeQueued(start, answer)) return answer;
    return QFileDialog::getSaveFileName(parent, QString(), start, DialogFilter(filter));
}

QString UiFileDialog::Open(QWidget* parent, const QString& filter, const QString& start) {
    QString answer;
    if (TakeQueued(start, answer)) return answer;
    return QFileDialog::getOpenFileName(parent, QString(), start, DialogFilter(filter));
}

void UiFileDialog::SetNextAnswer(const QString& path) { Queue().push_back(path); }
const QStringList& UiFileDialog::Asked() { return AskedPaths(); }
void UiFileDialog::ClearAsked() { AskedPaths().clear(); }

} // namespace qv
