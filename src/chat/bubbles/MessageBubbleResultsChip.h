#pragma once

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ResultsCompactAccessibilityModifier.h"
#include "design/KavoTheme.h"
#include "text/MarkdownTypeScale.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class MarkdownMessageText;
class QLabel;
class QPushButton;

// A message that carries a results summary, drawn instead of its text: "Results updated", the
// reply (or the summary) and, for a valid project, "Open in Results". It sits inside the bubble
// like any message text.
class MessageBubbleResultsChip : public QWidget
{
    Q_OBJECT
public:
    MessageBubbleResultsChip(const ResultsCommitToolSummary& summary, const QString& messageText,
                             const QColor& textColor, const MarkdownTypeScale& typeScale,
                             std::function<void(const QString&)> onOpenResultsProject, QWidget* parent = nullptr);

    // The project id is a UUID and there is a handler.
    static bool canOpen(const ResultsCommitToolSummary& summary, bool hasHandler);
    static ResultsCompactAccessibilityModifier accessibility(const ResultsCommitToolSummary& summary, bool canOpen);

    QLabel* heading() const { return m_heading; }
    MarkdownMessageText* body() const { return m_body; }
    // Null unless the project can be opened.
    QPushButton* openButton() const { return m_open; }

    void applyTheme(const KavoTheme& theme);

    // Follows the pointer over the body text (the bubble's hover state).
    std::function<void(bool)> onMarkdownHoverChange;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_heading = nullptr;
    MarkdownMessageText* m_body = nullptr;
    QPushButton* m_open = nullptr;
};
