#include "knowledge/KnowledgeOutsideFolderConsentCard.h"
#include "knowledge/KnowledgeLibraryAdding.h"

#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/FirstRunChrome.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOutsideWorkspaceOffer.h"
#include "knowledge/KnowledgeSidePane.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/AccessibleGroup.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The question names what was chosen: a folder is not called a file.
QString consentCardMessage(const QStringList& paths)
{
    const char* context = "KnowledgeOutsideFolderConsentCard";
    const qsizetype folders = knowledgeFolderPathCount(paths);
    if (paths.size() == 1)
        return folders == 1
            ? QCoreApplication::translate(context, "This folder is outside the folders Kavo can already use. Allow it "
                                                   "this time? The folder stays where it is.")
            : QCoreApplication::translate(context, "This file is outside the folders Kavo can already use. Allow it "
                                                   "this time? The file stays where it is.");
    if (folders == paths.size())
        return QCoreApplication::translate(context, "These folders are outside the folders Kavo can already use. Allow "
                                                    "them this time? The folders stay where they are.");
    return QCoreApplication::translate(context, "These files are outside the folders Kavo can already use. Allow them "
                                                "this time? The files stay where they are.");
}

constexpr qsizetype kConsentCardNamesShown = 5;

} // namespace

KnowledgeOutsideFolderConsentCard::KnowledgeOutsideFolderConsentCard(KnowledgeLibraryViewModel* viewModel,
                                                                     QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_names(new QWidget(this))
    , m_namesLayout(new QVBoxLayout(m_names))
    , m_dontAdd(new QPushButton(tr("Don't add"), this))
    , m_add(new QPushButton(tr("Add"), this))
    , m_heard(new AccessibleAnnouncement(this))
{
    // Holding the keys while its add runs, the card is heard as no stop of its own.
    AccessibleGroup::handFocusToProxy(this);
    // 12 points around the card (8 below), 16 inside it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12 + 16, 12 + 16, 12 + 16, 8 + 16);
    outer->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_icon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.doc")).pixmap(22, 22));
    top->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_message->setFont(KavoFonts::callout(font()));
    for (QLabel* label : {m_title, m_message}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    m_namesLayout->setContentsMargins(0, 0, 0, 0);
    m_namesLayout->setSpacing(2);
    texts->addWidget(m_names);
    top->addLayout(texts, 1);
    outer->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_dontAdd);
    buttons->addStretch(1);
    // Prominent by its fill, not as a default button: that one is outlined as if it held the
    // keys all the time. Return still presses it while it has them.
    m_add->setAutoDefault(true);
    buttons->addWidget(m_add);
    KeyboardFocusRing::attach(m_dontAdd, 4);
    KeyboardFocusRing::attach(m_add, 7);
    outer->addLayout(buttons);

    connect(m_dontAdd, &QPushButton::clicked, this, [this] {
        if (!m_viewModel)
            return;
        m_viewModel->adding()->setOutsideWorkspaceOffer(std::nullopt);
        m_viewModel->adding()->setOutsideWorkspaceConfirmBusy(false);
        m_viewModel->adding()->releaseScopedURLs();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->adding()->confirmOutsideWorkspaceOffer(token); });
    });
    connect(viewModel, &KnowledgeLibraryViewModel::addSheetChanged, this, &KnowledgeOutsideFolderConsentCard::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QStringList KnowledgeOutsideFolderConsentCard::namesShown() const
{
    QStringList names;
    if (m_names->isHidden())
        return names;
    for (QLabel* label : m_names->findChildren<QLabel*>())
        names.append(label->text());
    return names;
}

void KnowledgeOutsideFolderConsentCard::refresh()
{
    if (!m_viewModel)
        return;
    const std::optional<KnowledgeOutsideWorkspaceOffer>& offer = m_viewModel->adding()->outsideWorkspaceOffer();
    const bool newQuestion = offer.has_value() && !m_asking;
    m_asking = offer.has_value();
    if (!m_asking)
        m_clearCheckPending = false;
    // The keys go back before the question hides: hidden first, it would hand them to its next
    // stop on the way, and a screen reader would hear each move.
    if (!offer && holdsTheKeys()) {
        AccessibleFocusHold::untilSettled();
        giveKeysBack();
    }
    if (!offer) {
        setVisible(false);
        m_takeKeysPending = false;
        // Answered: the pane put away for the question comes back.
        if (m_putPaneAway)
            UserDefaults::standard().setValue(KnowledgeSidePane::visibleKey, true);
        m_putPaneAway = false;
        return;
    }
    if (newQuestion) {
        m_clearCheckPending = true;
        scheduleClearCheck();
        m_takeKeysPending = true;
    }
    m_title->setText(offer->title());
    m_message->setText(consentCardMessage(offer->paths));
    // The buttons take the keys as the question comes, and a screen reader hears it with them:
    // this question, not one read before.
    const QString heard = m_title->text() + QLatin1Char(' ') + m_message->text();
    for (QPushButton* button : {m_add, m_dontAdd})
        if (button->accessibleDescription() != heard)
            button->setAccessibleDescription(heard);
    qDeleteAll(m_names->findChildren<QLabel*>());
    const QStringList names = offer->fileNames();
    m_names->setVisible(names.size() >= 2);
    if (names.size() >= 2) {
        for (const QString& name : names.mid(0, kConsentCardNamesShown)) {
            auto* label = new QLabel(name, m_names);
            label->setTextFormat(Qt::PlainText);
            label->setFont(KavoFonts::callout(font()));
            setTextColor(label, m_theme.ink.primary);
            m_namesLayout->addWidget(label);
        }
    }
    // Shown once it reads as this question, so that a screen reader never meets the last one.
    setVisible(true);
    const bool busy = m_viewModel->adding()->outsideWorkspaceConfirmBusy();
    // Answered, the question only waits for its add: the keys go back to where they were, as they
    // would once it hides, and no busy stand-in is heard holding them on the way. With nowhere to
    // go back to they wait on the card, a holder that is no stop, not on a control further on.
    if (busy && holdsTheKeys() && window()->focusWidget() != this) {
        AccessibleFocusHold::untilSettled();
        giveKeysBack();
        if (holdsTheKeys())
            setFocus(Qt::OtherFocusReason);
    }
    m_dontAdd->setEnabled(!busy);
    m_add->setEnabled(!busy);
    if (!busy && window()->focusWidget() == this)
        m_add->setFocus(Qt::OtherFocusReason);
    if (m_takeKeysPending && isVisible())
        takeKeys();
}

bool KnowledgeOutsideFolderConsentCard::holdsTheKeys() const
{
    const QWidget* focused = window()->focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void KnowledgeOutsideFolderConsentCard::takeKeys()
{
    m_takeKeysPending = false;
    // The window's focus, not the application's: the add sheet may still be open over it.
    QWidget* focused = window()->focusWidget();
    if (!holdsTheKeys())
        m_keysBefore = focused;
    if (m_add->isEnabled())
        m_add->setFocus(Qt::OtherFocusReason);
    m_heard->announce(m_add->accessibleDescription());
}

void KnowledgeOutsideFolderConsentCard::giveKeysBack()
{
    QWidget* before = m_keysBefore;
    m_keysBefore = nullptr;
    if (before && before->isVisible() && before->isEnabled() && before->window() == window())
        before->setFocus(Qt::OtherFocusReason);
}

bool KnowledgeOutsideFolderConsentCard::event(QEvent* event)
{
    // The question may come while the reader is not on screen yet: it is checked once it is.
    if (m_clearCheckPending
        && (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize
            || event->type() == QEvent::Show))
        scheduleClearCheck();
    // A question that came while the reader was not on screen takes the keys once it is.
    if (m_takeKeysPending && event->type() == QEvent::Show)
        QMetaObject::invokeMethod(this, [this] {
            if (m_takeKeysPending && isVisible())
                takeKeys();
        }, Qt::QueuedConnection);
    return QWidget::event(event);
}

void KnowledgeOutsideFolderConsentCard::scheduleClearCheck()
{
    // After the column has laid itself out beside the pane.
    QMetaObject::invokeMethod(this, &KnowledgeOutsideFolderConsentCard::keepClearOfFloatingPane, Qt::QueuedConnection);
}

void KnowledgeOutsideFolderConsentCard::keepClearOfFloatingPane()
{
    if (!m_clearCheckPending || !m_asking || !isVisible() || width() <= 0)
        return;
    m_clearCheckPending = false;
    // Where the column cannot keep clear of a side pane floating over it, the pane would hide
    // the question, and the add would seem to have ended with nothing to say. It comes back
    // once the question is answered.
    if (CanvasInspectorCover::coveredRight(this) > 0 && UserDefaults::standard().boolValue(KnowledgeSidePane::visibleKey, true)) {
        UserDefaults::standard().setValue(KnowledgeSidePane::visibleKey, false);
        m_putPaneAway = true;
    }
}

void KnowledgeOutsideFolderConsentCard::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(12.5, 12.5, -12.5, -8.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    painter.fillPath(path, withAlpha(m_theme.ink.secondary, 0.18 * 0.6));
    painter.setPen(QPen(withAlpha(m_theme.ink.primary, 0.12), 1));
    painter.drawPath(path);
}

void KnowledgeOutsideFolderConsentCard::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    FirstRunChrome::styleProminentButton(m_add, theme);
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_message, theme.ink.secondary);
    for (QLabel* label : m_names->findChildren<QLabel*>())
        setTextColor(label, theme.ink.primary);
    update();
}
