#include "window/sidebar/SidebarConversationListView.h"

#include "design/KavoFonts.h"
#include "design/KavoSurfaceModifier.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "design/MotionPreference.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarNewConversationButton.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

SidebarConversationListView::SidebarConversationListView(SidebarListState* state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    m_classicHeader = new QWidget(this);
    auto* header = new QHBoxLayout(m_classicHeader);
    header->setContentsMargins(12, 8, 12, 8);
    m_classicTitle = new QLabel(QStringLiteral("Conversations"), m_classicHeader);
    m_classicTitle->setTextFormat(Qt::PlainText);
    header->addWidget(m_classicTitle);
    header->addStretch(1);
    auto* createButton = new MenuToolButton(m_classicHeader);
    m_createButton = createButton;
    m_createButton->setAutoRaise(true);
    m_createButton->setToolTip(QStringLiteral("Create"));
    m_createButton->setPopupMode(QToolButton::InstantPopup);
    createButton->setMenuArrowHidden(true);
    auto* createMenu = new QMenu(m_createButton);
    createMenu->addAction(QStringLiteral("New Conversation"), this, [this] {
        if (m_actions.onNewConversation)
            m_actions.onNewConversation();
    });
    createMenu->addAction(QStringLiteral("New Folder"), this, [this] {
        if (m_actions.onNewFolder)
            m_actions.onNewFolder();
    });
    m_createButton->setMenu(createMenu);
    // An auto-raised button's own focus fill barely shows on the sidebar.
    KeyboardFocusRing::attach(m_createButton, 6);
    header->addWidget(m_createButton);
    m_stack->addWidget(m_classicHeader);

    m_modernTopSpacer = new QWidget(this);
    m_modernTopSpacer->setFixedHeight(10);
    m_stack->addWidget(m_modernTopSpacer);

    m_list = new SidebarConversationListCanvas(m_state, &m_actions, this);
    m_stack->addWidget(m_list, 1);

    m_modernBottomBar = new QWidget(this);
    auto* bottom = new QVBoxLayout(m_modernBottomBar);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    m_modernDivider = new SidebarDivider(m_modernBottomBar);
    bottom->addWidget(m_modernDivider);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->setSpacing(6);
    m_newConversationButton = new SidebarNewConversationButton(m_modernBottomBar);
    connect(m_newConversationButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onNewConversation)
            m_actions.onNewConversation();
    });
    buttons->addWidget(m_newConversationButton, 1);
    m_newFolderButton = new QToolButton(m_modernBottomBar);
    m_newFolderButton->setAutoRaise(true);
    m_newFolderButton->setToolTip(QStringLiteral("New folder"));
    m_newFolderButton->setIconSize(QSize(14, 14));
    KeyboardFocusRing::attach(m_newFolderButton, 6);
    connect(m_newFolderButton, &QToolButton::clicked, this, [this] {
        if (m_actions.onNewFolder)
            m_actions.onNewFolder();
    });
    buttons->addWidget(m_newFolderButton);
    bottom->addLayout(buttons);
    m_stack->addWidget(m_modernBottomBar);

    connect(m_list, &SidebarConversationListCanvas::conversationClicked, this,
            [this](const Conversation& conversation, Qt::KeyboardModifiers modifiers) {
                if (m_actions.onConversationTap)
                    m_actions.onConversationTap(conversation, modifiers);
            });
    connect(m_list, &SidebarConversationListCanvas::trashRowClicked, this, [this](const Conversation& conversation) {
        if (m_actions.onTrashRowTap)
            m_actions.onTrashRowTap(conversation);
    });
    connect(m_list, &SidebarConversationListCanvas::folderClicked, this, &SidebarConversationListView::handleFolderTap);
    connect(m_list, &SidebarConversationListCanvas::emptyTrashClicked, this, [this] { m_state->setConfirmEmptyTrash(true); });
    connect(m_list, &SidebarConversationListCanvas::moveToTrashRequested, this, &SidebarConversationListView::moveItemToTrash);
    connect(m_list, &SidebarConversationListCanvas::contextMenuRequested, this, [this](int itemIndex, const QPoint& globalPos) {
        QMenu* menu = contextMenuForItem(itemIndex, this);
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    });

    SidebarRenameField* field = m_list->renameField();
    connect(field, &QLineEdit::textEdited, m_state, &SidebarListState::setRenameText);
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        // The owner reads the text, ends the rename and renames; the field only reports.
        const QString threadID = field->threadID;
        if (m_actions.onRenameSubmit)
            m_actions.onRenameSubmit(threadID);
    });
    connect(field, &SidebarRenameField::cancelled, this, [this] { m_state->setEditingConversationID(std::nullopt); });

    connect(m_state, &SidebarListState::confirmEmptyTrashChanged, this, [this] {
        if (m_state->confirmEmptyTrash())
            showEmptyTrashConfirmation();
        else if (m_confirmation)
            m_confirmation->close();
    });

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void SidebarConversationListView::setContent(const SidebarListContent& content)
{
    m_list->setContent(content);
}

const SidebarListContent& SidebarConversationListView::content() const
{
    return m_list->content();
}

void SidebarConversationListView::setActions(const SidebarListActions& actions)
{
    m_actions = actions;
}

bool SidebarConversationListView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        restyle();
    return QWidget::event(event);
}

void SidebarConversationListView::restyle()
{
    const KavoLayout layout = KavoLayoutEnvironment::layout(this);
    const bool modern = layout == KavoLayout::Modern;
    const KavoTheme theme = ThemeLookup::currentTheme();
    SidebarRowStyle style;
    style.layout = layout;
    style.theme = theme;
    style.appearance = ThemeLookup::currentAppearance();
    style.base = font();

    m_classicHeader->setVisible(!modern);
    m_modernTopSpacer->setVisible(modern);
    m_modernBottomBar->setVisible(modern);
    setMinimumWidth(modern ? 0 : 200);
    m_list->setKeysWhenEmpty(modern ? static_cast<QWidget*>(m_newConversationButton) : m_createButton);

    m_classicTitle->setFont(style.bodyFont(true));
    setTextColor(m_classicTitle, style.primary());
    m_createButton->setIcon(SymbolIcon::tinted(QStringLiteral("plus"), style.secondary()));
    m_newFolderButton->setIcon(SymbolIcon::tinted(QStringLiteral("folder.badge.plus"), style.secondary()));
    m_newConversationButton->setStyle(style);
    static_cast<SidebarDivider*>(m_modernDivider)->setColor(theme.surface.separator);

    if (modern) {
        KavoSurfaceModifier::remove(this);
    } else {
        KavoSurfaceModifier* surface = KavoSurfaceModifier::find(this);
        if (!surface)
            surface = KavoSurfaceModifier::apply(this, PaperSurfaceRole::panel, Qt::transparent);
        surface->setTheme(theme);
    }
}

void SidebarConversationListView::handleFolderTap(const ConversationFolder& folder)
{
    m_state->setSelectedFolderID(folder.id);
    m_state->setSelectedConversationIDs({});
    const QString rawMotion = UserDefaults::standard().stringValue(MotionPreferenceStorage::key,
                                                                   MotionPreferenceStorage::defaultRawValue);
    const bool opening = !m_state->expandedFolderIDs().contains(folder.id);
    m_list->animateFolderToggle(folder.id, opening, folderToggleAnimation(ReduceMotion::isEnabled(), rawMotion));
    toggleFolderExpansion(folder);
    persistExpandedFolderIDs(m_state->expandedFolderIDs());
}

void SidebarConversationListView::toggleFolderExpansion(const ConversationFolder& folder)
{
    QSet<QString> expanded = m_state->expandedFolderIDs();
    if (expanded.contains(folder.id))
        expanded.remove(folder.id);
    else
        expanded.insert(folder.id);
    m_state->setExpandedFolderIDs(expanded);
}

void SidebarConversationListView::startInlineRename(const Conversation& conversation)
{
    // The text first, so the field opens with this row's title.
    m_state->setRenameText(conversation.title);
    m_state->setEditingConversationID(conversation.threadID);
}

MotionAnimation SidebarConversationListView::folderToggleAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || rawMotionPreference == QStringLiteral("calm"))
        return MotionAnimation::linear(0.08);
    return MotionAnimation::spring(0.22, 0.8);
}

QMessageBox* SidebarConversationListView::emptyTrashConfirmation() const
{
    return m_confirmation;
}

void SidebarConversationListView::showEmptyTrashConfirmation()
{
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Empty Trash?"));
    box->setText(QStringLiteral("Empty Trash?"));
    box->setInformativeText(QStringLiteral("Every conversation in Trash will be permanently deleted."));
    QPushButton* erase = box->addButton(QStringLiteral("Erase Everything in Trash"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, erase] { emptyTrashConfirmationClosed(box->clickedButton() == erase); });
    m_confirmation = box;
    box->open();
}

void SidebarConversationListView::emptyTrashConfirmationClosed(bool erase)
{
    m_confirmation = nullptr;
    m_state->setConfirmEmptyTrash(false);
    if (erase && m_actions.onEmptyTrash)
        m_actions.onEmptyTrash();
}
