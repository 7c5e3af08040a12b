#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class SetupEnvironmentChecks;

// Step 0: what setup does, one line per failed environment check and the two paths. Both path
// buttons are disabled while a blocking check fails.
class SetupWelcomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SetupWelcomeScreen(SetupEnvironmentChecks* checks, QWidget* parent = nullptr);

    QPushButton* recommendedButton() const { return m_recommended; }
    QPushButton* advancedButton() const { return m_advanced; }
    // The warning lines on screen, top to bottom.
    QStringList visibleWarnings() const;

signals:
    void recommendedChosen();
    void advancedChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showWarnings();
    void keepTitleInSight();

    QPointer<SetupEnvironmentChecks> m_checks;
    QLabel* m_title;
    QLabel* m_offline;
    QLabel* m_lowStorage;
    QLabel* m_intel;
    QLabel* m_oldSystem;
    QLabel* m_cannotWrite;
    QPushButton* m_recommended;
    QPushButton* m_advanced;
    bool m_keepingTitle = false;
    bool m_userScrolled = false; // the scrolling text moved otherwise: it stays where it is
};
