#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderTab.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace KnowledgeReaderPaneRules {

namespace {

QString readerPaneText(const char* text)
{
    return QCoreApplication::translate("KnowledgeReaderPane", text);
}

bool readerPaneIsTextTab(KnowledgeReaderTab tab)
{
    return tab == KnowledgeReaderTab::reading || tab == KnowledgeReaderTab::source;
}

} // namespace

PaneContent paneContent(const KnowledgeLibraryViewModel& model)
{
    if (model.selectedFolderIsEmpty())
        return PaneContent::emptyFolder;
    if (!model.selectedSourceID() && model.reader()->isCorpusSynthesisReader() && model.reader()->readerText().isEmpty()
        && !model.reader()->isReaderLoading() && model.selectedSlug())
        return PaneContent::overviewNotReady;
    return PaneContent::readerColumn;
}

TabContent tabContent(const KnowledgeLibraryViewModel& model)
{
    const KnowledgeReaderTab tab = model.reader()->readerTab();
    if (model.reader()->sourceEditing() || (tab == KnowledgeReaderTab::source && model.reader()->repairIsLoading()))
        return TabContent::editor;
    if (tab == KnowledgeReaderTab::original)
        return TabContent::original;
    // Once the first chunk is in, it is read while the rest pages in below it.
    const bool firstChunkIn = model.reader()->isReaderPaging() && !model.reader()->readerText().isEmpty();
    if (model.reader()->isReaderLoading() && !firstChunkIn)
        return TabContent::loading;
    if (!model.reader()->readerText().isEmpty())
        return tab == KnowledgeReaderTab::synthesis ? TabContent::overview : TabContent::text;
    return TabContent::placeholder;
}

bool showsPageChrome(const KnowledgeLibraryViewModel& model)
{
    if (!model.reader()->readerPageIndexOK())
        return false;
    const TabContent content = tabContent(model);
    if (content == TabContent::text)
        return true;
    return content == TabContent::placeholder && readerPaneIsTextTab(model.reader()->readerTab());
}

QString placeholderMessage(const KnowledgeLibraryViewModel& model)
{
    const KnowledgeReaderTab tab = model.reader()->readerTab();
    if (tab == KnowledgeReaderTab::synthesis) {
        if (model.reader()->isReaderLoading())
            return readerPaneText("Loading summary…");
        const QString status = model.statusMessage().trimmed();
        if (!status.isEmpty() && model.selectedSourceID())
            return status;
        if (!model.selectedSourceID())
            return readerPaneText("The folder overview arrives after import finishes.");
        return readerPaneText("Summary not loaded — switch tabs or pick another document.");
    }
    if (model.reader()->isReaderLoading())
        return tab == KnowledgeReaderTab::reading ? readerPaneText("Loading for reading…")
                                                  : readerPaneText("Loading document…");
    if (model.reader()->readerPageIndexOK() && model.reader()->readerText().isEmpty() && model.selectedSourceID())
        return readerPaneText("No text for this page yet.");
    if (!model.catalogSources().isEmpty())
        return tab == KnowledgeReaderTab::reading ? readerPaneText("Choose a document in the list to read.")
                                                  : readerPaneText("Choose a document in the list to view source text.");
    return readerPaneText("This folder has no documents yet.");
}

QString placeholderSymbol(const KnowledgeLibraryViewModel& model)
{
    return model.reader()->readerTab() == KnowledgeReaderTab::synthesis ? QStringLiteral("text.book.closed")
                                                              : QStringLiteral("doc.text");
}

QString loadingText(const KnowledgeLibraryViewModel& model)
{
    return model.reader()->readerTab() == KnowledgeReaderTab::reading ? readerPaneText("Loading for reading…")
                                                            : readerPaneText("Loading document…");
}

std::optional<QString> preparingText(std::optional<qint64> totalChars)
{
    if (!totalChars || *totalChars < 1)
        return std::nullopt;
    return readerPaneText("Preparing %1 characters").arg(QLocale().toString(*totalChars));
}

bool showsFindBar(const KnowledgeLibraryViewModel& model)
{
    return model.reader()->readerFindVisible() && readerPaneIsTextTab(model.reader()->readerTab()) && !model.reader()->sourceEditing();
}

double readerDynamicBaseSize()
{
    const double body = QGuiApplication::font().pointSizeF();
    return body > 0 ? 17.0 * body / 13.0 : 17.0;
}

double readingBaseSize(double dynamicBaseSize)
{
    return std::clamp(dynamicBaseSize, 11.0, 48.0);
}

double readingMeasure(double dynamicBaseSize)
{
    return readingBaseSize(dynamicBaseSize) * 66.0;
}

QStringList synthesisConnectionBullets(const QString& text)
{
    static const QRegularExpression section(QStringLiteral("^##\\s*Connections[^\\n]*\\n(.*?)(?=^##\\s|\\z)"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption
                                                | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = section.match(text);
    if (!match.hasMatch())
        return {};
    static const QRegularExpression marker(QStringLiteral("^[-*•\\s]+"));
    QStringList bullets;
    for (const QString& rawLine : match.captured(1).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'-') || line.startsWith(u'*') || line.startsWith(QChar(0x2022))) {
            QString bullet = line;
            bullet.remove(marker);
            // A marker line with nothing after it starts no bullet; what follows it goes nowhere.
            if (!bullet.isEmpty())
                bullets.append(bullet);
            continue;
        }
        if (!bullets.isEmpty())
            bullets.last() += u' ' + line;
    }
    return bullets;
}

std::optional<KnowledgeSourceRow> bulletDocument(const QString& bullet, const QList<KnowledgeSourceRow>& rows)
{
    const QLocale locale;
    const QString folded = locale.toLower(bullet);
    for (const KnowledgeSourceRow& row : rows) {
        if (!row.filename.isEmpty() && folded.contains(locale.toLower(row.filename)))
            return row;
        if (!row.slug.isEmpty() && folded.contains(locale.toLower(row.slug)))
            return row;
    }
    return std::nullopt;
}

bool showsConnectionsStrip(const KnowledgeLibraryViewModel& model)
{
    return model.reader()->readerTab() == KnowledgeReaderTab::synthesis && model.reader()->isCorpusSynthesisReader()
           && model.selectedSlug() && !synthesisConnectionBullets(model.reader()->readerText()).isEmpty();
}

LoadMoreRow loadMoreRow(qsizetype shownCharacters, bool hasNextOffset, bool isPaging)
{
    LoadMoreRow row;
    row.showsPaging = isPaging;
    row.showsButton = hasNextOffset;
    if (!hasNextOffset)
        return row;
    const bool capped = shownCharacters >= KnowledgeLibraryReader::kReaderAutoLoadCharCap;
    row.showsCapNotice = capped;
    row.buttonTitle = capped ? readerPaneText("Continue") : readerPaneText("Load more");
    row.accessibleName = capped ? readerPaneText("Continue reading this document")
                                : readerPaneText("Load more of this document");
    return row;
}

LoadMoreRow loadMoreRow(const KnowledgeLibraryViewModel& model)
{
    // Only the button's title depends on the count, which the model keeps per text.
    const bool hasNextOffset = model.reader()->readerNextOffset().has_value();
    const qsizetype shown = hasNextOffset ? model.reader()->readerShownCharactersUpToCap() : 0;
    return loadMoreRow(shown, hasNextOffset, model.reader()->isReaderPaging());
}

QString editHelpText(bool paged)
{
    return paged ? readerPaneText("Edit this page's text.") : readerPaneText("Edit the full source text for this document.");
}

QString saveHelpText(bool paged)
{
    return paged ? readerPaneText("Save this page. Search updates now; the summary waits for Refresh.")
                 : readerPaneText("Save your edits to this document (does not re-summarize or re-index).");
}

QString editCaption(bool paged)
{
    return paged ? readerPaneText("Editing this page. Keep verse markers like ^3^ for superscript in Reading view.")
                 : readerPaneText("Editing the full document text. Keep verse markers like ^3^ for superscript in Reading view.");
}

QString editLoadingText(bool paged)
{
    return paged ? readerPaneText("Loading this page…") : readerPaneText("Loading full document text…");
}

bool canSaveEdits(const KnowledgeLibraryViewModel& model)
{
    return !model.reader()->repairIsLoading() && !model.reader()->repairIsSaving() && model.reader()->repairText() != model.reader()->repairOriginalText()
           && !model.reader()->repairText().trimmed().isEmpty();
}

} // namespace KnowledgeReaderPaneRules
