#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;

// The full-window agreement screen: the bundled agreement, a checkbox and two buttons. Accepting
// records the acceptance (file and user default) before it calls back; declining quits.
class EULAAcceptanceView : public QWidget
{
    Q_OBJECT
public:
    // `onDecline` ends the application; the plain event-loop quit when none is given.
    explicit EULAAcceptanceView(std::function<void()> onAccepted, std::function<void()> onDecline = {},
                                QWidget* parent = nullptr);

    // Reads the agreement document again; runs each time the screen is shown.
    void loadAgreement();
    void accept();
    void declineAndQuit();

    // Where the agreement is read from; the compiled-in resources unless a test says otherwise.
    void setDocumentFolder(const QString& folder) { m_folder = folder; }

    bool loadFailed() const { return m_loadFailed; }
    QString agreementText() const { return m_agreementText; }
    QCheckBox* agreeBox() const { return m_agree; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshControls();

    std::function<void()> m_onAccepted;
    std::function<void()> m_onDecline;
    QString m_folder;
    QString m_agreementText;
    bool m_loadFailed = false;

    QStackedWidget* m_area = nullptr;
    QWidget* m_failure = nullptr;
    QTextEdit* m_document = nullptr;
    QCheckBox* m_agree = nullptr;
    QPushButton* m_decline = nullptr;
    QPushButton* m_accept = nullptr;
};
