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
    : QObject(field), m_transcript(transcript), m_field(field)
{
    field->installEventFilter(this);
}

bool TranscriptScrollKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress || !m_transcript)
        return QObject::eventFilter(watched, event);
    const auto action = transcriptScrollAction(*static_cast<QKeyEvent*>(event), m_field->document()->isEmpty());
    if (!action)
        return QObject::eventFilter(watched, event);
    // Through the bar, as a drag or a wheel would: the tail pinning sees the move.
    m_transcript->verticalScrollBar()->triggerAction(*action);
    return true;
}
