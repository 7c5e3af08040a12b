#include "settings/ProposalRow.h"

#include "platform/JsonMembers.h"
#include "settings/MCPPaneText.h"
#include "settings/PendingSkillsModel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

ProposalRow::ProposalRow(const QJsonObject& proposal, QWidget* parent) : QFrame(parent), m_proposal(proposal)
{
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(4);
    column->addWidget(MCPPaneText::label(stringMember(proposal, QStringLiteral("skill_name"), tr("Unknown")),
                                         MCPPaneText::Style::BodyMedium, this));
    const auto secondary = [this, column](const QString& text, MCPPaneText::Style style, const QColor& color) {
        QLabel* label = MCPPaneText::label(text, style, this);
        MCPPaneText::setColor(label, color);
        column->addWidget(label);
    };
    if (const std::optional<QString> score = scoreLine(proposal))
        secondary(*score, MCPPaneText::Style::Caption, MCPPaneText::secondary());
    if (const std::optional<QString> origin = PendingSkillsModel::outcomeSourceLabel(proposal.value(QLatin1String("metrics"))))
        secondary(*origin, MCPPaneText::Style::Caption, MCPPaneText::secondary());
    if (const std::optional<QString> created = optionalStringMember(proposal, QStringLiteral("created_at")))
        secondary(created->left(10), MCPPaneText::Style::Caption2, MCPPaneText::tertiary());
}

std::optional<QString> ProposalRow::scoreLine(const QJsonObject& proposal)
{
    const QJsonObject metrics = proposal.value(QLatin1String("metrics")).toObject();
    const QJsonValue baseline = metrics.value(QLatin1String("baseline_score"));
    const QJsonValue candidate = metrics.value(QLatin1String("candidate_score"));
    if (!baseline.isDouble() || !candidate.isDouble())
        return std::nullopt;
    return QStringLiteral("Score: ") + PendingSkillsModel::scorePercent(baseline.toDouble()) + QStringLiteral(" → ")
           + PendingSkillsModel::scorePercent(candidate.toDouble());
}

void ProposalRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
