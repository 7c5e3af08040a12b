#include "settings/PendingSkillsView.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/LayoutClearing.h"
#include "design/WidgetPalette.h"
#include "settings/MCPPaneText.h"
#include "settings/PendingSkillsModel.h"
#include "settings/ProposalDetailView.h"
#include "settings/ProposalRow.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

PendingSkillsView::PendingSkillsView(PreferencesViewModel* viewModel, QWidget* parent) : QWidget(parent)
{
    setMinimumSize(500, 400);
    m_model = new PendingSkillsModel(viewModel, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(MCPPaneText::label(tr("Pending Workflow Updates"), MCPPaneText::Style::Headline, this), 1);
    m_dismissAll = new QPushButton(tr("Dismiss All"), this);
    auto* done = new QPushButton(tr("Done"), this);
    done->setDefault(true);
    header->addWidget(m_dismissAll);
    header->addWidget(done);
    column->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    m_lastDecision = MCPPaneText::label(QString(), MCPPaneText::Style::Caption, this);
    m_lastDecision->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_lastDecision);

    m_content = new QStackedWidget(this);
    auto* loading = new QWidget(m_content);
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new InlineSpinner(loading));
    loadingRow->addWidget(MCPPaneText::label(tr("Loading…"), MCPPaneText::Style::Body, loading));
    loadingRow->addStretch(1);
    m_content->addWidget(loading);
    m_message = MCPPaneText::label(QString(), MCPPaneText::Style::Body, m_content);
    m_message->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_message);
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    connect(m_dismissAll, &QPushButton::clicked, m_model, &PendingSkillsModel::rejectAll);
    connect(done, &QPushButton::clicked, this, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->accept();
    });
    connect(m_model, &PendingSkillsModel::changed, this, &PendingSkillsView::refresh);
    refresh();
}

ProposalDetailView* PendingSkillsView::detailView() const
{
    return m_detailSheet ? m_detailSheet->findChild<ProposalDetailView*>() : nullptr;
}

void PendingSkillsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->loadProposals();
}

void PendingSkillsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->cancelLoad();
}

void PendingSkillsView::refresh()
{
    const PendingSkillsModel::State& state = m_model->state();
    m_dismissAll->setEnabled(!state.proposals.isEmpty());
    setTextColor(m_dismissAll, MCPPaneText::secondary());
    m_lastDecision->setVisible(state.lastDecision.has_value());
    m_lastDecision->setText(state.lastDecision.value_or(QString()));
    MCPPaneText::setColor(m_lastDecision, MCPPaneText::green());
    MCPPaneText::setColor(m_message, MCPPaneText::secondary());
    if (state.isLoading) {
        m_content->setCurrentIndex(0);
    } else if (state.errorMessage) {
        m_message->setText(*state.errorMessage);
        m_content->setCurrentIndex(1);
    } else if (state.proposals.isEmpty()) {
        m_message->setText(tr("No pending workflow updates."));
        m_content->setCurrentIndex(1);
    } else {
        m_content->setCurrentIndex(2);
    }
    QString key;
    for (const QJsonObject& proposal : state.proposals)
        key += QString::fromUtf8(QJsonDocument(proposal).toJson(QJsonDocument::Compact)) + u'\x1d';
    if (key != m_shownKey) {
        m_shownKey = key;
        clearLayoutLater(m_listLayout);
        for (const QJsonObject& proposal : state.proposals) {
            auto* row = new ProposalRow(proposal, m_list);
            connect(row, &ProposalRow::clicked, m_model, [this, proposal] { m_model->openProposal(proposal); });
            m_listLayout->addWidget(row);
        }
    }
    syncDetail();
}

void PendingSkillsView::syncDetail()
{
    const PendingSkillsModel::State& state = m_model->state();
    if (state.showDetail && !m_detailSheet) {
        auto* sheet = new QDialog(this);
        sheet->setWindowTitle(tr("Workflow Update"));
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* detail = new ProposalDetailView(m_model, state.selectedProposal.value_or(QJsonObject()), sheet);
        layout->addWidget(detail);
        connect(detail, &ProposalDetailView::closeRequested, sheet, &QDialog::reject);
        connect(sheet, &QDialog::finished, m_model, &PendingSkillsModel::closeDetail);
        m_detailSheet = sheet;
        sheet->open();
    } else if (!state.showDetail && m_detailSheet) {
        QDialog* sheet = m_detailSheet;
        m_detailSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}
