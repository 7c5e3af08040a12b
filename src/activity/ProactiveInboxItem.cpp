#include "activity/ProactiveInboxItem.h"

ProactiveInboxItem ProactiveInboxItem::withApprovalError(const QString& text) const
{
    ProactiveInboxItem copy = *this;
    copy.approvalStatus = QStringLiteral("pending");
    copy.approvalErrorSummary = text;
    return copy;
}
