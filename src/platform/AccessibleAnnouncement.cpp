#include "platform/AccessibleAnnouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// One announcement: its text is fixed when it is made, so no reader ever holds another name for it.
class AnnouncedText : public QWidget
{
    Q_OBJECT
public:
    AnnouncedText(const QString& text, QAccessible::Role role, QWidget* region) : QWidget(region), m_text(text), m_role(role)
    {
        setObjectName(QStringLiteral("AccessibleAnnouncement"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(0, 0);
    }

    QString text() const { return m_text; }
    QAccessible::Role role() const { return m_role; }

private:
    const QString m_text;
    const QAccessible::Role m_role;
};

class AnnouncedTextAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncedTextAccessible(AnnouncedText* announced) : QAccessibleWidget(announced, announced->role()) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<AnnouncedText*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* announcedTextFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("AnnouncedText"))
        if (auto* announced = qobject_cast<AnnouncedText*>(object))
            return new AnnouncedTextAccessible(announced);
    return nullptr;
}

} // namespace

AccessibleAnnouncement::AccessibleAnnouncement(QWidget* region, Kind kind) : QObject(region), m_region(region), m_kind(kind)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcedTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void AccessibleAnnouncement::announce(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    m_text = text;
    delete m_notification.data();
    const QAccessible::Role role = m_kind == Kind::Alert ? QAccessible::AlertMessage : QAccessible::Notification;
    auto* announced = new AnnouncedText(text, role, m_region);
    m_notification = announced;
    // Shown for its announcement only, as readers read a notification when it shows; hidden
    // again, it is not shown, and so not heard, again when its page comes back.
    if (m_region->isVisible()) {
        announced->show();
        announced->hide();
        return;
    }
    announced->hide();
    QAccessibleEvent shown(announced, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

#include "AccessibleAnnouncement.moc"
