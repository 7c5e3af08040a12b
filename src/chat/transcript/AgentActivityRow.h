#pragma once

#include "chat/engine/ToolStatusText.h"
#include "chat/transcript/AgentActivitySheenText.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

// The (verb, detail) of a status when it has one with a non-empty detail.
std::optional<StatusVerbDetail> verbDetailParts(const QString& status);

// One line while the agent works: the caller's indicator, then the status as a quiet verb and
// detail side by side, or as one shimmering text.
class AgentActivityRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDetailMaxWidth = 420;

    // `indicator` (may be null) is shown first and becomes the row's child.
    AgentActivityRow(const QString& text, bool isActive, QWidget* indicator = nullptr, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Null in the other form.
    VerbSheenText* verbText() const { return m_verb; }
    VerbSheenText* detailText() const { return m_detail; }
    AgentActivitySheenText* sheenText() const { return m_sheen; }

private:
    void rebuild();

    QString m_text;
    bool m_active;
    QHBoxLayout* m_row;
    QPointer<VerbSheenText> m_verb;
    QPointer<VerbSheenText> m_detail;
    QPointer<AgentActivitySheenText> m_sheen;
};
