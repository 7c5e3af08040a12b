#include "kanban/KanbanDrawerTriageBox.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "kanban/KanbanViewModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

KanbanDrawerTriageBox::KanbanDrawerTriageBox(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_taskID(taskID)
{
    setObjectName(QStringLiteral("KanbanDrawerTriageBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    const KavoAppearance look = ThemeLookup::currentAppearance();
    auto* tray = new QLabel(this);
    tray->setPixmap(SymbolIcon::pixmap(QStringLiteral("tray.and.arrow.down"), KavoSystemColors::purple(look), 14,
                                       devicePixelRatioF()));
    auto* title = new QLabel(tr("Triage"), this);
    title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize, true));
    m_specifier = new QLabel(this);
    m_specifier->setTextFormat(Qt::PlainText);
    m_specifier->setFont(KavoFonts::caption(font()));
    setTextColor(m_specifier, ThemeLookup::currentTheme().ink.secondary);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(tr("Reassign to"));
    m_picker->setMaximumWidth(180);
    m_reassign = new QPushButton(tr("Reassign"), this);
    row->addWidget(tray);
    row->addWidget(title);
    row->addWidget(m_specifier);
    row->addStretch(1);
    row->addWidget(m_picker);
    row->addWidget(m_reassign);

    m_confirm = new QMessageBox(QMessageBox::Warning, tr("Stop the running worker and reassign?"), QString(),
                                QMessageBox::NoButton, this);
    QPushButton* stop = m_confirm->addButton(tr("Stop and reassign"), QMessageBox::DestructiveRole);
    m_confirm->addButton(tr("Keep running"), QMessageBox::RejectRole);
    connect(m_confirm, &QMessageBox::finished, this, [this, stop]() {
        if (m_confirm->clickedButton() == stop)
            reassign(true, reassignTarget());
    });
    connect(m_picker, &QComboBox::currentIndexChanged, this,
            [this]() { m_reassign->setEnabled(!reassignTarget().isEmpty()); });
    connect(m_reassign, &QPushButton::clicked, this, [this]() {
        const QString target = reassignTarget();
        if (target.isEmpty())
            return;
        if (m_status == QLatin1String("in_progress")) {
            m_confirm->setText(tr("Stop the running worker and reassign?"));
            m_confirm->setInformativeText(
                QStringLiteral("This seizes the claim and stops the current worker so %1 can pick up the task.").arg(target));
            m_confirm->open();
            return;
        }
        reassign(false, target);
    });
    if (m_viewModel)
        connect(m_viewModel, &KanbanViewModel::jobRosterChanged, this, &KanbanDrawerTriageBox::fillPicker);
    fillPicker();
}

void KanbanDrawerTriageBox::setTask(const QString& status, const std::optional<QString>& specifierProfile)
{
    m_status = status;
    fillPicker();
    m_specifier->setVisible(specifierProfile.has_value());
    m_specifier->setText(QStringLiteral("\u2192 ") + specifierProfile.value_or(QString()));
}

QString KanbanDrawerTriageBox::reassignTarget() const
{
    return m_picker->currentData().toString();
}

void KanbanDrawerTriageBox::fillPicker()
{
    if (!m_viewModel)
        return;
    const QString chosen = reassignTarget();
    m_picker->clear();
    m_picker->addItem(tr("Select profile\u2026"), QString());
    for (const QString& profile : m_viewModel->assigneeOptions()) {
        if (profile != QLatin1String("triage"))
            m_picker->addItem(m_viewModel->displayName(profile), profile);
    }
    m_picker->setCurrentIndex(qMax(0, m_picker->findData(chosen)));
    m_reassign->setEnabled(!reassignTarget().isEmpty());
}

void KanbanDrawerTriageBox::reassign(bool force, const QString& target)
{
    KanbanViewModel* model = m_viewModel;
    if (!model)
        return;
    const QString id = m_taskID;
    // The board shows the backend's view afterwards, whatever the outcome.
    model->runDetached([model, id, target, force](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> reassigning = model->reassignTask(token, id, target, force);
        co_await token.task(std::move(reassigning));
        QCoro::Task<> hydrating = model->hydrate(token);
        co_await token.task(std::move(hydrating));
    });
}

void KanbanDrawerTriageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, withAlpha(KavoSystemColors::purple(ThemeLookup::currentAppearance()), 0.06));
}
