#include "window/search/SearchAllPresentation.h"

namespace SearchAllPresentation {

QString segmentLabel(SearchAllScope scope)
{
    return scope == SearchAllScope::memory ? QStringLiteral("Memory") : QStringLiteral("Chats");
}

QString label(SearchRoleFilter role)
{
    switch (role) {
    case SearchRoleFilter::all: return QStringLiteral("All");
    case SearchRoleFilter::user: return QStringLiteral("You");
    case SearchRoleFilter::assistant: return QStringLiteral("Assistant");
    }
    return QStringLiteral("All");
}

SearchAllContent content(SearchAllScope scope, bool hasFilteredResults, bool isSearching, const QString& query,
                         bool hasResults, bool searched)
{
    if (scope == SearchAllScope::memory)
        return SearchAllContent::memoryList;
    if (hasFilteredResults || isSearching)
        return SearchAllContent::resultList;
    // Typing is no search: "No matches" waits until one has answered for the text in the field.
    if ((query.isEmpty() || !searched) && !hasResults)
        return SearchAllContent::startView;
    if (!hasResults)
        return SearchAllContent::noMatches;
    return SearchAllContent::hiddenByRoleFilter;
}

static QString searchAllCountText(qsizetype count, const char* noun)
{
    if (count <= 0)
        return QString();
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(noun);
    if (count != 1)
        text += QLatin1Char('s');
    return text;
}

QString resultCount(qsizetype count)
{
    return searchAllCountText(count, "result");
}

QString lineCount(qsizetype count)
{
    return searchAllCountText(count, "line");
}

QString noMatchesText(const QString& query)
{
    return QStringLiteral("No matches for \"") + query + QLatin1Char('"');
}

QString noMatchesHint()
{
    return QStringLiteral("Try fewer terms or switch role filter back to All.");
}

QString hiddenByRoleText(SearchRoleFilter role, const QString& query)
{
    return QStringLiteral("No ") + label(role).toLower() + QStringLiteral(" matches for \"") + query
           + QLatin1Char('"');
}

QString savedSearchDetail(const SavedSearch& saved)
{
    return saved.query + QStringLiteral(" · ") + saved.role;
}

} // namespace SearchAllPresentation
