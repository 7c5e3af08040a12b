#include "platform/HotkeyPreferenceRecorder.h"

#include "platform/AccessibleRole.h"
#include "platform/HotkeyManager.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <optional>

HotkeyPreferenceRecorder::HotkeyPreferenceRecorder(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A button that, pressed, records the next keys; a screen reader hears the shortcut it holds.
    AccessibleRole::showAs(this, QAccessible::PushButton, [this] { return shownText(); }, [this] { arm(); });
    showTextToReaders();
}

void HotkeyPreferenceRecorder::showTextToReaders()
{
    // The desktop's bridge reads no value of a button (told of one, it only warns): the text it
    // shows is its description too, and a change of it is told as one.
    const QString shown = shownText();
    if (accessibleDescription() != shown)
        setAccessibleDescription(shown);
}

void HotkeyPreferenceRecorder::arm()
{
    m_isArmed = true;
    setFocus(Qt::OtherFocusReason);
    update();
    showTextToReaders();
}

void HotkeyPreferenceRecorder::setShortcutString(const QString& shortcut)
{
    m_displayLabel = HotkeyManager::shortcutDisplayString(shortcut);
    update();
    showTextToReaders();
    if (m_shortcutString == shortcut)
        return;
    m_shortcutString = shortcut;
    emit shortcutStringChanged();
}

QString HotkeyPreferenceRecorder::shownText() const
{
    if (m_isArmed)
        return QStringLiteral("Press shortcut…");
    if (!m_displayLabel.isEmpty())
        return m_displayLabel;
    return QStringLiteral("Click, then press keys");
}

QSize HotkeyPreferenceRecorder::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = std::max(metrics.horizontalAdvance(QStringLiteral("Click, then press keys")),
                               metrics.horizontalAdvance(shownText()));
    return {width + 16, metrics.height() + 8};
}

void HotkeyPreferenceRecorder::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    arm();
    event->accept();
}

bool HotkeyPreferenceRecorder::focusNextPrevChild(bool next)
{
    // While armed, Tab is a key to record, not a move to the next field.
    if (m_isArmed)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void HotkeyPreferenceRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_isArmed) {
        // Space or Return arms it from the keyboard, as a click does.
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (press && event->modifiers() == Qt::NoModifier) {
            arm();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        m_isArmed = false;
        update();
        showTextToReaders();
        return;
    }
    const std::optional<QString> shortcut = HotkeyManager::shortcutStringFromKeyEvent(*event);
    // Only a text the grammar reads is stored, so a refused combination never reaches the defaults.
    if (!shortcut || !HotkeyManager::parseShortcut(*shortcut))
        return; // stays armed
    m_isArmed = false;
    const QPointer<HotkeyPreferenceRecorder> self(this);
    setShortcutString(*shortcut);
    if (onShortcutCommitted)
        onShortcutCommitted(*shortcut);
    if (!self)
        return;
    m_displayLabel = HotkeyManager::shortcutDisplayString(*shortcut);
    update();
    showTextToReaders();
}

void HotkeyPreferenceRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(ring);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
