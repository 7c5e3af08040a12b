#pragma once

#include "knowledge/KnowledgeSourceRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KnowledgeLibraryViewModel;

// What the reader pane shows, as functions of the library model's state alone.
namespace KnowledgeReaderPaneRules {

enum class PaneContent { emptyFolder, overviewNotReady, readerColumn };
enum class TabContent { editor, original, loading, overview, text, placeholder };

PaneContent paneContent(const KnowledgeLibraryViewModel& model);
TabContent tabContent(const KnowledgeLibraryViewModel& model);
// The page bar above the text or the placeholder of a paged document.
bool showsPageChrome(const KnowledgeLibraryViewModel& model);
QString placeholderMessage(const KnowledgeLibraryViewModel& model);
QString placeholderSymbol(const KnowledgeLibraryViewModel& model);
QString loadingText(const KnowledgeLibraryViewModel& model);
// "Preparing 12,345 characters" once the document's size is known.
std::optional<QString> preparingText(std::optional<qint64> totalChars);
bool showsFindBar(const KnowledgeLibraryViewModel& model);

// The reader's base size: 17 points scaled with the desktop's body text (13 points there).
double readerDynamicBaseSize();
// The reading base size clamped to 11…48 points, and the widest reading column (66 of it).
double readingBaseSize(double dynamicBaseSize);
double readingMeasure(double dynamicBaseSize);

// The bullet lines of the "## Connections" section of an overview.
QStringList synthesisConnectionBullets(const QString& text);
// The first document whose file name (then slug) the bullet names, compared case-insensitively.
std::optional<KnowledgeSourceRow> bulletDocument(const QString& bullet, const QList<KnowledgeSourceRow>& rows);
bool showsConnectionsStrip(const KnowledgeLibraryViewModel& model);

// The row under the text of a long document.
struct LoadMoreRow
{
    bool showsPaging = false;
    bool showsButton = false;
    bool showsCapNotice = false;
    QString buttonTitle;
    QString accessibleName;

    bool operator==(const LoadMoreRow&) const = default;
};
LoadMoreRow loadMoreRow(qsizetype shownCharacters, bool hasNextOffset, bool isPaging);
LoadMoreRow loadMoreRow(const KnowledgeLibraryViewModel& model);

// Edit-mode texts, which name the page of a paged document.
QString editHelpText(bool paged);
QString saveHelpText(bool paged);
QString editCaption(bool paged);
QString editLoadingText(bool paged);
bool canSaveEdits(const KnowledgeLibraryViewModel& model);

} // namespace KnowledgeReaderPaneRules
