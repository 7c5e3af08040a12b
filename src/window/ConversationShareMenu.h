#pragma once

#include <QMenu>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// What the desktop offers in place of a system share picker: a small menu on an exported
// conversation. With a file: Copy (the file, and its text for editors), Open (with the default
// application) and Show in File Manager; with the text alone: Copy. Deletes itself once closed.
class ConversationShareMenu : public QMenu
{
    Q_OBJECT
public:
    ConversationShareMenu(std::optional<QUrl> fileURL, QString document, QWidget* parent);

    std::optional<QUrl> fileURL() const { return m_fileURL; }

    // What Copy puts on the clipboard.
    QMimeData* makeClipboardData() const;

    void copyToClipboard() const;
    void openFile() const;
    void revealFile() const;

private:
    std::optional<QUrl> m_fileURL;
    QString m_document;
};
