#include "design/KavoLayout.h"

#include "design/KavoLayoutBinding.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace {
const char kEnvironmentProperty[] = "kavoLayout";
} // namespace

QString KavoLayoutStorage::rawValue(KavoLayout layout)
{
    return layout == KavoLayout::Classic ? QStringLiteral("classic") : QStringLiteral("modern");
}

std::optional<KavoLayout> KavoLayoutStorage::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("classic"))
        return KavoLayout::Classic;
    if (raw == QLatin1String("modern"))
        return KavoLayout::Modern;
    return std::nullopt;
}

KavoLayout KavoLayoutStorage::storedLayout(const UserDefaults& defaults, KavoLayout fallback)
{
    const QVariant stored = defaults.value(key);
    if (stored.typeId() != QMetaType::QString)
        return fallback;
    return fromRawValue(stored.toString()).value_or(fallback);
}

bool migrateDefaultLayout(UserDefaults& defaults)
{
    using namespace KavoLayoutStorage;
    const QString modern = rawValue(KavoLayout::Modern);

    // The flag is written before the layout, so an interrupted run never repeats the switch.
    if (!defaults.boolValue(migratedKey)) {
        defaults.setValue(migratedKey, true);
        if (defaults.stringValue(key) != modern)
            defaults.setValue(key, modern);
    }

    const QVariant stored = defaults.value(key);
    const bool isString = stored.typeId() == QMetaType::QString;
    const std::optional<KavoLayout> layout = isString ? fromRawValue(stored.toString()) : std::nullopt;
    if (!layout) {
        defaults.setValue(key, modern);
        return true;
    }
    return *layout == KavoLayout::Modern;
}

KavoLayoutBinding::KavoLayoutBinding(UserDefaults& defaults, KavoLayout fallback, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_fallback(fallback),
      m_layout(KavoLayoutStorage::storedLayout(defaults, fallback))
{
    m_defaults.observe(KavoLayoutStorage::key, this, [this] { reload(); });
}

void KavoLayoutBinding::setLayout(KavoLayout layout)
{
    m_defaults.setValue(KavoLayoutStorage::key, KavoLayoutStorage::rawValue(layout));
    reload();
}

void KavoLayoutBinding::reload()
{
    const KavoLayout layout = KavoLayoutStorage::storedLayout(m_defaults, m_fallback);
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit layoutChanged(layout);
}

KavoLayout KavoLayoutEnvironment::layout(const QWidget* view)
{
    if (!view)
        return KavoLayout::Classic;
    const QWidget* window = view->window();
    const QVariant value = window ? window->property(kEnvironmentProperty) : QVariant();
    if (!value.isValid())
        return KavoLayout::Classic;
    return KavoLayout(value.toInt());
}

void KavoLayoutEnvironment::setLayout(QWidget* root, KavoLayout layout)
{
    if (!root)
        return;
    QWidget* window = root->window();
    const QVariant previous = window->property(kEnvironmentProperty);
    window->setProperty(kEnvironmentProperty, int(layout));
    if (previous.isValid() && KavoLayout(previous.toInt()) == layout)
        return;
    // A handler may rebuild its part of the tree, deleting views further down the list: each one
    // is guarded and skipped once gone.
    QList<QPointer<QWidget>> views{root};
    for (QWidget* child : root->findChildren<QWidget*>())
        views.append(child);
    for (const QPointer<QWidget>& view : std::as_const(views)) {
        if (!view)
            continue;
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(view, &event);
    }
}

QEvent::Type KavoLayoutEnvironment::changeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
