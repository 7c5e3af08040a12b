#include "text/BubbleTextViewAccessible.h"

#include "platform/AccessibleElementRemake.h"
#include "text/BubbleTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace {

// The read character for the document's mark at `position`.
QChar heardMark(const QTextDocument& document, int position, QChar mark)
{
    switch (mark.unicode()) {
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
    case 0xfdd1: // the end of a table
        return u'\n';
    case 0xfdd0: { // the start of a table's cell: of a row's first, on a line of its own
        QTextCursor cell(const_cast<QTextDocument*>(&document));
        cell.setPosition(std::min(position + 1, document.characterCount() - 1));
        const QTextTable* table = cell.currentTable();
        return table && table->cellAt(cell).column() > 0 ? QChar(u'\t') : QChar(u'\n');
    }
    case QChar::Nbsp:
        return u' ';
    default:
        return mark;
    }
}

class BubbleTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit BubbleTextAccessible(BubbleTextView* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State shown = QAccessibleWidget::state();
        shown.readOnly = true;
        shown.selectableText = true;
        shown.multiLine = true;
        return shown;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(bounded(startOffset));
        cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(bounded(position));
        view()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        return BubbleTextViewAccessible::heardText(*view()->document(), startOffset, endOffset);
    }
    using QAccessibleWidget::text;
    int characterCount() const override { return std::max(0, view()->document()->characterCount() - 1); }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor(view()->document());
        cursor.setPosition(offset);
        QRect rect = view()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect next = view()->cursorRect(cursor);
        if (next.top() == rect.top() && next.left() > rect.left())
            rect.setRight(next.left() - 1);
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return view()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    BubbleTextView* view() const { return static_cast<BubbleTextView*>(widget()); }
    int bounded(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface* bubbleTextFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("BubbleTextView"))
        if (auto* view = qobject_cast<BubbleTextView*>(object))
            return new BubbleTextAccessible(view);
    return nullptr;
}

} // namespace

namespace BubbleTextViewAccessible {

void install(BubbleTextView* view)
{
    static const bool installed = [] {
        QAccessible::installFactory(bubbleTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
    remakeAccessibleElementUnless<BubbleTextAccessible>(view);
}

QString heardText(const QTextDocument& document, int start, int end)
{
    const int count = std::max(0, document.characterCount() - 1);
    start = std::clamp(start, 0, count);
    end = std::clamp(end < 0 ? count : end, start, count);
    QString heard;
    heard.reserve(end - start);
    for (int position = start; position < end; ++position)
        heard += heardMark(document, position, document.characterAt(position));
    return heard;
}

} // namespace BubbleTextViewAccessible
