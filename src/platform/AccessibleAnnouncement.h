#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// A part of a window that speaks up, as a live region does: each text it announces is heard
// once by a screen reader while the keyboard focus stays where it is. Every announcement is a
// fresh notification element, named before a screen reader first sees it: readers keep an
// element's name once read, and Qt shows a visible element again each time its page comes
// back, so one element renamed would be heard stale, or again at every return to the page. The
// element is shown for its announcement only, and kept until the next; it takes no room, no
// clicks and no focus.
class AccessibleAnnouncement : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        Notification, // a text told in passing (a finished reply)
        Alert,        // a failure the user has to act on, read as an alert
    };

    explicit AccessibleAnnouncement(QWidget* region, Kind kind = Kind::Notification);

    void announce(const QString& text);
    // The last text announced, what its notification reads.
    QString text() const { return m_text; }
    // The notification of the last announcement; a test's handle.
    QWidget* notification() const { return m_notification.data(); }

private:
    QWidget* m_region;
    Kind m_kind;
    QString m_text;
    QPointer<QWidget> m_notification;
};
