#include "design/ReadableIndicatorStyle.h"

#include "design/ApplicationPalette.h"
#include "design/ColorContrast.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QStyleOption>

#include <algorithm>

namespace {

// A standard icon the style makes on its first use.
class DeferredStandardIconEngine final : public QIconEngine
{
public:
    DeferredStandardIconEngine(QStyle* style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    QIconEngine* clone() const override { return new DeferredStandardIconEngine(m_style, m_which); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return made().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return made().availableSizes(mode, state); }
    bool isNull() override { return !m_style && m_icon.isNull(); }

private:
    const QIcon& made()
    {
        if (!m_made && m_style) {
            m_icon = static_cast<QProxyStyle*>(m_style.data())->QProxyStyle::standardIcon(m_which);
            m_made = true;
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_made = false;
};

constexpr const char* kFocusByMouseProperty = "kavoFocusByMouse";
constexpr qreal kPlainControlRingRadius = 3;

// The plain controls the style marks with the keyboard focus ring itself, in place of Fusion's
// faint accent line: buttons of every kind and combo boxes that are not text fields (a field
// keeps its caret and frame).
bool takesStyleRing(const QWidget* widget)
{
    if (!widget || KeyboardFocusRing::carriesRing(widget))
        return false;
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && !combo->isEditable();
}

// A focused control is drawn as if unfocused while this lives when it carries a keyboard focus
// ring or gets the style's: the ring is its one focus mark. The option is the caller's own
// (drawn from, never kept).
class FocusMarkLeftToRing
{
public:
    FocusMarkLeftToRing(const QStyleOption* option, const QWidget* widget)
    {
        if (!option || !(option->state & QStyle::State_HasFocus) || !widget)
            return;
        const bool styleRing = takesStyleRing(widget);
        if (!styleRing && !KeyboardFocusRing::carriesRing(widget))
            return;
        m_option = const_cast<QStyleOption*>(option);
        m_option->state &= ~QStyle::State_HasFocus;
        m_ringWanted = styleRing && widget->hasFocus() && widget->isEnabled()
            && !widget->property(kFocusByMouseProperty).toBool();
    }
    ~FocusMarkLeftToRing()
    {
        if (m_option)
            m_option->state |= QStyle::State_HasFocus;
    }
    FocusMarkLeftToRing(const FocusMarkLeftToRing&) = delete;
    FocusMarkLeftToRing& operator=(const FocusMarkLeftToRing&) = delete;

    // Draws the ring over what was drawn of the whole control, when its focus came by keyboard.
    void drawRing(QPainter* painter) const
    {
        if (m_ringWanted)
            KeyboardFocusRing::paint(painter, QRectF(m_option->rect), kPlainControlRingRadius);
    }

private:
    QStyleOption* m_option = nullptr;
    bool m_ringWanted = false;
};

} // namespace

void ReadableIndicatorStyle::install()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || qobject_cast<ReadableIndicatorStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ReadableIndicatorStyle(QApplication::style()->name()));
}

QColor ReadableIndicatorStyle::outlineOn(const QColor& window)
{
    // As far from the window as text, so it still stands 3:1 on the panels drawn over it.
    return ColorContrast::readableOn(window, window, ColorContrast::kBodyText);
}

QColor ReadableIndicatorStyle::disabledOutlineOn(const QColor& window)
{
    return ColorContrast::readableOn(window, window, 2.4);
}

void ReadableIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const
{
    const FocusMarkLeftToRing ring(option, widget);
    if (element == PE_PanelButtonCommand && !(option->state & State_Enabled)) {
        // A disabled button lies flat: a faint outline without the raised face it has when it
        // can be pressed.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        const QColor window = option->palette.window().color();
        painter->setPen(QPen(ColorContrast::readableOn(window, window, 1.6), 1));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 1.5, -1.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    // A focused indicator is already outlined in the accent; a ticked one keeps its box around
    // the tick. A disabled one is outlined fainter: still seen as a box, not as one to tick.
    if (!indicator || (option->state & State_HasFocus))
        return;
    const QColor window = option->palette.window().color();
    const bool enabled = option->state & State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(enabled ? outlineOn(window) : disabledOutlineOn(window), 1));
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

void ReadableIndicatorStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const
{
    const FocusMarkLeftToRing ring(option, widget);
    // Fusion marks a menu bar's title only while its menu is open: the bar that holds the keys
    // after Escape closed the menu (until a second Escape gives them back) would show nothing.
    if (element == CE_MenuBarItem && (option->state & State_Selected) && !(option->state & State_Sunken) && widget
        && widget->hasFocus()) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            QStyleOptionMenuItem marked = *item;
            marked.state |= State_Sunken;
            QProxyStyle::drawControl(element, &marked, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton)
        ring.drawRing(painter);
    if (element != CE_ProgressBarGroove || !(option->state & State_Enabled))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(outlineOn(option->palette.window().color()), 1));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

void ReadableIndicatorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                QPainter* painter, const QWidget* widget) const
{
    const FocusMarkLeftToRing ring(option, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider) || !(bar->state & State_Enabled)
        || bar->maximum <= bar->minimum) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox || control == CC_ToolButton)
            ring.drawRing(painter);
        return;
    }
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    const QRect slider = proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (slider.isEmpty())
        return;
    const QColor window = bar->palette.window().color();
    const bool held = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRectF thumb = QRectF(slider).adjusted(horizontal ? 1 : 3, horizontal ? 3 : 1, horizontal ? -1 : -3, horizontal ? -3 : -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ColorContrast::readableOn(window, window, held ? ColorContrast::kBodyText : ColorContrast::kLargeTextAndGlyphs));
    const qreal radius = std::min(thumb.width(), thumb.height()) / 2;
    painter->drawRoundedRect(thumb, radius, radius);
    painter->restore();
}

void ReadableIndicatorStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Which way each focus came, for the ring: none after a click.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget))
        widget->installEventFilter(this);
}

void ReadableIndicatorStyle::unpolish(QWidget* widget)
{
    if (widget)
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool ReadableIndicatorStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const bool last = watched->property(kFocusByMouseProperty).toBool();
        const bool byMouse = KeyboardFocusRing::cameByMouse(last, static_cast<QFocusEvent*>(event)->reason());
        if (byMouse != last)
            watched->setProperty(kFocusByMouseProperty, byMouse);
    }
    return QProxyStyle::eventFilter(watched, event);
}

int ReadableIndicatorStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                      QStyleHintReturn* returnData) const
{
    if (hint == SH_EtchDisabledText)
        return 0;
    // A menu's item is pressed by Space as a button is, not by Return alone.
    if (hint == SH_Menu_SpaceActivatesItem)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ReadableIndicatorStyle::messageBoxIcon(StandardPixmap which, const QWidget* widget)
{
    struct Kind
    {
        const char* themeName;
        const char* symbol;
        QColor (*colour)(KavoAppearance);
    };
    Kind kind{};
    switch (which) {
    case SP_MessageBoxInformation: kind = {"dialog-information", "info.circle.fill", KavoSystemColors::blue}; break;
    case SP_MessageBoxWarning: kind = {"dialog-warning", "exclamationmark.triangle.fill", KavoSystemColors::orange}; break;
    case SP_MessageBoxCritical: kind = {"dialog-error", "xmark.octagon.fill", KavoSystemColors::red}; break;
    case SP_MessageBoxQuestion: kind = {"dialog-question", "questionmark.circle", KavoSystemColors::blue}; break;
    default: return {};
    }
    // A theme icon drawn from pictures of fixed sizes (as Adwaita's are) comes out blurred when
    // scaled up; one the theme draws scalable answers any size asked.
    constexpr int large = 512;
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(kind.themeName));
    if (!themed.isNull() && themed.actualSize(QSize(large, large)).width() >= large)
        return themed;
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor colour = ColorContrast::readableOn(kind.colour(ApplicationPalette::appearanceOf(palette)), window,
                                                    ColorContrast::kLargeTextAndGlyphs);
    return SymbolIcon::tinted(QString::fromLatin1(kind.symbol), colour);
}

QIcon ReadableIndicatorStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (QIcon icon = messageBoxIcon(standardIcon, widget); !icon.isNull())
        return icon;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredStandardIconEngine(const_cast<ReadableIndicatorStyle*>(this), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
