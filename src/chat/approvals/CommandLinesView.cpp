#include "chat/approvals/CommandLinesView.h"

#include "design/ColorAlpha.h"
#include "design/KeyboardFocusRing.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarginPadding = 6;
constexpr int kEndMarkGap = 3;

} // namespace

// Paints the margin's marks and the ends of the lines over the view; takes no clicks.
class CommandLinesView::Marks : public QWidget
{
public:
    explicit Marks(CommandLinesView* view)
        : QWidget(view)
        , m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect viewport = m_view->viewport()->geometry();
        painter.setClipRect(QRect(0, viewport.top(), width(), viewport.height()));
        painter.setFont(m_view->font());
        const QColor ink = m_view->palette().color(QPalette::Text);
        const QFontMetrics metrics(m_view->font());
        const QPointF offset = m_view->contentOffset();
        for (QTextBlock block = m_view->firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF geometry = m_view->blockBoundingGeometry(block).translated(offset);
            if (geometry.top() > viewport.height())
                break;
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = viewport.top() + geometry.top() + line.y();
                const QRectF row(0, top, viewport.left() - kMarginPadding, line.height());
                painter.setPen(withAlpha(ink, i == 0 ? 0.55 : 0.85));
                painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
                                 i == 0 ? m_view->marginMark(block.blockNumber()) : CommandLinesView::wrapMark());
                if (i == layout->lineCount() - 1) {
                    const bool last = !block.next().isValid();
                    const qreal x = viewport.left() + geometry.left() + line.x() + line.naturalTextWidth() + kEndMarkGap;
                    const QString mark = last ? CommandLinesView::endMark() : CommandLinesView::lineBreakMark();
                    painter.setPen(withAlpha(ink, 0.45));
                    painter.drawText(QRectF(std::min<qreal>(x, width() - metrics.horizontalAdvance(mark)), top,
                                            metrics.horizontalAdvance(mark) + 2, line.height()),
                                     Qt::AlignLeft | Qt::AlignVCenter, mark);
                }
            }
        }
    }

private:
    CommandLinesView* m_view;
};

const QString& CommandLinesView::wrapMark()
{
    static const QString mark = QStringLiteral("\u21AA");
    return mark;
}

const QString& CommandLinesView::lineBreakMark()
{
    return commandLineBreakMark();
}

const QString& CommandLinesView::endMark()
{
    static const QString mark = QStringLiteral("\u25A0");
    return mark;
}

CommandLinesView::CommandLinesView(ShownCommand shown, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_shown(std::move(shown))
{
    setObjectName(QStringLiteral("commandLines"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Any character may end a piece: a wrap never waits for a space the model placed.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    // As tall as its lines up to kMostLinesInView; more scroll.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setPlainText(m_shown.text());
    markSecrets();
    m_marks = new Marks(this);
    setViewportMargins(marginWidth(), 0, QFontMetrics(font()).horizontalAdvance(endMark()) + 2 * kEndMarkGap, 0);
    setAccessibleName(QStringLiteral("Command"));
    // A question puts its first focus here: the ring shows where the keys are.
    KeyboardFocusRing::attachToField(this);
    setAccessibleDescription(commandSizeText(m_shown.characterCount, m_shown.lineCount));
    connect(this, &QPlainTextEdit::updateRequest, m_marks, [this] { m_marks->update(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CommandLinesView::fitHeight);
}

void CommandLinesView::markSecrets()
{
    QTextCharFormat token;
    token.setBackground(withAlpha(palette().color(QPalette::Highlight), 0.22));
    token.setFontItalic(true);
    QTextBlock block = document()->firstBlock();
    for (const ShownCommandLine& line : m_shown.lines) {
        for (const auto& [start, length] : line.secretMarks) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + int(start));
            cursor.setPosition(block.position() + int(start + length), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(token);
        }
        block = block.next();
    }
}

QString CommandLinesView::marginMark(int shownLine) const
{
    if (shownLine < 0 || shownLine >= m_shown.lines.size())
        return QString();
    const ShownCommandLine& line = m_shown.lines.at(shownLine);
    if (line.lineCount > 1)
        return QStringLiteral("%1\u2013%2").arg(line.firstLine).arg(line.firstLine + line.lineCount - 1);
    return QString::number(line.firstLine);
}

int CommandLinesView::marginWidth() const
{
    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(wrapMark());
    for (int i = 0; i < m_shown.lines.size(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(marginMark(i)));
    return widest + 2 * kMarginPadding;
}

QStringList CommandLinesView::marginMarks() const
{
    QStringList marks;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const int pieces = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
        marks << marginMark(block.blockNumber());
        for (int i = 1; i < pieces; ++i)
            marks << wrapMark();
    }
    return marks;
}

QStringList CommandLinesView::endMarks() const
{
    QStringList marks;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        marks << (block.next().isValid() ? lineBreakMark() : endMark());
    return marks;
}

void CommandLinesView::showEnd()
{
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    emit endShown();
}

void CommandLinesView::fitHeight()
{
    // The height of the first kMostLinesInView pieces as laid out, so none of them scrolls.
    qreal height = 0;
    int pieces = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid() && pieces < kMostLinesInView; block = block.next()) {
        const int lines = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
        const qreal blockHeight = blockBoundingRect(block).height();
        const int taken = std::min(lines, kMostLinesInView - pieces);
        height += blockHeight * taken / lines;
        pieces += taken;
    }
    const int fitted = int(std::ceil(height)) + 2 * (frameWidth() + int(std::ceil(document()->documentMargin()))) + 1;
    if (fitted == m_fittedHeight)
        return;
    m_fittedHeight = fitted;
    updateGeometry();
}

int CommandLinesView::heightFor(int pieces) const
{
    return pieces * QFontMetrics(font()).lineSpacing() + 2 * (frameWidth() + int(document()->documentMargin())) + 2;
}

QSize CommandLinesView::sizeHint() const
{
    return QSize(QPlainTextEdit::sizeHint().width(), m_fittedHeight > 0 ? m_fittedHeight : heightFor(1));
}

QSize CommandLinesView::minimumSizeHint() const
{
    // A few lines at least where the command has them, so that its end, once scrolled to, shows
    // with what comes before it; the width stays out of it, so the window's own least size does
    // not follow the command's.
    const int fitted = m_fittedHeight > 0 ? m_fittedHeight : heightFor(2);
    return QSize(QPlainTextEdit::minimumSizeHint().width(), std::min(fitted, heightFor(kLeastLinesInView)));
}

void CommandLinesView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    m_marks->setGeometry(rect());
    m_marks->raise();
    fitHeight();
}

void CommandLinesView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setViewportMargins(marginWidth(), 0, QFontMetrics(font()).horizontalAdvance(endMark()) + 2 * kEndMarkGap, 0);
        fitHeight();
    }
}
