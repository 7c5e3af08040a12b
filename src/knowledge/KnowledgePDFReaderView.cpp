#include "knowledge/KnowledgePDFReaderView.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeOriginalImageView.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeOriginalPreviewView.h"
#include "knowledge/KnowledgePDFKitView.h"
#include "knowledge/KnowledgePageChrome.h"
#include "platform/PdfPlugin.h"
#include "platform/UserDefaults.h"

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using OriginalContent = KnowledgeOriginalViewRules::OriginalContent;

namespace {

// A wrapping message no wider than its maximum width, centred in a wider column: its height is
// the one its lines take at the width it is given, not at the column's.
class PDFReaderPlaceholderMessage : public QLabel
{
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

} // namespace

KnowledgePDFReaderView::KnowledgePDFReaderView(KnowledgeOriginalLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_chrome(new KnowledgePageChrome(this))
    , m_divider(new QFrame(this))
    , m_stack(new QStackedWidget(this))
    , m_placeholder(new QWidget(m_stack))
    , m_placeholderSymbol(new QLabel(m_placeholder))
    , m_placeholderText(new PDFReaderPlaceholderMessage(m_placeholder))
    , m_preview(new KnowledgeOriginalPreviewView(m_stack))
    , m_image(new KnowledgeOriginalImageView(m_stack))
    , m_pdf(new KnowledgePDFKitView(m_stack))
    , m_empty(new QWidget(m_stack))
    , m_spinner(new InlineSpinner(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_chrome);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(m_divider);
    layout->addWidget(m_stack, 1);

    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(8);
    placeholder->addStretch(1);
    m_placeholderSymbol->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(m_placeholderSymbol, 0, Qt::AlignHCenter);
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setMaximumWidth(360);
    m_placeholderText->setFont(KavoFonts::callout(font()));
    // No alignment: the layout gives it its whole maximum width, centred.
    placeholder->addWidget(m_placeholderText);
    placeholder->addStretch(1);
    for (QWidget* page : {m_placeholder, static_cast<QWidget*>(m_preview), static_cast<QWidget*>(m_image),
                          static_cast<QWidget*>(m_pdf), m_empty})
        m_stack->addWidget(page);
    m_spinner->setAccessibleName(tr("Loading original"));
    m_spinner->raise();

    connect(m_chrome, &KnowledgePageChrome::pageChangeRequested, this, &KnowledgePDFReaderView::pageChangeRequested);
    connect(m_pdf, &KnowledgePDFKitView::visiblePageChanged, this, &KnowledgePDFReaderView::pageChangeRequested);
    if (loader)
        connect(loader, &KnowledgeOriginalLoader::changed, this, &KnowledgePDFReaderView::refresh);
    UserDefaults::standard().observe(kZoomKey, this, [this] { applyZoom(); });
    refresh();
    applyZoom();
}

void KnowledgePDFReaderView::setPage(qint64 currentPage, qint64 pageCount)
{
    m_page = currentPage;
    m_pageCount = pageCount;
    m_chrome->setPage(currentPage, pageCount);
    m_pdf->setCurrentPage(currentPage);
}

void KnowledgePDFReaderView::applyZoom()
{
    const double zoom = UserDefaults::standard().doubleValue(kZoomKey, 1.0);
    m_pdf->setUserZoom(zoom);
    m_image->setUserZoom(zoom);
    m_preview->setUserZoom(zoom);
}

void KnowledgePDFReaderView::refresh()
{
    if (!m_loader)
        return;
    KnowledgeOriginalViewRules::OriginalContentInputs inputs;
    inputs.kind = int(m_loader->kind());
    inputs.failure = int(m_loader->failure());
    inputs.hasPreviewURL = m_loader->previewURL().has_value();
    inputs.hasImage = !m_loader->image().isNull();
    inputs.hasPdf = m_loader->pdfDocument() != nullptr;
    inputs.isLoading = m_loader->isLoading();
    m_content = KnowledgeOriginalViewRules::originalContent(inputs);

    const bool isFile = m_loader->kind() == KnowledgeOriginalKind::file;
    m_chrome->setVisible(!isFile);
    m_divider->setVisible(!isFile);
    setAccessibleName(isFile ? tr("Original file") : KnowledgeOriginalViewRules::pageAccessibilityLabel(m_page, m_pageCount));
    m_pdf->setDocument(m_loader->pdfDocument());
    switch (m_content) {
    case OriginalContent::placeholder: {
        const auto failure = KnowledgeOriginalFailure(KnowledgeOriginalViewRules::placeholderFailure(int(m_loader->failure())));
        m_placeholderText->setText(KnowledgeOriginalFailures::message(failure));
        m_stack->setCurrentWidget(m_placeholder);
        break;
    }
    case OriginalContent::preview:
        m_preview->setFileURL(*m_loader->previewURL());
        m_stack->setCurrentWidget(m_preview);
        break;
    case OriginalContent::image:
        m_image->setImage(m_loader->image());
        m_stack->setCurrentWidget(m_image);
        break;
    case OriginalContent::pdf:
        m_pdf->setCurrentPage(m_page);
        m_stack->setCurrentWidget(m_pdf);
        break;
    case OriginalContent::nothing:
        m_stack->setCurrentWidget(m_empty);
        break;
    }
    m_spinner->setVisible(m_loader->isLoading());
    m_spinner->raise();
}

QString KnowledgePDFReaderView::placeholderText() const
{
    return m_placeholderText->text();
}

bool KnowledgePDFReaderView::isSpinnerShown() const
{
    return m_spinner->isVisibleTo(this);
}

void KnowledgePDFReaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area = m_stack->geometry();
    m_spinner->move(area.center() - QPoint(InlineSpinner::kSize / 2, InlineSpinner::kSize / 2));
}

void KnowledgePDFReaderView::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_chrome->setTheme(theme);
    m_preview->setTheme(theme);
    m_placeholderSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("doc.questionmark"),
                                                      withScaledAlpha(theme.ink.secondary, 0.7), 28, devicePixelRatioF()));
    setTextColor(m_placeholderText, theme.ink.secondary);
    m_spinner->setColor(theme.ink.secondary);
    setPaletteColor(m_divider, QPalette::WindowText, theme.surface.separator);
}
