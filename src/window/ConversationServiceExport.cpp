#include "window/ConversationService.h"

#include "text/GraphemeText.h"
#include "window/ConversationExportFiles.h"
#include "window/ConversationShareMenu.h"

#include <QApplication>
#include <QChar>
#include <QDir>
#include <QFileDevice>
#include <QMainWindow>
#include <QSaveFile>
#include <QWidget>

namespace {

// A file name holds at most 255 bytes.
constexpr qsizetype kExportFileNameMaxBytes = 255;

// Letters, marks and numbers of any script, the space separators and the tab.
bool isExportFileNameCharacter(char32_t ucs4)
{
    if (ucs4 == U'\t')
        return true;
    switch (QChar::category(ucs4)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Separator_Space:
        return true;
    default:
        return false;
    }
}

// The longest run of whole characters from the start whose UTF-8 form fits `maxBytes`.
QString exportFileNameFittingBytes(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString fitted;
    qsizetype bytes = 0;
    for (const QString& character : GraphemeText::characters(text)) {
        const qsizetype size = character.toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        fitted += character;
        bytes += size;
    }
    return fitted;
}

ConversationServiceError conversationFileError(const QString& message)
{
    return {QString::fromLatin1(ConversationService::kFileErrorDomain), 0, message};
}

} // namespace

QString ConversationService::markdownExportFileName(const QString& title)
{
    static const QString extension = QStringLiteral(".md");
    QString kept;
    for (const uint codePoint : title.toUcs4()) {
        const char32_t ucs4 = codePoint;
        if (isExportFileNameCharacter(ucs4))
            kept += QString::fromUcs4(&ucs4, 1);
    }
    QString base = kept.trimmed();
    base = exportFileNameFittingBytes(base, kExportFileNameMaxBytes - extension.size()).trimmed();
    if (base.isEmpty())
        return QStringLiteral("conversation.md");
    return base + extension;
}

ConversationServiceResult<QUrl> ConversationService::exportMarkdownFile(const QString& title, const QString& document)
{
    ConversationServiceResult<QUrl> result;
    ConversationExportFiles& files = ConversationExportFiles::shared();
    const QString folder = files.makeFolder();
    if (folder.isEmpty()) {
        result.error = conversationFileError(QStringLiteral("The export folder could not be created."));
        return result;
    }
    const QString path = folder + QLatin1Char('/') + markdownExportFileName(title);
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray bytes = document.toUtf8();
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written) {
        result.error = conversationFileError(file.errorString());
        files.release(folder);
        return result;
    }
    result.value = QUrl::fromLocalFile(path);
    return result;
}

void ConversationService::shareConversation(const QString& title, const QString& document)
{
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return;
    QWidget* contentView = window;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
        contentView = mainWindow->centralWidget();
    if (!contentView)
        return;

    const ConversationServiceResult<QUrl> file = exportMarkdownFile(title, document);
    // Without a file the text itself is offered.
    auto* menu = new ConversationShareMenu(file.value, document, contentView);
    // Anchored at the content's origin corner, opening below it as the picker would.
    menu->popup(contentView->mapToGlobal(QPoint(0, contentView->height())));
}
