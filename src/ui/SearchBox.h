#pragma once
// The main window's search box "ComboSearch": an editable combo box over the search history.
// It shows the placeholder in grey until it gets the focus, keeps its text free of line breaks
// and tabs, and asks for the search on Enter. What the search does is decided by the core
// (app/MainWindowCommands.h); the main window carries it out.
#include <QComboBox>
#include <QStringList>

namespace qv {

class SearchBox : public QComboBox {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);

    // The placeholder in grey, as at load.
    void ShowPlaceholder();
    bool IsShowingPlaceholder() const { return m_placeholder; }
    // The drop-down's entries (newest first); the text in the box stays.
    void SetHistory(const QStringList& history);
    QStringList History() const;
    // The text colour now (grey while the placeholder shows).
    QColor TextColour() const;

Q_SIGNALS:
    // Enter was pressed in the box.
    void SearchRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnTextEdited(const QString& text);
    void SetGrey(bool grey);

    bool m_placeholder = false;
};

} // namespace qv
