#include "chat/approvals/ShellCommandApprovalSheet.h"

#include "chat/approvals/ApprovalTextStyles.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/CommandSection.h"
#include "chat/approvals/ConfirmDetailsSection.h"
#include "chat/approvals/TypingHandedBack.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuButtonKeys.h"
#include "design/ReturnPressesFocusedButton.h"
#include "platform/AccessibleAnnouncement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ApprovalTextStyles;

namespace {

constexpr int kSheetMinimumWidth = 380;
constexpr int kScrollMaximumHeight = 280;
constexpr int kScrollPreferredMaximumWidth = 560;

// As tall as its contents, up to the limit; taller contents scroll.
class FittingScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int width = std::max(viewport()->width(), kSheetMinimumWidth - 40);
        int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        height = std::min(height, maximumHeight());
        // Wide contents (a long command) scroll sideways rather than widening the sheet.
        return QSize(std::min(content->sizeHint().width(), kScrollPreferredMaximumWidth), height);
    }
    QSize minimumSizeHint() const override { return QSize(0, std::min(sizeHint().height(), 60)); }

protected:
    // The contents' height changes once their lines are laid out at the sheet's width (a command
    // wraps): the sheet is measured again, or the command would scroll inside too small a view.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

QString prominentStyle()
{
    return QStringLiteral("QPushButton, QToolButton { background: palette(highlight); color: palette(highlighted-text);"
                          " border: none; border-radius: 6px; padding: 7px 16px; font-weight: 600; }"
                          " QToolButton { padding-right: 26px; }"
                          " QToolButton::menu-button { border-left: 1px solid rgba(255,255,255,0.35); width: 20px; }");
}

// What each longer window covers: the command shown, nothing else.
QString approvalWindowHelp()
{
    return QStringLiteral("Until the window ends, this exact command may run again without asking in this "
                          "conversation. Any other command still asks; turning shell commands off ends the window.");
}

} // namespace

const QList<ShellCommandApprovalSheet::ApprovalWindow>& ShellCommandApprovalSheet::approvalWindows()
{
    static const QList<ApprovalWindow> windows = {
        {QStringLiteral("allow_1"), QStringLiteral("Allow for 1 Minute")},
        {QStringLiteral("allow_5"), QStringLiteral("Allow for 5 Minutes")},
        {QStringLiteral("allow_10"), QStringLiteral("Allow for 10 Minutes")},
        {QStringLiteral("allow_20"), QStringLiteral("Allow for 20 Minutes")},
    };
    return windows;
}

ShellCommandApprovalSheet::ShellCommandApprovalSheet(QString title, QString message, bool allowCache, QString kind,
                                                     bool allowOnReturn, QString command,
                                                     std::optional<ConfirmDetailsModel> details,
                                                     std::function<void(const QString&)> onChoice, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_allowCache(allowCache)
    , m_kind(std::move(kind))
    , m_allowOnReturn(allowOnReturn)
    , m_command(std::move(command))
    , m_details(std::move(details))
    , m_onChoice(std::move(onChoice))
{
    setObjectName(QStringLiteral("shellCommandApprovalSheet"));
    // Holds the focus itself when it shows no command (never a Tab stop), heard by its title.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(m_title);
    setMinimumWidth(kSheetMinimumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* heading = plainLabel(m_title, headline(), this);
    heading->setObjectName(QStringLiteral("approvalTitle"));
    layout->addWidget(heading);
    m_askerLabel = plainLabel(QString(), callout(), this);
    m_askerLabel->setObjectName(QStringLiteral("approvalAsker"));
    setTextColor(m_askerLabel, secondary(this));
    m_askerLabel->hide();
    layout->addWidget(m_askerLabel);

    auto* scroll = new FittingScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("approvalScroll"));
    // It takes the focus for its keys to scroll a long question: a screen reader hears its name.
    scroll->setAccessibleName(tr("Question details"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A command's long lines wrap in its own view; nothing here is wider than the sheet.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kScrollMaximumHeight);
    m_bodyHost = new QWidget(scroll);
    m_bodyHost->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_bodyHost);
    layout->addWidget(scroll);
    buildBody();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    const bool documents = m_kind == u"document_change";

    auto* refuse = new QPushButton(documents ? QStringLiteral("Don't change") : QStringLiteral("Deny"), this);
    refuse->setObjectName(QStringLiteral("approvalRefuse"));
    refuse->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    // The default button of the sheet: Return refuses, it never approves.
    refuse->setDefault(true);
    refuse->setAutoDefault(true);
    QPalette refusePalette = refuse->palette();
    refusePalette.setColor(QPalette::ButtonText, QColor(215, 58, 50));
    refuse->setPalette(refusePalette);
    connect(refuse, &QPushButton::clicked, this, [this] { choose(QStringLiteral("deny")); });
    m_refuse = refuse;

    if (documents) {
        auto* approve = new QPushButton(QStringLiteral("Approve"), this);
        approve->setToolTip(QStringLiteral("Write every document in this request. Kavo keeps the prior version."));
        connect(approve, &QPushButton::clicked, this, [this] { choose(QStringLiteral("allow_once")); });
        approve->setAutoDefault(false);
        m_primary = approve;
    } else if (m_allowCache) {
        auto* allow = new QToolButton(this);
        allow->setText(QStringLiteral("Allow Once"));
        allow->setPopupMode(QToolButton::MenuButtonPopup);
        allow->setToolTip(QStringLiteral("Click to allow once; open the menu to let this same command run again "
                                         "without asking in this conversation for a while."));
        m_menu = new QMenu(allow);
        m_menu->setToolTipsVisible(true);
        for (const ApprovalWindow& window : approvalWindows()) {
            QAction* action = m_menu->addAction(window.label);
            action->setToolTip(approvalWindowHelp());
            action->setStatusTip(approvalWindowHelp());
            const QString choice = window.choice;
            connect(action, &QAction::triggered, this, [this, choice] { choose(choice); });
        }
        allow->setMenu(m_menu);
        MenuButtonKeys::attach(allow);
        connect(allow, &QToolButton::clicked, this, [this] { choose(QStringLiteral("allow_once")); });
        m_primary = allow;
    } else {
        auto* allow = new QPushButton(QStringLiteral("Allow Once"), this);
        allow->setToolTip(QStringLiteral("Allow this script once. App control is confirmed each time."));
        connect(allow, &QPushButton::clicked, this, [this] { choose(QStringLiteral("allow_once")); });
        allow->setAutoDefault(false);
        m_primary = allow;
    }
    m_primary->setObjectName(QStringLiteral("approvalPrimary"));
    // Where Return may not approve, it does not, even with the approve control focused.
    if (!m_allowOnReturn)
        ReturnPressesFocusedButton::keepReturnFrom(m_primary);
    m_primary->setStyleSheet(prominentStyle());
    // The accent fill hides the style's own focus mark.
    KeyboardFocusRing::attach(m_primary, 6);
    m_primary->setMinimumHeight(32);

    buttons->addWidget(m_refuse, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_primary, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);
}

void ShellCommandApprovalSheet::setPreviewHandler(DocumentChangeRowView::PreviewHandler handler)
{
    m_previewHandler = std::move(handler);
    buildBody();
}

void ShellCommandApprovalSheet::setCommandSecrets(QList<CommandSecret> secrets)
{
    m_commandSecrets = std::move(secrets);
    buildBody();
}

void ShellCommandApprovalSheet::setAsker(const QString& asker)
{
    const bool renamed = asker != m_asker;
    m_asker = asker;
    m_askerLabel->setText(asker);
    m_askerLabel->setVisible(!asker.isEmpty());
    // A conversation is often named only after its question was heard: the name it was heard
    // with is put right once, while the question still asks.
    auto* heard = findChild<AccessibleAnnouncement*>(QString(), Qt::FindDirectChildrenOnly);
    if (renamed && heard && isVisible() && !asker.isEmpty())
        heard->announce(asker);
}

CommandSection* ShellCommandApprovalSheet::commandSection() const
{
    return m_bodyHost->findChild<CommandSection*>();
}

void ShellCommandApprovalSheet::buildBody()
{
    delete m_bodyHost->layout();
    qDeleteAll(m_bodyHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QVBoxLayout(m_bodyHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (m_details && !m_details->isEmpty()) {
        layout->addWidget(new ConfirmDetailsSection(*m_details, m_command, m_previewHandler, m_bodyHost, m_commandSecrets));
    } else if (!m_command.trimmed().isEmpty()) {
        // The message's words before the command, then the command in a view of its own: each
        // of its lines on a line, so a line break never reads as a wrap.
        const bool script = m_kind == u"applescript";
        const QString commandHeading = script ? QStringLiteral("Script:") : QStringLiteral("Command:");
        // A message that carries no command of its own shows whole.
        qsizetype at = m_message.startsWith(commandHeading + QLatin1Char('\n'))
            ? 0
            : m_message.indexOf(QStringLiteral("\n\n") + commandHeading + QLatin1Char('\n'));
        if (at < 0)
            at = m_message.size();
        if (at > 0) {
            auto* said = plainLabel(m_message.left(at), body(), m_bodyHost, true);
            said->setObjectName(QStringLiteral("approvalMessage"));
            setTextColor(said, secondary(this));
            layout->addWidget(said);
        }
        layout->addWidget(new CommandSection(commandHeading, m_command, m_commandSecrets, m_bodyHost));
    } else {
        auto* message = plainLabel(m_message, body(), m_bodyHost, true);
        message->setObjectName(QStringLiteral("approvalMessage"));
        message->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        setTextColor(message, secondary(this));
        layout->addWidget(message);
    }
    if (CommandSection* section = commandSection()) {
        connect(section, &CommandSection::endShown, this, [this](QWidget* end) {
            const QPoint bottom = end->mapTo(m_bodyHost, QPoint(0, end->height()));
            m_scroll->ensureVisible(bottom.x(), bottom.y(), 0, 8);
        });
    }
    layout->addStretch(1);
}

void ShellCommandApprovalSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's own Deny Shell Command item answers the same key; two owners of one key make
    // it ambiguous, and then neither acts.
    const QKeySequence refuseKey = m_refuse ? m_refuse->shortcut() : QKeySequence();
    for (QWidget* up = window(); up && !refuseKey.isEmpty(); up = up->parentWidget() ? up->parentWidget()->window() : nullptr) {
        const QList<QAction*> actions = up->findChildren<QAction*>();
        if (std::any_of(actions.cbegin(), actions.cend(), [&refuseKey](QAction* a) { return a->shortcuts().contains(refuseKey); })) {
            m_refuse->setShortcut(QKeySequence());
            break;
        }
    }
    // A dialog gives its own first focus (and keeps its default button); inside the main window
    // the sheet takes it from what lies behind, onto what it shows rather than an answer: a key
    // typed as it appears must not answer it, and goes on to the field it was meant for.
    QWidget* from = QApplication::focusWidget();
    if (qobject_cast<QDialog*>(window()) || isAncestorOf(from))
        return;
    QWidget* stop = readingStop();
    if (TypingHandedBack::isWritableField(from))
        TypingHandedBack::watch(stop, from);
    m_focusTakenFrom = from;
    stop->setFocus(Qt::OtherFocusReason);
    // The first focus is on the command: a screen reader hears first what asks, and who.
    auto* heard = findChild<AccessibleAnnouncement*>(QString(), Qt::FindDirectChildrenOnly);
    if (!heard)
        heard = new AccessibleAnnouncement(this);
    heard->announce(m_asker.isEmpty() ? m_title : m_title + QStringLiteral(". ") + m_asker);
}

void ShellCommandApprovalSheet::giveBackFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        return;
    QWidget* back = m_focusTakenFrom.data();
    if (back && back->isVisible() && back->isEnabled() && back->window() == window())
        back->setFocus(Qt::OtherFocusReason);
}

QWidget* ShellCommandApprovalSheet::readingStop()
{
    if (CommandSection* section = commandSection())
        return section->lines();
    return this;
}

bool ShellCommandApprovalSheet::focusNextPrevChild(bool next)
{
    QList<QWidget*> stops;
    for (QWidget* child : findChildren<QWidget*>()) {
        // The body's scroll area is a frame, not a control.
        if (child->isVisibleTo(this) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)
            && !qobject_cast<QScrollArea*>(child))
            stops << child;
    }
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    // In the order Tab takes them through the window.
    QList<QWidget*> ordered;
    for (QWidget* w = stops.first(); ordered.size() < stops.size();) {
        if (stops.contains(w) && !ordered.contains(w))
            ordered << w;
        w = w->nextInFocusChain();
        if (w == stops.first())
            break;
    }
    const qsizetype at = ordered.indexOf(QApplication::focusWidget());
    const qsizetype count = ordered.size();
    QWidget* target = ordered.at(at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ShellCommandApprovalSheet::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (returnKey && plain && m_refuse && m_refuse->isEnabled()) {
        if (!event->isAutoRepeat())
            m_refuse->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShellCommandApprovalSheet::choose(const QString& choice)
{
    emit choiceMade(choice);
    if (m_onChoice)
        m_onChoice(choice);
}
