#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class SelectableTextHost;

// Markdown shown as selectable rich text at a given width (the results viewer's deliverables,
// legal texts). Renders again only when the text or a colour changes.
class SelectableMarkdownText : public QWidget
{
    Q_OBJECT
public:
    explicit SelectableMarkdownText(QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    void setColors(const QColor& textColor, const QColor& linkColor, const QColor& codeBackgroundColor);
    void setMaxWidth(qreal maxWidth);

    const QString& markdown() const { return m_markdown; }
    SelectableTextHost* host() const { return m_host; }

private:
    void render();

    QString m_markdown;
    QColor m_textColor;
    QColor m_linkColor;
    QColor m_codeBackgroundColor;
    qreal m_maxWidth = 0;
    SelectableTextHost* m_host;
};
