#pragma once

#include "chat/engine/ChatMessage.h"

#include <QObject>
#include <QString>

#include <optional>

// The find state of one conversation: whether the find bar is shown, the text to find, the
// position of the current hit among the visible messages and a pending request to scroll to
// it. The hits are the visible messages themselves (the transcript filters by the text), so
// the controller only needs their count.
class ChatFindController : public QObject
{
    Q_OBJECT
public:
    explicit ChatFindController(QObject* parent = nullptr);

    bool isSearching() const { return m_isSearching; }
    const QString& searchText() const { return m_searchText; }
    int findIndex() const { return m_findIndex; }
    std::optional<int> scrollToFindIndex() const { return m_scrollToFindIndex; }

    void setSearching(bool searching);
    // Every change resets the position to the first hit without asking for a scroll.
    void setSearchText(const QString& text);
    // Previous wraps from the first hit to the last, Next from the last to the first; both ask
    // for a scroll. Next does nothing without hits.
    void findPrevious(int hitCount);
    void findNext(int hitCount);
    void closeFind();
    // The application's find command: flips the bar; closing it clears the text.
    void toggleFindBar();
    // The list consumed the scroll request.
    std::optional<int> takeScrollToFindIndex();

    // The text a message is found by: its text, its attachments' file names, "[Image]" when it
    // has images, joined with single spaces.
    static QString messageSearchText(const ChatMessage& message);
    static bool matches(const ChatMessage& message, const QString& query);
    // The current hit clamped to the hits, -1 without hits.
    static int findPosition(int findIndex, int hitCount);
    // "2 of 5"; empty when nothing is searched or nothing is visible.
    static QString caption(const QString& searchText, int findIndex, int hitCount);

signals:
    void isSearchingChanged(bool searching);
    void searchTextChanged(const QString& text);
    void findIndexChanged(int index);
    void scrollToFindIndexRequested(int index);

private:
    void setFindIndex(int index);
    void requestScroll(int index);

    bool m_isSearching = false;
    QString m_searchText;
    int m_findIndex = 0;
    std::optional<int> m_scrollToFindIndex;
};
