#include "chat/transcript/ChatFindController.h"

#include <QStringList>

#include <algorithm>

ChatFindController::ChatFindController(QObject* parent) : QObject(parent) {}

void ChatFindController::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged(searching);
}

void ChatFindController::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    setFindIndex(0);
    emit searchTextChanged(text);
}

void ChatFindController::findPrevious(int hitCount)
{
    if (hitCount <= 0)
        return; // never a negative position
    setFindIndex(m_findIndex >= 1 ? m_findIndex - 1 : hitCount - 1);
    requestScroll(m_findIndex);
}

void ChatFindController::findNext(int hitCount)
{
    if (hitCount <= 0)
        return;
    // A stored position beyond a shrunken hit list still steps on from where it was.
    setFindIndex(((m_findIndex + 1) % hitCount + hitCount) % hitCount);
    requestScroll(m_findIndex);
}

void ChatFindController::closeFind()
{
    setSearching(false);
    setSearchText(QString());
}

void ChatFindController::toggleFindBar()
{
    setSearching(!m_isSearching);
    if (!m_isSearching)
        setSearchText(QString());
}

std::optional<int> ChatFindController::takeScrollToFindIndex()
{
    const std::optional<int> pending = m_scrollToFindIndex;
    m_scrollToFindIndex.reset();
    return pending;
}

QString ChatFindController::messageSearchText(const ChatMessage& message)
{
    QStringList parts{message.text};
    for (const ChatFileAttachment& attachment : message.fileAttachments)
        parts << attachment.filename;
    if (!message.imageURLs.isEmpty())
        parts << QStringLiteral("[Image]");
    return parts.join(QLatin1Char(' '));
}

bool ChatFindController::matches(const ChatMessage& message, const QString& query)
{
    if (query.isEmpty())
        return true;
    // Cheap checks first: most messages of a long transcript are decided by their text alone.
    if (message.text.contains(query, Qt::CaseInsensitive))
        return true;
    return messageSearchText(message).contains(query, Qt::CaseInsensitive);
}

int ChatFindController::findPosition(int findIndex, int hitCount)
{
    if (hitCount <= 0)
        return -1;
    return std::min(findIndex, hitCount - 1);
}

QString ChatFindController::caption(const QString& searchText, int findIndex, int hitCount)
{
    if (searchText.isEmpty() || hitCount <= 0)
        return {};
    return QStringLiteral("%1 of %2").arg(qlonglong(findPosition(findIndex, hitCount)) + 1).arg(qlonglong(hitCount));
}

void ChatFindController::setFindIndex(int index)
{
    if (m_findIndex == index)
        return;
    m_findIndex = index;
    emit findIndexChanged(index);
}

void ChatFindController::requestScroll(int index)
{
    m_scrollToFindIndex = index;
    emit scrollToFindIndexRequested(index);
}
