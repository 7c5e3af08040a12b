#pragma once

#include <QString>
#include <QWidget>

// A part of a window that speaks up, as a live region does: each text it announces is heard
// once by a screen reader (an accessibility notification shown there, read by its name) while
// the keyboard focus stays where it is. Made as a child of the part it speaks for; it takes no
// room, no clicks and no focus.
class AccessibleAnnouncement : public QWidget
{
    Q_OBJECT
public:
    explicit AccessibleAnnouncement(QWidget* region);

    void announce(const QString& text);
    // The last text announced, what the notification reads.
    QString text() const { return m_text; }

private:
    QString m_text;
};
