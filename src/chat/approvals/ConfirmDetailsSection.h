#pragma once

#include "chat/approvals/ConfirmDetailsModel.h"
#include "chat/approvals/DocumentChangeRowView.h"
#include "chat/approvals/ShownCommand.h"

#include <QWidget>

// The structured details of an approval request: summary, setting changes, documents, the
// paths it acts on, a preview of its effect, whether it can be undone, and the exact command
// whole (the secrets Kavo keeps by their names).
class ConfirmDetailsSection : public QWidget
{
    Q_OBJECT
public:
    ConfirmDetailsSection(const ConfirmDetailsModel& details, const QString& command,
                          DocumentChangeRowView::PreviewHandler preview = {}, QWidget* parent = nullptr,
                          const QList<CommandSecret>& secrets = {});

    // "and N more", empty below 1.
    static QString elidedText(int count);
};
