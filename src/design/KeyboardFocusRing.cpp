#include "design/KeyboardFocusRing.h"

#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QWidget>

namespace {

constexpr qreal kKeyboardRingWidth = 2.0;
constexpr const char* kCarriesRingProperty = "kavoKeyboardFocusRing";

// Drawn over the control (a child stacked last), so the control's own grab shows the ring.
class KeyboardFocusRingOverlay : public QWidget
{
public:
    KeyboardFocusRingOverlay(QWidget* control, int cornerRadius)
        : QWidget(control), m_radius(cornerRadius)
    {
        setObjectName(QStringLiteral("KeyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        KeyboardFocusRing::paint(&painter, rect(), m_radius);
    }

private:
    int m_radius;
};

} // namespace

void KeyboardFocusRing::paint(QPainter* painter, const QRectF& bounds, qreal cornerRadius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ThemeLookup::currentTheme().ink.primary, kKeyboardRingWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = kKeyboardRingWidth / 2.0;
    painter->drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter->restore();
}

bool KeyboardFocusRing::cameByMouse(bool lastByMouse, Qt::FocusReason reason)
{
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return lastByMouse;
    return reason == Qt::MouseFocusReason;
}

void KeyboardFocusRing::attach(QWidget* control, int cornerRadius)
{
    if (!control || control->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new KeyboardFocusRing(control, cornerRadius, false);
}

void KeyboardFocusRing::attachToField(QWidget* field, int cornerRadius)
{
    if (!field || field->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new KeyboardFocusRing(field, cornerRadius, true);
}

bool KeyboardFocusRing::carriesRing(const QWidget* control)
{
    return control && control->property(kCarriesRingProperty).toBool();
}

KeyboardFocusRing::KeyboardFocusRing(QWidget* control, int cornerRadius, bool onAnyFocus)
    : QObject(control), m_control(control), m_overlay(new KeyboardFocusRingOverlay(control, cornerRadius)),
      m_onAnyFocus(onAnyFocus)
{
    control->setProperty(kCarriesRingProperty, true);
    control->installEventFilter(this);
    ThemeLookup::bindTheme(m_overlay, [this](const KavoTheme&) { m_overlay->update(); });
    place();
}

bool KeyboardFocusRing::isShown() const
{
    return m_overlay->isVisible();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_byMouse = !m_onAnyFocus && cameByMouse(m_byMouse, static_cast<QFocusEvent*>(event)->reason());
            place();
            break;
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::EnabledChange:
            place();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // Children added later would stack over the ring.
            if (m_overlay->isVisible())
                m_overlay->raise();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocusRing::place()
{
    if (!m_control)
        return;
    const bool shown = m_control->hasFocus() && m_control->isEnabled() && !m_byMouse;
    m_overlay->setGeometry(m_control->rect());
    if (shown) {
        m_overlay->raise();
        m_overlay->show();
    } else {
        m_overlay->hide();
    }
}
