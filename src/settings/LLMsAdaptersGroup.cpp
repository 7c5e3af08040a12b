#include "settings/LLMsAdaptersGroup.h"

#include "app/AppState.h"
#include "design/LayoutClearing.h"
#include "settings/LLMsPaneWidgets.h"
#include "settings/LLMsPrefsPaneModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LLMsAdaptersGroup::LLMsAdaptersGroup(LLMsPrefsPaneModel* model, QWidget* parent)
    : QGroupBox(tr("Tool-calling adapters"), parent), m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    m_empty = llmsPaneCaption(tr("No adapters yet. Training one teaches the selected model Kavo's tool calls."), this,
                              LLMsInk::secondary);
    column->addWidget(m_empty);
    m_rows = new QWidget(this);
    m_rowsLayout = llmsColumn(m_rows, 6);
    column->addWidget(m_rows);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_train = new QPushButton(tr("Train tool adapter…"), this);
    connect(m_train, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::openToolAdapterTrainSheetInTask);
    actions->addWidget(m_train);
    m_turnOff = new QPushButton(tr("Turn off adapter"), this);
    connect(m_turnOff, &QPushButton::clicked, this, [this] { m_model->applyMLXAdapterByUser(QString()); });
    actions->addWidget(m_turnOff);
    actions->addStretch(1);
    column->addLayout(actions);
    m_running = llmsPaneCaption(tr("A fine-tune job is running on the backend."), this, LLMsInk::secondary);
    column->addWidget(m_running);
    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsAdaptersGroup::refresh);
    refresh();
}

QPushButton* LLMsAdaptersGroup::useButton(const QString& name) const
{
    for (QPushButton* button : m_rows->findChildren<QPushButton*>()) {
        // Rows replaced a moment ago are out of the layout until they are deleted.
        if (button->property("adapterName").toString() == name && m_rowsLayout->indexOf(button->parentWidget()) >= 0)
            return button;
    }
    return nullptr;
}

void LLMsAdaptersGroup::rebuildRows()
{
    clearLayoutLater(m_rowsLayout);
    for (const MLXAdapter& adapter : std::as_const(m_model->adapters.mlxAdapters)) {
        auto* row = new QWidget(m_rows);
        QHBoxLayout* line = llmsRow(row, 10);
        auto* name = new QLabel(adapter.name, row);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name);
        auto* created = llmsPaneCaption(adapter.created, row, LLMsInk::secondary);
        created->setWordWrap(false);
        line->addWidget(created);
        line->addStretch(1);
        if (adapter.name == m_model->adapters.mlxActiveAdapter) {
            line->addWidget(llmsInked(new QLabel(tr("Active"), row), LLMsInk::ok));
        } else {
            auto* use = new QPushButton(tr("Use"), row);
            use->setProperty("adapterName", adapter.name);
            const QString chosen = adapter.name;
            connect(use, &QPushButton::clicked, this, [this, chosen] { m_model->applyMLXAdapterByUser(chosen); });
            line->addWidget(use);
        }
        m_rowsLayout->addWidget(row);
    }
}

void LLMsAdaptersGroup::refresh()
{
    const LLMsPrefsPaneModel& m = *m_model;
    QString key = m.adapters.mlxActiveAdapter;
    for (const MLXAdapter& adapter : m.adapters.mlxAdapters)
        key += u'\n' + adapter.name + u'\t' + adapter.created;
    if (key != m_rowsKey) {
        m_rowsKey = key;
        rebuildRows();
    }
    const bool training =
        m.adapters.fineTuneStatusRunning || (m.appState() && m.appState()->toolAdapterTrainingOverlay());
    m_empty->setVisible(m.adapters.mlxAdapters.isEmpty());
    m_rows->setVisible(!m.adapters.mlxAdapters.isEmpty());
    m_turnOff->setVisible(!m.adapters.mlxActiveAdapter.isEmpty());
    m_train->setEnabled(!training && !m.adapters.toolAdapterPlanBusy && !m.models.mlxSelectedModel.trimmed().isEmpty());
    m_running->setVisible(m.adapters.fineTuneStatusRunning);
    for (QPushButton* button : m_rows->findChildren<QPushButton*>())
        button->setEnabled(!training);
}
