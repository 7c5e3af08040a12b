#include "chat/bubbles/PriorToolsFolder.h"

#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

PriorToolsFolder::PriorToolsFolder(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* label = new QWidget(this);
    m_label = label;
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(4);
    m_disclosure = new QToolButton(label);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFocusPolicy(Qt::NoFocus);
    m_disclosure->setCursor(Qt::PointingHandCursor);
    m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    m_count = new QLabel(label);
    m_count->setFont(ToolViewStyle::caption(true));
    m_prior = new QLabel(tr("prior"), label);
    m_prior->setFont(ToolViewStyle::caption());
    m_dot = new QLabel(QStringLiteral("·"), label);
    m_dot->setFont(ToolViewStyle::caption());
    m_failure = new QLabel(label);
    m_failure->setFont(ToolViewStyle::caption());
    labelRow->addWidget(m_disclosure);
    labelRow->addWidget(m_count);
    labelRow->addWidget(m_prior);
    labelRow->addWidget(m_dot);
    labelRow->addWidget(m_failure);
    labelRow->addStretch(1);
    column->addWidget(label);
    // The whole label line opens the folder.
    for (QLabel* part : {m_count, m_prior, m_dot, m_failure})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_disclosure, &QToolButton::clicked, this, &PriorToolsFolder::toggleExpanded);

    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 4, 0, 0);
    m_rowsLayout->setSpacing(6);
    m_rows->setVisible(false);
    column->addWidget(m_rows);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { refresh(); });
}

bool PriorToolsFolder::eventFilter(QObject* watched, QEvent* event)
{
    // The whole label line opens and closes the folder, like the chevron.
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggleExpanded();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString PriorToolsFolder::accessibilityText(qsizetype count, int failureCount)
{
    const QString base = QString::number(count) + QStringLiteral(" prior tools");
    if (failureCount == 1)
        return base + QStringLiteral(", 1 failed");
    if (failureCount != 0)
        return base + QStringLiteral(", ") + QString::number(failureCount) + QStringLiteral(" failed");
    return base;
}

QString PriorToolsFolder::failureText(int failureCount)
{
    if (failureCount < 1)
        return {};
    if (failureCount == 1)
        return tr("1 failed");
    return QString::number(failureCount) + tr(" failed");
}

void PriorToolsFolder::setState(const QList<WorkPanelToolItem>& items, bool expanded, const QSet<QUuid>& expandedPriorIDs,
                                int failureCount, const QString& threadID)
{
    m_items = items;
    m_expanded = expanded;
    m_expandedIDs = expandedPriorIDs;
    m_failureCount = failureCount;
    m_threadID = threadID;
    refresh();
}

void PriorToolsFolder::toggleExpanded()
{
    m_expanded = !m_expanded;
    refresh();
    if (m_expanded)
        WorkPanelMotion::fadeIn(m_rows, WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
    emit expandedChanged(m_expanded);
}

void PriorToolsFolder::toggleRow(const WorkPanelToolItem& item, bool isOpen)
{
    if (isOpen)
        m_expandedIDs.remove(item.id());
    else
        m_expandedIDs.insert(item.id());
    refresh();
    if (!isOpen) {
        if (ToolOutputPreviewView* preview = rowPreview(item.id()))
            WorkPanelMotion::fadeIn(preview, WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
    }
    emit expandedPriorIDsChanged(m_expandedIDs);
}

QToolButton* PriorToolsFolder::rowButton(const QUuid& id) const
{
    const auto it = m_rowWidgets.constFind(id);
    return it == m_rowWidgets.constEnd() ? nullptr : it->button.data();
}

ToolOutputPreviewView* PriorToolsFolder::rowPreview(const QUuid& id) const
{
    const auto it = m_rowWidgets.constFind(id);
    return it == m_rowWidgets.constEnd() ? nullptr : it->preview.data();
}

void PriorToolsFolder::refresh()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    const int glyph = QFontMetrics(m_count->font()).height() - 2;
    m_disclosure->setIconSize(QSize(glyph, glyph));
    m_disclosure->setIcon(QIcon(ToolViewStyle::chevron(colors.secondary, glyph, m_expanded, devicePixelRatioF())));
    m_count->setText(QString::number(m_items.size()));
    setTextColor(m_count, colors.secondary);
    setTextColor(m_prior, colors.secondary);
    setTextColor(m_dot, colors.tertiary);
    QColor red = colors.red;
    red.setAlphaF(0.85f);
    setTextColor(m_failure, red);
    m_dot->setVisible(m_failureCount >= 1);
    m_failure->setVisible(m_failureCount >= 1);
    m_failure->setText(failureText(m_failureCount));
    const QString label = accessibilityText(m_items.size(), m_failureCount);
    setAccessibleName(label);
    m_disclosure->setAccessibleName(label);
    m_rows->setVisible(m_expanded);

    // Rows are kept per message id, so open previews keep their own state across updates.
    QSet<QUuid> present;
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        const WorkPanelToolItem& item = m_items[index];
        present.insert(item.id());
        Row& row = m_rowWidgets[item.id()];
        if (!row.widget) {
            row.widget = new QWidget(m_rows);
            auto* rowColumn = new QVBoxLayout(row.widget);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(4);
            row.button = new QToolButton(row.widget);
            row.button->setAutoRaise(true);
            row.button->setFocusPolicy(Qt::NoFocus);
            row.button->setCursor(Qt::PointingHandCursor);
            row.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row.button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
            auto* buttonRow = new QHBoxLayout(row.button);
            buttonRow->setContentsMargins(0, 0, 0, 0);
            buttonRow->setSpacing(6);
            row.icon = new QLabel(row.button);
            auto* title = new VerbSheenText(row.button);
            title->setObjectName(QStringLiteral("priorToolTitle"));
            title->setTextFont(ToolViewStyle::caption());
            row.chevron = new QLabel(row.button);
            buttonRow->addWidget(row.icon);
            buttonRow->addWidget(title, 1);
            buttonRow->addWidget(row.chevron);
            row.button->setMinimumHeight(QFontMetrics(title->textFont()).height() + 2);
            for (QWidget* part : {static_cast<QWidget*>(row.icon.data()), static_cast<QWidget*>(title),
                                  static_cast<QWidget*>(row.chevron.data())})
                part->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowColumn->addWidget(row.button);
            const QUuid id = item.id();
            connect(row.button, &QToolButton::clicked, this, [this, id] {
                for (const WorkPanelToolItem& current : m_items) {
                    if (current.id() == id) {
                        toggleRow(current, m_expandedIDs.contains(id));
                        return;
                    }
                }
            });
        }
        m_rowsLayout->insertWidget(int(index), row.widget);
        updateRow(row, item, m_expandedIDs.contains(item.id()));
    }
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (!present.contains(it.key())) {
            delete it->widget.data();
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
}

void PriorToolsFolder::updateRow(Row& row, const WorkPanelToolItem& item, bool open)
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    const bool failed = item.isFailed();
    auto* title = row.button->findChild<VerbSheenText*>(QStringLiteral("priorToolTitle"));
    const QString text = WorkPanelToolItem::withoutEllipsis(item.title());
    title->setText(text);
    title->setBaseColor(colors.secondary);
    const int glyph = QFontMetrics(title->textFont()).height() - 2;
    row.icon->setPixmap(SymbolIcon::pixmap(item.finishedSymbol(), failed ? colors.red : colors.secondary, glyph,
                                           devicePixelRatioF()));
    row.chevron->setPixmap(ToolViewStyle::chevron(colors.tertiary, glyph - 2, open, devicePixelRatioF()));
    row.button->setAccessibleName(text + QStringLiteral(", ") + item.finishedStateText());
    row.button->setAccessibleDescription(open ? tr("Hides tool output") : tr("Shows tool output"));

    if (open) {
        ToolOutputPreview inputs;
        inputs.toolName = item.message.toolName;
        inputs.displayVerb = item.title();
        inputs.isInProgress = false;
        inputs.setOutcome(item.message.toolSuccess, item.message.toolDeclined);
        inputs.rawText = item.message.text;
        inputs.argsSummary = item.message.toolArgsSummary;
        inputs.threadID = m_threadID;
        inputs.showsRawOutput = true;
        if (row.preview) {
            row.preview->setInputs(inputs);
        } else {
            row.preview = new ToolOutputPreviewView(inputs, row.widget);
            row.widget->layout()->addWidget(row.preview);
        }
    } else if (row.preview) {
        delete row.preview.data();
    }
}
