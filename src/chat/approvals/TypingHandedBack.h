#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// A question that takes the keyboard from a text field the user may be typing in puts the focus
// on something that answers nothing (the command it shows), and while the focus stays there the
// keys that type (characters, Space, Backspace, Delete, Return) go on to that field: what is
// typed as the question appears is kept, and no key meant for the field answers it. Keys that
// move, copy or leave (arrows, Tab, Ctrl+C, Escape) act on the question as usual.
class TypingHandedBack : public QObject
{
    Q_OBJECT
public:
    // Watches `stop` (lives and goes with it); keys go to `field` while it is still writable.
    static void watch(QWidget* stop, QWidget* field);
    // Whether `widget` takes typed text now: an enabled, editable line or text field.
    static bool isWritableField(const QWidget* widget);
    // Whether `event` types into a field rather than moving, copying or leaving.
    static bool typesText(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TypingHandedBack(QWidget* stop, QWidget* field);

    QPointer<QWidget> m_field;
};
