#include "window/ConversationMarkdownSavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QWidget>

ConversationMarkdownSavePanel::ConversationMarkdownSavePanel(QWidget* parent, QString document)
    : QObject(parent)
    , m_document(std::move(document))
{
}

ConversationMarkdownSavePanel* ConversationMarkdownSavePanel::open(QWidget* parent, const QString& title,
                                                                  const QString& document)
{
    auto* panel = new ConversationMarkdownSavePanel(parent, document);
    auto* dialog = new QFileDialog(parent);
    panel->m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QObject::tr("Markdown (*.md)"));
    dialog->setDefaultSuffix(QStringLiteral("md"));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(ConversationService::markdownExportFileName(title));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, panel, &ConversationMarkdownSavePanel::save);
    connect(dialog, &QFileDialog::rejected, panel, [panel] {
        emit panel->cancelled();
        panel->deleteLater();
    });
    dialog->open();
    return panel;
}

QFileDialog* ConversationMarkdownSavePanel::dialog() const
{
    return m_dialog.data();
}

ConversationServiceFailure ConversationMarkdownSavePanel::writeMarkdown(const QString& path, const QString& document)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        const QByteArray bytes = document.toUtf8();
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (written)
        return std::nullopt;
    return ConversationServiceError{QString::fromLatin1(ConversationService::kFileErrorDomain), 0, file.errorString()};
}

void ConversationMarkdownSavePanel::save(const QString& path)
{
    if (const ConversationServiceFailure failure = writeMarkdown(path, m_document))
        emit failed(failure->message);
    else
        emit saved(path);
    deleteLater();
}
