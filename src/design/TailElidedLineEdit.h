#pragma once

#include <QLineEdit>

// A one-line text field for a text that may be wider than itself (a title): while not being
// edited it shows such a text cut at the end with "…" rather than clipped mid-letter, and the
// whole text as its tooltip (unless it has a tooltip of its own). Editing shows the whole text,
// scrolled to the cursor, as any field does; what it holds and reads out is always the whole text.
class TailElidedLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Whether the text is wider than the room the field gives it.
    bool isTextWiderThanField() const;
    // The text as painted now: the whole text, or its cut form while not edited.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    bool showsCut() const;
};
