#include "window/CommandPaletteRanking.h"

#include "text/GraphemeText.h"
#include "window/ConversationDates.h"

#include <algorithm>

QString PaletteItem::id() const
{
    if (const PaletteAction* entry = action())
        return QStringLiteral("action:") + entry->id;
    return QStringLiteral("convo:") + conversation()->threadID;
}

QString PaletteItem::title() const
{
    if (const PaletteAction* entry = action())
        return entry->title;
    const Conversation* chat = conversation();
    return chat->title.isEmpty() ? chat->threadID : chat->title;
}

std::optional<QString> PaletteItem::subtitle(const QDateTime& now) const
{
    if (const PaletteAction* entry = action()) {
        if (entry->subtitle && !entry->subtitle->isEmpty())
            return entry->subtitle;
        return std::nullopt;
    }
    const Conversation* chat = conversation();
    if (chat->createdAt.isEmpty())
        return std::nullopt;
    if (const std::optional<QDateTime> created = parseConversationDate(chat->createdAt))
        return relativeConversationDateLabel(*created, now);
    return chat->createdAt;
}

QString PaletteItem::symbolName() const
{
    if (const PaletteAction* entry = action())
        return entry->symbolName;
    return QStringLiteral("bubble.left.and.bubble.right");
}

QString PaletteItem::badge() const
{
    return isAction() ? QStringLiteral("Action") : QStringLiteral("Chat");
}

std::optional<QString> PaletteItem::shortcutHint() const
{
    if (const PaletteAction* entry = action())
        return entry->shortcutHint;
    return std::nullopt;
}

namespace CommandPaletteRanking {

namespace {

// Canonical composition, so precomposed and decomposed letters compare equal.
QString paletteComposed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// Plain ASCII without carriage returns: every code unit is one character, so the search can
// skip the grapheme segmentation.
bool paletteIsPlainASCII(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

QString searchText(const PaletteItem& item)
{
    if (const PaletteAction* entry = item.action())
        return entry->title + QLatin1Char(' ') + entry->keywords.join(QLatin1Char(' '));
    return item.conversation()->title;
}

std::optional<int> score(const QString& loweredQuery, const QString& loweredSearchText)
{
    if (paletteIsPlainASCII(loweredQuery) && paletteIsPlainASCII(loweredSearchText)) {
        const qsizetype at = loweredSearchText.indexOf(loweredQuery);
        if (at >= 0)
            return 1000 - int(at);
        qsizetype next = 0;
        for (const QChar letter : loweredQuery) {
            next = loweredSearchText.indexOf(letter, next);
            if (next < 0)
                return std::nullopt;
            ++next;
        }
        return 200 + int(loweredQuery.size());
    }
    const QString query = paletteComposed(loweredQuery);
    const QString text = paletteComposed(loweredSearchText);
    const qsizetype at = text.indexOf(query);
    if (at >= 0)
        return 1000 - int(GraphemeText::count(text.left(at)));

    // Cheap rejection first: whole characters in order imply their code units in order.
    qsizetype unit = 0;
    for (const QChar c : query) {
        unit = text.indexOf(c, unit);
        if (unit < 0)
            return std::nullopt;
        ++unit;
    }
    const QStringList wanted = GraphemeText::characters(query);
    const QStringList letters = GraphemeText::characters(text);
    qsizetype next = 0;
    for (const QString& letter : wanted) {
        while (next < letters.size() && letters.at(next) != letter)
            ++next;
        if (next == letters.size())
            return std::nullopt;
        ++next;
    }
    return 200 + int(wanted.size());
}

QList<PaletteItem> rankedItems(const QList<PaletteAction>& actions, const QList<Conversation>& conversations,
                               const QString& query)
{
    QList<PaletteItem> candidates;
    candidates.reserve(actions.size() + std::min<qsizetype>(conversations.size(), maximumConversations));
    for (const PaletteAction& action : actions)
        candidates.append(PaletteItem{action});
    for (qsizetype i = 0; i < conversations.size() && i < maximumConversations; ++i)
        candidates.append(PaletteItem{conversations.at(i)});

    const QString trimmed = GraphemeText::trimmedSpaces(query);
    if (trimmed.isEmpty())
        return candidates;
    const QString lowered = trimmed.toLower();

    struct PaletteScored
    {
        int score;
        qsizetype index;
    };
    std::vector<PaletteScored> scored;
    scored.reserve(size_t(candidates.size()));
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (const std::optional<int> value = score(lowered, searchText(candidates.at(i)).toLower()))
            scored.push_back({*value, i});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const PaletteScored& a, const PaletteScored& b) { return a.score > b.score; });
    QList<PaletteItem> ranked;
    for (size_t i = 0; i < scored.size() && i < size_t(maximumRankedRows); ++i)
        ranked.append(candidates.at(scored[i].index));
    return ranked;
}

} // namespace CommandPaletteRanking
