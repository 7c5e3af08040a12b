#include "app/InboxTriageFilter.h"

#include <QCoreApplication>

std::optional<InboxTriageFilter> InboxTriageFilter::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("onMyMind"))
        return InboxTriageFilter(onMyMind);
    if (raw == QLatin1String("archived"))
        return InboxTriageFilter(archived);
    return std::nullopt;
}

QString InboxTriageFilter::rawValue() const
{
    return m_value == onMyMind ? QStringLiteral("onMyMind") : QStringLiteral("archived");
}

QString InboxTriageFilter::label() const
{
    switch (m_value) {
    case onMyMind:
        //: Inbox triage filter: active queue
        return QCoreApplication::translate("InboxTriageFilter", "On my mind");
    case archived:
        //: Inbox triage filter: archived items
        return QCoreApplication::translate("InboxTriageFilter", "Archived");
    }
    return {};
}

QString InboxTriageFilter::emptyStateText() const
{
    switch (m_value) {
    case onMyMind:
        //: Inbox empty state
        return QCoreApplication::translate("InboxTriageFilter", "Nothing on my mind right now");
    case archived:
        //: Inbox archived empty state
        return QCoreApplication::translate("InboxTriageFilter", "No archived items");
    }
    return {};
}
