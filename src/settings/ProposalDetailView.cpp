#include "settings/ProposalDetailView.h"

#include "design/ColorAlpha.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "settings/DiffView.h"
#include "settings/MCPPaneText.h"
#include "settings/PendingSkillsModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ProposalDetailView::ProposalDetailView(PendingSkillsModel* model, const QJsonObject& proposal, QWidget* parent)
    : QWidget(parent), m_model(model), m_proposal(proposal)
{
    setMinimumSize(550, 500);
    const QString name = PendingSkillsModel::stringValue(proposal, QStringLiteral("skill_name"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(MCPPaneText::label(tr("Workflow Update: ") + name, MCPPaneText::Style::Headline, this), 1);
    auto* close = new QPushButton(tr("Close"), this);
    header->addWidget(close);
    column->addLayout(header);
    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    column->addWidget(topLine);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);

    m_staleBanner = new QFrame(content);
    m_staleBanner->setObjectName(QStringLiteral("staleBanner"));
    m_staleBanner->setAutoFillBackground(true);
    setPaletteColor(m_staleBanner, QPalette::Window, withAlpha(MCPPaneText::orange(), 0.10));
    auto* bannerRow = new QHBoxLayout(m_staleBanner);
    bannerRow->setContentsMargins(8, 8, 8, 8);
    auto* warnIcon = new QLabel(m_staleBanner);
    warnIcon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
    bannerRow->addWidget(warnIcon);
    QLabel* warning = MCPPaneText::label(tr("The workflow file has changed since this proposal was created. Accepting may "
                                            "overwrite recent edits."),
                                         MCPPaneText::Style::Caption, m_staleBanner);
    MCPPaneText::setColor(warning, MCPPaneText::orange());
    bannerRow->addWidget(warning, 1);
    m_staleBanner->setVisible(PendingSkillsModel::isStale(proposal));
    body->addWidget(m_staleBanner);

    const QJsonValue metrics = proposal.value(QLatin1String("metrics"));
    if (metrics.isObject()) {
        auto* evaluation = new QVBoxLayout();
        evaluation->setSpacing(4);
        evaluation->addWidget(MCPPaneText::label(tr("Evaluation results"), MCPPaneText::Style::SubheadlineSemibold, content));
        if (const std::optional<QString> origin = PendingSkillsModel::outcomeSourceLabel(metrics)) {
            QLabel* originLabel = MCPPaneText::label(*origin, MCPPaneText::Style::Caption, content);
            MCPPaneText::setColor(originLabel, MCPPaneText::secondary());
            evaluation->addWidget(originLabel);
        }
        auto* scores = new QHBoxLayout();
        scores->setSpacing(16);
        const auto scoreColumn = [&](const QString& title, const QJsonValue& value, bool highlight) {
            if (!value.isDouble())
                return;
            auto* box = new QVBoxLayout();
            box->setSpacing(2);
            QLabel* caption = MCPPaneText::label(title, MCPPaneText::Style::Caption2, content);
            MCPPaneText::setColor(caption, MCPPaneText::secondary());
            caption->setAlignment(Qt::AlignHCenter);
            caption->setWordWrap(false);
            QLabel* number = MCPPaneText::label(PendingSkillsModel::scorePercent(value.toDouble()), MCPPaneText::Style::Title3, content);
            number->setAlignment(Qt::AlignHCenter);
            number->setWordWrap(false);
            if (highlight)
                MCPPaneText::setColor(number, MCPPaneText::green());
            box->addWidget(caption);
            box->addWidget(number);
            scores->addLayout(box);
        };
        const QJsonObject metricsObject = metrics.toObject();
        scoreColumn(tr("Before"), metricsObject.value(QLatin1String("baseline_score")), false);
        scoreColumn(tr("After"), metricsObject.value(QLatin1String("candidate_score")), true);
        scores->addStretch(1);
        evaluation->addLayout(scores);
        body->addLayout(evaluation);
    }

    body->addWidget(MCPPaneText::label(tr("Proposed changes"), MCPPaneText::Style::SubheadlineSemibold, content));
    const QString baseline = PendingSkillsModel::stringValue(proposal, QStringLiteral("baseline_content"));
    if (baseline.isEmpty()) {
        QLabel* fresh = MCPPaneText::label(tr("New workflow file"), MCPPaneText::Style::Caption, content);
        MCPPaneText::setColor(fresh, MCPPaneText::secondary());
        body->addWidget(fresh);
    }
    body->addWidget(new DiffView(baseline, PendingSkillsModel::stringValue(proposal, QStringLiteral("proposed_content")), content));
    m_result = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, content);
    body->addWidget(m_result);
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    column->addWidget(bottomLine);
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(12, 12, 12, 12);
    m_reject = new QPushButton(this);
    m_accept = new QPushButton(this);
    m_accept->setDefault(true);
    footer->addWidget(m_reject);
    footer->addStretch(1);
    footer->addWidget(m_accept);
    column->addLayout(footer);

    connect(close, &QPushButton::clicked, this, &ProposalDetailView::closeRequested);
    connect(m_reject, &QPushButton::clicked, model, &PendingSkillsModel::reject);
    connect(m_accept, &QPushButton::clicked, model, &PendingSkillsModel::askToAccept);
    connect(model, &PendingSkillsModel::changed, this, &ProposalDetailView::refresh);
    refresh();
}

void ProposalDetailView::refresh()
{
    const PendingSkillsModel::State& state = m_model->state();
    const bool stale = PendingSkillsModel::isStale(m_proposal);
    m_reject->setText(state.isRejecting ? tr("Rejecting…") : tr("Reject"));
    setTextColor(m_reject, MCPPaneText::red());
    m_reject->setEnabled(!state.isRejecting && !state.isAccepting);
    m_accept->setText(state.isAccepting ? tr("Accepting…") : tr("Accept && Replace"));
    m_accept->setEnabled(!stale && !state.isAccepting && !state.isRejecting);
    m_result->setVisible(state.resultMessage.has_value());
    if (state.resultMessage) {
        m_result->setText(*state.resultMessage);
        const bool error = state.resultMessage->contains(QLatin1String("error"), Qt::CaseInsensitive);
        MCPPaneText::setColor(m_result, error ? MCPPaneText::red() : MCPPaneText::green());
    }
    m_alert.present(state.alert, this, [this](const QString& answer) { m_model->answerAlert(answer); });
}
