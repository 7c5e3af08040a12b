#pragma once

#include "chat/approvals/ShownCommand.h"

#include <QPlainTextEdit>
#include <QStringList>

// The lines of a command as an approval shows them. Each line of the command is a line of its
// own, numbered in the margin; a line too long for the width wraps at any character, and each
// piece after the first is marked "↪" in the margin instead of a number, so a wrapped piece
// never passes for a new line and a new line never for a wrapped piece. The end of every line
// is marked: "↵" where a line break follows, "■" at the command's end. Secrets Kavo keeps show
// as tokens of their own look. Read-only and selectable; Tab passes on.
class CommandLinesView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMostLinesInView = 12;
    // However little room the question has, it keeps this many of the command's lines in view.
    static constexpr int kLeastLinesInView = 6;
    static const QString& wrapMark();
    static const QString& lineBreakMark();
    static const QString& endMark();

    explicit CommandLinesView(ShownCommand shown, QWidget* parent = nullptr);

    const ShownCommand& shown() const { return m_shown; }

    // The margin's mark of every line as laid out now, top to bottom: the command's line number
    // ("3", or "4–63" for a run of blank lines) or the wrap mark.
    QStringList marginMarks() const;
    // The mark after each of the command's lines, in order.
    QStringList endMarks() const;
    int marginWidth() const;

    // Brings the command's last character into view.
    void showEnd();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void endShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Marks;
    friend class Marks;

    void markSecrets();
    void fitHeight();
    int heightFor(int pieces) const;
    QString marginMark(int shownLine) const;

    ShownCommand m_shown;
    Marks* m_marks = nullptr;
    int m_fittedHeight = 0;
};
