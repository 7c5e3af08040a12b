#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class DeclaredPreferences;
class QCheckBox;
class QComboBox;
class QLabel;

// The General pane's "Results" section: what happens when a deliverable arrives (user defaults
// only), with a footer explaining the current combination.
class ResultsSwitchingSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit ResultsSwitchingSection(QWidget* parent = nullptr);

    // Any mode but "chatOnly" and "never" reads as "always".
    static QStringList footerLines(const QString& mode, bool autoBreakout, bool backgroundToast);
    static QString accessibilityHint(const QString& mode);

    QComboBox* modePicker() const { return m_mode; }
    QCheckBox* breakoutSwitch() const { return m_breakout; }
    QCheckBox* toastSwitch() const { return m_toast; }
    QStringList shownFooter() const;

private:
    void refreshFooter();

    DeclaredPreferences* m_preferences = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_breakout = nullptr;
    QCheckBox* m_toast = nullptr;
    QList<QLabel*> m_footer;
};
