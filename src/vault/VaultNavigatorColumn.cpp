#include "vault/VaultNavigatorColumn.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "vault/VaultWorkspaceSession.h"

#include <QLabel>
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
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    m_title = new QLabel(tr("Vault"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(KavoFonts::withPixelSize(font(), 15, true));
    layout->addWidget(m_title);

    m_rail = vaultNavigatorList(this);
    m_rail->addItem(tr("Recently Deleted"));
    m_rail->addItem(tr("All Notes"));
    for (const CaptureProject& project : m_values.projects)
        m_rail->addItem(project.name);
    m_rail->setFixedHeight(m_rail->sizeHintForRow(0) * m_rail->count() + 4);
    layout->addWidget(m_rail);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(KavoFonts::caption(font()));
    if (m_values.isLoading)
        m_status->setText(tr("Loading…"));
    else if (m_values.error)
        m_status->setText(*m_values.error);
    m_status->setVisible(!m_status->text().isEmpty());
    layout->addWidget(m_status);

    m_notes = vaultNavigatorList(this);
    for (const ProactiveInboxItem& note : m_values.items.value())
        m_notes->addItem(note.content.trimmed().isEmpty() ? tr("Untitled") : note.content);
    layout->addWidget(m_notes, 1);

    m_loadMore = new QPushButton(tr("Load more"), this);
    m_loadMore->setVisible(m_values.capturesHasMore);
    m_loadMore->setEnabled(!m_values.capturesLoadingMore);
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_values.onLoadMore)
            m_values.onLoadMore();
    });
    layout->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    m_loadMoreError = new QLabel(m_values.capturesLoadMoreError.value_or(QString()), this);
    m_loadMoreError->setTextFormat(Qt::PlainText);
    m_loadMoreError->setWordWrap(true);
    m_loadMoreError->setFont(KavoFonts::caption(font()));
    m_loadMoreError->setVisible(m_values.capturesLoadMoreError.has_value());
    layout->addWidget(m_loadMoreError);

    ThemeController::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
    connectSessionHandlers();
}

void VaultNavigatorColumn::applyTheme()
{
    const KavoTheme theme = ThemeController::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_status, theme.ink.secondary);
    setTextColor(m_loadMoreError, theme.ink.secondary);
    for (QListWidget* list : {m_rail, m_notes}) {
        setTextColor(list, theme.ink.primary);
        setPaletteColor(list, QPalette::Highlight, withAlpha(theme.accent.base, 0.25));
        setPaletteColor(list, QPalette::HighlightedText, theme.ink.primary);
    }
}
