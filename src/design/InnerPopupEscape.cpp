#include "design/InnerPopupEscape.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

// Watches the application's key events while its popup lives (it is the popup's child).
class InnerPopupEscapeFilter : public QObject
{
public:
    explicit InnerPopupEscapeFilter(QWidget* popup)
        : QObject(popup)
        , m_popup(popup)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Seen while another popup still lies over ours: that one closes on this key.
            QWidget* active = QApplication::activePopupWidget();
            if (key->matches(QKeySequence::Cancel) && m_popup && m_popup->isVisible() && active && active != m_popup)
                m_innerClosedAt = key->timestamp();
            return false;
        }
        // The press goes to widgets after its window; the first widget decides.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_innerClosedAt)
            return false;
        const bool sameKey = *m_innerClosedAt == key->timestamp() && key->matches(QKeySequence::Cancel);
        m_innerClosedAt.reset();
        return sameKey && m_popup && (widget == m_popup || m_popup->isAncestorOf(widget));
    }

private:
    QPointer<QWidget> m_popup;
    std::optional<quint64> m_innerClosedAt;
};

} // namespace

void InnerPopupEscape::keepFor(QWidget* popup)
{
    if (popup)
        new InnerPopupEscapeFilter(popup);
}
