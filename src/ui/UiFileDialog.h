#pragma once
// The program's file dialogs (open and save). The core hands its filters in the form
// "text|pattern|text|pattern" (the list dialog's "タスクリスト(*.qvtask)|*.qvtask|..."); the
// dialog shows each text with its pattern. Tests tell the next answers beforehand, so that no
// modal dialog opens; every dialog answered from the queue is recorded.
#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

class UiFileDialog {
public:
    // The chosen path, or "" when the dialog was cancelled.
    static QString Save(QWidget* parent, const QString& filter, const QString& start);
    static QString Open(QWidget* parent, const QString& filter, const QString& start);
    // "text|pattern|text|pattern" as the dialog's filter list: "text (pattern);;...". A text
    // that already names its pattern in brackets is kept as it is.
    static QString DialogFilter(const QString& filter);

    // Tests: the next dialog returns this path ("" = cancelled) without opening.
    static void SetNextAnswer(const QString& path);
    // Tests: the starting paths of the dialogs answered from the queue, oldest first.
    static const QStringList& Asked();
    static void ClearAsked();
};

} // namespace qv
