#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Kavo's own list of files the user recently used in the quick panel (never the desktop's
// recently-used list), most recent first, and the report of it that the backend receives.
namespace QuickPanelRecents {

struct Item
{
    QString path;
    QString name;
    std::optional<QDateTime> lastOpened;

    QJsonObject payload() const;
};

inline const QString defaultsKey = QStringLiteral("kavo_quick_panel_recent_files");
inline constexpr int kStoredLimit = 50;

// Moves the local files to the front of the list.
void noteUsed(const QList<QUrl>& urls);
QList<Item> recentItems(int limit);

} // namespace QuickPanelRecents
