#include "chat/transcript/TranscriptScrollKeys.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

namespace {

std::optional<QAbstractSlider::SliderAction> transcriptScrollAction(const QKeyEvent& key, bool fieldEmpty)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && key.key() == Qt::Key_PageUp)
        return QAbstractSlider::SliderPageStepSub;
    if (modifiers == Qt::NoModifier && key.key() == Qt::Key_PageDown)
        return QAbstractSlider::SliderPageStepAdd;
    if (modifiers == Qt::ControlModifier && fieldEmpty && key.key() == Qt::Key_Home)
        return QAbstractSlider::SliderToMinimum;
    if (modifiers == Qt::ControlModifier && fieldEmpty && key.key() == Qt::Key_End)
        return QAbstractSlider::SliderToMaximum;
    return std::nullopt;
}

} // namespace

TranscriptScrollKeys::TranscriptScrollKeys(QAbstractScrollArea* transcript, QTextEdit* field)
    : QObject(field), m_transcript(transcript), m_watched(field), m_field(field)
{
    field->installEventFilter(this);
}

TranscriptScrollKeys::TranscriptScrollKeys(QAbstractScrollArea* transcript, QWidget* composer)
    : QObject(composer), m_transcript(transcript), m_watched(composer)
{
    composer->installEventFilter(this);
}

bool TranscriptScrollKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched || event->type() != QEvent::KeyPress || !m_transcript)
        return QObject::eventFilter(watched, event);
    // Only an empty field frees Ctrl+Home and Ctrl+End; the buttons keep just the page keys.
    const bool fieldEmpty = m_field && m_field->document()->isEmpty();
    const auto action = transcriptScrollAction(*static_cast<QKeyEvent*>(event), fieldEmpty);
    if (!action)
        return QObject::eventFilter(watched, event);
    // Through the bar, as a drag or a wheel would: the tail pinning sees the move.
    m_transcript->verticalScrollBar()->triggerAction(*action);
    return true;
}
