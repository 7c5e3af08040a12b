#include "window/search/SearchResultListModel.h"

#include "text/MarkdownSpokenText.h"

#include <QRegularExpression>

#include <utility>

namespace {

// A snippet is a window of the message with its line breaks folded, so a table's rows run on
// one line where no Markdown reader sees a table: its rule rows go, its cells are heard as a list.
QString searchHitSpokenSnippet(const QString& snippet)
{
    static const QRegularExpression ruleRow(QStringLiteral("(\\|\\s*:?-{3,}:?\\s*)+\\|?"));
    static const QRegularExpression cellBorder(QStringLiteral("\\s*\\|\\s*"));
    static const QRegularExpression emptyCells(QStringLiteral("(\\s*,\\s*){2,}"));
    static const QRegularExpression afterSentence(QStringLiteral("([.!?:;…])\\s*,\\s*"));
    static const QRegularExpression edgeCommas(QStringLiteral("^[\\s,]+|[\\s,]+$"));
    QString spoken = MarkdownSpokenText::whole(snippet).simplified();
    if (!spoken.contains(QLatin1Char('|')))
        return spoken;
    spoken.replace(ruleRow, QStringLiteral(" "));
    spoken.replace(cellBorder, QStringLiteral(", "));
    spoken.replace(emptyCells, QStringLiteral(", "));
    spoken.replace(afterSentence, QStringLiteral("\\1 "));
    spoken.remove(edgeCommas);
    return spoken.simplified();
}

} // namespace

SearchResultListModel::SearchResultListModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultListModel::setResults(QList<SearchResult> results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

int SearchResultListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SearchResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    const SearchResult& hit = m_results.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return hit.title;
    case Qt::AccessibleTextRole: {
        // The snippet is the message's Markdown: heard as the text it stands for, on one line.
        const QString spoken = searchHitSpokenSnippet(hit.snippet);
        return spoken.isEmpty() ? hit.title : hit.title + QStringLiteral(", ") + spoken;
    }
    case SnippetRole: return hit.snippet;
    case RoleTagRole: return hit.role;
    default: return {};
    }
}
