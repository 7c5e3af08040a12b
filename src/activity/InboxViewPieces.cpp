#include "activity/InboxViewPieces.h"

#include "design/WrappedTextLabel.h"

#include <QFrame>
#include <QLabel>

QLabel* inboxText(const QString& text, const QFont& font, QWidget* parent, int maxLines)
{
    if (maxLines > 0) {
        // Held to its lines with "…" where the rest is left out, which its tooltip then shows:
        // a height cap would cut a line through its letters.
        auto* limited = new WrappedTextLabel(parent);
        limited->setFont(font);
        limited->setLineLimit(maxLines);
        limited->setWholeText(text);
        return limited;
    }
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QFrame* inboxDivider(QWidget* parent, int leadingInset)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("InboxDivider"));
    line->setFixedHeight(1);
    line->setContentsMargins(leadingInset, 0, 0, 0);
    line->setProperty("leadingInset", leadingInset);
    return line;
}
