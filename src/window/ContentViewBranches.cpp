// The search sheet, whose hits open a conversation's tab.
#include "window/ContentView.h"

#include "window/search/SearchAllView.h"

#include <QDialog>
#include <QPointer>

void ContentView::presentSearchAll()
{
    const QPointer<ContentView> self(this);
    QDialog* sheet = SearchAllView::present(
        window(), m_endpoint.data(),
        [self](const QString& threadID, int messageIndex, const std::optional<QString>& parentThreadID) {
            if (self)
                self->m_navigator->openSearchResult(threadID, messageIndex, parentThreadID);
        });
    if (sheet)
        emit dialogPresented(sheet);
}
