#pragma once

#include "app/BundledLegalDocuments.h"

#include <QDialog>

class QLabel;
class QStackedWidget;
class QTextBrowser;
class QPlainTextEdit;

// A sheet that shows one bundled legal document: its title and a Done button (also Escape),
// then the document (Markdown styled, other text monospaced), or a notice when it cannot be read.
// The text is read again every time the sheet comes on screen.
class LegalDocumentSheet : public QDialog
{
    Q_OBJECT
public:
    explicit LegalDocumentSheet(BundledLegalDocuments::Document document, QWidget* parent = nullptr);

    BundledLegalDocuments::Document document() const { return m_document; }
    QString bodyText() const { return m_bodyText; }
    bool loadFailed() const { return m_loadFailed; }

    // Where the document is read from; the compiled-in resources unless a test says otherwise.
    void setDocumentFolder(const QString& folder) { m_folder = folder; }

    // Reads the document and shows it or the failure notice.
    void load();

    // The caption under the failure notice.
    static QString failureCaption(BundledLegalDocuments::Document document);

protected:
    void showEvent(QShowEvent* event) override;

private:
    BundledLegalDocuments::Document m_document;
    QString m_folder;
    QString m_bodyText;
    bool m_loadFailed = false;
    QString m_shownText;

    QStackedWidget* m_content = nullptr;
    QWidget* m_failureNotice = nullptr;
    QTextBrowser* m_markdownView = nullptr;
    QPlainTextEdit* m_plainView = nullptr;
};
