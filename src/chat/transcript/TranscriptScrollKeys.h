#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QTextEdit;

// Scrolls the transcript from the composer's field, since the transcript takes no keyboard focus
// of its own: Page Up and Page Down page it; Ctrl+Home and Ctrl+End, which an empty field has no
// use for, go to its start and end. Lives as long as the field it watches.
class TranscriptScrollKeys : public QObject
{
public:
    TranscriptScrollKeys(QAbstractScrollArea* transcript, QTextEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_transcript;
    QTextEdit* m_field;
};
