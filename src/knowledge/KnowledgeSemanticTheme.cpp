#include "knowledge/KnowledgeSemanticTheme.h"

#include "knowledge/KnowledgeKeyText.h"
#include "platform/HashCombiner.h"
#include "platform/JsonMembers.h"

#include <QLatin1Char>

QString KnowledgeSemanticTheme::id() const
{
    return corpusSlug.value_or(QString()) + QLatin1Char('|') + canonicalKey.value_or(label).toLower()
        + QLatin1Char('|') + origin.value_or(QStringLiteral("semantic"));
}

std::optional<KnowledgeSemanticTheme> KnowledgeSemanticTheme::fromJson(const QJsonObject& object)
{
    KnowledgeSemanticTheme t;
    std::optional<QString> label;
    if (!readOptionalStringMember(object, QStringLiteral("label"), label)
        || !readOptionalStringMember(object, QStringLiteral("canonical_key"), t.canonicalKey)
        || !readOptionalStringListMember(object, QStringLiteral("keywords"), t.keywords)
        || !readOptionalDoubleMember(object, QStringLiteral("coherence"), t.coherence)
        || !readOptionalInt64Member(object, QStringLiteral("size"), t.size)
        || !readOptionalStringListMember(object, QStringLiteral("source_slugs"), t.sourceSlugs)
        || !readOptionalStringMember(object, QStringLiteral("corpus_slug"), t.corpusSlug)
        || !readOptionalStringMember(object, QStringLiteral("corpus_label"), t.corpusLabel)
        || !readOptionalStringMember(object, QStringLiteral("origin"), t.origin))
        return std::nullopt;
    const QString trimmedLabel = label.value_or(QString()).trimmed();
    if (!trimmedLabel.isEmpty())
        t.label = trimmedLabel;
    else if (t.canonicalKey && !t.canonicalKey->trimmed().isEmpty())
        t.label = humanizedKnowledgeKey(*t.canonicalKey);
    else
        t.label = QStringLiteral("Theme");
    return t;
}

size_t qHash(const KnowledgeSemanticTheme& t, size_t seed)
{
    return HashCombiner(seed)
        .add(t.label)
        .add(t.canonicalKey)
        .add(t.keywords)
        .add(t.coherence)
        .add(t.size)
        .add(t.sourceSlugs)
        .add(t.corpusSlug)
        .add(t.corpusLabel)
        .add(t.origin)
        .value();
}
