#pragma once

#include "knowledge/KnowledgeReadingBuildResult.h"

#include <QPointer>
#include <QToolButton>

class KnowledgeLibraryViewModel;

// One entry of a document's outline: a block that carries a title.
struct KnowledgeOutlineEntry
{
    QString title;
    KnowledgeReadingBlock block;

    bool operator==(const KnowledgeOutlineEntry&) const = default;
};

// The blocks whose outline title is not blank, in document order, titled with the trimmed text.
QList<KnowledgeOutlineEntry> knowledgeOutlineEntries(const QList<KnowledgeReadingBlock>& blocks);

// The styled-text target of an outline jump: the block's visible range mapped through the
// build's table, clamped to its last entry, at least one character; nothing for an empty table,
// a block past it, or an empty range at the very start.
std::optional<KnowledgeCharacterRange> knowledgeOutlineJumpRange(const KnowledgeReadingBlock& block,
                                                                 const QList<qsizetype>& visibleToAttributed);

// The reader header's outline menu on the Reading tab: one item per titled block; choosing one
// asks the reader to scroll there. Hidden while the document has no titled block.
class KnowledgeDocumentOutlineMenu : public QToolButton
{
    Q_OBJECT
public:
    explicit KnowledgeDocumentOutlineMenu(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // Rebuilds the entries from the model's current blocks; shows the button only with entries.
    void refresh();
    const QList<KnowledgeOutlineEntry>& entries() const { return m_entries; }
    // Sets the model's pending scroll to the block, built with the typography on screen.
    void jumpTo(const KnowledgeReadingBlock& block);

private:
    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QList<KnowledgeOutlineEntry> m_entries;
};
