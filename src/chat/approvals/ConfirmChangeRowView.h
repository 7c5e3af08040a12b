#pragma once

#include "chat/approvals/ConfirmChangeRow.h"

#include <QWidget>

// One setting change of an approval request: its name, then old value → new value.
class ConfirmChangeRowView : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmChangeRowView(const ConfirmChangeRow& row, QWidget* parent = nullptr);

    const ConfirmChangeRow& row() const { return m_row; }

    // What a screen reader says for the row.
    static QString accessibilityLabel(const ConfirmChangeRow& row);

private:
    ConfirmChangeRow m_row;
};
