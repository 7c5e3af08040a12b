#include "knowledge/KnowledgeLibraryOnboardingView.h"

#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryDropBox.h"
#include "knowledge/KnowledgeLibraryStateView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDropBoxMinimumWidth = 300;
constexpr int kDropAreaPadding = 32;

} // namespace

KnowledgeLibraryOnboardingView::KnowledgeLibraryOnboardingView(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_symbol(new QLabel(this))
    , m_headline(new QLabel(tr("A private library Kavo can read and reason over — everything stays on your computer."), this))
    , m_privacyIcon(new QLabel(this))
    , m_privacy(new QLabel(tr("Studied notes stay on this computer — not a cloud knowledge base."), this))
    , m_addButton(new QPushButton(tr("Add Documents"), this))
    , m_dropBox(new KnowledgeLibraryDropBox(this))
    , m_note(new QLabel(tr("Large libraries may take a few minutes to read — you can browse while Kavo works."), this))
{
    setAccessibleName(tr("Knowledge Library. A private library on your computer. Add documents or drop a folder or file."));
    // Lower than its wrapped lines need (a small window, the column narrowed beside a floating
    // pane), the welcome scrolls rather than lay its lines over one another.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(28);
    layout->addStretch(1);
    layout->addSpacing(24);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(14);
    texts->setContentsMargins(32, 0, 32, 0);
    QFont headlineFont = font();
    headlineFont.setPointSizeF(headlineFont.pointSizeF() * 1.4);
    headlineFont.setWeight(QFont::Medium);
    m_headline->setFont(headlineFont);
    m_headline->setWordWrap(true);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setMaximumWidth(520);
    texts->addLayout(KnowledgeLibraryStateView::centredTextRow(m_headline));
    auto* privacyRow = new QHBoxLayout;
    privacyRow->setSpacing(6);
    privacyRow->addStretch(1);
    privacyRow->addWidget(m_privacyIcon);
    m_privacy->setFont(KavoFonts::callout(font()));
    m_privacy->setWordWrap(true);
    privacyRow->addWidget(m_privacy);
    privacyRow->addStretch(1);
    texts->addLayout(privacyRow);
    layout->addLayout(texts);

    m_addButton->setIcon(SymbolIcon::icon(QStringLiteral("plus")));
    m_addButton->setDefault(true);
    m_addButton->setMinimumHeight(32);
    connect(m_addButton, &QPushButton::clicked, this, &KnowledgeLibraryOnboardingView::addDocumentsRequested);
    layout->addWidget(m_addButton, 0, Qt::AlignHCenter);

    auto* dropArea = new QVBoxLayout;
    dropArea->setSpacing(8);
    dropArea->setContentsMargins(kDropAreaPadding, 0, kDropAreaPadding, 0);
    m_dropBox->setMinimumWidth(kDropBoxMinimumWidth);
    // Centred by its row, not by an alignment: an aligned box is given the height its lines need
    // at the column's width, not at its own narrower one.
    dropArea->addLayout(KnowledgeLibraryStateView::centredTextRow(m_dropBox));
    m_note->setFont(KavoFonts::caption(font()));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setMaximumWidth(420);
    dropArea->addLayout(KnowledgeLibraryStateView::centredTextRow(m_note));
    layout->addLayout(dropArea);
    layout->addSpacing(24);
    layout->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    keepFocusInView(m_scroll);
    setTheme(KavoTheme::standard());
}

void KnowledgeLibraryOnboardingView::setTheme(const KavoTheme& theme)
{
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("books.vertical.fill"), theme.ink.secondary, 52, devicePixelRatioF()));
    m_privacyIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.shield"), theme.ink.secondary, 14, devicePixelRatioF()));
    setTextColor(m_headline, theme.ink.primary);
    setTextColor(m_privacy, theme.ink.secondary);
    setTextColor(m_note, theme.ink.secondary);
    m_dropBox->setTheme(theme);
}

QSize KnowledgeLibraryOnboardingView::minimumSizeHint() const
{
    // Else the window would lay its columns out again for a pane that floats over this one, and
    // with the drop box squeezed beside it.
    const QMargins inner = m_scroll->widget()->layout()->contentsMargins();
    QSize size = layout()->minimumSize();
    size.setWidth(std::max(size.width(), kDropBoxMinimumWidth + 2 * kDropAreaPadding + inner.left() + inner.right()));
    return size;
}

bool KnowledgeLibraryOnboardingView::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize)
        keepClearOfInspector();
    return QWidget::event(event);
}

void KnowledgeLibraryOnboardingView::keepClearOfInspector()
{
    const int covered = CanvasInspectorCover::coveredRight(this);
    if (contentsMargins().right() != covered)
        setContentsMargins(0, 0, covered, 0);
    // Beside the pane the drop box takes what is left rather than run under it.
    const QMargins inner = m_scroll->widget()->layout()->contentsMargins();
    const int room = width() - covered - inner.left() - inner.right() - 2 * kDropAreaPadding;
    m_dropBox->setMinimumWidth(std::clamp(room, 1, kDropBoxMinimumWidth));
}
