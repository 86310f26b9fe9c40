#include "ui/SearchBox.h"

#include "app/MainWindowCommands.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace qv {

SearchBox::SearchBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("ComboSearch"));
    setEditable(true);
    // Enter searches; the history is kept by the search itself, not by the combo box.
    setInsertPolicy(QComboBox::NoInsert);
    // What the user typed is what is searched: no completion from the history while typing.
    setCompleter(nullptr);
    setMaxCount(kSearchHistoryMax);
    lineEdit()->setMaxLength(kSearchTextLimit);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &SearchBox::SearchRequested);
    connect(this, &QComboBox::editTextChanged, this, &SearchBox::OnTextEdited);
    ShowPlaceholder();
}

void SearchBox::ShowPlaceholder() {
    m_placeholder = true;
    {
        const QSignalBlocker block(this);
        setEditText(SearchPlaceholder());
        // Its beginning shows when the box is narrower than the text.
        lineEdit()->setCursorPosition(0);
    }
    SetGrey(true);
}

void SearchBox::SetHistory(const QStringList& history) {
    const QString text = currentText();
    {
        const QSignalBlocker block(this);
        clear();
        addItems(history.mid(0, kSearchHistoryMax));
        setCurrentIndex(-1);
        setEditText(text);
    }
    if (m_placeholder) ShowPlaceholder(); // its beginning in view again
}

QStringList SearchBox::History() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

QColor SearchBox::TextColour() const {
    return lineEdit()->palette().color(QPalette::Text);
}

void SearchBox::focusInEvent(QFocusEvent* event) {
    if (m_placeholder) {
        m_placeholder = false;
        {
            const QSignalBlocker block(this);
            setEditText(QString());
        }
        SetGrey(false);
    }
    QComboBox::focusInEvent(event);
}

void SearchBox::OnTextEdited(const QString& text) {
    const QString clean = StripSearchText(text);
    if (clean != text) {
        // Keep the cursor where it was, less the characters removed before it.
        QLineEdit* edit = lineEdit();
        const int cursor = edit->cursorPosition();
        const int removedBefore = cursor - int(StripSearchText(text.left(cursor)).size());
        const QSignalBlocker block(this);
        setEditText(clean);
        edit->setCursorPosition(cursor - removedBefore);
    }
    // A text put in by the program or chosen from the list is no placeholder.
    if (m_placeholder && clean != SearchPlaceholder()) {
        m_placeholder = false;
        SetGrey(false);
    }
}

void SearchBox::SetGrey(bool grey) {
    QPalette p = palette();
    p.setColor(QPalette::Text,
               grey ? QColor(0x80, 0x80, 0x80) : palette().color(QPalette::WindowText));
    lineEdit()->setPalette(p);
}

} // namespace qv
