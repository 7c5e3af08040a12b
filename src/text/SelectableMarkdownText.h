#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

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
    // The width of the column the text is placed in, when known before it is laid out there: the
    // text is laid out at once at the width it takes in it (its max width at most).
    void setColumnWidth(std::optional<int> width);

    const QString& markdown() const { return m_markdown; }
    SelectableTextHost* host() const { return m_host; }

private:
    void render();

    QString m_markdown;
    QColor m_textColor;
    QColor m_linkColor;
    QColor m_codeBackgroundColor;
    void expectWidth();

    qreal m_maxWidth = 0;
    std::optional<int> m_columnWidth;
    SelectableTextHost* m_host;
};
