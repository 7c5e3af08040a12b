#pragma once

#include "chat/approvals/ConfirmDetailsModel.h"
#include "chat/approvals/DocumentChangeRowView.h"

#include <QWidget>

// The structured details of an approval request: summary, setting changes, documents, the
// paths it acts on, a preview of its effect, whether it can be undone, and the exact command
// (secrets redacted).
class ConfirmDetailsSection : public QWidget
{
    Q_OBJECT
public:
    ConfirmDetailsSection(const ConfirmDetailsModel& details, const QString& command,
                          DocumentChangeRowView::PreviewHandler preview = {}, QWidget* parent = nullptr);

    // "and N more", empty below 1.
    static QString elidedText(int count);
};
