#pragma once
// The splash window: a borderless window with the program's picture, a message pane and the
// button that cancels the start-up refresh of the tasks. It opens before the main window at
// start-up (centred on the screen) and again as the progress window of loading a task-list file
// into the running program (centred over the main window). The texts of its pane are composed
// by the core (app/Lifecycle.h, AppendSplashLine) and arrive through the main window's
// WindowHost::SetSplashText.
#include <QString>
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace qv {

struct AppContext;
class FormMain;

class FormLogo : public QWidget {
    Q_OBJECT
public:
    static const QString& CancelCaption(); // "入札タスクのオークション情報更新をキャンセル"

    explicit FormLogo(QWidget* parent = nullptr);

    // Called when the button or the window is clicked (sets the refresh's cancel flag).
    void SetCancelHandler(std::function<void()> handler) { m_cancel = std::move(handler); }
    // Shows the text in the pane, scrolled to its end, and repaints at once.
    void SetText(const QString& text);
    QString Text() const;
    QPushButton* CancelButton() const { return m_button; }

    void CentreOnScreen();
    void CentreOver(const QWidget* window);

Q_SIGNALS:
    void TextShown(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Cancel();

    QPlainTextEdit* m_pane = nullptr;
    QPushButton* m_button = nullptr;
    std::function<void()> m_cancel;
};

// Loads a task-list file into the running program through the splash window in its progress
// mode (centred over the main window, closed afterwards); with `merge` the current list's tasks
// that the file does not hold are kept. The paste, drop and "追加読込" commands call it.
// Returns whether the file was loaded (the failure has been reported).
bool LoadTaskListThroughSplash(FormMain& window, AppContext& ctx, const QString& path, bool merge);

} // namespace qv
