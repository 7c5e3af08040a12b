#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// A question that takes the keyboard from a text field the user may be typing in puts the focus
// on something that answers nothing (the command it shows), and while the focus stays there the
// keys that type (characters, Space, Backspace, Delete, Return) go on to that field: what is
// typed as the question appears is kept, and no key meant for the field answers it. Keys that
// move, copy or leave (arrows, Tab, Ctrl+C, Escape) act on the question as usual. Return goes on
// only while the field holds text and the user has not yet acted in the question (a key of its
// own, the focus moved); otherwise it is the question's. A list watched for characters only
// hands them on and gives the field the focus.
class TypingHandedBack : public QObject
{
    Q_OBJECT
public:
    // Watches `stop` (lives and goes with it); keys go to `field` while it is still writable. A
    // null field ends an earlier watch of `stop`.
    static void watch(QWidget* stop, QWidget* field);
    // The same for a stop that stands in for the part of the window `field` lies in (the busy
    // view while the backend restarts): the field is hidden until that part is back, and shows
    // then what was typed meanwhile. The stop answers nothing, so Space and Return always go on.
    static void watchForHiddenField(QWidget* stop, QWidget* field);
    // A list the user picks from before typing (the conversations): the characters typed there
    // begin text in the field `fieldOf` gives, which takes the focus with the first of them. The
    // list's own keys (arrows, Space, Return, Delete, Backspace, shortcuts) stay the list's.
    static void watchCharacters(QWidget* stop, std::function<QWidget*()> fieldOf);
    // Whether `widget` takes typed text now: an enabled, editable line or text field.
    static bool isWritableField(const QWidget* widget);
    // Whether `event` types into a field rather than moving, copying or leaving.
    static bool typesText(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { question, characters, hiddenField };
    TypingHandedBack(QWidget* stop, std::function<QWidget*()> fieldOf, Kind kind);
    static void watchFor(QWidget* stop, QWidget* field, Kind kind);
    static bool isEditableField(const QWidget* widget);
    static bool typesCharacter(const QKeyEvent& event);

    static bool holdsText(const QWidget* field);

    std::function<QWidget*()> m_fieldOf;
    Kind m_kind = Kind::question;
    // The user pressed a key of the question's own, or the focus left it.
    bool m_questionActedOn = false;
};
