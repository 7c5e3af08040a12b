#include "window/sidebar/SidebarModeRail.h"

#include "design/ColorAlpha.h"
#include "design/KavoLayout.h"
#include "design/KavoSurfaceModifier.h"
#include "design/RowListTabStop.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleRole.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kModeButtonSize = 44;
constexpr qreal kModeButtonRadius = 10;
constexpr int kModeDotSize = 8;

QPainterPath modeButtonShape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kModeButtonRadius, kModeButtonRadius);
    return path;
}

} // namespace

void ModeRailSurface::apply(QWidget* content, bool enabled, const KavoTheme& theme, KavoAppearance appearance)
{
    if (!enabled) {
        KavoSurfaceModifier::remove(content);
        return;
    }
    KavoSurfaceModifier* surface = KavoSurfaceModifier::find(content);
    const QColor legacy = KavoSystemColors::controlBackground(appearance);
    if (!surface || surface->legacy() != legacy)
        surface = KavoSurfaceModifier::apply(content, PaperSurfaceRole::panel, legacy);
    surface->setTheme(theme);
}

SidebarModeRailButton::SidebarModeRailButton(MainWorkspaceMode mode, QWidget* parent)
    : QAbstractButton(parent), m_mode(mode)
{
    setFixedSize(kModeButtonSize, kModeButtonSize);
    // Reached by Tab while its rail gives it the stop (RowListTabStop), else by the arrows.
    setFocusPolicy(Qt::TabFocus);
    // One tab of the rail's list, selected while its mode is shown, so that a screen reader hears
    // which one is.
    setCheckable(true);
    AccessibleRole::showAs(this, QAccessible::PageTab);
    setText(label(mode));
    setToolTip(toolTipText(mode));
    setAccessibleName(label(mode));
    setAccessibleDescription(QStringLiteral("Switch workspace mode"));
}

QString SidebarModeRailButton::label(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Chat: return QStringLiteral("Chat");
    case MainWorkspaceMode::Vault: return QStringLiteral("Vault");
    case MainWorkspaceMode::Voice: return QStringLiteral("Voice");
    case MainWorkspaceMode::Results: return QStringLiteral("Results");
    case MainWorkspaceMode::Knowledge: return QStringLiteral("Knowledge");
    }
    return {};
}

QString SidebarModeRailButton::symbolName(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Chat: return QStringLiteral("bubble.left.and.bubble.right");
    case MainWorkspaceMode::Vault: return QStringLiteral("note.text");
    case MainWorkspaceMode::Voice: return QStringLiteral("waveform");
    case MainWorkspaceMode::Results: return QStringLiteral("square.stack.3d.up");
    case MainWorkspaceMode::Knowledge: return QStringLiteral("books.vertical.fill");
    }
    return {};
}

QString SidebarModeRailButton::shortcutText(MainWorkspaceMode mode)
{
    int digit = 1;
    switch (mode) {
    case MainWorkspaceMode::Chat: digit = 1; break;
    case MainWorkspaceMode::Vault: digit = 2; break;
    case MainWorkspaceMode::Voice: digit = 3; break;
    case MainWorkspaceMode::Results: digit = 4; break;
    case MainWorkspaceMode::Knowledge: digit = 5; break;
    }
    // ⌃ is Meta and ⌘ is Ctrl here; the rail shows the text only, it registers no keys.
    const QKeyCombination keys(Qt::MetaModifier | Qt::ControlModifier, Qt::Key(Qt::Key_0 + digit));
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

QString SidebarModeRailButton::toolTipText(MainWorkspaceMode mode)
{
    return label(mode) + QStringLiteral(" (") + shortcutText(mode) + QLatin1Char(')');
}

void SidebarModeRailButton::setLook(bool current, bool dot, const QColor& accent, const QColor& secondary)
{
    m_current = current;
    m_dot = dot;
    m_accent = accent;
    m_secondary = secondary;
    // The hint first: a reader told of the selected state's change reads the hint with it.
    const QString hint = current ? QStringLiteral("Currently selected") : QStringLiteral("Switch workspace mode");
    if (accessibleDescription() != hint)
        setAccessibleDescription(hint);
    setChecked(current);
    update();
}

QSize SidebarModeRailButton::sizeHint() const
{
    return {kModeButtonSize, kModeButtonSize};
}

QRect SidebarModeRailButton::dotRect() const
{
    // Aligned to the top-trailing corner, then moved 6 left and 6 down.
    return QRect(width() - kModeDotSize - 6, 6, kModeDotSize, kModeDotSize);
}

bool SidebarModeRailButton::hitButton(const QPoint& pos) const
{
    return modeButtonShape(QRectF(rect())).contains(pos);
}

void SidebarModeRailButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SidebarModeRailButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void SidebarModeRailButton::keyPressEvent(QKeyEvent* event)
{
    // The arrows, Home and End are the rail's, which moves the keys from tab to tab; a button
    // would hand them on along the Tab chain.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Left
                  || event->key() == Qt::Key_Right || event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarModeRailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    if (m_current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_accent, 0.18));
        painter.drawPath(modeButtonShape(tile));
    }
    const QColor glyph = m_current ? m_accent : m_secondary;
    const int glyphSize = 18;
    const QPixmap symbol = SymbolIcon::pixmap(symbolName(m_mode), glyph, glyphSize, devicePixelRatioF());
    painter.drawPixmap(QRectF(tile.center().x() - glyphSize / 2.0, tile.center().y() - glyphSize / 2.0, glyphSize, glyphSize),
                       symbol, QRectF());
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(withAlpha(m_accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(modeButtonShape(tile.adjusted(1, 1, -1, -1)));
    }
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_accent);
        painter.drawEllipse(dotRect());
    }
}

SidebarModeRail::SidebarModeRail(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(52);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 10, 0, 10);
    m_stack->setSpacing(6);
    for (MainWorkspaceMode mode : {MainWorkspaceMode::Chat, MainWorkspaceMode::Vault, MainWorkspaceMode::Knowledge,
                                   MainWorkspaceMode::Voice, MainWorkspaceMode::Results}) {
        auto* button = new SidebarModeRailButton(mode, this);
        // No check against the current mode: pressing the selected button reports it again.
        connect(button, &QAbstractButton::clicked, this, [this, mode] {
            if (m_onSetWorkspaceMode)
                m_onSetWorkspaceMode(mode);
        });
        m_buttons.append(button);
    }
    // One Tab stop, as a tab bar is: entered on the shown mode's tab, the arrows going on to the others.
    RowListTabStop::keep(this, QStringLiteral("Workspace modes"), [this] {
        const QList<SidebarModeRailButton*> shown = buttons();
        return QList<QWidget*>(shown.cbegin(), shown.cend());
    }, QAccessible::PageTabList);
    // Left for another control, the rail is entered again on the shown mode's tab.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now)))
            RowListTabStop::of(this)->setCurrent(button(m_mode));
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuild();
}

SidebarModeRail::~SidebarModeRail()
{
    // Its window closing takes the keys from its buttons after this part of it is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void SidebarModeRail::setWorkspaceMode(MainWorkspaceMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    restyle();
}

void SidebarModeRail::setVoiceConversationModeAvailable(bool available)
{
    if (available == m_voiceAvailable)
        return;
    m_voiceAvailable = available;
    rebuild();
}

void SidebarModeRail::setHasUnseenResults(bool unseen)
{
    if (unseen == m_hasUnseenResults)
        return;
    m_hasUnseenResults = unseen;
    restyle();
}

void SidebarModeRail::setOnSetWorkspaceMode(std::function<void(MainWorkspaceMode)> callback)
{
    m_onSetWorkspaceMode = std::move(callback);
}

QList<SidebarModeRailButton*> SidebarModeRail::buttons() const
{
    QList<SidebarModeRailButton*> shown;
    for (SidebarModeRailButton* button : m_buttons) {
        if (button->mode() != MainWorkspaceMode::Voice || m_voiceAvailable)
            shown.append(button);
    }
    return shown;
}

SidebarModeRailButton* SidebarModeRail::button(MainWorkspaceMode mode) const
{
    for (SidebarModeRailButton* button : buttons()) {
        if (button->mode() == mode)
            return button;
    }
    return nullptr;
}

QColor SidebarModeRail::accentColor() const
{
    if (KavoLayoutEnvironment::layout(this) == KavoLayout::Modern)
        return ThemeLookup::currentTheme().accent.base;
    return KavoSystemColors::blue(ThemeLookup::currentAppearance());
}

bool SidebarModeRail::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

void SidebarModeRail::rebuild()
{
    while (QLayoutItem* item = m_stack->takeAt(0))
        delete item;
    const bool modern = KavoLayoutEnvironment::layout(this) == KavoLayout::Modern;
    // Modern: the buttons sit centred; classic: a spacer below pushes them to the top.
    if (modern)
        m_stack->addStretch(1);
    for (SidebarModeRailButton* button : m_buttons) {
        const bool shown = button->mode() != MainWorkspaceMode::Voice || m_voiceAvailable;
        button->setVisible(shown);
        if (shown)
            m_stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_stack->addStretch(1);
    restyle();
}

void SidebarModeRail::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool modern = KavoLayoutEnvironment::layout(this) == KavoLayout::Modern;
    const QColor accent = accentColor();
    for (SidebarModeRailButton* button : m_buttons) {
        const bool current = button->mode() == m_mode;
        const bool dot = button->mode() == MainWorkspaceMode::Results && m_hasUnseenResults
                      && m_mode != MainWorkspaceMode::Results;
        button->setLook(current, dot, accent, theme.ink.secondary);
    }
    ModeRailSurface::apply(this, !modern, theme, ThemeLookup::currentAppearance());
    // The stop follows the shown mode, unless the keys are on another tab meanwhile.
    RowListTabStop* stop = RowListTabStop::of(this);
    const QWidget* focus = QApplication::focusWidget();
    if (stop && !(focus && isAncestorOf(focus)))
        stop->setCurrent(button(m_mode));
}
