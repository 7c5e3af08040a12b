#include "chat/bubbles/KnowledgeCitationChipsView.h"

#include "app/AppCommands.h"
#include "platform/Notifications.h"

KnowledgeCitationChip::KnowledgeCitationChip(const KnowledgeCitation& citation, QWidget* parent)
    : CitationChip(citation.label, tr("Open in Knowledge Library", "KB citation chip help"),
                   tr("Open %1 in Knowledge Library", "VO KB citation chip").arg(citation.label), true, parent)
    , m_citation(citation)
{
}

KnowledgeCitationChipsView::KnowledgeCitationChipsView(const QList<KnowledgeCitation>& citations, Style style,
                                                       AppCommands* commands, QWidget* parent)
    : QWidget(parent)
    , m_citations(citations)
    , m_commands(commands)
{
    QList<QAbstractButton*> buttons;
    for (const KnowledgeCitation& citation : citations) {
        auto* chip = new KnowledgeCitationChip(citation, this);
        connect(chip, &QAbstractButton::clicked, this, [this, citation] { tap(citation); });
        m_chips.append(chip);
        buttons.append(chip);
    }
    CitationChipStrip::layOut(this, style == Style::sources ? tr("Documents") : QString(), buttons);
}

QVariantMap KnowledgeCitationChipsView::openRequest(const KnowledgeCitation& citation)
{
    QVariantMap request;
    if (!citation.corpusSlug.isEmpty())
        request.insert(QStringLiteral("slug"), citation.corpusSlug);
    const QString label = citationCorpusLabel(citation.label);
    if (!label.isEmpty())
        request.insert(QStringLiteral("corpus_label"), label);
    const QString source = citation.sourceSlug.isEmpty() ? citation.sourceName : citation.sourceSlug;
    if (!source.isEmpty())
        request.insert(QStringLiteral("source"), source);
    if (citation.page && *citation.page >= 1)
        request.insert(QStringLiteral("page"), *citation.page);
    if (source.isEmpty() && !citation.query.isEmpty())
        request.insert(QStringLiteral("q"), citation.query);
    return request;
}

void KnowledgeCitationChipsView::open(const KnowledgeCitation& citation, AppCommands* commands)
{
    const QVariantMap request = openRequest(citation);
    std::optional<QVariantMap> payload;
    if (!request.isEmpty())
        payload = request;
    if (commands && commands->onOpenKnowledgeLibrary) {
        commands->onOpenKnowledgeLibrary(payload);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), payload.value_or(QVariantMap()));
}

void KnowledgeCitationChipsView::tap(const KnowledgeCitation& citation)
{
    if (m_onTap) {
        m_onTap(citation);
        return;
    }
    open(citation, m_commands);
}
