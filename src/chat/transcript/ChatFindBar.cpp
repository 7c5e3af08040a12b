#include "chat/transcript/ChatFindBar.h"

#include "chat/bubbles/ToolViewStyle.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleAnnouncement.h"

#include <QApplication>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

ChatFindBar::ChatFindBar(ChatMessageList* list, QWidget* parent)
    : QWidget(parent),
      m_list(list),
      m_icon(new QLabel(this)),
      m_field(new QLineEdit(this)),
      m_caption(new QLabel(this)),
      m_previous(new QToolButton(this)),
      m_next(new QToolButton(this)),
      m_close(new QToolButton(this)),
      m_captionAnnouncement(new AccessibleAnnouncement(this))
{
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(m_icon);
    m_field->setPlaceholderText(QStringLiteral("Find in conversation..."));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(false);
    row->addWidget(m_field, 1);
    m_caption->setTextFormat(Qt::PlainText);
    row->addWidget(m_caption);
    m_previous->setText(QStringLiteral("Previous"));
    m_next->setText(QStringLiteral("Next"));
    for (QToolButton* button : {m_previous, m_next, m_close}) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setIconSize(QSize(14, 14));

    connect(m_previous, &QToolButton::clicked, this, &ChatFindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &ChatFindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &ChatFindBar::closeFind);
    m_field->installEventFilter(this);
    if (m_list) {
        ChatFindController* find = m_list->find();
        connect(m_field, &QLineEdit::textEdited, find, &ChatFindController::setSearchText);
        connect(find, &ChatFindController::searchTextChanged, this, &ChatFindBar::refresh);
        connect(find, &ChatFindController::findIndexChanged, this, &ChatFindBar::refresh);
        connect(m_list, &ChatMessageList::transcriptChanged, this, &ChatFindBar::refresh);
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

bool ChatFindBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the field closes the bar, ahead of any window shortcut on the same key.
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                closeFind();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatFindBar::restyle()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    const QColor secondary = colors.secondary;
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), secondary, 14, devicePixelRatioF()));
    m_close->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), secondary));
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, secondary);
    m_caption->setPalette(captionPalette);
    QFont captionFont = m_caption->font();
    captionFont.setPointSizeF(std::max(8.0, font().pointSizeF() - 1));
    m_caption->setFont(captionFont);
    // The look's own control background: the inherited palette may still be the last look's
    // while the theme change reaches this bar.
    QPalette barPalette = palette();
    barPalette.setColor(QPalette::Window, colors.controlBackground);
    setPalette(barPalette);
}

void ChatFindBar::findPrevious()
{
    if (m_list)
        m_list->find()->findPrevious(int(m_list->visibleMessageList().size()));
}

void ChatFindBar::findNext()
{
    if (m_list)
        m_list->find()->findNext(int(m_list->visibleMessageList().size()));
}

void ChatFindBar::closeFind()
{
    if (m_list)
        m_list->find()->closeFind();
}

void ChatFindBar::refresh()
{
    if (!m_list)
        return;
    const ChatFindController* find = m_list->find();
    if (m_field->text() != find->searchText())
        m_field->setText(find->searchText());
    const int count = int(m_list->visibleMessageList().size());
    const QString caption = ChatFindController::caption(find->searchText(), find->findIndex(), count);
    const bool stepping = !caption.isEmpty();
    m_caption->setText(caption);
    m_caption->setVisible(stepping);
    // Heard only by whoever is finding: a reply streaming in while the focus is elsewhere
    // changes the count without a word.
    if (caption != m_announcedCaption && !m_list->isReloadScheduled() && isAncestorOf(QApplication::focusWidget())) {
        m_announcedCaption = caption;
        m_captionAnnouncement->announce(caption);
    }
    m_previous->setVisible(stepping);
    m_next->setVisible(stepping);
}
