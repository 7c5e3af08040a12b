#pragma once

#include <QPointer>
#include <QWidget>

class AccessibleAnnouncement;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class RecommendedSetupModel;
class SetupLogFooter;

// The recommended path's one screen: the run's title and detail, a spinner or the download bar
// with "Stop download", the orange tools warning, and on failure the error, the setup log and
// "Retry". Shows a RecommendedSetupModel. Its progress is a Tab stop named by the run's title,
// and each new step is announced and scrolled into sight.
class ScreenRecommendedSetup : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenRecommendedSetup(RecommendedSetupModel* model, QWidget* parent = nullptr);

    QPushButton* stopButton() const { return m_stop; }
    QPushButton* retryButton() const { return m_retry; }
    QProgressBar* downloadBar() const { return m_bar; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* warningLabel() const { return m_warning; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // Keeps the step in sight and has it heard as it changes.
    void tellStatus(bool titleChanged, bool detailChanged);

    QPointer<RecommendedSetupModel> m_model;
    QWidget* m_progressArea;
    QGraphicsOpacityEffect* m_progressOpacity;
    QProgressBar* m_spinner;
    QWidget* m_downloadBlock;
    QProgressBar* m_bar;
    QLabel* m_bytes;
    QPushButton* m_stop;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_warning;
    QLabel* m_error;
    SetupLogFooter* m_footer;
    QPushButton* m_retry;
    AccessibleAnnouncement* m_statusAnnouncement = nullptr;
    bool m_settledSinceShown = false;
};
