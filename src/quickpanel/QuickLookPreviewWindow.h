#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class PdfDocument;
class PdfView;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QuickLookMediaPane;

// The application's preview window for local files: pictures (SVG included), text, PDF, audio and
// video are shown, anything else reads "No preview". Several files are stepped through with the
// arrows. Files are only read or played, never run.
class QuickLookPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { image, text, pdf, audio, video, none };

    explicit QuickLookPreviewWindow(QWidget* parent = nullptr);

    // Shows `files` with their titles, starting at `index`.
    void showItems(const QList<QUrl>& files, const QStringList& titles, int index = 0);
    int currentIndex() const { return m_index; }
    Kind currentKind() const { return m_kind; }

    static Kind kindOf(const QString& path);
    // Shows `files` in the one window the application keeps for previews, made on first use and
    // deleted with the application.
    static void showShared(const QList<QUrl>& files, const QStringList& titles);

    QuickLookMediaPane* mediaPane() const { return m_media; }
    PdfDocument* pdfDocument() const { return m_pdfDocument; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showCurrent();
    bool showPicture(const QString& path);
    bool showText(const QString& path);
    bool showPdf(const QString& path);
    void showMedia(const QString& path, const QString& title, bool hasPicture);
    void releaseCurrent();

    QList<QUrl> m_files;
    QStringList m_titles;
    int m_index = 0;
    Kind m_kind = Kind::none;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_picture = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_none = nullptr;
    PdfDocument* m_pdfDocument = nullptr;
    PdfView* m_pdf = nullptr;
    QuickLookMediaPane* m_media = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_title = nullptr;
};
