#include "knowledge/KnowledgeDocumentOutlineMenu.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "design/SymbolIcon.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeReaderTypographyControls.h"

#include <QMenu>

#include <algorithm>

QList<KnowledgeOutlineEntry> knowledgeOutlineEntries(const QList<KnowledgeReadingBlock>& blocks)
{
    QList<KnowledgeOutlineEntry> entries;
    for (const KnowledgeReadingBlock& block : blocks) {
        const QString title = block.outlineTitle.value_or(QString()).trimmed();
        if (!title.isEmpty())
            entries.append({title, block});
    }
    return entries;
}

std::optional<KnowledgeCharacterRange> knowledgeOutlineJumpRange(const KnowledgeReadingBlock& block,
                                                                 const QList<qsizetype>& table)
{
    const qsizetype count = table.size();
    const qsizetype lower = block.visibleRange.start;
    const qsizetype upper = block.visibleRange.end;
    if (count == 0 || lower < 0 || lower >= count || upper <= 0)
        return std::nullopt;
    const qsizetype last = std::min(count - 1, upper - 1);
    const qsizetype location = table.at(lower);
    const qsizetype length = std::max<qsizetype>(table.at(last) - location + 1, 1);
    return KnowledgeCharacterRange{location, location + length};
}

KnowledgeDocumentOutlineMenu::KnowledgeDocumentOutlineMenu(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QToolButton(parent)
    , m_viewModel(viewModel)
{
    setIcon(SymbolIcon::icon(QStringLiteral("list.bullet.indent")));
    setText(tr("Outline"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setToolTip(tr("Jump within this document"));
    setAccessibleName(tr("Document outline"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setVisible(false);
}

void KnowledgeDocumentOutlineMenu::refresh()
{
    const QList<KnowledgeOutlineEntry> entries =
        m_viewModel ? knowledgeOutlineEntries(m_viewModel->reader()->outlineBlocks()) : QList<KnowledgeOutlineEntry>();
    setVisible(!entries.isEmpty());
    if (entries == m_entries)
        return;
    m_entries = entries;
    QMenu* items = menu();
    items->clear();
    for (const KnowledgeOutlineEntry& entry : std::as_const(m_entries)) {
        const KnowledgeReadingBlock block = entry.block;
        QAction* action = items->addAction(entry.title, this, [this, block] { jumpTo(block); });
        action->setData(block.id);
    }
}

void KnowledgeDocumentOutlineMenu::jumpTo(const KnowledgeReadingBlock& block)
{
    if (!m_viewModel)
        return;
    KnowledgeReaderTypography typography = KnowledgeReaderTypographyControls::storedTypography();
    typography.isSourcePresentation = m_viewModel->reader()->readerTab() == KnowledgeReaderTab::source;
    const double baseSize = KnowledgeReaderPaneRules::readingBaseSize(KnowledgeReaderPaneRules::readerDynamicBaseSize());
    const KnowledgeReadingBuildResult built = m_viewModel->reader()->readerBuildResult(typography, baseSize);
    m_viewModel->reader()->setReaderPendingScrollRange(knowledgeOutlineJumpRange(block, built.visibleToAttributed));
}
