#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A small alert with a title, an optional message, an optional text field and buttons in the
// given order; window-modal over its parent window. `chosen` names the pressed button's role.
// A text field opens with its text selected, so typing replaces the old name.
class KnowledgeLibraryTextAlert : public QDialog
{
    Q_OBJECT
public:
    enum class Role { normal, destructive, cancel };
    struct Button
    {
        QString title;
        Role role = Role::normal;
    };

    KnowledgeLibraryTextAlert(const QString& title, const QString& message, const QList<Button>& buttons,
                              QWidget* parent);

    // Adds the text field, filled with `text`.
    QLineEdit* addTextField(const QString& placeholder, const QString& text);
    QLineEdit* textField() const { return m_field; }
    QPushButton* button(const QString& title) const;
    QString titleText() const;
    QString messageText() const;

signals:
    // The pressed button's title; closing without a button reports no signal.
    void chosen(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QList<QPushButton*> m_buttons;
    QLabel* m_title;
    QLabel* m_message;
    QVBoxLayout* m_layout;
};
