#include "support/AccessibilityEar.h"

#include "platform/AccessibleFocusHold.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

AccessibilityEar*& listeningEar()
{
    static AccessibilityEar* ear = nullptr;
    return ear;
}

QPlatformAccessibility* platformAccessibility()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

AccessibilityEar::AccessibilityEar()
{
    QPlatformAccessibility* platform = platformAccessibility();
    m_wasActive = platform && platform->isActive();
    if (platform)
        platform->setActive(true);
    listeningEar() = this;
    // Beneath the application's rule for what is heard, as the desktop's bridge listens.
    m_previous = AccessibleFocusHold::listenBeneath(&AccessibilityEar::hear);
}

AccessibilityEar::~AccessibilityEar()
{
    AccessibleFocusHold::listenBeneath(m_previous);
    listeningEar() = nullptr;
    if (QPlatformAccessibility* platform = platformAccessibility(); platform && !m_wasActive)
        platform->setActive(false);
}

void AccessibilityEar::hear(QAccessibleEvent* event)
{
    AccessibilityEar* ear = listeningEar();
    if (!ear)
        return;
    Heard heard{event->type(), event->object(), QAccessible::NoRole, {}};
    if (QAccessibleInterface* element = event->accessibleInterface()) {
        heard.role = element->role();
        heard.name = element->text(QAccessible::Name);
        heard.description = element->text(QAccessible::Description);
        heard.element = QAccessible::uniqueId(element);
        const QAccessible::Event type = event->type();
        if (type == QAccessible::Focus || type == QAccessible::Selection || type == QAccessible::SelectionAdd
            || type == QAccessible::SelectionRemove)
            heard.state = element->state();
    }
    if (event->type() == QAccessible::StateChanged)
        heard.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    ear->m_heard.append(heard);
    if (ear->onHeard)
        ear->onHeard(heard);
}

QList<AccessibilityEar::Heard> AccessibilityEar::ofType(QAccessible::Event type) const
{
    QList<Heard> matching;
    for (const Heard& heard : m_heard) {
        if (heard.type == type)
            matching << heard;
    }
    return matching;
}

QList<AccessibilityEar::Heard> AccessibilityEar::announcements() const
{
    QList<Heard> said;
    for (const Heard& heard : ofType(QAccessible::ObjectShow)) {
        if ((heard.role == QAccessible::Notification || heard.role == QAccessible::AlertMessage) && !heard.name.isEmpty())
            said << heard;
    }
    return said;
}

QList<AccessibilityEar::Heard> AccessibilityEar::selectedRows() const
{
    QList<Heard> rows;
    for (const Heard& heard : m_heard) {
        if ((heard.type == QAccessible::Selection || heard.type == QAccessible::SelectionAdd) && heard.state.selected)
            rows << heard;
    }
    return rows;
}
