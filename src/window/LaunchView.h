#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class BootProgressModel;
class PythonBackend;
class QLabel;
class QProgressBar;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;
class WebUnlockStateStore;

// The launch screen's four colours for a light or dark scheme.
struct LaunchPalette
{
    bool dark = false;

    QColor background() const;
    QColor primaryText() const;
    QColor secondaryText() const;
    QColor accent() const;
};

// The launch screen in the boot panel: the logo, then start-up progress or, after a failure,
// the message with Retry and Continue anyway, then the sites that wait for a human check. A view
// over the boot progress model, the backend supervisor and the web-unlock store; it keeps no
// state of its own.
class LaunchView : public QWidget
{
    Q_OBJECT
public:
    LaunchView(BootProgressModel* bootProgress, PythonBackend* backend, WebUnlockStateStore* unlockStore = nullptr,
               QWidget* parent = nullptr);

    // Reduce motion off and the stored motion preference not "calm".
    static bool motionAllowed();
    // What the screen reads out: the failure (or "Startup failed"), else status, detail and
    // the rounded percentage.
    static QString accessibilityValueText(const BootProgressModel& model);
    // `progress` × 100, halves away from zero.
    static int percent(double progress);

    bool isShowingFailure() const;
    bool isShowingUnlockSection() const;
    // The status texts announced so far (Qt 6.4 has no announcement event; they go to the log
    // and to the accessible description).
    QStringList announcements() const { return m_announcements; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshUnlockSection();
    void restyle();
    void announceStatus();
    void motionChanged();
    void retry();
    void continueAnyway();

    QPointer<BootProgressModel> m_bootProgress;
    QPointer<PythonBackend> m_backend;
    QPointer<WebUnlockStateStore> m_unlockStore;
    QWidget* m_failureSection;
    QLabel* m_failureSymbol;
    QLabel* m_failureTitle;
    QLabel* m_failureMessage;
    QPushButton* m_retry;
    QPushButton* m_continue;
    QWidget* m_progressSection;
    QProgressBar* m_progress;
    QLabel* m_status;
    QLabel* m_detail;
    QWidget* m_unlockSection;
    QLabel* m_unlockHeading;
    QVBoxLayout* m_unlockCards;
    QVariantAnimation* m_progressAnimation;
    QString m_lastStatus;
    QStringList m_announcements;
    bool m_shownOnce = false;
    bool m_lastMotionAllowed = true;
};
