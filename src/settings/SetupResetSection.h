#pragma once

#include "app/PaneAlert.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class PaneAction;
class PreferencesViewModel;
class QPushButton;

// The General pane's "Setup" section: fresh personality templates, a re-run of the initial setup
// and a full reset, each after a confirmation; outcomes end in an alert.
class SetupResetSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit SetupResetSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    QPushButton* identityButton() const { return m_identity; }
    QPushButton* rerunButton() const { return m_rerun; }
    QPushButton* fullResetButton() const { return m_fullReset; }
    // The confirmation or result dialog while one is open.
    QMessageBox* dialog() const { return m_presenter.box(); }
    bool isRunningReset() const { return m_running; }

signals:
    void finished();

private:
    void confirm(const QString& title, const QString& message, const QString& action, std::function<void()> run);
    void resetIdentityAndTemplates();
    void runReset(const QString& path, const QString& successTitle, const QString& successMessage, const QString& failure);
    void presentAlert();
    void refreshButtons();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_running = false;
    QPushButton* m_identity = nullptr;
    QPushButton* m_rerun = nullptr;
    QPushButton* m_fullReset = nullptr;
    // The confirmation or the result, and what the confirmation runs.
    PaneAlert m_alert;
    PaneAlertPresenter m_presenter;
    std::function<void()> m_confirmed;
    PaneAction* m_reset = nullptr;
    PaneAction* m_identityReset = nullptr;
};
