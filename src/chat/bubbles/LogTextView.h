#pragma once

#include <QWidget>

class QPlainTextEdit;

// Read-only, selectable, monospaced log text with both scroll bars always shown. A new text
// scrolls to the end; the same text again leaves the scroll position where the user put it.
class LogTextView : public QWidget
{
    Q_OBJECT
public:
    explicit LogTextView(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    QPlainTextEdit* textView() const { return m_textView; }

private:
    QPlainTextEdit* m_textView;
    // As given: the document may normalise line breaks, which would defeat the comparison.
    QString m_text;
};
