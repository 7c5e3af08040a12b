#include "activity/TerminalView.h"

#include "activity/TerminalState.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionSurfaceSwitch.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTerminalToolbarSpacing = 10;
constexpr int kTerminalFilterWidth = 220;
// The narrowest filter field still reads a short word typed into it.
constexpr int kTerminalLeastFilterChars = 10;

QString terminalJoinedRows(const QList<TerminalState::LineEntry>& rows, qsizetype from)
{
    QString text;
    for (qsizetype i = from; i < rows.size(); ++i) {
        if (i > from)
            text += u'\n';
        text += rows.at(i).text;
    }
    return text;
}

QToolButton* terminalToolbarButton(const QString& title, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TerminalView::TerminalView(TerminalState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new QWidget(this);
    m_toolbar->setAutoFillBackground(true);
    QWidget* toolbar = m_toolbar;
    m_toolbarRow = new QBoxLayout(QBoxLayout::LeftToRight, toolbar);
    m_toolbarRow->setContentsMargins(12, 6, 12, 6);
    m_toolbarRow->setSpacing(kTerminalToolbarSpacing);
    m_head = new QWidget(toolbar);
    auto* head = new QHBoxLayout(m_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(kTerminalToolbarSpacing);
    m_title = new QLabel(QStringLiteral("Terminal"), m_head);
    m_title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
    head->addWidget(m_title);
    head->addStretch(1);
    m_filter = new QLineEdit(m_head);
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setAccessibleName(QStringLiteral("Filter terminal output"));
    m_filter->setFixedWidth(kTerminalFilterWidth);
    m_filter->setClearButtonEnabled(true);
    head->addWidget(m_filter);
    m_toolbarRow->addWidget(m_head, 1);
    m_actions = new QWidget(toolbar);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(kTerminalToolbarSpacing);
    m_autoScrollBox = new QCheckBox(QStringLiteral("Auto-scroll"), m_actions);
    m_autoScrollBox->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize));
    m_autoScrollBox->setChecked(true);
    actions->addWidget(m_autoScrollBox);
    m_copy = terminalToolbarButton(QStringLiteral("Copy"), m_actions);
    m_export = terminalToolbarButton(QStringLiteral("Export"), m_actions);
    m_clear = terminalToolbarButton(QStringLiteral("Clear"), m_actions);
    actions->addWidget(m_copy);
    actions->addWidget(m_export);
    actions->addWidget(m_clear);
    m_toolbarRow->addWidget(m_actions, 0, Qt::AlignRight);
    column->addWidget(toolbar);

    m_output = new QPlainTextEdit(this);
    m_output->setReadOnly(true);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_output->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), 12));
    m_output->document()->setDocumentMargin(8);
    m_output->setUndoRedoEnabled(false);
    m_output->setAccessibleName(QStringLiteral("Terminal output"));
    column->addWidget(m_output, 1);

    m_scrollAnimation = new QPropertyAnimation(m_output->verticalScrollBar(), "value", this);

    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_state)
            m_state->setFilterText(text);
    });
    connect(m_autoScrollBox, &QCheckBox::toggled, this, [this](bool on) { m_autoScroll = on; });
    connect(m_copy, &QToolButton::clicked, this, &TerminalView::copyOutput);
    connect(m_export, &QToolButton::clicked, this, &TerminalView::showExportWarning);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->clear();
    });
    if (m_state) {
        m_filter->setText(m_state->filterText());
        connect(m_state, &TerminalState::filterTextChanged, this, [this](const QString& text) {
            if (m_filter->text() != text)
                m_filter->setText(text);
            m_rebuildNeeded = true;
        });
        connect(m_state, &TerminalState::displayRowsChanged, this, &TerminalView::showRows);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuildRows();
    placeToolbar();
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeToolbar();
}

void TerminalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeToolbar();
}

int TerminalView::leastFilterWidth() const
{
    return m_filter->fontMetrics().averageCharWidth() * kTerminalLeastFilterChars;
}

QSize TerminalView::minimumSizeHint() const
{
    // As narrow as the toolbar on two lines with its filter at its least, so that a narrow pane
    // lays the view at its own width (where the toolbar then fits) rather than cutting it off.
    if (!m_actions)
        return QWidget::minimumSizeHint();
    const QMargins margins = m_toolbarRow->contentsMargins();
    const int head = m_title->sizeHint().width() + kTerminalToolbarSpacing + leastFilterWidth();
    const int width = margins.left() + margins.right() + std::max(head, m_actions->sizeHint().width());
    return QSize(width, QWidget::minimumSizeHint().height());
}

void TerminalView::placeToolbar()
{
    // A right pane narrower than the one row puts the actions on a second line and lets the
    // filter give up width, rather than cutting the controls off at the pane's edge.
    const QMargins margins = m_toolbarRow->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int titleWidth = m_title->sizeHint().width() + kTerminalToolbarSpacing;
    const int actionsWidth = m_actions->sizeHint().width();
    const bool oneLine = room >= titleWidth + kTerminalFilterWidth + kTerminalToolbarSpacing + actionsWidth;
    const QBoxLayout::Direction direction = oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_toolbarRow->direction() != direction)
        m_toolbarRow->setDirection(direction);
    const int filterWidth = oneLine ? kTerminalFilterWidth
                                    : std::clamp(room - titleWidth, leastFilterWidth(), kTerminalFilterWidth);
    if (m_filter->minimumWidth() != filterWidth || m_filter->maximumWidth() != filterWidth)
        m_filter->setFixedWidth(filterWidth);
}

void TerminalView::setAutoScroll(bool on)
{
    m_autoScrollBox->setChecked(on);
}

void TerminalView::copyOutput()
{
    const QString text = m_state ? m_state->exportText() : QString();
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void TerminalView::showExportWarning()
{
    if (m_exportWarning)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Terminal export may contain sensitive paths and stderr output."));
    QPushButton* copyExport = box->addButton(QStringLiteral("Copy Export"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(copyExport);
    connect(copyExport, &QPushButton::clicked, this, &TerminalView::copyOutput);
    m_exportWarning = box;
    box->open();
}

bool TerminalView::isExportWarningShown() const
{
    return !m_exportWarning.isNull();
}

QMessageBox* TerminalView::exportWarning() const
{
    return m_exportWarning.data();
}

bool TerminalView::animatesAutoScroll() const
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::TerminalStreaming, motion.defaults()) && !motion.reduceMotion()
           && motion.rawPreference() != QLatin1String("calm");
}

void TerminalView::showRows()
{
    if (!m_state)
        return;
    const QList<TerminalState::LineEntry>& rows = m_state->displayRows();
    const qsizetype previousCount = m_shownIDs.size();

    // The usual change while output streams: some of the oldest lines went, new ones came.
    bool incremental = !m_rebuildNeeded && !m_shownIDs.isEmpty() && !rows.isEmpty();
    qsizetype dropped = 0;
    qsizetype kept = 0;
    if (incremental) {
        const auto first = std::lower_bound(m_shownIDs.cbegin(), m_shownIDs.cend(), rows.first().id);
        dropped = first - m_shownIDs.cbegin();
        kept = m_shownIDs.size() - dropped;
        incremental = first != m_shownIDs.cend() && *first == rows.first().id && rows.size() >= kept
                      && rows.at(kept - 1).id == m_shownIDs.last();
    }
    if (!incremental) {
        rebuildRows();
    } else {
        QTextCursor cursor(m_output->document());
        cursor.beginEditBlock();
        if (dropped > 0) {
            // Select by position: stepping block by block through hundreds of lines is far slower.
            cursor.setPosition(0);
            cursor.setPosition(m_output->document()->findBlockByNumber(int(dropped)).position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (rows.size() > kept) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(u'\n' + terminalJoinedRows(rows, kept));
        }
        cursor.endEditBlock();
        m_shownIDs.remove(0, dropped);
        for (qsizetype i = kept; i < rows.size(); ++i)
            m_shownIDs.append(rows.at(i).id);
    }
    if (m_shownIDs.size() != previousCount)
        scrollToBottomSoon();
}

void TerminalView::rebuildRows()
{
    m_rebuildNeeded = false;
    m_shownIDs.clear();
    if (!m_state) {
        m_output->clear();
        return;
    }
    const QList<TerminalState::LineEntry>& rows = m_state->displayRows();
    for (const TerminalState::LineEntry& row : rows)
        m_shownIDs.append(row.id);
    m_output->setPlainText(terminalJoinedRows(rows, 0));
}

void TerminalView::scrollToBottomSoon()
{
    if (!m_autoScroll)
        return;
    const bool animated = animatesAutoScroll();
    // On the next turn of the event loop, once the document has laid out its new lines.
    QTimer::singleShot(0, this, [this, animated] {
        QScrollBar* bar = m_output->verticalScrollBar();
        m_scrollAnimation->stop();
        if (animated) {
            MotionSpring::smooth().apply(m_scrollAnimation);
            m_scrollAnimation->setStartValue(bar->value());
            m_scrollAnimation->setEndValue(bar->maximum());
            m_scrollAnimation->start();
        } else {
            bar->setValue(bar->maximum());
        }
        emit scrolledToBottom(animated);
    });
}

void TerminalView::restyle()
{
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    setPaletteColor(m_toolbar, QPalette::Window, KavoSystemColors::windowBackground(appearance));
    setPaletteColor(m_output, QPalette::Base, KavoSystemColors::controlBackground(appearance));
    setTextColor(m_output, KavoSystemColors::primaryLabel(appearance));
    setTextColor(m_title, KavoSystemColors::primaryLabel(appearance));
    for (QToolButton* button : {m_copy, m_export, m_clear})
        setTextColor(button, ThemeLookup::currentTheme().accent.base);
    setTextColor(m_autoScrollBox, KavoSystemColors::primaryLabel(appearance));
    setPaletteColor(m_filter, QPalette::Base, KavoSystemColors::controlBackground(appearance));
    setPaletteColor(m_filter, QPalette::Text, KavoSystemColors::primaryLabel(appearance));
    setPaletteColor(m_filter, QPalette::PlaceholderText, KavoSystemColors::secondaryLabel(appearance));
}
