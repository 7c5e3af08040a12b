#include "knowledge/KnowledgeConnectionsRules.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"

#include <QJsonValue>
#include <QLatin1String>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool connectionsTextPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

QString knowledgeConnectionsURL(const std::optional<QString>& topic, const std::optional<QString>& q,
                                const std::optional<QString>& corpus, bool related, bool themeDetail)
{
    QueryItems items;
    if (connectionsTextPresent(topic))
        items.append({QStringLiteral("topic"), *topic});
    if (connectionsTextPresent(q))
        items.append({QStringLiteral("q"), *q});
    if (connectionsTextPresent(corpus))
        items.append({QStringLiteral("corpus"), *corpus});
    if (related)
        items.append({QStringLiteral("related"), QStringLiteral("1")});
    if (themeDetail)
        items.append({QStringLiteral("theme_detail"), QStringLiteral("1")});
    return encodeQueryItems(QStringLiteral("knowledge/connections"), items);
}

std::optional<KnowledgeSearchHitRow> relatedHitRow(const KnowledgeSearchHitDTO& hit, qsizetype position)
{
    const QString folder = hit.corpusSlug.value_or(QString()).trimmed();
    if (folder.isEmpty())
        return std::nullopt;
    KnowledgeSearchHitRow row;
    row.id = folder + QLatin1Char('|') + hit.sourceSlug.value_or(QString()) + QLatin1Char('|') + QString::number(position);
    row.corpusSlug = folder;
    row.corpusLabel = hit.corpusLabel.value_or(QString());
    row.sourceSlug = hit.sourceSlug.value_or(QString());
    row.sourceName = hit.sourceName.value_or(QString());
    row.snippet = hit.snippet.value_or(QString());
    row.via = QStringLiteral("search");
    row.page = hit.page;
    return row;
}

std::optional<KnowledgeSearchHitRow> knowledgeRelatedHitRow(qsizetype position, const QJsonObject& item,
                                                            const QString& fallbackFolder)
{
    const QJsonValue corpus = item.value(QStringLiteral("corpus_slug"));
    const QString folder = (corpus.isString() ? corpus.toString() : fallbackFolder).trimmed();
    if (folder.isEmpty())
        return std::nullopt;
    const auto text = [&item](const char* key) { return item.value(QLatin1String(key)).toString(); };
    KnowledgeSearchHitRow row;
    row.id = folder + QLatin1Char('|') + text("source_slug") + QLatin1Char('|') + QString::number(position);
    row.corpusSlug = folder;
    row.corpusLabel = text("corpus_label");
    row.sourceSlug = text("source_slug");
    row.sourceName = text("source_name");
    row.snippet = text("snippet");
    const QJsonValue via = item.value(QStringLiteral("via"));
    row.via = via.isString() ? via.toString() : QStringLiteral("search");
    const QJsonValue page = item.value(QStringLiteral("page"));
    if (page.isDouble() && page.toDouble() == double(page.toInteger()))
        row.page = page.toInteger();
    return row;
}

QList<KnowledgeSemanticTheme> filteredSemanticThemes(const std::optional<QList<KnowledgeSemanticTheme>>& themes)
{
    QList<KnowledgeSemanticTheme> kept;
    for (const KnowledgeSemanticTheme& theme : themes.value_or(QList<KnowledgeSemanticTheme>())) {
        const QString label = theme.label.trimmed();
        if (label.isEmpty() || label == u"Theme")
            continue;
        const QString origin = theme.origin.value_or(QString()).trimmed();
        if (!origin.isEmpty() && origin.toLower() != u"semantic")
            continue;
        kept.append(theme);
    }
    return kept;
}

QList<KnowledgeEntity> filteredEntities(const std::optional<QList<KnowledgeEntity>>& entities)
{
    QList<KnowledgeEntity> kept;
    for (const KnowledgeEntity& entity : entities.value_or(QList<KnowledgeEntity>())) {
        const QString label = entity.label.trimmed();
        if (!label.isEmpty() && label != u"Entity")
            kept.append(entity);
    }
    return kept;
}

QList<KnowledgeClaim> filteredClaims(const std::optional<QList<KnowledgeClaim>>& claims)
{
    QList<KnowledgeClaim> kept;
    for (const KnowledgeClaim& claim : claims.value_or(QList<KnowledgeClaim>())) {
        if (!claim.claimText.trimmed().isEmpty())
            kept.append(claim);
    }
    return kept;
}

QList<KnowledgeContradiction> filteredContradictions(const std::optional<QList<KnowledgeContradiction>>& contradictions)
{
    QList<KnowledgeContradiction> kept;
    for (const KnowledgeContradiction& contradiction : contradictions.value_or(QList<KnowledgeContradiction>())) {
        if (contradiction.claimA && contradiction.claimB && !contradiction.claimA->text.trimmed().isEmpty()
            && !contradiction.claimB->text.trimmed().isEmpty())
            kept.append(contradiction);
    }
    return kept;
}

QString connectionsEntitiesStateFor(const std::optional<QString>& word, const QList<KnowledgeEntity>& entities,
                                    const QList<KnowledgeClaim>& claims)
{
    const QString state = word.value_or(QString()).trimmed().toLower();
    if (state == u"disabled" || state == u"empty" || state == u"ready")
        return state;
    return entities.isEmpty() && claims.isEmpty() ? QStringLiteral("disabled") : QStringLiteral("ready");
}

QString connectionsContradictionsStateFor(const std::optional<QString>& word,
                                          const QList<KnowledgeContradiction>& contradictions)
{
    const QString state = word.value_or(QString()).trimmed().toLower();
    if (state == u"disabled")
        return state;
    if (!contradictions.isEmpty())
        return QStringLiteral("ready");
    return state == u"empty" || state == u"ready" ? QStringLiteral("empty") : QStringLiteral("disabled");
}

QString entityGraphKey(const KnowledgeEntity& entity)
{
    if (entity.entityKey)
        return entity.entityKey->trimmed().toLower();
    if (entity.canonicalKey)
        return entity.canonicalKey->trimmed().toLower();
    return entity.label.trimmed().toLower();
}

std::optional<QString> knowledgeEntitySelectionKey(const KnowledgeEntity& entity)
{
    const QString key = entity.entityKey.value_or(QString()).trimmed();
    if (!key.isEmpty())
        return key;
    const QString canonical = entity.canonicalKey.value_or(QString()).trimmed();
    if (!canonical.isEmpty())
        return canonical;
    const QString label = entity.label.trimmed();
    if (!label.isEmpty() && label != u"Entity")
        return label;
    return std::nullopt;
}

QString knowledgeContradictionKindLabel(const KnowledgeContradiction& contradiction)
{
    const QString kind = contradiction.kind.value_or(QString()).toLower();
    if (kind == u"negation")
        return QStringLiteral("Negation");
    if (kind == u"numeric")
        return QStringLiteral("Numeric");
    if (kind == u"polarity")
        return QStringLiteral("Polarity");
    return QStringLiteral("Contradiction");
}

std::optional<QString> knowledgeContradictionEntityLabel(const KnowledgeContradiction& contradiction)
{
    const QString label = contradiction.entityLabel.value_or(QString()).trimmed();
    if (!label.isEmpty() && label != u"Entity")
        return label;
    const QString key = contradiction.entityKey.value_or(QString()).trimmed();
    if (!key.isEmpty())
        return key;
    for (const QString& candidate : contradiction.entityKeys.value_or(QStringList())) {
        if (!candidate.trimmed().isEmpty())
            return candidate.trimmed();
    }
    return std::nullopt;
}

QList<QPair<qsizetype, qsizetype>> highlightedExcerptRanges(const QString& text, const QStringList& terms)
{
    QList<QPair<qsizetype, qsizetype>> ranges;
    for (const QString& term : terms) {
        if (term.size() <= 1)
            continue;
        qsizetype cursor = 0;
        while (cursor < text.size()) {
            const qsizetype found = text.indexOf(term, cursor, Qt::CaseInsensitive);
            if (found < 0)
                break;
            ranges.append({found, term.size()});
            cursor = found + term.size();
        }
    }
    return ranges;
}

QTextDocumentFragment highlightedExcerpt(const QString& text, const QStringList& terms)
{
    QTextDocument document;
    document.setPlainText(text);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    const QList<QPair<qsizetype, qsizetype>> ranges = highlightedExcerptRanges(text, terms);
    for (const auto& [start, length] : ranges) {
        QTextCursor cursor(&document);
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(underline);
    }
    return QTextDocumentFragment(&document);
}
