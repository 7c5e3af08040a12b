#include "design/TopControlButtons.h"

#include "design/BareGlyphCell.h"
#include "design/InlineStatusBanner.h"
#include "design/InnerPopupEscape.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuStaysInWindow.h"
#include "design/MenuToolButton.h"
#include "design/PopupPlacement.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <utility>

namespace {

// Calls a copy of `function`: the call may give the row new inputs, which replace (and would
// destroy mid-call) the function being called.
template <typename Function, typename... Args>
void callCopy(const Function& function, Args&&... args)
{
    if (const Function copy = function)
        copy(std::forward<Args>(args)...);
}

QString filledSymbol(const QString& symbol, bool filled)
{
    return filled ? symbol + QStringLiteral(".fill") : symbol;
}

// A glyph button with a count capsule over its top-trailing corner.
class BadgedButton : public MenuToolButton
{
public:
    using MenuToolButton::MenuToolButton;
    QString badge;
    QColor badgeFill;
    QPoint badgeOffset{8, -7};

protected:
    void paintEvent(QPaintEvent* event) override
    {
        MenuToolButton::paintEvent(event);
        if (badge.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setPixelSize(9);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QSize text(metrics.horizontalAdvance(badge), metrics.height());
        const QSizeF capsule(std::max(text.width() + 8, text.height() + 2), text.height() + 2);
        // Over the glyph's top-trailing corner, kept inside the cell, which clips its children.
        const QPointF centre = QPointF(rect().center()) + QPointF(badgeOffset);
        QRectF box(centre.x() - capsule.width() / 2, centre.y() - capsule.height() / 2, capsule.width(), capsule.height());
        box.moveRight(std::min(box.right(), qreal(width())));
        box.moveTop(std::max(box.top(), qreal(0)));
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, badgeFill);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, badge);
    }
};

} // namespace

TopControlButtons::ControlSet TopControlButtons::chooseSet(const Inputs& inputs)
{
    if (inputs.knowledgePane)
        return ControlSet::knowledge;
    if (inputs.resultsPane)
        return ControlSet::results;
    if (inputs.vaultPane)
        return ControlSet::vault;
    return ControlSet::chat;
}

bool TopControlButtons::isCalmMotion(bool reduceMotion, const QString& rawMotionPref)
{
    return reduceMotion || rawMotionPref == QLatin1String("calm");
}

QString TopControlButtons::badgeText(int count)
{
    if (count < 1)
        return {};
    return count <= 99 ? QString::number(count) : QStringLiteral("99+");
}

QString TopControlButtons::activityHelp(int count)
{
    if (count < 1)
        return tr("Activity Feed");
    return tr("Activity Feed — %1 new").arg(badgeText(count));
}

QString TopControlButtons::activityAccessibilityLabel(int count)
{
    if (count < 1)
        return tr("Activity Feed");
    return tr("Activity Feed, %1 new").arg(qint64(count));
}

QColor TopControlButtons::badgeColor(const std::optional<TrustSeverity>& severity, const KavoTheme& theme)
{
    if (!severity)
        return theme.ink.secondary;
    return InlineStatusBanner::tone(theme, *severity);
}

TopControlButtons::TopControlButtons(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    setObjectName(QStringLiteral("TopControlButtons"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    m_row->setAlignment(Qt::AlignVCenter);
    rebuild();
}

void TopControlButtons::setInputs(const Inputs& inputs)
{
    // The window hands new inputs on every change it sees (a reply starting, a status update): the
    // controls read their callbacks from here when pressed, so the same drawing keeps them, and a
    // screen reader does not see the whole row go and come back.
    const bool same = drawnAlike(m_inputs, inputs);
    m_inputs = inputs;
    if (!same)
        rebuild();
}

bool TopControlButtons::drawnAlike(const Inputs& a, const Inputs& b)
{
    const auto paneAlike = [](const std::optional<PaneActions>& x, const std::optional<PaneActions>& y) {
        if (x.has_value() != y.has_value())
            return false;
        return !x || (x->selected == y->selected && x->visible == y->visible && x->graphAvailable == y->graphAvailable);
    };
    return a.kanbanPresented == b.kanbanPresented && a.rightPane == b.rightPane && a.activityBadge == b.activityBadge
        && a.theme == b.theme && a.reduceMotion == b.reduceMotion && a.rawMotionPref == b.rawMotionPref
        && a.chrome == b.chrome && a.inboxCount == b.inboxCount && paneAlike(a.knowledgePane, b.knowledgePane)
        && paneAlike(a.resultsPane, b.resultsPane) && paneAlike(a.vaultPane, b.vaultPane);
}

QToolButton* TopControlButtons::controlNamed(const QString& objectName) const
{
    return findChild<QToolButton*>(objectName);
}

void TopControlButtons::addControl(QToolButton* control)
{
    if (m_inputs.chrome == TopControlChrome::bareCanvas) {
        control->setAutoRaise(true);
        auto* cell = new BareGlyphCell(control, this);
        m_row->addWidget(cell);
        m_controls << cell;
    } else {
        m_controls << control;
        m_row->addWidget(control);
    }
}

QToolButton* TopControlButtons::glyphButton(const QString& name, const QString& symbol, bool filled,
    const QString& help, const QString& accessibility, std::function<void()> action)
{
    auto* button = new BadgedButton(this);
    button->setObjectName(name);
    button->setIcon(SymbolIcon::icon(filledSymbol(symbol, filled)));
    button->setProperty("symbol", filledSymbol(symbol, filled));
    button->setToolTip(help);
    button->setAccessibleName(accessibility);
    // The raised button's own focus fill is too faint to find on the dark canvas.
    KeyboardFocusRing::attach(button, 6);
    if (action)
        connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

QToolButton* TopControlButtons::activityFeedButton(bool active, std::function<void()> action)
{
    const int count = m_inputs.activityBadge.count;
    auto* button = static_cast<BadgedButton*>(glyphButton(QStringLiteral("activityFeed"),
        QStringLiteral("list.bullet.rectangle.portrait"), active, activityHelp(count), activityAccessibilityLabel(count),
        std::move(action)));
    button->badge = badgeText(count);
    button->badgeFill = badgeColor(m_inputs.activityBadge.severity, m_inputs.theme);
    button->setCheckable(false);
    button->setProperty("selectedTrait", active);
    return button;
}

QToolButton* TopControlButtons::inboxButton()
{
    const int count = m_inputs.inboxCount;
    const QColor tint = count > 0 ? m_inputs.theme.status.warn : m_inputs.theme.ink.primary;
    auto* button = static_cast<BadgedButton*>(glyphButton(QStringLiteral("onMyMind"), QStringLiteral("tray.fill"), false,
        tr("On my mind"), tr("On my mind"), [this] { setInboxPopoverShown(!inboxPopoverShown()); }));
    button->setIcon(SymbolIcon::tinted(QStringLiteral("tray.fill"), tint));
    button->setProperty("tint", tint);
    button->badge = count > 0 ? QString::number(count) : QString();
    button->badgeFill = m_inputs.theme.status.warn;
    return button;
}

QToolButton* TopControlButtons::moreMenu()
{
    const QString help = tr("More tools and Mission Control");
    const bool bare = m_inputs.chrome == TopControlChrome::bareCanvas;
    auto* button = glyphButton(QStringLiteral("moreMenu"), QStringLiteral("ellipsis.circle"), false, help,
        bare ? help : QString(), nullptr);
    auto* menu = new QMenu(button);
    auto toggle = [this](RightPane pane) {
        return [this, pane] {
            callCopy(m_inputs.onTogglePane, pane);
        };
    };
    menu->addAction(SymbolIcon::icon(QStringLiteral("terminal")), tr("Terminal"), this, toggle(RightPane::terminal));
    menu->addAction(SymbolIcon::icon(QStringLiteral("eye")), tr("Live View"), this, toggle(RightPane::liveView));
    menu->addAction(SymbolIcon::icon(QStringLiteral("point.3.connected.trianglepath.dotted")), tr("Mesh Activity"), this,
        toggle(RightPane::mesh));
    menu->addSeparator();
    menu->addAction(SymbolIcon::icon(QStringLiteral("square.grid.2x2")), tr("Mission Control"), this, [this] {
        callCopy(m_inputs.onToggleMissionControl);
    });
    button->setMenu(menu);
    // The button ends the toolbar at the window's edge: the menu opens towards the window.
    MenuStaysInWindow::install(menu, button);
    button->setPopupMode(QToolButton::InstantPopup);
    static_cast<BadgedButton*>(button)->setMenuArrowHidden(bare);
    return button;
}

void TopControlButtons::addPaneSet(const PaneActions& pane, ControlSet set)
{
    auto active = [&pane](const QString& name) { return pane.visible && pane.selected == name; };
    auto toggle = [this, set](const QString& name) {
        return [this, set, name] {
            const std::optional<PaneActions>& actions = set == ControlSet::knowledge ? m_inputs.knowledgePane
                : set == ControlSet::results                                       ? m_inputs.resultsPane
                                                                                   : m_inputs.vaultPane;
            if (actions)
                callCopy(actions->onToggle, name);
        };
    };
    auto openGraph = [this, set] {
        const std::optional<PaneActions>& actions = set == ControlSet::knowledge ? m_inputs.knowledgePane : m_inputs.vaultPane;
        if (actions)
            callCopy(actions->onOpenGraph);
    };
    const QString chatHelp = set == ControlSet::knowledge ? QStringLiteral("Ask about this folder or document")
        : set == ControlSet::results                      ? QStringLiteral("Ask about this result")
                                                          : QStringLiteral("Ask about this note");
    auto* chat = glyphButton(QStringLiteral("paneChat"), QStringLiteral("text.bubble"), active(QStringLiteral("chat")), chatHelp,
        QStringLiteral("Chat"), toggle(QStringLiteral("chat")));
    chat->setProperty("selectedTrait", active(QStringLiteral("chat")));
    addControl(chat);
    if (set != ControlSet::results) {
        auto* graph = glyphButton(QStringLiteral("paneGraph"), QStringLiteral("circle.hexagongrid"), false,
            QStringLiteral("Show Graph"),
            set == ControlSet::knowledge ? QStringLiteral("Knowledge Graph") : QStringLiteral("Note graph"), openGraph);
        graph->setEnabled(pane.graphAvailable);
        addControl(graph);
    }
    if (set == ControlSet::knowledge) {
        auto* related = glyphButton(QStringLiteral("paneRelated"), QStringLiteral("link"), active(QStringLiteral("related")),
            QStringLiteral("Related documents"), QStringLiteral("Related"), toggle(QStringLiteral("related")));
        related->setProperty("selectedTrait", active(QStringLiteral("related")));
        addControl(related);
    }
    addControl(activityFeedButton(active(QStringLiteral("activity")), toggle(QStringLiteral("activity"))));
}

void TopControlButtons::rebuild()
{
    // A rebuild may come from a control's own click or its menu's action, while that control is
    // still in its event: the old controls go once their events are over, nameless meanwhile so
    // that lookups find the new ones, and the keys move to the control of the same name. So do
    // the keys the window gives back when it is active again (a theme chosen in Settings).
    QString focused;
    QWidget* focus = window()->focusWidget();
    for (QWidget* control : std::as_const(m_controls)) {
        auto* button = qobject_cast<QToolButton*>(control);
        if (!button)
            button = control->findChild<QToolButton*>();
        if (button && focus && (focus == control || control->isAncestorOf(focus)))
            focused = button->objectName();
        if (button)
            button->setObjectName(QString());
        m_row->removeWidget(control);
        control->hide();
        control->deleteLater();
    }
    m_controls.clear();
    m_set = chooseSet(m_inputs);
    switch (m_set) {
    case ControlSet::knowledge:
        addPaneSet(*m_inputs.knowledgePane, m_set);
        break;
    case ControlSet::results:
        addPaneSet(*m_inputs.resultsPane, m_set);
        break;
    case ControlSet::vault:
        addPaneSet(*m_inputs.vaultPane, m_set);
        break;
    case ControlSet::chat: {
        auto toggle = [this](RightPane pane) {
            return [this, pane] {
                callCopy(m_inputs.onTogglePane, pane);
            };
        };
        addControl(inboxButton());
        // In the chat set the activity glyph is never drawn active.
        addControl(activityFeedButton(false, toggle(RightPane::activity)));
        const bool dashboard = m_inputs.rightPane == RightPane::pluginDashboard;
        addControl(glyphButton(QStringLiteral("pluginDashboard"), QStringLiteral("puzzlepiece.extension"), dashboard,
            tr("Plugin Dashboard"), tr("Plugin Dashboard"), toggle(RightPane::pluginDashboard)));
        const bool kanban = m_inputs.kanbanPresented;
        addControl(glyphButton(QStringLiteral("kanbanBoard"), QStringLiteral("rectangle.split.3x1"), kanban,
            tr("Kanban Board"), QString(), [this] {
                callCopy(m_inputs.onToggleKanban);
            }));
        addControl(moreMenu());
        break;
    }
    }
    updateGeometry();
    if (QToolButton* again = focused.isEmpty() ? nullptr : controlNamed(focused))
        again->setFocus(Qt::OtherFocusReason);
}

bool TopControlButtons::inboxPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void TopControlButtons::setInboxPopoverShown(bool shown)
{
    if (shown == inboxPopoverShown())
        return;
    if (!shown) {
        m_popover->close();
        emit inboxPopoverShownChanged(false);
        return;
    }
    QToolButton* anchor = controlNamed(QStringLiteral("onMyMind"));
    if (!anchor || !m_inputs.makeInboxView)
        return;
    if (!m_popover) {
        auto* popover = new QWidget(this, Qt::Popup);
        popover->setAttribute(Qt::WA_DeleteOnClose);
        // The panel draws on the popover's surface, which follows the theme.
        popover->setAutoFillBackground(true);
        setPaletteColor(popover, QPalette::Window, m_inputs.theme.surface.panel);
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(8, 8, 8, 8);
        // The inbox changes panels while open (it reloads as it opens): the popover takes the
        // height its wrapped texts need each time.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(m_inputs.makeInboxView());
        connect(popover, &QObject::destroyed, this, [this] { emit inboxPopoverShownChanged(false); });
        popover->installEventFilter(this);
        // Escape in the filter's open list closes that list only.
        InnerPopupEscape::keepFor(popover);
        m_popover = popover;
    }
    m_popover->adjustSize();
    placeInboxPopover();
    m_popover->show();
    emit inboxPopoverShownChanged(true);
}

void TopControlButtons::placeInboxPopover()
{
    QToolButton* anchor = controlNamed(QStringLiteral("onMyMind"));
    if (m_popover && anchor)
        m_popover->move(PopupPlacement::under(anchor, m_popover->size(), PopupAlignment::centred, 4));
}

bool TopControlButtons::eventFilter(QObject* watched, QEvent* event)
{
    // A popover that grew stays under its button and inside the window.
    if (watched == m_popover && event->type() == QEvent::Resize && m_popover->isVisible())
        placeInboxPopover();
    return QWidget::eventFilter(watched, event);
}
