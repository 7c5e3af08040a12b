#pragma once

#include "design/KavoTheme.h"

#include <QString>
#include <QWidget>

#include <functional>

class MemoryInspectorViewModel;

// The inspector's knowledge part: the schema card, the knowledge card (hits, tool calls, catalog)
// or the caption-only card, whichever applies first; nothing otherwise.
class MemoryInspectorKnowledgeSection : public QWidget
{
    Q_OBJECT
public:
    using OpenLibrary = std::function<void(const QString& slug, const QString& query)>;

    // Nothing when the model has no knowledge to show with the stream switch as given.
    static MemoryInspectorKnowledgeSection* build(const MemoryInspectorViewModel& model, bool inspectorSSEEnabled,
                                                  const KavoTheme& theme, OpenLibrary openLibrary,
                                                  QWidget* parent = nullptr);

private:
    MemoryInspectorKnowledgeSection(const KavoTheme& theme, OpenLibrary openLibrary, QWidget* parent);
    void addSchemaCard(const QString& hint);
    void addKnowledgeCard(const MemoryInspectorViewModel& model);
    void addCaptionCard(const QString& headline);
    QWidget* sectionLabel(QWidget* parent) const;
    QWidget* hitRow(const QJsonObject& hit, QWidget* parent);
    QWidget* toolCallRow(const QJsonObject& toolCall, QWidget* parent);

    KavoTheme m_theme;
    OpenLibrary m_openLibrary;
};
