#include "window/MainWindowSplitRepresentable.h"

#include "design/ReadingTabOrder.h"
#include "platform/UserDefaults.h"

#include <QList>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

MainWindowSplitRepresentable::Placement MainWindowSplitRepresentable::placeDividers(
    qreal total, qreal thickness, qreal minFirst, qreal currentFirst, bool visible, qreal rightPreferred,
    qreal firstPreferred)
{
    Placement placement;
    const qreal maxFirst = visible ? total - mainColumnMinWidth - rightPaneMinWidth - 2 * thickness
                                   : total - mainColumnMinWidth - thickness;
    const qreal upper = minFirst <= maxFirst ? maxFirst : minFirst;
    // A remembered first-column width counts only where the column's minimum is the narrow one.
    qreal desired = (std::abs(minFirst - defaultFirstColumnMinWidth) < 0.5 && minFirst <= firstPreferred)
                        ? firstPreferred
                        : currentFirst;
    if (desired <= minFirst)
        desired = minFirst;
    placement.firstWidth = std::max(minFirst, std::min(upper, desired));
    if (!visible) {
        placement.divider1 = total - thickness;
        return placement;
    }
    const qreal rightMax =
        std::min(rightPaneMaxWidth, std::max(rightPaneMinWidth, total - minFirst - mainColumnMinWidth - 2 * thickness));
    const qreal right = std::min(rightMax, std::max(rightPaneMinWidth, rightPreferred));
    const qreal low = placement.firstWidth + thickness + mainColumnMinWidth;
    const qreal high = std::max(low, total - rightPaneMinWidth - thickness);
    placement.divider1 = std::min(high, std::max(low, total - right - thickness));
    placement.reportedRightWidth = right;
    return placement;
}

void MainWindowSplitRepresentable::clearStoredSubviewFrames(const QString& name)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString prefix = QLatin1String(subviewFramesPrefix) + name;
    for (const QString& key : defaults.keys()) {
        if (key.startsWith(prefix))
            defaults.remove(key);
    }
}

MainWindowSplitRepresentable::MainWindowSplitRepresentable(QWidget* firstColumn, QWidget* mainColumn,
                                                           QWidget* rightPane, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("kavo.main.split"));
    setHandleWidth(1);
    setChildrenCollapsible(false);
    for (QWidget* pane : {firstColumn, mainColumn, rightPane})
        addWidget(pane ? pane : new QWidget);
    widget(1)->setMinimumWidth(int(mainColumnMinWidth));
    widget(2)->setMinimumWidth(0);
    setCollapsible(2, true);
    // Only the main column follows the window's width.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setStretchFactor(2, 0);
    connect(this, &QSplitter::splitterMoved, this, [this] { handleSubviewResize(); });
    // The first placement waits until the split has its size in the window.
    QTimer::singleShot(0, this, [this] {
        applyLayout(m_lastRightPaneVisible, m_lastPreferredRightPaneWidth, m_lastPreferredFirstColumnWidth);
    });
}

void MainWindowSplitRepresentable::setFirstColumnMinWidth(qreal width)
{
    m_firstColumnMinWidth = width;
    if (QWidget* first = widget(0))
        first->setMinimumWidth(int(std::ceil(width)));
}

void MainWindowSplitRepresentable::applyAutosaveName(const QString& name)
{
    if (m_currentAutosaveName && *m_currentAutosaveName == name)
        return;
    m_currentAutosaveName = name;
    clearStoredSubviewFrames(name);
}

void MainWindowSplitRepresentable::applyLayout(bool visible, qreal rightPreferred, qreal firstPreferred)
{
    m_lastRightPaneVisible = visible;
    m_lastPreferredRightPaneWidth = rightPreferred;
    m_lastPreferredFirstColumnWidth = firstPreferred;
    if (count() != 3 || m_isApplyingLayout)
        return;
    const qreal total = width();
    if (total <= 0)
        return;
    m_isApplyingLayout = true;
    const qreal t = dividerThickness();
    const qreal currentFirst = sizes().value(0);
    const Placement placement =
        placeDividers(total, t, m_firstColumnMinWidth, currentFirst, visible, rightPreferred, firstPreferred);
    int first = int(std::lround(placement.firstWidth));
    if (std::abs(currentFirst - placement.firstWidth) <= 0.5)
        first = int(currentFirst);
    const int divider1 = int(std::lround(placement.divider1));
    const int right = std::max(0, int(total) - divider1 - int(t));
    const int middle = std::max(0, divider1 - first - int(t));
    setSizes({first, middle, right});
    if (placement.reportedRightWidth && onRightPaneWidthChanged)
        onRightPaneWidthChanged(*placement.reportedRightWidth);
    m_didSeedInitialLayout = true;
    m_isApplyingLayout = false;
}

void MainWindowSplitRepresentable::handleSubviewResize()
{
    if (count() != 3 || m_isApplyingLayout)
        return;
    const QList<int> widths = sizes();
    if (std::abs(m_firstColumnMinWidth - defaultFirstColumnMinWidth) < 0.5 && m_didSeedInitialLayout) {
        const qreal w = widths.value(0);
        if (w >= m_firstColumnMinWidth && std::abs(w - m_lastReportedFirstColumnWidth) > 0.5) {
            m_lastReportedFirstColumnWidth = w;
            if (onFirstColumnWidthChanged)
                onFirstColumnWidthChanged(w);
        }
    }
    const qreal total = width();
    const qreal t = dividerThickness();
    const qreal r = widths.value(2);
    if (r <= 1) {
        if (!m_suppressAuxiliaryCollapseCallbacks) {
            QTimer::singleShot(0, this, [self = QPointer(this)] {
                if (self && self->onRightPaneCollapsed)
                    self->onRightPaneCollapsed();
            });
        } else if (m_lastRightPaneVisible
                   && total >= m_firstColumnMinWidth + mainColumnMinWidth + rightPaneMinWidth + 2 * t - 1) {
            applyLayout(true, m_lastPreferredRightPaneWidth, m_lastPreferredFirstColumnWidth);
        }
    } else if (r >= rightPaneMinWidth) {
        if (onRightPaneWidthChanged)
            onRightPaneWidthChanged(std::min(r, rightPaneMaxWidth));
    }
}

bool MainWindowSplitRepresentable::focusNextPrevChild(bool next)
{
    // Tab goes through the panes from the left, not in the order their controls were made.
    QList<QWidget*> panes;
    for (int i = 0; i < count(); ++i)
        panes << widget(i);
    if (ReadingTabOrder::moveFocus(window(), panes, next))
        return true;
    return QSplitter::focusNextPrevChild(next);
}

void MainWindowSplitRepresentable::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    handleSubviewResize();
}
