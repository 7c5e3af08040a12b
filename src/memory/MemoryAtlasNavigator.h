#pragma once

#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QString>

class MemoryAtlasViewModel;

// The memory atlas's "Files" column: the memory files in sections (used this reply, hub, shards,
// archives, summaries, insights, mesh-safe), each row carrying its atlas tag; the list selection
// follows and sets the model's selected tag. Rebuilt only when the layout's shape changes.
class MemoryAtlasNavigator : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int tagRole = Qt::UserRole;
    static constexpr int turnTagRole = Qt::UserRole + 1;

    explicit MemoryAtlasNavigator(MemoryAtlasViewModel* model, QWidget* parent = nullptr);

    // Whether a row's file path is among the highlights, after the same normalising.
    static bool isHighlighted(const QString& filePath, const QSet<QString>& highlights);

private:
    void refresh();
    void rebuild();
    void syncSelection();
    void addHeader(const QString& title, const QString& symbol = QString());
    void addFooter(const QString& text);
    void addNote(const QString& text, const QString& symbol = QString());
    void addFileRow(const QString& title, const QString& symbol, const QString& tag, const QString& filePath);
    void addTurnRow(const QString& path);

    QPointer<MemoryAtlasViewModel> m_model;
    QString m_shownShape;
    bool m_syncing = false;
};
