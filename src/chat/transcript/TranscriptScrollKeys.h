#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QTextEdit;
class QWidget;

// Scrolls the transcript from the composer, since the transcript takes no keyboard focus of its
// own: Page Up and Page Down page it, from the field and from the composer's buttons, which have
// no use for them; Ctrl+Home and Ctrl+End, which an empty field has no use for, go to its start
// and end. Lives as long as the widget it watches.
class TranscriptScrollKeys : public QObject
{
public:
    // The composer's text field.
    TranscriptScrollKeys(QAbstractScrollArea* transcript, QTextEdit* field);
    // The whole composer: sees the page keys its children leave unhandled.
    TranscriptScrollKeys(QAbstractScrollArea* transcript, QWidget* composer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_transcript;
    QWidget* m_watched;
    QTextEdit* m_field = nullptr;
};
