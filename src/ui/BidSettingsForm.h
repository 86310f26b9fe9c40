#pragma once
// The bid-settings form of the task page ("入札設定"): quantity and all-or-part, the bid price
// with its unit buttons, the bid time with its presets, detail line and warning, alarm and
// report mail, watch-only, the account and the bid group. It keeps the fields' own rules
// (what can be typed or pasted, clamping, formatting, the colours); the rules that decide
// about a task come from tour/TaskDialogRules.h and are applied by the page.
#include "sites/ItemInfo.h"
#include "app/Registration.h"
#include "tour/TaskDialogRules.h"

#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class BidSettingsForm : public QGroupBox {
    Q_OBJECT
public:
    // `item` is the dialog's item record (it outlives the form).
    explicit BidSettingsForm(const ItemInfo& item, QWidget* parent = nullptr);

    // The Yes/No question of ticking watch-only; true for Yes. Empty: ticking is kept.
    std::function<bool(const QString& question)> askYesNo;

    // Fills every field for the item shown, whose lowest acceptable bid is `minimum`:
    // `accounts` the item site's login IDs, `groups` the list's group names.
    void Fill(const BidSettingsValues& values, Currency minimum, const QStringList& accounts,
              const QStringList& groups);
    // The account list again; the entry chosen before stays chosen while it is still there,
    // otherwise "既定のアカウント".
    void RebuildAccounts(const QStringList& accounts);

    Currency Minimum() const { return m_minimum; }
    // The bid price the field holds (0 when not numeric).
    Currency BidPrice() const;
    // The quantity and bid-time fields' numbers (0 when empty).
    qint64 QuantityValue() const;
    qint64 BidTimeValue() const;
    bool MailTicked() const;
    // The fields as the core registers them (the hold button is the page's).
    TaskDialogFields Fields() const;
    // The fields as the item site's defaults.
    TaskDefaults AsDefaults() const;
    // The focus into the field a refusal names.
    void FocusField(NoticeField field);

    void ApplyPreset(qint64 seconds);
    void UnitUp();
    void UnitDown();
    void ResetPrice();

    // Controls by object name: "Quantity", "QuantitySpin", "QuantityMax", "AllQuantity0",
    // "AllQuantity1", "BidPriceField", "BidPriceSpin", "BidPriceBar" with "UNIT_UP",
    // "UNIT_DOWN", "RESET", "MARKET", "TABLE"; "BidTimeField", "BidTimeSpin", "BidTimeBar"
    // with the presets by key and "MINUTE_05_MENU"; "BidTimeDetail", "BidTimeWarning",
    // "Alarm", "AlarmSettings", "Mail", "MailSettings", "WatchOnly", "AccountLabel",
    // "Account", "GroupLabel", "Group", "GroupWantLabel", "GroupWant".

Q_SIGNALS:
    // MARKET and TABLE.
    void MarketSearchRequested();
    void IncrementTableRequested();
    // "アラーム設定" ("SOUND") and "メール設定" ("SMTP").
    void SettingsFieldRequested(const QString& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildQuantityRow(QGridLayout* grid);
    void BuildPriceRow(QGridLayout* grid);
    void BuildTimeRows(QGridLayout* grid);
    void BuildNotifyRows(QGridLayout* grid);
    void BuildGroupRow(QGridLayout* grid);
    void FillAccounts(const QStringList& accounts);
    void SetQuantityText(qint64 quantity);
    void OnQuantityEdited();
    void ApplyQuantityRules();
    void OnBidTimeChanged();
    void SetPriceField(Currency amount);
    void PriceFocusIn();
    void PriceFocusOut();
    void OnWatchOnlyToggled(bool checked);

    const ItemInfo& m_item;
    Currency m_minimum = 0;
    bool m_updating = false;

    QLabel* m_quantityLabel = nullptr;
    QLineEdit* m_quantity = nullptr;
    QWidget* m_quantitySpin = nullptr;
    QLabel* m_quantityMax = nullptr;
    QButtonGroup* m_allGroup = nullptr;
    // Option 0 "希望の個数がそろわなければ落札しない" and option 1 "一部の個数でも落札する".
    QRadioButton* m_allOrNothing = nullptr;
    QRadioButton* m_partAccepted = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_bidTime = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_warning = nullptr;
    QCheckBox* m_alarm = nullptr;
    QPushButton* m_alarmSettings = nullptr;
    QCheckBox* m_mail = nullptr;
    QPushButton* m_mailSettings = nullptr;
    QCheckBox* m_watchOnly = nullptr;
    QLabel* m_accountLabel = nullptr;
    QComboBox* m_account = nullptr;
    // "グループ": the bid group (editable, the list's group names) and its wanted count.
    QComboBox* m_group = nullptr;
    QSpinBox* m_groupWant = nullptr;
};

} // namespace qv
