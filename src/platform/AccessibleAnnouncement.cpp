#include "platform/AccessibleAnnouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class AnnouncementAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncementAccessible(AccessibleAnnouncement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<AccessibleAnnouncement*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* announcementFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("AccessibleAnnouncement"))
        if (auto* announcement = qobject_cast<AccessibleAnnouncement*>(object))
            return new AnnouncementAccessible(announcement);
    return nullptr;
}

} // namespace

AccessibleAnnouncement::AccessibleAnnouncement(QWidget* region) : QWidget(region)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("AccessibleAnnouncement"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    setVisible(true);
}

void AccessibleAnnouncement::announce(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    m_text = text;
    // Screen readers read a notification out as it shows; one event, no name change before it.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
