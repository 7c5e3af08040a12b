#include "design/KavoLayout.h"

#include "platform/UserDefaults.h"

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

bool migrateDefaultLayout(UserDefaults& defaults)
{
    using namespace KavoLayoutStorage;
    const QString modern = rawValue(KavoLayout::Modern);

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
