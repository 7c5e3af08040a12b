#include "knowledge/KnowledgeExplorerSection.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

KnowledgeExplorerSection::KnowledgeExplorerSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setFont(KavoFonts::caption(font(), true));
        layout->addWidget(m_header);
    }
    m_loading = new QWidget(this);
    auto* loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(4, 2, 4, 2);
    loading->setSpacing(8);
    m_spinner = new InlineSpinner(m_loading);
    m_loadingText = new QLabel(m_loading);
    m_loadingText->setFont(KavoFonts::caption(font()));
    loading->addWidget(m_spinner, 0, Qt::AlignVCenter);
    loading->addWidget(m_loadingText, 1, Qt::AlignVCenter);
    layout->addWidget(m_loading);
    m_loading->hide();

    m_empty = new QLabel(this);
    m_empty->setFont(KavoFonts::caption(font()));
    m_empty->setWordWrap(true);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_empty);
    m_empty->hide();

    m_rows = new KnowledgeExplorerRowList(this);
    layout->addWidget(m_rows);
    m_extra = new QVBoxLayout;
    m_extra->setContentsMargins(0, 0, 0, 0);
    m_extra->setSpacing(0);
    layout->addLayout(m_extra);

    m_hint = new QLabel(this);
    m_hint->setFont(KavoFonts::caption2(font()));
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_hint);
    m_hint->hide();

    m_footer = new QLabel(footer, this);
    m_footer->setFont(KavoFonts::caption2(font()));
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(4, 2, 4, 0);
    layout->addWidget(m_footer);
    m_footer->setVisible(!footer.isEmpty());
}

void KnowledgeExplorerSection::setBodyState(const QString& loadingText, const QString& emptyText)
{
    m_loadingText->setText(loadingText);
    m_loading->setVisible(!loadingText.isEmpty());
    m_empty->setText(emptyText);
    m_empty->setVisible(loadingText.isEmpty() && !emptyText.isEmpty());
}

void KnowledgeExplorerSection::setHint(const QString& hint)
{
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

void KnowledgeExplorerSection::setTheme(const KavoTheme& theme)
{
    m_rows->setTheme(theme);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor secondary = withScaledAlpha(ink, 0.62);
    for (QLabel* label : {m_loadingText, m_empty, m_hint, m_footer})
        setTextColor(label, secondary);
    if (m_header)
        setTextColor(m_header, secondary);
    m_spinner->setColor(secondary);
}

QString KnowledgeExplorerSection::headerText() const
{
    return m_header ? m_header->text() : QString();
}

QString KnowledgeExplorerSection::footerText() const
{
    return m_footer->isVisibleTo(this) ? m_footer->text() : QString();
}

bool KnowledgeExplorerSection::isLoadingShown() const
{
    return m_loading->isVisibleTo(this);
}

QString KnowledgeExplorerSection::loadingText() const
{
    return isLoadingShown() ? m_loadingText->text() : QString();
}

QString KnowledgeExplorerSection::emptyText() const
{
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

QString KnowledgeExplorerSection::hintText() const
{
    return m_hint->isVisibleTo(this) ? m_hint->text() : QString();
}
