#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class AccessibleAnnouncement;
class ChatMessageList;
class QLabel;
class QLineEdit;
class QToolButton;

// The find row above a conversation's transcript: a text field that filters the transcript as
// the user types, "n of m" with Previous and Next while something is found, and a close button.
// Escape in the field closes it as the close button does. While the bar holds the focus, each
// new "n of m" is announced to a screen reader, as a sighted user sees the caption change.
class ChatFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit ChatFindBar(ChatMessageList* list, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* caption() const { return m_caption; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* closeButton() const { return m_close; }

    void findPrevious();
    void findNext();
    void closeFind();
    // Brings the field's text, the caption and the buttons in line with the find state.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();

    QPointer<ChatMessageList> m_list;
    QLabel* m_icon;
    QLineEdit* m_field;
    QLabel* m_caption;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    AccessibleAnnouncement* m_captionAnnouncement;
    QString m_announcedCaption;
};
