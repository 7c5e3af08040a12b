#include "chat/approvals/ConfirmChangeRowView.h"

#include "chat/approvals/ApprovalTextStyles.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ApprovalTextStyles;

ConfirmChangeRowView::ConfirmChangeRowView(const ConfirmChangeRow& row, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (!row.label.isEmpty()) {
        auto* label = plainLabel(row.label, subheadline(QFont::Medium), this);
        label->setObjectName(QStringLiteral("changeLabel"));
        layout->addWidget(label);
    }
    auto* values = new QHBoxLayout;
    values->setSpacing(6);
    auto* before = plainLabel(row.before.isEmpty() ? QStringLiteral("(not set)") : row.before, callout(QFont::Normal, true), this);
    before->setObjectName(QStringLiteral("changeBefore"));
    setTextColor(before, secondary(this));
    auto* arrow = symbolLabel(QStringLiteral("arrow.right"), QStringLiteral("\u2192"), tertiary(this), caption2(), this);
    auto* after = plainLabel(row.after.isEmpty() ? QStringLiteral("(not set)") : row.after, callout(QFont::Medium, true), this);
    after->setObjectName(QStringLiteral("changeAfter"));
    values->addWidget(before);
    values->addWidget(arrow, 0, Qt::AlignVCenter);
    values->addWidget(after);
    values->addStretch(1);
    layout->addLayout(values);
    setAccessibleName(accessibilityLabel(row));
}

QString ConfirmChangeRowView::accessibilityLabel(const ConfirmChangeRow& row)
{
    const QString label = row.label.isEmpty() ? QStringLiteral("Value") : row.label;
    const QString before = row.before.isEmpty() ? QStringLiteral("not set") : row.before;
    const QString after = row.after.isEmpty() ? QStringLiteral("not set") : row.after;
    return label + QStringLiteral(": ") + before + QStringLiteral(" changes to ") + after;
}
