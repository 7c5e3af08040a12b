#pragma once

#include "app/BackendEndpointRef.h"
#include "app/PaneAlert.h"
#include "settings/PluginStreamRecords.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class BackendEndpoint;
class PluginDashboardViewModel;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class StatePillTransition;

// One control of a running job: a slider, toggle, option menu or button. It shows the model's
// value, stores the user's change in the model at once and sends it to the job; a control that
// names a "confirm" question asks it before anything is stored or sent.
class PluginStreamControlRow : public QWidget
{
    Q_OBJECT
public:
    PluginStreamControlRow(PluginDashboardViewModel* model, BackendEndpoint* backend, QString streamID,
                           PluginControl control, QWidget* parent = nullptr);

    const PluginControl& control() const { return m_control; }
    // Shows the model's value again (a slider being dragged keeps its position).
    void refresh();

    QSlider* slider() const { return m_slider; }
    QLabel* sliderValueLabel() const { return m_sliderValue; }
    QCheckBox* toggle() const { return m_toggle; }
    QComboBox* select() const { return m_select; }
    QPushButton* button() const { return m_button; }

    // The slider's position for a value, and the value of a position (min + n × step).
    int sliderPosition(double value) const;
    double sliderPositionValue(int position) const;

private:
    void buildSlider();
    void buildToggle();
    void buildSelect();
    void buildButton();
    void send(const ControlValue& value);
    // After the control's question, if it has one: stores `value` and sends it; declined, the
    // stored value shows again.
    void confirmAndSend(const ControlValue& value);
    // Runs `then` at once, or after the user agreed to the control's "confirm" question;
    // `declined` runs when the user said no.
    void confirmThen(std::function<void()> then, std::function<void()> declined);

    QPointer<PluginDashboardViewModel> m_model;
    BackendEndpointRef m_backend;
    QString m_streamID;
    PluginControl m_control;
    bool m_refreshing = false;
    std::optional<ControlValue> m_valueBeforeDrag;
    QSlider* m_slider = nullptr;
    QLabel* m_sliderValue = nullptr;
    QCheckBox* m_toggle = nullptr;
    QComboBox* m_select = nullptr;
    QPushButton* m_button = nullptr;
    double m_min = 0;
    double m_step = 1;
    int m_positions = 0;
    // The control's "confirm" question while it is asked.
    PaneAlert m_confirmAlert;
    PaneAlertPresenter m_confirmBox{QStringLiteral("PluginControlConfirmation")};
};

// One live stream's card: title, plug-in and status with the progress bar, last message, metric
// summary and the job's controls. Cards are updated in place, so controls keep their state.
class PluginStreamCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kProgressWidth = 60;

    PluginStreamCard(PluginDashboardViewModel* model, BackendEndpoint* backend, QString streamID,
                     QWidget* parent = nullptr);

    QString streamID() const { return m_streamID; }
    void setState(const PluginStreamState& state);
    void refreshControlValues();

    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* summaryLabel() const { return m_summary; }
    QProgressBar* progressBar() const { return m_progress; }
    QFrame* controlsDivider() const { return m_divider; }
    PluginStreamControlRow* controlRow(const QString& controlID) const { return m_rows.value(controlID); }
    QList<PluginStreamControlRow*> controlRows() const;

private:
    QPointer<PluginDashboardViewModel> m_model;
    BackendEndpointRef m_backend;
    QString m_streamID;
    QList<QString> m_controlOrder;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    StatePillTransition* m_statusTransition = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_summary = nullptr;
    QFrame* m_divider = nullptr;
    QHash<QString, PluginStreamControlRow*> m_rows;
};
