#include "text/SelectableMarkdownText.h"

#include "text/MarkdownRenderer.h"
#include "text/SelectableNSTextView.h"
#include "text/SelectableTextHost.h"

#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

SelectableMarkdownText::SelectableMarkdownText(QWidget* parent)
    : QWidget(parent), m_textColor(Qt::black), m_linkColor(Qt::blue), m_codeBackgroundColor(0, 0, 0, 26),
      m_host(new SelectableTextHost(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    // Shown in a column at the width it is measured at: a copy per width asked would lay each
    // text out several times over.
    m_host->setMeasuresOnlyShownLayout(true);
    render();
}

void SelectableMarkdownText::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    render();
}

void SelectableMarkdownText::setColors(const QColor& textColor, const QColor& linkColor,
                                       const QColor& codeBackgroundColor)
{
    if (textColor == m_textColor && linkColor == m_linkColor && codeBackgroundColor == m_codeBackgroundColor)
        return;
    m_textColor = textColor;
    m_linkColor = linkColor;
    m_codeBackgroundColor = codeBackgroundColor;
    render();
}

void SelectableMarkdownText::setMaxWidth(qreal maxWidth)
{
    if (maxWidth == m_maxWidth)
        return;
    m_maxWidth = maxWidth;
    m_host->measurementWidth = maxWidth;
    m_host->updateGeometry();
    expectWidth();
}

void SelectableMarkdownText::setColumnWidth(std::optional<int> width)
{
    if (width == m_columnWidth)
        return;
    m_columnWidth = width;
    expectWidth();
}

void SelectableMarkdownText::expectWidth()
{
    std::optional<int> expected = m_columnWidth;
    if (expected && m_maxWidth > 0)
        expected = std::min(*expected, int(std::floor(m_maxWidth)));
    m_host->setExpectedWidth(expected && *expected > 0 ? expected : std::nullopt);
}

void SelectableMarkdownText::render()
{
    SelectableNSTextView description;
    description.attributedString =
        renderMarkdown(m_markdown, {m_textColor, m_linkColor, m_codeBackgroundColor}).toDocument();
    description.linkColor = m_linkColor;
    description.measurementWidth = m_maxWidth;
    description.apply(*m_host);
}
