#pragma once

#include "design/KavoTheme.h"
#include "memory/MemoryTurnSummary.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The body of the inspector for a fully decoded memory summary: the truncation note, the skip
// card, the headline with its change chip, one row per source with links into the memory atlas,
// and the echoed recall policy.
class MemoryInspectorMemorySection : public QWidget
{
    Q_OBJECT
public:
    using OpenAtlas = std::function<void(const std::optional<QString>& path)>;

    MemoryInspectorMemorySection(const MemoryTurnSummary& summary, const std::optional<MemoryTurnDelta>& delta,
                                 const KavoTheme& theme, OpenAtlas openAtlas, QWidget* parent = nullptr);

private:
    QWidget* headlineCard(const MemoryTurnSummary& summary, const std::optional<MemoryTurnDelta>& delta);
    QWidget* sourcesCard(const MemoryTurnSummary& summary);
    QWidget* sourceRow(const QJsonObject& source, QWidget* parent);
    QWidget* labelLine(const QJsonObject& source, const std::optional<QString>& linkPath, QWidget* parent);
    QWidget* pathButton(const QString& text, const QString& path, bool tertiaryWhenUnlinked, QWidget* parent);
    QWidget* policyCard(const MemoryTurnSummary& summary);

    KavoTheme m_theme;
    OpenAtlas m_openAtlas;
};
