#pragma once

#include "design/KavoTheme.h"

#include <QString>
#include <QWidget>

#include <optional>

class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;

// What the reader header names: "Library" with no folder; the folder's label and its document
// count; or the folder (a button back to it), a chevron and the document's title.
class KnowledgeReaderBreadcrumb : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        enum class Kind { library, folder, document };
        Kind kind = Kind::library;
        QString folderSlug;
        QString folderLabel;
        std::optional<qint64> documentCount;
        QString documentTitle;
        bool operator==(const Content&) const = default;
    };

    explicit KnowledgeReaderBreadcrumb(QWidget* parent = nullptr);

    static Content contentFor(const KnowledgeLibraryViewModel& model);
    // The reader title without its first " · " part; else the row's file name; else "Document".
    static QString documentTitle(const QString& readerTitle, const std::optional<QString>& filename);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    // The leading text: "Library" or the folder's label.
    QString primaryText() const;
    QString countText() const;
    QPushButton* folderButton() const { return m_folderButton; }
    void setTheme(const KavoTheme& theme);

signals:
    void folderRequested(const QString& slug);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideTitle();

    Content m_content;
    QLabel* m_heading;
    QLabel* m_count;
    QPushButton* m_folderButton;
    QLabel* m_chevron;
    QLabel* m_title;
    KavoTheme m_theme = KavoTheme::standard();
};
