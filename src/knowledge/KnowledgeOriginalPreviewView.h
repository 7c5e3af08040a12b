#pragma once

#include "design/KavoTheme.h"

#include <QUrl>
#include <QWidget>

class KnowledgePDFKitView;
class PdfDocument;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The preview of an original that is neither a PDF nor an image, chosen by its file type: text
// in a read-only view; office documents converted once to PDF and laid out on a 612-point page;
// anything else (and an office file the converter cannot read) as its name with "Open in <App>".
class KnowledgeOriginalPreviewView : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { none, text, office, file };

    explicit KnowledgeOriginalPreviewView(QWidget* parent = nullptr);

    // Replaces what is shown only when the URL changes.
    void setFileURL(const QUrl& url);
    // The name the file pane shows; the file's own name (a cache key for a kept original) when empty.
    void setDocumentName(const QString& name);
    const QUrl& fileURL() const { return m_url; }
    Mode mode() const { return m_mode; }
    QString shownText() const;
    QPushButton* openButton() const { return m_open; }
    KnowledgePDFKitView* officeView() const { return m_office; }
    // True while an office document is being converted.
    bool isPreparing() const;
    void setUserZoom(double zoom);
    void setTheme(const KavoTheme& theme);

    // Text files are shown whole up to this size; of a larger one, its first characters.
    static constexpr qint64 kTextPreviewLimit = 4 * 1024 * 1024;
    static constexpr qsizetype kTextPreviewChars = 400000;
    static Mode modeForFile(const QString& path);

private:
    void showFilePane(const QString& path, bool preparing);
    void officeConversionFinished(const QString& sourcePath, const QString& pdfPath);

    QUrl m_url;
    Mode m_mode = Mode::none;
    QStackedWidget* m_stack;
    QPlainTextEdit* m_text;
    QWidget* m_filePane;
    QLabel* m_name;
    QString m_documentName;
    QLabel* m_status;
    QPushButton* m_open;
    KnowledgePDFKitView* m_office;
    PdfDocument* m_officeDocument;
};
