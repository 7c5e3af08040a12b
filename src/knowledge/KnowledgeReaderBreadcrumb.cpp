#include "knowledge/KnowledgeReaderBreadcrumb.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QFont breadcrumbHeadlineFont(const QFont& body)
{
    QFont font = body;
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

KnowledgeReaderBreadcrumb::KnowledgeReaderBreadcrumb(QWidget* parent)
    : QWidget(parent)
    , m_heading(new QLabel(this))
    , m_count(new QLabel(this))
    , m_folderButton(new QPushButton(this))
    , m_chevron(new QLabel(this))
    , m_title(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (QLabel* label : {m_heading, m_count, m_title})
        label->setTextFormat(Qt::PlainText);
    m_heading->setFont(breadcrumbHeadlineFont(font()));
    m_title->setFont(breadcrumbHeadlineFont(font()));
    m_count->setFont(KavoFonts::callout(font()));
    m_folderButton->setFlat(true);
    m_folderButton->setCursor(Qt::PointingHandCursor);
    m_folderButton->setFont(KavoFonts::callout(font()));
    m_folderButton->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    // The title gives way first and is shortened in the middle.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    m_title->installEventFilter(this);
    row->addWidget(m_heading);
    row->addWidget(m_count);
    row->addWidget(m_folderButton);
    row->addWidget(m_chevron);
    row->addWidget(m_title, 1);
    connect(m_folderButton, &QPushButton::clicked, this, [this] {
        if (m_content.kind == Content::Kind::document)
            emit folderRequested(m_content.folderSlug);
    });
    setContent(Content{});
}

QString KnowledgeReaderBreadcrumb::documentTitle(const QString& readerTitle, const std::optional<QString>& filename)
{
    if (!readerTitle.isEmpty()) {
        const QString separator = QStringLiteral(" \u00b7 ");
        const qsizetype at = readerTitle.indexOf(separator);
        return at < 0 ? readerTitle : readerTitle.mid(at + separator.size());
    }
    if (filename)
        return *filename;
    return tr("Document");
}

KnowledgeReaderBreadcrumb::Content KnowledgeReaderBreadcrumb::contentFor(const KnowledgeLibraryViewModel& model)
{
    Content content;
    const std::optional<QString> slug = model.selectedSlug();
    if (!slug)
        return content;
    content.folderSlug = *slug;
    content.folderLabel = model.folderLabel(slug);
    if (!model.selectedSourceID()) {
        content.kind = Content::Kind::folder;
        for (const KnowledgeCorpusRow& row : model.corpora())
            if (row.slug == *slug)
                content.documentCount = row.sourceCount;
        return content;
    }
    content.kind = Content::Kind::document;
    const std::optional<KnowledgeSourceRow> row = model.selectedSourceRow();
    content.documentTitle = documentTitle(model.reader()->readerTitle(), row ? std::optional<QString>(row->filename) : std::nullopt);
    return content;
}

void KnowledgeReaderBreadcrumb::setContent(const Content& content)
{
    m_content = content;
    const bool document = content.kind == Content::Kind::document;
    m_heading->setVisible(!document);
    m_heading->setText(content.kind == Content::Kind::library ? tr("Library") : content.folderLabel);
    m_count->setVisible(content.kind == Content::Kind::folder && content.documentCount.has_value());
    m_count->setText(content.documentCount ? QString::number(*content.documentCount) : QString());
    m_folderButton->setVisible(document);
    m_folderButton->setText(content.folderLabel);
    m_folderButton->setAccessibleName(content.folderLabel);
    m_chevron->setVisible(document);
    m_title->setVisible(document);
    m_title->setAccessibleName(content.documentTitle);
    m_title->setToolTip(content.documentTitle);
    elideTitle();
}

QString KnowledgeReaderBreadcrumb::primaryText() const
{
    return m_content.kind == Content::Kind::document ? m_content.folderLabel : m_heading->text();
}

QString KnowledgeReaderBreadcrumb::countText() const
{
    return m_count->isHidden() ? QString() : m_count->text();
}

void KnowledgeReaderBreadcrumb::elideTitle()
{
    const int width = std::max(m_title->width(), m_title->minimumWidth());
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_content.documentTitle, Qt::ElideMiddle, width));
}

bool KnowledgeReaderBreadcrumb::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

void KnowledgeReaderBreadcrumb::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    setTextColor(m_heading, theme.ink.primary);
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_count, theme.ink.secondary);
    setTextColor(m_folderButton, theme.ink.secondary);
    // Tertiary: the secondary ink dimmed, as the chevron only separates.
    m_chevron->setPixmap(SymbolIcon::pixmap(QStringLiteral("chevron.right"), withAlpha(theme.ink.secondary, 0.6), 9,
                                            devicePixelRatioF()));
}
