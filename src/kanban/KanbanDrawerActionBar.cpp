#include "kanban/KanbanDrawerActionBar.h"

#include "kanban/KanbanCard.h"
#include "kanban/KanbanViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

KanbanDrawerActionBar::KanbanDrawerActionBar(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_taskID(taskID)
{
    setObjectName(QStringLiteral("KanbanDrawerActionBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_unblock = new QPushButton(tr("Unblock"), this);
    m_unblock->setDefault(true);
    m_reason = new QLineEdit(this);
    m_reason->setPlaceholderText(tr("Block reason"));
    m_reason->setMaximumWidth(200);
    m_block = new QPushButton(tr("Block"), this);
    m_block->setAutoDefault(false);
    m_cancel = new QPushButton(this);
    m_cancel->setAutoDefault(false);
    m_restart = new QPushButton(tr("Restart"), this);
    m_restart->setDefault(true);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("KanbanDrawerClose"));
    m_close->setAutoDefault(false);
    for (QWidget* item : std::initializer_list<QWidget*>{m_unblock, m_reason, m_block, m_cancel, m_restart})
        row->addWidget(item);
    row->addStretch(1);
    row->addWidget(m_close);

    // Each move runs to its end even when the drawer closes meanwhile.
    const auto run = [this](std::function<QCoro::Task<>(KanbanViewModel*, CancelToken, QString)> move) {
        KanbanViewModel* model = m_viewModel;
        if (!model)
            return;
        const QString id = m_taskID;
        model->runDetached([model, id, move](CancelToken token) { return move(model, token, id); });
    };
    connect(m_unblock, &QPushButton::clicked, this, [run] {
        run([](KanbanViewModel* model, CancelToken token, QString id) { return model->unblockTask(token, id); });
    });
    connect(m_restart, &QPushButton::clicked, this, [run] {
        run([](KanbanViewModel* model, CancelToken token, QString id) { return model->restartTask(token, id); });
    });
    connect(m_cancel, &QPushButton::clicked, this, [this, run] {
        // A second press while the first request runs sends nothing.
        if (m_viewModel && m_viewModel->cancellingTaskIDs().contains(m_taskID))
            return;
        run([](KanbanViewModel* model, CancelToken token, QString id) { return model->cancelTask(token, id); });
    });
    connect(m_block, &QPushButton::clicked, this, [this, run] {
        const QString reason = blockReason(m_reason->text());
        run([reason](KanbanViewModel* model, CancelToken token, QString id) { return model->blockTask(token, id, reason); });
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->setSelectedTaskID(std::nullopt);
    });
    if (m_viewModel) {
        connect(m_viewModel, &KanbanViewModel::tasksChanged, this, &KanbanDrawerActionBar::refresh);
        connect(m_viewModel, &KanbanViewModel::runsChanged, this, &KanbanDrawerActionBar::refresh);
        connect(m_viewModel, &KanbanViewModel::cancellingTaskIDsChanged, this, &KanbanDrawerActionBar::refresh);
    }
    refresh();
}

QString KanbanDrawerActionBar::blockReason(const QString& typed)
{
    return typed.isEmpty() ? QStringLiteral("manual") : typed;
}

void KanbanDrawerActionBar::refresh()
{
    if (!m_viewModel)
        return;
    QString status;
    for (const KanbanTask& task : m_viewModel->tasks()) {
        if (task.id == m_taskID) {
            status = task.status;
            break;
        }
    }
    const bool blocked = status == QLatin1String("blocked");
    const bool done = status == QLatin1String("done");
    const bool cancelled = status == QLatin1String("cancelled");
    const bool open = !blocked && !done && !cancelled;
    m_unblock->setVisible(blocked);
    m_unblock->setToolTip(KanbanCard::hasGivenUp(m_viewModel->runsByTask().value(m_taskID))
                              ? tr("Move back to Ready and retry")
                              : tr("Move back to Ready"));
    m_cancel->setVisible(blocked || open);
    m_cancel->setText(blocked ? tr("Cancel task") : tr("Cancel"));
    m_cancel->setEnabled(!m_viewModel->cancellingTaskIDs().contains(m_taskID));
    m_reason->setVisible(open);
    m_block->setVisible(open);
    m_restart->setVisible(cancelled);
}
