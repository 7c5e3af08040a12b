#include "kanban/KanbanCreateSheet.h"

#include "app/ModalDialogs.h"
#include "design/KavoFonts.h"
#include "kanban/KanbanViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

KanbanCreateSheet::KanbanCreateSheet(KanbanViewModel* viewModel, QWidget* parent) : QDialog(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("KanbanCreateSheet"));
    setWindowTitle(tr("New kanban task"));
    makeDialogModalOver(this, parent ? parent->window() : nullptr);
    setMinimumWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(tr("New kanban task"), this);
    heading->setFont(KavoFonts::withPixelSize(font(), 17, true));
    column->addWidget(heading);
    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(tr("Title"));
    column->addWidget(m_title);
    m_body = new QPlainTextEdit(this);
    m_body->setMinimumHeight(120);
    column->addWidget(m_body);
    auto* row = new QHBoxLayout;
    m_assignee = new QLineEdit(QStringLiteral("general"), this);
    m_assignee->setPlaceholderText(tr("Assignee"));
    m_assignee->setMaximumWidth(160);
    m_priority = new QSpinBox(this);
    m_priority->setRange(1, 9);
    m_priority->setValue(3);
    m_priority->setPrefix(tr("Priority "));
    m_priority->setMaximumWidth(160);
    m_tags = new QLineEdit(this);
    m_tags->setPlaceholderText(tr("Tags (comma-separated)"));
    row->addWidget(m_assignee);
    row->addWidget(m_priority);
    row->addWidget(m_tags, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = new QPushButton(tr("Create"), this);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &KanbanCreateSheet::create);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    connect(m_title, &QLineEdit::textChanged, this, &KanbanCreateSheet::updateCreateEnabled);
    connect(m_assignee, &QLineEdit::textChanged, this, &KanbanCreateSheet::updateCreateEnabled);
    updateCreateEnabled();
}

QStringList KanbanCreateSheet::parseTags(const QString& input)
{
    QStringList tags;
    for (const QString& piece : input.split(u',', Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && (piece.at(start) == u' ' || piece.at(start) == u'\t'))
            ++start;
        while (end > start && (piece.at(end - 1) == u' ' || piece.at(end - 1) == u'\t'))
            --end;
        if (end > start)
            tags << piece.mid(start, end - start);
    }
    return tags;
}

bool KanbanCreateSheet::isBlank(const QString& text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

void KanbanCreateSheet::updateCreateEnabled()
{
    m_create->setEnabled(!m_creating && !isBlank(m_title->text()) && !isBlank(m_assignee->text()));
}

void KanbanCreateSheet::create()
{
    KanbanViewModel* model = m_viewModel;
    if (!model || m_creating || !m_create->isEnabled())
        return;
    const QString title = m_title->text();
    const QString body = m_body->toPlainText();
    const QString assignee = m_assignee->text();
    const qint64 priority = m_priority->value();
    const QStringList tags = parseTags(m_tags->text());
    // One request at a time: a second press would file the task twice.
    m_creating = true;
    updateCreateEnabled();
    m_request.start([this, model, title, body, assignee, priority, tags](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<KanbanTask>> filing =
            model->createTask(token, title, body, assignee, priority, tags, QStringList(), QString());
        const std::optional<KanbanTask> created = co_await token.task(std::move(filing));
        m_creating = false;
        if (created) {
            accept();
        } else {
            // Kept open with what was typed; the board shows the error.
            updateCreateEnabled();
        }
    });
}
