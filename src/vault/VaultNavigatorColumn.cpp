#include "vault/VaultNavigatorColumn.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "vault/VaultWorkspaceSession.h"

#include "design/PaperTextFieldStyle.h"
#include "design/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QListWidget* vaultNavigatorList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    return list;
}

} // namespace

VaultNavigatorColumn::VaultNavigatorColumn(Values values, QWidget* parent)
    : QWidget(parent), m_values(std::move(values))
{
    setObjectName(QStringLiteral("VaultNavigatorColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setMinimumHeight(vaultToolbarRowHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 4);
    headerRow->setSpacing(10);
    m_title = new QLabel(tr("Vault"), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(KavoFonts::withPixelSize(font(), 15, true));
    headerRow->addWidget(m_title, 1, Qt::AlignVCenter);
    layout->addWidget(header);

    buildSearchFieldAndBanner(layout);

    m_loadMore = new QPushButton(tr("Load more"), this);
    m_loadMore->setEnabled(!m_values.capturesLoadingMore);
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_values.onLoadMore)
            m_values.onLoadMore();
    });
    m_loadMoreRow = new QWidget(this);
    auto* loadMoreRow = new QHBoxLayout(m_loadMoreRow);
    loadMoreRow->setContentsMargins(12, 0, 12, 0);
    loadMoreRow->setSpacing(8);
    loadMoreRow->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    layout->addWidget(m_loadMoreRow);
    m_loadMoreError = new QLabel(m_values.capturesLoadMoreError.value_or(QString()), this);
    m_loadMoreError->setTextFormat(Qt::PlainText);
    m_loadMoreError->setWordWrap(true);
    m_loadMoreError->setContentsMargins(12, 0, 12, 0);
    m_loadMoreError->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_loadMoreError);

    m_loadingView = new QLabel(tr("Loading notes…"), this);
    m_loadingView->setTextFormat(Qt::PlainText);
    m_loadingView->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_loadingView->setContentsMargins(12, 24, 12, 0);
    layout->addWidget(m_loadingView, 1);

    m_unavailableTitle = new QLabel(tr("Could not load Vault"), this);
    m_unavailableTitle->setTextFormat(Qt::PlainText);
    m_unavailableTitle->setAlignment(Qt::AlignHCenter);
    m_unavailableTitle->setFont(KavoFonts::withPixelSize(font(), 15, true));
    m_unavailableDescription = new QLabel(m_values.error.value_or(QString()), this);
    m_unavailableDescription->setTextFormat(Qt::PlainText);
    m_unavailableDescription->setAlignment(Qt::AlignHCenter);
    m_unavailableDescription->setWordWrap(true);
    m_unavailableSymbol = new QLabel(this);
    m_unavailableSymbol->setAlignment(Qt::AlignHCenter);
    m_unavailableView = new QWidget(this);
    auto* unavailable = new QVBoxLayout(m_unavailableView);
    unavailable->setContentsMargins(24, 24, 24, 24);
    unavailable->setSpacing(8);
    unavailable->addStretch(1);
    unavailable->addWidget(m_unavailableSymbol);
    unavailable->addWidget(m_unavailableTitle);
    unavailable->addWidget(m_unavailableDescription);
    unavailable->addStretch(2);
    layout->addWidget(m_unavailableView, 1);

    m_rail = vaultNavigatorList(this);
    m_rail->addItem(tr("Recently Deleted"));
    m_rail->addItem(tr("All Notes"));
    for (const CaptureProject& project : m_values.projects)
        m_rail->addItem(project.name);
    layout->addWidget(m_rail, 1);

    m_notes = vaultNavigatorList(this);
    for (const ProactiveInboxItem& note : m_values.items.value())
        m_notes->addItem(note.content.trimmed().isEmpty() ? tr("Untitled") : note.content);
    layout->addWidget(m_notes, 1);

    ThemeController::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
    connectSessionHandlers();
    updateBody();
}

void VaultNavigatorColumn::buildSearchFieldAndBanner(QVBoxLayout* layout)
{
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("VaultNoteSearchField"));
    m_searchField->setPlaceholderText(tr("Search notes"));
    //: Vault note search field
    m_searchField->setAccessibleName(tr("Search notes"));
    if (session())
        m_searchField->setText(session()->searchText());
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (session())
            session()->setSearchText(text);
    });
    m_searchRow = new QWidget(this);
    auto* searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->addWidget(m_searchField);
    layout->addWidget(m_searchRow);

    m_deletedBanner = new QFrame(this);
    m_deletedBanner->setObjectName(QStringLiteral("VaultRecentlyDeletedBanner"));
    auto* banner = new QHBoxLayout(m_deletedBanner);
    banner->setContentsMargins(12, 8, 12, 8);
    banner->setSpacing(8);
    m_deletedBannerSymbol = new QLabel(m_deletedBanner);
    banner->addWidget(m_deletedBannerSymbol, 0, Qt::AlignTop);
    //: Vault Recently Deleted safety banner
    m_deletedBannerText = new QLabel(
        tr("Notes you delete appear here until you restore them. Your words stay on your computer."), m_deletedBanner);
    m_deletedBannerText->setTextFormat(Qt::PlainText);
    m_deletedBannerText->setWordWrap(true);
    m_deletedBannerText->setFont(KavoFonts::caption(font()));
    banner->addWidget(m_deletedBannerText, 1, Qt::AlignTop);
    m_deletedBanner->setAccessibleName(m_deletedBannerText->text());
    m_deletedBannerRow = new QWidget(this);
    auto* bannerRow = new QHBoxLayout(m_deletedBannerRow);
    bannerRow->setContentsMargins(12, 0, 12, 0);
    bannerRow->addWidget(m_deletedBanner);
    layout->addWidget(m_deletedBannerRow);
}

void VaultNavigatorColumn::updateBody()
{
    const bool deleted = session() && session()->showingRecentlyDeleted();
    m_searchRow->setVisible(!deleted);
    m_deletedBannerRow->setVisible(deleted);
    if (session() && m_searchField->text() != session()->searchText())
        m_searchField->setText(session()->searchText());

    const bool flatList = deleted || isSearchActive();
    const bool nothingLoaded = m_values.items.value().isEmpty() && m_values.projects.isEmpty();
    const bool loading = !flatList && nothingLoaded && m_values.isLoading;
    // A load error while data is shown leaves the rail in place.
    const bool failed = !flatList && nothingLoaded && !m_values.isLoading && m_values.error.has_value();
    m_loadMoreRow->setVisible(!flatList && m_values.capturesHasMore);
    m_loadMore->setVisible(m_loadMoreRow->isVisibleTo(this));
    m_loadMoreError->setVisible(!flatList && m_values.capturesLoadMoreError.has_value());
    m_loadingView->setVisible(loading);
    m_unavailableView->setVisible(failed);
    m_rail->setVisible(!flatList && !loading && !failed);
    m_notes->setVisible(flatList);
}

void VaultNavigatorColumn::applyTheme()
{
    const KavoTheme theme = ThemeController::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    PaperTextFieldStyle::apply(m_searchField, theme);
    setTextColor(m_loadMoreError, Qt::red);
    setTextColor(m_loadingView, theme.ink.secondary);
    setTextColor(m_unavailableTitle, theme.ink.primary);
    setTextColor(m_unavailableDescription, theme.ink.secondary);
    setTextColor(m_deletedBannerText, theme.ink.secondary);
    m_unavailableSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), theme.ink.secondary, 32,
                                                      devicePixelRatioF()));
    m_deletedBannerSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("trash"), theme.ink.secondary, 14,
                                                        devicePixelRatioF()));
    m_deletedBanner->setStyleSheet(QStringLiteral("#VaultRecentlyDeletedBanner { background: %1; border-radius: 8px; }")
                                       .arg(withAlpha(theme.ink.secondary, 0.08).name(QColor::HexArgb)));
    for (QListWidget* list : {m_rail, m_notes}) {
        setTextColor(list, theme.ink.primary);
        setPaletteColor(list, QPalette::Highlight, withAlpha(theme.accent.base, 0.25));
        setPaletteColor(list, QPalette::HighlightedText, theme.ink.primary);
    }
}
