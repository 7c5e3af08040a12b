#include "window/BackendStatusView.h"

#include "chat/approvals/TypingHandedBack.h"
#include "design/BusyBar.h"
#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleFocusHold.h"
#include "trust/DiagnosticsReport.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBackendStatusSideInset = 40;
constexpr int kBackendStatusErrorHeight = 160;
constexpr int kBackendStatusIconSize = 34;
// The narrowest part the pages keep beside an inspector floating over them.
constexpr int kBackendStatusLeastFreeWidth = 280;

} // namespace

BackendStatusView::BackendStatusView(std::function<void()> onRetry, std::function<void()> onCopySnippet,
                                     QWidget* parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
    , m_onCopySnippet(std::move(onCopySnippet))
{
    setObjectName(QStringLiteral("BackendStatusView"));
    setAutoFillBackground(true);
    m_pages = new QStackedLayout(this);
    m_startingPage = buildStarting();
    m_pages->addWidget(m_startingPage);
    m_failureAlert = new AccessibleAnnouncement(this, AccessibleAnnouncement::Kind::Alert);
    // The failure page is built when a failure is first shown: most runs never show it.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void BackendStatusView::ensureFailurePage()
{
    if (m_failurePage)
        return;
    m_failurePage = buildFailure();
    m_pages->addWidget(m_failurePage);
    restyle();
}

QWidget* BackendStatusView::buildStarting()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    m_progress = makeBusyBar(page);
    m_progress->setFixedWidth(220);
    // The one control of the page: the keys wait on it while the backend starts, heard by its
    // text, where they would otherwise fall on the unnamed page or a control beyond it.
    m_progress->setFocusPolicy(Qt::TabFocus);
    m_progress->setAccessibleName(QStringLiteral("Starting backend..."));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_startingLabel = new QLabel(QStringLiteral("Starting backend..."), page);
    m_startingLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_startingLabel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* BackendStatusView::buildFailure()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);

    m_icon = new QLabel(page);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_headline = new QLabel(QStringLiteral("Backend failed to start"), page);
    QFont headline = m_headline->font();
    headline.setBold(true);
    m_headline->setFont(headline);
    m_headline->setAlignment(Qt::AlignCenter);
    column->addWidget(m_headline, 0, Qt::AlignHCenter);

    m_message = new QLabel(page);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setContentsMargins(kBackendStatusSideInset, 0, kBackendStatusSideInset, 0);
    column->addWidget(m_message);

    // The error output: selectable, monospaced, scrolling past 160 points.
    m_errorFrame = new QWidget(page);
    auto* frameLayout = new QVBoxLayout(m_errorFrame);
    frameLayout->setContentsMargins(kBackendStatusSideInset, 0, kBackendStatusSideInset, 0);
    m_errorOutput = new QPlainTextEdit(m_errorFrame);
    m_errorOutput->setObjectName(QStringLiteral("BackendErrorOutput"));
    m_errorOutput->setAccessibleName(tr("Error output"));
    m_errorOutput->setReadOnly(true);
    m_errorOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_errorOutput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_errorOutput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_errorOutput->setFrameShape(QFrame::NoFrame);
    m_errorOutput->setMaximumHeight(kBackendStatusErrorHeight);
    m_errorOutput->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize));
    m_errorOutput->document()->setDocumentMargin(12);
    frameLayout->addWidget(m_errorOutput);
    column->addWidget(m_errorFrame);

    auto* actions = new QWidget(page);
    actions->setAccessibleName(QStringLiteral("Backend failure actions"));
    auto* row = new QHBoxLayout(actions);
    row->setSpacing(12);
    row->addStretch(1);
    m_retry = new QPushButton(QStringLiteral("Retry"), actions);
    m_retry->setDefault(true);
    m_retry->setAutoDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    row->addWidget(m_retry);
    m_copy = new QPushButton(QStringLiteral("Copy support snippet"), actions);
    m_copy->setToolTip(QStringLiteral("Copy a redacted diagnostics snippet to share with support."));
    m_copy->setAccessibleName(QStringLiteral("Copy support snippet"));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_onCopySnippet)
            m_onCopySnippet();
    });
    row->addWidget(m_copy);
    row->addStretch(1);
    column->addWidget(actions);
    column->addStretch(1);
    return page;
}

void BackendStatusView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setTextColor(m_startingLabel, theme.ink.secondary);
    if (!m_failurePage)
        return;
    setTextColor(m_headline, theme.ink.primary);
    setTextColor(m_message, theme.ink.secondary);
    setTextColor(m_errorOutput, withAlpha(theme.ink.secondary, 0.75));
    setPaletteColor(m_errorOutput, QPalette::Base, withAlpha(QColor(Qt::black), 0.2));
    m_errorOutput->setStyleSheet(QStringLiteral("QPlainTextEdit#BackendErrorOutput { border: none; border-radius: 8px; }"));
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), KavoSystemColors::red(appearance),
                                         kBackendStatusIconSize, devicePixelRatioF()));
}

void BackendStatusView::showStarting()
{
    showPage(m_startingPage, m_progress);
}

void BackendStatusView::showFailure(const QString& message, const QString& errorOutput)
{
    ensureFailurePage();
    const bool heardAlready = isShowingFailure() && m_message->text() == message;
    m_message->setText(message);
    // Set again only when it changed: each setting is told to a screen reader as new text.
    const QString shownOutput = redactedDiagnosticsErrorOutput(errorOutput);
    if (m_errorOutput->toPlainText() != shownOutput)
        m_errorOutput->setPlainText(shownOutput);
    // As high as the output, up to the cap; longer output scrolls.
    const int lines = int(m_errorOutput->document()->blockCount()) + 1;
    const int wanted = lines * m_errorOutput->fontMetrics().lineSpacing() + 2 * 12 + 8;
    m_errorOutput->setFixedHeight(std::min(wanted, kBackendStatusErrorHeight));
    m_errorFrame->setVisible(!errorOutput.isEmpty());
    showPage(m_failurePage, m_retry);
    if (!heardAlready)
        m_failureAlert->announce(tr("Backend failed to start. %1").arg(message));
}

void BackendStatusView::showPage(QWidget* page, QWidget* keyHolder)
{
    // Keys in this view, or in none, go to the page's control; keys elsewhere stay there.
    QWidget* focus = QApplication::focusWidget();
    const bool keysHere = !focus || focus == this || isAncestorOf(focus);
    // The page going hands the keys to the window's next control before they reach this page's:
    // a screen reader hears only where they land.
    if (keysHere && m_pages->currentWidget() != page)
        AccessibleFocusHold::untilSettled();
    m_pages->setCurrentWidget(page);
    if (keysHere && isVisible() && QApplication::focusWidget() != keyHolder)
        keyHolder->setFocus(Qt::OtherFocusReason);
}

void BackendStatusView::takeKeysIfLost()
{
    QWidget* focus = QApplication::focusWidget();
    if (!isVisible() || !window()->isActiveWindow() || (focus && focus->isVisible()))
        return;
    QWidget* holder = isShowingFailure() ? static_cast<QWidget*>(m_retry) : m_progress;
    holder->setFocus(Qt::OtherFocusReason);
}

void BackendStatusView::keepTypingFor(QWidget* focus)
{
    m_keysKeptFor = focus && !isAncestorOf(focus) ? focus : nullptr;
    m_keysWereKept = m_keysKeptFor;
    TypingHandedBack::watchForHiddenField(m_progress, m_keysKeptFor);
}

void BackendStatusView::handKeysBackTo(QWidget* workspace, QWidget* successor)
{
    QWidget* field = m_keysKeptFor ? m_keysKeptFor.data() : m_keysWereKept ? successor : nullptr;
    if (field && workspace && workspace->isAncestorOf(field) && field->isVisible() && field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

bool BackendStatusView::event(QEvent* event)
{
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize)
        keepClearOfInspector();
    return QWidget::event(event);
}

void BackendStatusView::keepClearOfInspector()
{
    // A pane floating over the workspace's right part would hide the middle of the page (the
    // start-up text cut to its first letters): the pages centre in the part left free.
    const int covered = std::clamp(CanvasInspectorCover::coveredRight(this), 0, std::max(0, width() - kBackendStatusLeastFreeWidth));
    if (contentsMargins().right() != covered)
        setContentsMargins(0, 0, covered, 0);
}

bool BackendStatusView::isShowingFailure() const
{
    return m_failurePage && m_pages->currentWidget() == m_failurePage;
}
