#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;

// Asks which of the user's browsers lends its cookies for a retry: one button per browser
// (Ctrl+1, Ctrl+2, …) answers its choice word; "Cancel" and Escape answer "cancel".
class BrowserCookieRetrySheet : public QDialog
{
    Q_OBJECT
public:
    struct Browser
    {
        QString label;
        QString choice;
    };
    // The browsers offered, in order; the position gives the shortcut digit.
    static const QList<Browser>& browsers();

    BrowserCookieRetrySheet(const QString& title, const QString& message, std::function<void(const QString&)> onChoice,
                            QWidget* parent = nullptr);

    QList<QPushButton*> browserButtons() const { return m_buttons; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void answer(const QString& choice);

    std::function<void(const QString&)> m_onChoice;
    QList<QPushButton*> m_buttons;
    QPushButton* m_cancel = nullptr;
    bool m_answered = false;
};
