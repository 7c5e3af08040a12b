#include "platform/HotkeyPreferenceRecorder.h"

#include "platform/HotkeyManager.h"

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
}

void HotkeyPreferenceRecorder::setShortcutString(const QString& shortcut)
{
    m_displayLabel = HotkeyManager::shortcutDisplayString(shortcut);
    update();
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
    m_isArmed = true;
    setFocus(Qt::MouseFocusReason);
    update();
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
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        m_isArmed = false;
        update();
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
