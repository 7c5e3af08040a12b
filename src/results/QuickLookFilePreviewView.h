#pragma once

#include <QUrl>
#include <QWidget>

class QColor;
class QPixmap;
class QStackedLayout;

// The desktop's icon for the type of the file at `path`, else the "doc" symbol in `ink`.
QPixmap fileTypeIconPixmap(const QString& path, const QColor& ink, int size, qreal ratio);

// The preview of a local file of any kind, chosen by its type: pictures, PDFs, videos, audio in
// a small player, text (csv and rtf as text), and for everything else its icon, name and size
// with a button that opens it in its default application.
class QuickLookFilePreviewView : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { image, pdf, video, audio, text, summary };

    explicit QuickLookFilePreviewView(const QUrl& fileURL, QWidget* parent = nullptr);

    const QUrl& fileURL() const { return m_fileURL; }
    // Another file replaces the preview; the same file keeps it as it is.
    void setFileURL(const QUrl& fileURL);
    Shown shown() const { return m_shownKind; }
    QWidget* shownWidget() const { return m_shown; }

    // What the preview shows for a file of this path.
    static Shown kindFor(const QString& path);
    // The readable text of an RTF document (control words and hidden groups left out).
    static QString plainTextFromRTF(const QByteArray& rtf);
    // "Open in <App>", else "Open in Default App".
    static QString openInLabel(const QString& path);

private:
    void rebuild();
    QWidget* summaryView(const QString& path);
    QWidget* audioView(const QString& path);

    QUrl m_fileURL;
    QStackedLayout* m_stack;
    QWidget* m_shown = nullptr;
    Shown m_shownKind = Shown::summary;
};
