#include "knowledge/KnowledgeProposedOriginalBanner.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

KnowledgeProposedOriginalBanner::KnowledgeProposedOriginalBanner(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_symbol(new QLabel(this))
    , m_message(new QLabel(this))
    , m_saveCopy(new QPushButton(tr("Save a Copy…"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    m_symbol->setPixmap(SymbolIcon::icon(QStringLiteral("doc.badge.arrow.up")).pixmap(16, 16));
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_message, 1);
    layout->addSpacing(8);
    m_saveCopy->setFont(KavoFonts::caption(font(), true));
    layout->addWidget(m_saveCopy, 0, Qt::AlignTop);
    connect(m_saveCopy, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->maintenance()->saveCopyOfSelectedDocument(token); });
    });
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeProposedOriginalBanner::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeProposedOriginalBanner::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QString KnowledgeProposedOriginalBanner::message(bool showingProposedOriginal)
{
    if (showingProposedOriginal)
        return tr("These are the proposed changes. Save a Copy to open a Word or Excel file, or Approve in chat to "
                  "replace the original.");
    return tr("Proposed changes are ready. Open Original to review them, or Save a Copy to export a Word or Excel "
              "file.");
}

void KnowledgeProposedOriginalBanner::refresh()
{
    if (!m_viewModel)
        return;
    setVisible(m_viewModel->reader()->hasProposedDocument());
    const QString text = message(m_viewModel->reader()->showingProposedOriginal());
    m_message->setText(text);
    setAccessibleName(text);
    m_saveCopy->setEnabled(m_viewModel->maintenance()->hasExportableFile());
}

void KnowledgeProposedOriginalBanner::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(m_theme.accent.base, 0.08));
}

void KnowledgeProposedOriginalBanner::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    setTextColor(m_message, theme.ink.secondary);
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("doc.badge.arrow.up"), theme.ink.secondary, 16, devicePixelRatioF()));
    update();
}
