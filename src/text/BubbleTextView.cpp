#include "text/BubbleTextView.h"

#include "design/KeyboardFocusRing.h"
#include "text/BubbleTextViewAccessible.h"
#include "text/FocusKeeper.h"
#include "text/FoldedTableRows.h"
#include "text/MarkdownStyledText.h"
#include "text/MarkdownTableFit.h"
#include "text/MessageLinkOpener.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

const QString kEditMarker = QStringLiteral("kavo_edit_bubble");

// The widget that had focus before the current change: QApplication reports a change only
// after the new widget's focus-in event.
QPointer<QWidget>& lastFocusWidget()
{
    static QPointer<QWidget> widget;
    static const bool tracking = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp,
                         [](QWidget*, QWidget* now) { widget = now; });
        widget = QApplication::focusWidget();
        return true;
    }();
    Q_UNUSED(tracking);
    return widget;
}

// Whether a fragment is drawn only: a break put in for layout, the room beside a code block's code.
bool isDrawnOnly(const QTextFragment& fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    return format.boolProperty(MarkdownStyledText::LayoutBreak) || format.boolProperty(MarkdownStyledText::CodePadding);
}

bool selectionHoldsCodePadding(const QTextBlock& first, const QTextBlock& last, int start, int end)
{
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.position() < end && fragment.position() + fragment.length() > start
                && fragment.charFormat().boolProperty(MarkdownStyledText::CodePadding))
                return true;
        }
        if (block == last)
            break;
    }
    return false;
}

QString joinedText(const QTextDocument& document, int start, int end);

// The selected text with the blocks of a cut line joined, as Qt's plain text shows them
// otherwise, without what is drawn only (breaks put in for layout, the room beside code), and
// with the rows a folded character stands for; nothing when the selection holds none of these.
std::optional<QString> bubbleTextJoiningCutLines(const QTextCursor& selection)
{
    const QTextDocument* document = selection.document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QTextBlock first = document->findBlock(start);
    const QTextBlock last = document->findBlock(end);
    const QString selected = selection.selectedText();
    bool cutInside = selected.contains(QChar(0x200B)) || selected.contains(QChar::ObjectReplacementCharacter);
    for (QTextBlock block = first; block.isValid() && block != last && !cutInside; block = block.next())
        cutInside = block.blockFormat().boolProperty(MarkdownStyledText::LineContinues);
    if (!cutInside && !selectionHoldsCodePadding(first, last, start, end))
        return std::nullopt;
    return joinedText(*document, start, end);
}

QString joinedText(const QTextDocument& document, int start, int end)
{
    const QTextBlock first = document.findBlock(start);
    const QTextBlock last = document.findBlock(end);
    QString text;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || isDrawnOnly(fragment))
                continue;
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (to <= from)
                continue;
            if (const QTextDocument* rows = FoldedTableRows::rowsFor(document, fragment.charFormat()))
                text += joinedText(*rows, 0, rows->characterCount() - 1);
            else
                text += fragment.text().mid(from - fragment.position(), to - from);
        }
        if (block == last)
            break;
        if (!block.blockFormat().boolProperty(MarkdownStyledText::LineContinues))
            text += u'\n';
    }
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    return text;
}

} // namespace

QMimeData* BubbleTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    if (selection.hasSelection()) {
        if (const std::optional<QString> joined = bubbleTextJoiningCutLines(selection)) {
            // Plain text only: the rich form would keep the cuts as paragraph breaks (and Qt's
            // own mime data fills its formats lazily, over anything set on it).
            auto* data = new QMimeData;
            data->setText(*joined);
            return data;
        }
    }
    return QTextBrowser::createMimeDataFromSelection();
}

namespace {

// The sideways slide of the tables wider than a text. The text itself is no Tab stop
// (the composer keeps the keys), so its scroll bar is one whenever it shows: the arrow keys and
// Home and End move it, and a reader hears what it scrolls.
class BubbleSidewaysScrollBar : public QScrollBar
{
public:
    explicit BubbleSidewaysScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(BubbleTextView::tr("Scroll table sideways"));
        KeyboardFocusRing::attach(this, 3);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool leftward = (event->key() == Qt::Key_Left) != isRightToLeft();
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            triggerAction(leftward ? SliderSingleStepSub : SliderSingleStepAdd);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
        }
        event->accept();
    }
};

} // namespace

BubbleTextView::BubbleTextView(QWidget* parent) : QTextBrowser(parent), m_tableBar(new BubbleSidewaysScrollBar(this))
{
    lastFocusWidget();
    BubbleTextViewAccessible::install(this);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    // The text never scrolls sideways as a whole: only its wider tables slide, by their own bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableBar->hide();
    connect(m_tableBar, &QScrollBar::valueChanged, this, [this](int offset) {
        if (document())
            MarkdownTableFit::slide(*document(), offset);
    });
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    // Only a click gives a message text focus; tabbing passes it by.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(this, &QTextBrowser::anchorClicked, this, &BubbleTextView::handleLinkClick);
}

void BubbleTextView::setTableReach(int reach)
{
    reach = std::max(reach, 0);
    const bool shown = reach > 0;
    m_tableBar->setRange(0, reach);
    m_tableBar->setPageStep(std::max(1, viewport()->width()));
    m_tableBar->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    if (shown == !m_tableBar->isHidden())
        return;
    setViewportMargins(0, 0, 0, shown ? m_tableBar->sizeHint().height() : 0);
    m_tableBar->setVisible(shown);
    placeTableBar();
}

void BubbleTextView::placeTableBar()
{
    const int height = m_tableBar->sizeHint().height();
    const QRect inside = contentsRect();
    m_tableBar->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
}

void BubbleTextView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    placeTableBar();
    m_tableBar->setPageStep(std::max(1, viewport()->width()));
}

void BubbleTextView::handleLinkClick(const QUrl& url)
{
    if (onLinkTap && onLinkTap(url))
        return;
    MessageLinkOpener::open(url);
}

QMenu* BubbleTextView::menuForEvent(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    if (!onEditRequested)
        return menu;
    if (!menu)
        menu = new QMenu(this);
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        if (action->data().toString() == kEditMarker)
            return menu;
    }
    menu->addSeparator();
    QAction* edit = menu->addAction(tr("Edit"));
    edit->setData(kEditMarker);
    connect(edit, &QAction::triggered, this, [this] {
        if (onEditRequested)
            onEditRequested();
    });
    return menu;
}

void BubbleTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void BubbleTextView::focusInEvent(QFocusEvent* event)
{
    const QPointer<QWidget> previous = lastFocusWidget();
    if (event->reason() != Qt::MouseFocusReason && previous && previous != this
        && FocusKeeper::holds(previous)) {
        // Give focus straight back: only the user's click may move it out of the composer.
        QTimer::singleShot(0, previous, [previous] {
            if (previous)
                previous->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    QTextBrowser::focusInEvent(event);
}

void BubbleTextView::keyPressEvent(QKeyEvent* event)
{
    // The text is never taller than itself, so its own page and start-or-end moves show nothing:
    // they go to the view around it, as the wheel does. Shift still extends the selection.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool edge = key == Qt::Key_Home || key == Qt::Key_End;
    if ((page && modifiers == Qt::NoModifier) || (edge && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier))) {
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void BubbleTextView::wheelEvent(QWheelEvent* event)
{
    // The text is never taller than itself; wheel scrolling goes to the transcript. Only a
    // table wider than the text slides sideways.
    const QPoint delta = event->angleDelta();
    QScrollBar* sideways = m_tableBar;
    if (sideways->maximum() > 0 && std::abs(delta.x()) > std::abs(delta.y())) {
        sideways->setValue(sideways->value() - delta.x() * sideways->singleStep() / 40);
        event->accept();
        return;
    }
    // Shift turns the wheel sideways, as a mouse without a sideways wheel needs.
    if (sideways->maximum() > 0 && (event->modifiers() & Qt::ShiftModifier) && delta.y() != 0) {
        sideways->setValue(sideways->value() - delta.y() * sideways->singleStep() / 40);
        event->accept();
        return;
    }
    event->ignore();
}
