#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeOriginalViewRules.h"

#include <QPointer>
#include <QWidget>

class InlineSpinner;
class KnowledgeOriginalImageView;
class KnowledgeOriginalLoader;
class KnowledgeOriginalPreviewView;
class KnowledgePDFKitView;
class KnowledgePageChrome;
class QFrame;
class QLabel;
class QStackedWidget;

// The reader's original pane: the page bar over what the loader opened (a PDF, an image, a file
// preview or a failure), with a spinner while it loads. Pages belong to the owner: the pane
// shows the page it is given and asks for changes through pageChangeRequested.
class KnowledgePDFReaderView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kZoomKey = QStringLiteral("kavo_knowledge_original_zoom");

    explicit KnowledgePDFReaderView(KnowledgeOriginalLoader* loader, QWidget* parent = nullptr);

    void setPage(qint64 currentPage, qint64 pageCount);
    KnowledgeOriginalViewRules::OriginalContent content() const { return m_content; }
    KnowledgePageChrome* pageChrome() const { return m_chrome; }
    KnowledgePDFKitView* pdfView() const { return m_pdf; }
    KnowledgeOriginalImageView* imageView() const { return m_image; }
    KnowledgeOriginalPreviewView* previewView() const { return m_preview; }
    QString placeholderText() const;
    bool isSpinnerShown() const;
    void setTheme(const KavoTheme& theme);

signals:
    void pageChangeRequested(qint64 page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyZoom();

    QPointer<KnowledgeOriginalLoader> m_loader;
    KnowledgeOriginalViewRules::OriginalContent m_content = KnowledgeOriginalViewRules::OriginalContent::placeholder;
    qint64 m_page = 1;
    qint64 m_pageCount = 0;
    KnowledgePageChrome* m_chrome;
    QFrame* m_divider;
    QStackedWidget* m_stack;
    QWidget* m_placeholder;
    QLabel* m_placeholderSymbol;
    QLabel* m_placeholderText;
    KnowledgeOriginalPreviewView* m_preview;
    KnowledgeOriginalImageView* m_image;
    KnowledgePDFKitView* m_pdf;
    QWidget* m_empty;
    InlineSpinner* m_spinner;
    KavoTheme m_theme = KavoTheme::standard();
};
