#include "window/sidebar/ExpandedFolderStorage.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QVariant>

#include <algorithm>

QSet<QString> loadExpandedFolderIDs(const UserDefaults& defaults)
{
    const QVariant stored = defaults.value(expandedFolderIDsKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QSet<QString> folderIDs;
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        // One element of another type means the whole value does not decode.
        if (!element.isString())
            return {};
        folderIDs.insert(element.toString());
    }
    return folderIDs;
}

QSet<QString> loadExpandedFolderIDs()
{
    return loadExpandedFolderIDs(UserDefaults::standard());
}

void persistExpandedFolderIDs(const QSet<QString>& folderIDs, UserDefaults& defaults)
{
    if (folderIDs.isEmpty()) {
        defaults.remove(expandedFolderIDsKey);
        return;
    }
    QStringList sorted(folderIDs.cbegin(), folderIDs.cend());
    std::sort(sorted.begin(), sorted.end());
    const QByteArray data = QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact);
    defaults.setValue(expandedFolderIDsKey, data);
}

void persistExpandedFolderIDs(const QSet<QString>& folderIDs)
{
    persistExpandedFolderIDs(folderIDs, UserDefaults::standard());
}
