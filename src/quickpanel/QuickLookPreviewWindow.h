#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

// The application's preview window for local files: pictures (SVG included) and text are shown,
// anything else reads "No preview". Several files are stepped through with the arrows. Files are
// only read, never run.
class QuickLookPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { image, text, none };

    explicit QuickLookPreviewWindow(QWidget* parent = nullptr);

    // Shows `files` with their titles, starting at `index`.
    void showItems(const QList<QUrl>& files, const QStringList& titles, int index = 0);
    int currentIndex() const { return m_index; }
    Kind currentKind() const { return m_kind; }

    static Kind kindOf(const QString& path);

private:
    void showCurrent();

    QList<QUrl> m_files;
    QStringList m_titles;
    int m_index = 0;
    Kind m_kind = Kind::none;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_picture = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_none = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_title = nullptr;
};
