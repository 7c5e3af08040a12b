#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The small naming sheet of the conversation list (Rename Tab, New Folder, Rename Folder): a
// headline, one text field and a Cancel / confirm button row. Escape cancels, Return confirms;
// the confirm button may be held disabled while the trimmed text is empty. It opens with the
// field's text selected, so typing replaces the old name.
class ConversationNameSheet : public QDialog
{
    Q_OBJECT
public:
    ConversationNameSheet(const QString& title, const QString& placeholder, const QString& confirmTitle, int minimumWidth,
                          bool requireText, const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* headline() const { return m_headline; }

signals:
    void textEdited(const QString& text);
    void confirmed();
    void cancelled();

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void updateConfirm();

    bool m_requireText = false;
    QLabel* m_headline = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
