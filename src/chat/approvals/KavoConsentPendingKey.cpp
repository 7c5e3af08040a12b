#include "chat/approvals/KavoConsentPendingKey.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kProperty = "_kavoConsentPending";

void notifyTree(QWidget* root)
{
    QEvent event(KavoConsentPendingKey::changeEventType());
    QCoreApplication::sendEvent(root, &event);
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        QEvent childEvent(KavoConsentPendingKey::changeEventType());
        QCoreApplication::sendEvent(child, &childEvent);
    }
}

} // namespace

bool KavoConsentPendingKey::value(const QWidget* view)
{
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        const QVariant stored = widget->property(kProperty);
        if (stored.isValid())
            return stored.toBool();
    }
    return defaultValue;
}

void KavoConsentPendingKey::set(QWidget* host, bool pending)
{
    if (!host)
        return;
    const bool before = value(host);
    host->setProperty(kProperty, pending);
    if (before != pending)
        notifyTree(host);
}

void KavoConsentPendingKey::clear(QWidget* host)
{
    if (!host)
        return;
    const bool before = value(host);
    host->setProperty(kProperty, QVariant());
    if (before != value(host))
        notifyTree(host);
}

QEvent::Type KavoConsentPendingKey::changeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
