#include "knowledge/KnowledgeUnifiedSearchField.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"

#include "app/KavoNotifications.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/PaperTextFieldStyle.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "platform/Notifications.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QList<KnowledgeSearchScope> kUnifiedFieldScopeOrder = {KnowledgeSearchScope::document,
                                                             KnowledgeSearchScope::folder,
                                                             KnowledgeSearchScope::library};

bool unifiedFieldHasText(const std::optional<QString>& value)
{
    return !value.value_or(QString()).trimmed().isEmpty();
}

} // namespace

KnowledgeUnifiedSearchField::KnowledgeUnifiedSearchField(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_glass(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_fieldStyle(PaperTextFieldStyle::apply(m_field, KavoTheme::standard()))
    , m_clear(new QToolButton(this))
    , m_spinner(new InlineSpinner(this))
    , m_scopes(new QTabBar(this))
    , m_warning(new QWidget(this))
    , m_warningIcon(new QLabel(m_warning))
    , m_warningText(new QLabel(tr("Search setup did not finish automatically."), m_warning))
    , m_retry(new QPushButton(tr("Retry"), m_warning))
    , m_settings(new QPushButton(tr("Settings"), m_warning))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(8);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_field->setPlaceholderText(tr("Search"));
    m_field->setMinimumHeight(28);
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(tr("Clear search"));
    m_clear->setAccessibleName(tr("Clear search"));
    fieldRow->addWidget(m_glass, 0, Qt::AlignVCenter);
    fieldRow->addWidget(m_field, 1, Qt::AlignVCenter);
    fieldRow->addWidget(m_clear, 0, Qt::AlignVCenter);
    fieldRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addLayout(fieldRow);

    m_scopes->setAccessibleName(tr("Search scope"));
    m_scopes->setDrawBase(false);
    m_scopes->setExpanding(true);
    m_scopes->setFont(KavoFonts::caption(font()));
    KeyboardFocusRing::attach(m_scopes, 6);
    for (KnowledgeSearchScope scope : kUnifiedFieldScopeOrder)
        m_scopes->addTab(scopeTitle(scope));
    column->addWidget(m_scopes);

    m_warning->setObjectName(QStringLiteral("unifiedSearchWarning"));
    m_warning->setAttribute(Qt::WA_StyledBackground);
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(8, 8, 8, 8);
    warningRow->setSpacing(8);
    m_warningText->setWordWrap(true);
    m_warningText->setFont(KavoFonts::caption(font()));
    m_retry->setFont(KavoFonts::caption(font(), true));
    m_settings->setFont(KavoFonts::caption(font()));
    warningRow->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_warningText, 1);
    warningRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    warningRow->addWidget(m_settings, 0, Qt::AlignVCenter);
    column->addWidget(m_warning);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel)
            m_viewModel->search()->editSearchQuery(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &KnowledgeUnifiedSearchField::submit);
    connect(m_clear, &QToolButton::clicked, this, &KnowledgeUnifiedSearchField::clearQuery);
    connect(m_scopes, &QTabBar::currentChanged, this, &KnowledgeUnifiedSearchField::chooseScope);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->startOperation([model = m_viewModel](CancelToken token) { return model->searchSetup()->retrySearchSetup(token); });
    });
    // The settings window is opened first: a notification alone reaches only a window already open.
    connect(m_settings, &QPushButton::clicked, this, [] { openSettingsPane(KavoNotification::openLLMSettings); });
    Notifications::addObserver(focusNotification, this, [this](const Notification&) {
        m_field->setFocus(Qt::ShortcutFocusReason);
    });
    if (viewModel) {
        connect(viewModel, &KnowledgeLibraryViewModel::searchChanged, this, &KnowledgeUnifiedSearchField::refresh);
        connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeUnifiedSearchField::refresh);
        connect(viewModel, &KnowledgeLibraryViewModel::searchSetupChanged, this, &KnowledgeUnifiedSearchField::refresh);
        connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeUnifiedSearchField::refresh);
    }
    setTheme(KavoTheme::standard());
}

QString KnowledgeUnifiedSearchField::scopeTitle(KnowledgeSearchScope scope)
{
    switch (scope) {
    case KnowledgeSearchScope::document:
        return tr("Document");
    case KnowledgeSearchScope::folder:
        return tr("Folder");
    case KnowledgeSearchScope::library:
        break;
    }
    return tr("Library");
}

void KnowledgeUnifiedSearchField::refresh()
{
    if (!m_viewModel)
        return;
    m_refreshing = true;
    if (m_field->text() != m_viewModel->search()->searchQuery())
        m_field->setText(m_viewModel->search()->searchQuery());
    m_clear->setVisible(!m_viewModel->search()->searchQuery().isEmpty());
    m_spinner->setVisible(m_viewModel->search()->isSearching());

    m_scopes->setVisible(m_viewModel->search()->unifiedSearchPanelPinned());
    m_scopes->setTabEnabled(0, unifiedFieldHasText(m_viewModel->selectedSourceID()));
    m_scopes->setTabEnabled(1, unifiedFieldHasText(m_viewModel->selectedSlug()));
    m_scopes->setTabEnabled(2, true);
    m_scopes->setCurrentIndex(int(kUnifiedFieldScopeOrder.indexOf(m_viewModel->search()->searchScope())));

    m_warning->setVisible(m_viewModel->searchSetup()->searchSetupNeedsAttention());
    m_settings->setVisible(!m_viewModel->searchSetup()->embeddingLoadErrorDisplay().isEmpty());
    m_refreshing = false;
}

void KnowledgeUnifiedSearchField::submit()
{
    if (m_viewModel)
        m_viewModel->startOperation([model = m_viewModel](CancelToken token) { return model->search()->runSearch(token, true); });
}

void KnowledgeUnifiedSearchField::clearQuery()
{
    if (!m_viewModel)
        return;
    m_viewModel->search()->setSearchQuery(QString());
    m_viewModel->search()->scheduleSearch();
}

void KnowledgeUnifiedSearchField::chooseScope(int index)
{
    if (m_refreshing || !m_viewModel || index < 0 || index >= kUnifiedFieldScopeOrder.size())
        return;
    m_viewModel->search()->setSearchScopeFromPicker(kUnifiedFieldScopeOrder.at(index));
}

void KnowledgeUnifiedSearchField::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const qreal ratio = devicePixelRatioF();
    m_fieldStyle->setTheme(theme);
    m_glass->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), theme.ink.secondary, 14, ratio));
    m_clear->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), theme.ink.secondary));
    m_spinner->setColor(theme.ink.secondary);
    const QColor orange = KavoSystemColors::orange(appearance);
    m_warningIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.clockwise.circle"), orange, 14, ratio));
    setTextColor(m_warningText, theme.ink.secondary);
    m_warning->setStyleSheet(QStringLiteral("#unifiedSearchWarning { background: %1; border-radius: 8px; }")
                                 .arg(withAlpha(orange, 0.08).name(QColor::HexArgb)));
    // The style's own tabs tell the chosen scope from the others too faintly in the dark look: it
    // is filled with the accent, as a chosen segment is.
    m_scopes->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; color: %1; border: 1px solid %2; padding: 3px 8px; }"
                       "QTabBar::tab:first { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                       "QTabBar::tab:last { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
                       "QTabBar::tab:selected { background: %3; color: %4; border-color: %3; }"
                       "QTabBar::tab:disabled { color: %5; }")
            .arg(theme.ink.primary.name(QColor::HexArgb), withAlpha(theme.ink.secondary, 0.35).name(QColor::HexArgb),
                 theme.accent.base.name(QColor::HexArgb), theme.accent.onAccent.name(QColor::HexArgb),
                 withAlpha(theme.ink.secondary, 0.6).name(QColor::HexArgb)));
    refresh();
}
