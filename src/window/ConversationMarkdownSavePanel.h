#pragma once

#include "window/ConversationService.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QFileDialog;
class QWidget;

// Saves an exported conversation where the user chooses: a window-modal save dialog over
// `parent` that suggests the export file name in the home folder; the document is written
// (UTF-8, atomically) when the dialog is accepted. Deletes itself when done.
class ConversationMarkdownSavePanel : public QObject
{
    Q_OBJECT
public:
    static ConversationMarkdownSavePanel* open(QWidget* parent, const QString& title, const QString& document);

    QFileDialog* dialog() const;

    // Writes the document to `path`; the file error when it cannot.
    static ConversationServiceFailure writeMarkdown(const QString& path, const QString& document);

signals:
    void saved(const QString& path);
    void failed(const QString& message);
    void cancelled();

private:
    ConversationMarkdownSavePanel(QWidget* parent, QString document);
    void save(const QString& path);

    QString m_document;
    QPointer<QFileDialog> m_dialog;
};
