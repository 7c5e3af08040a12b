#pragma once

#include "settings/AbilityGrant.h"

#include <QGroupBox>

class AbilitiesPrefsModel;
class SegmentedPicker;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// One ability's section of the abilities pane: the level picker, the daily limit, the active
// hours switch, for "email_send" the people it may write to without asking, and today's use.
// Shows the model's grant; only the user's edits reach the model.
class AbilityGrantRow : public QGroupBox
{
    Q_OBJECT
public:
    AbilityGrantRow(AbilitiesPrefsModel* model, const QString& abilityID, QWidget* parent = nullptr);

    QString abilityID() const { return m_id; }
    void refresh();

    QAbstractButton* levelButton(const QString& level) const;
    QString checkedLevel() const;
    QSpinBox* limitStepper() const { return m_limit; }
    QCheckBox* activeHoursSwitch() const { return m_activeHours; }
    QLabel* footer() const { return m_footer; }
    QLabel* usageLabel() const { return m_usage; }
    bool showsUsage() const { return !m_usageRow->isHidden(); }
    QLineEdit* recipientField() const { return m_recipientField; }
    QPushButton* addRecipientButton() const { return m_addRecipient; }
    QLabel* recipientHint() const { return m_recipientHint; }
    QLabel* recipientError() const { return m_recipientError; }
    QStringList shownRecipients() const { return m_shownRecipients; }
    QPushButton* removeButton(const QString& entry) const;

private:
    void buildAllowlistEditor(QVBoxLayout* layout);
    void refreshAllowlist(const AbilityGrant& grant, bool enabled);

    AbilitiesPrefsModel* m_model;
    QString m_id;
    SegmentedPicker* m_levelPicker = nullptr;
    QSpinBox* m_limit = nullptr;
    QCheckBox* m_activeHours = nullptr;
    QWidget* m_usageRow = nullptr;
    QLabel* m_usage = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_allowlist = nullptr;
    QLabel* m_recipientHint = nullptr;
    QVBoxLayout* m_recipientRows = nullptr;
    QStringList m_shownRecipients;
    QLineEdit* m_recipientField = nullptr;
    QPushButton* m_addRecipient = nullptr;
    QLabel* m_recipientError = nullptr;
};
