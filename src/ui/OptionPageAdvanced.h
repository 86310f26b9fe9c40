#pragma once
// The options dialog's tab "高度な設定" (frame 4): the reminder, the web-API version, the
// tuning with the embedded browser's modes, the proxy and the command-line path.
#include "store/Settings.h"
#include "ui/OptionPage.h"

class QComboBox;

namespace qv {

class OptionPageAdvanced final : public OptionPage {
public:
    explicit OptionPageAdvanced(FormOption& form);

    void UpdateEnableRules() override;

    // "PROXY", one setting of three fields: the check, the address and the port.
    void LoadProxy(const QString& stored);
    QString ComposedProxy() const;
    // The engine-mode lists: the versions the installed engine offers, each showing its mode.
    void LoadEngineModes(const Settings& s);
    // Takes the lists into the settings (an unselected list keeps its mode); true when the
    // values the engine configuration writes at the next start change.
    bool ApplyEngineModes(Settings& s);
    // "初期化": asks, then resets the web API, the tuning and the proxy, and applies.
    void RestoreAdvanced();

private:
    void BuildReminder();
    void BuildTuning();
    void BuildProxy();
    void BuildCommandLine();

    // The reminder: its check enables the rest, its alarm the sound.
    QCheckBox* m_reminder = nullptr;
    QCheckBox* m_reminderAlarm = nullptr;
    QWidget* m_reminderRest[2] = {}; // the minutes, the timer check
    SoundControls m_reminderSound;

    // The lists and fields that "初期化" resets, and the engine's modes.
    QComboBox* m_api = nullptr;
    QSpinBox* m_playTime = nullptr;
    QSpinBox* m_maxConnections = nullptr;
    QComboBox* m_modes[2] = {}; // browser mode, document mode

    // The proxy: its check enables the fields and the two tools.
    QCheckBox* m_proxyUse = nullptr;
    QLineEdit* m_proxyAddress = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QPushButton* m_proxyTools[2] = {}; // copy the system's proxy, the proxy-list site
};

} // namespace qv
