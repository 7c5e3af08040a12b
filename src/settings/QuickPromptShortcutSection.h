#pragma once

#include <QGroupBox>
#include <QPointer>

class HotkeyManager;
class HotkeyPreferenceRecorder;
class QLabel;
class QPushButton;

// The General pane's "Quick prompt panel" section: the recorded global shortcut, handed to the
// quick panel's hot-key manager, and a warning with Retry while it cannot be registered.
class QuickPromptShortcutSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit QuickPromptShortcutSection(HotkeyManager* hotkeyManager, QWidget* parent = nullptr);

    // When the manager has started: its local monitor, then a registration unless it holds one.
    void checkRegistration();

    HotkeyPreferenceRecorder* recorder() const { return m_recorder; }
    QWidget* warningBox() const { return m_warning; }
    QPushButton* retryButton() const { return m_retry; }
    bool showsWarning() const;
    // The warning's explanation: the desktop's lack of system-wide shortcuts, or a taken combination.
    QString explanationText() const;

private:
    void refreshWarning();

    QPointer<HotkeyManager> m_hotkeyManager;
    HotkeyPreferenceRecorder* m_recorder = nullptr;
    QWidget* m_warning = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_retry = nullptr;
};
