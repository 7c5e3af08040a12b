#include "window/ConversationShareMenu.h"

#include "platform/FileReveal.h"
#include "text/MessageLinkOpener.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ConversationShareMenu::ConversationShareMenu(std::optional<QUrl> fileURL, QString document, QWidget* parent)
    : QMenu(parent)
    , m_fileURL(std::move(fileURL))
    , m_document(std::move(document))
{
    setObjectName(QStringLiteral("ConversationShareMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    addAction(tr("Copy"), this, &ConversationShareMenu::copyToClipboard);
    if (m_fileURL) {
        addAction(tr("Open"), this, &ConversationShareMenu::openFile);
        addAction(tr("Show in File Manager"), this, &ConversationShareMenu::revealFile);
    }
}

QMimeData* ConversationShareMenu::makeClipboardData() const
{
    auto* data = new QMimeData;
    data->setText(m_document);
    if (m_fileURL) {
        data->setUrls({*m_fileURL});
        // File managers paste files from this form.
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
                      QByteArray("copy\n") + m_fileURL->toEncoded());
    }
    return data;
}

void ConversationShareMenu::copyToClipboard() const
{
    QGuiApplication::clipboard()->setMimeData(makeClipboardData());
}

void ConversationShareMenu::openFile() const
{
    // The opener shows anything that could run instead of opening it; ours is a Markdown file.
    if (m_fileURL)
        MessageLinkOpener::open(*m_fileURL);
}

void ConversationShareMenu::revealFile() const
{
    if (m_fileURL)
        FileReveal::reveal(m_fileURL->toLocalFile());
}
