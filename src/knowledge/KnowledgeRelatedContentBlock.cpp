#include "knowledge/KnowledgeRelatedContentBlock.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeConnectionsSidebarRows.h"
#include "knowledge/KnowledgeExplorerRowList.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KnowledgeRelatedContentBlock::KnowledgeRelatedContentBlock(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_find = new QPushButton(tr("Find related content"), this);
    m_spinner = new InlineSpinner(m_find);
    m_spinner->hide();
    row->addWidget(m_find);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_find, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel) {
            const std::optional<QString> noTopic;
            model->startOperation([model, noTopic](CancelToken token) { return model->connections()->loadConnections(token, noTopic, true); });
        }
    });

    m_heading = new QLabel(tr("Related content"), this);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_heading->setFont(headline);
    layout->addWidget(m_heading);
    m_hits = new KnowledgeExplorerRowList(this);
    layout->addWidget(m_hits);
    connect(m_hits, &KnowledgeExplorerRowList::rowActivated, this, [this](qsizetype index) {
        QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
        if (!model || index < 0 || index >= model->connections()->connectionsRelatedHits().size())
            return;
        const KnowledgeSearchHitRow hit = model->connections()->connectionsRelatedHits().at(index);
        model->startOperation([model, hit](CancelToken token) { return model->openSearchHit(token, hit); });
    });
    m_note = new QLabel(tr("No related content found for this theme."), this);
    m_note->setFont(KavoFonts::caption(font()));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    connect(viewModel, &KnowledgeLibraryViewModel::connectionsChanged, this, &KnowledgeRelatedContentBlock::refresh);
    refresh();
}

void KnowledgeRelatedContentBlock::refresh()
{
    if (!m_viewModel)
        return;
    const bool loading = m_viewModel->connections()->isLoadingRelatedConnections();
    m_find->setEnabled(!loading);
    // The spinner sits inside the button, ahead of its title.
    m_find->setText(loading ? QStringLiteral("      ") + tr("Find related content") : tr("Find related content"));
    m_spinner->move(8, (m_find->sizeHint().height() - InlineSpinner::kSize) / 2);
    m_spinner->setVisible(loading);
    const bool hasHits = !m_viewModel->connections()->connectionsRelatedHits().isEmpty();
    m_heading->setVisible(hasHits);
    m_hits->setVisible(hasHits);
    m_hits->setRows(hasHits ? KnowledgeConnectionsSidebarRows::relatedHitRows(*m_viewModel) : QList<KnowledgeExplorerRow>());
    m_note->setVisible(!hasHits && m_viewModel->connections()->connectionsRelatedSearched() && !loading);
}

bool KnowledgeRelatedContentBlock::isSpinnerShown() const
{
    return m_spinner->isVisibleTo(this);
}

bool KnowledgeRelatedContentBlock::isHeadingShown() const
{
    return m_heading->isVisibleTo(this);
}

QString KnowledgeRelatedContentBlock::noteText() const
{
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

void KnowledgeRelatedContentBlock::setTheme(const KavoTheme& theme)
{
    m_hits->setTheme(theme);
    setTextColor(m_note, withScaledAlpha(palette().color(QPalette::WindowText), 0.62));
    m_spinner->setColor(withScaledAlpha(palette().color(QPalette::ButtonText), 0.7));
}
