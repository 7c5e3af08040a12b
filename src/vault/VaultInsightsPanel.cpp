#include "vault/VaultInsightsPanel.h"

#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "vault/VaultInsightsPanelModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

VaultInsightsPanel::VaultInsightsPanel(VaultInsightsPanelModel* model, std::function<void(const QString&)> onOpenNote,
                                       QWidget* parent)
    : QWidget(parent), m_model(model), m_onOpenNote(std::move(onOpenNote))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    for (VaultInsightsMode mode : VaultInsightsModes::allCases()) {
        auto* button = new QToolButton(this);
        button->setText(VaultInsightsModes::title(mode));
        button->setAccessibleName(VaultInsightsModes::title(mode));
        button->setCheckable(true);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, mode] {
            if (m_model)
                m_model->selectMode(mode);
        });
        modes->addWidget(button);
        m_modeButtons.insert(mode, button);
    }
    modes->addStretch(1);
    layout->addLayout(modes);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_status);
    m_totals = new QLabel(this);
    m_totals->setTextFormat(Qt::PlainText);
    m_totals->setWordWrap(true);
    m_totals->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_totals);

    m_rows = new QTreeWidget(this);
    m_rows->setAccessibleName(tr("Insights"));
    m_rows->setHeaderHidden(true);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setWordWrap(true);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->header()->setStretchLastSection(true);
    connect(m_rows, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { rowClicked(item); });
    connect(m_rows, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (m_model)
            m_model->setExpandedThemeID(item->data(0, themeIDRole).toString());
    });
    connect(m_rows, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (m_model && m_model->expandedThemeID() == item->data(0, themeIDRole).toString())
            m_model->setExpandedThemeID(std::nullopt);
    });
    layout->addWidget(m_rows, 1);

    // Queued: expanding a theme changes the model from inside the tree's own signal.
    connect(model, &VaultInsightsPanelModel::changed, this, &VaultInsightsPanel::refresh, Qt::QueuedConnection);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_status, theme.ink.secondary);
        setTextColor(m_totals, theme.ink.secondary);
    });
    refresh();
}

void VaultInsightsPanel::addNotes(QTreeWidgetItem* parent, const QList<VaultAnalysisNoteRow>& notes)
{
    for (const VaultAnalysisNoteRow& note : notes) {
        const QString title = note.title.isEmpty() ? note.id : note.title;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_rows);
        item->setText(0, note.detail.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + note.detail);
        item->setData(0, noteIDRole, note.id);
        //: Vault insights note row
        item->setToolTip(0, tr("Open note"));
    }
}

void VaultInsightsPanel::addHeader(const QString& title)
{
    auto* item = new QTreeWidgetItem(m_rows);
    item->setText(0, title);
    item->setFont(0, KavoFonts::caption(font(), true));
    item->setFlags(Qt::ItemIsEnabled);
}

void VaultInsightsPanel::rowClicked(QTreeWidgetItem* item)
{
    const QString noteID = item->data(0, noteIDRole).toString();
    if (!noteID.isEmpty() && m_onOpenNote)
        m_onOpenNote(noteID);
}

void VaultInsightsPanel::refresh()
{
    if (!m_model)
        return;
    const VaultInsightsMode current = m_model->mode();
    for (auto it = m_modeButtons.cbegin(); it != m_modeButtons.cend(); ++it) {
        it.value()->setChecked(it.key() == current);
        it.value()->setFont(KavoFonts::caption(font(), it.key() == current));
    }
    QString status;
    if (m_model->loading())
        //: Vault insights loading
        status = tr("Loading\u2026");
    else if (m_model->error())
        status = *m_model->error();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    const bool showTotals = current == VaultInsightsMode::trends && m_model->activityTotals() && !m_model->loading();
    m_totals->setText(showTotals ? m_model->activityTotals()->sentence() : QString());
    m_totals->setVisible(showTotals);

    m_rows->clear();
    m_rows->setRootIsDecorated(current == VaultInsightsMode::concepts);
    if (m_model->loading() || m_model->error())
        return;
    switch (current) {
    case VaultInsightsMode::gaps:
        //: Vault insights: notes without links
        addHeader(tr("No links"));
        addNotes(nullptr, m_model->gapsOrphans());
        //: Vault insights: notes with one link
        addHeader(tr("One link"));
        addNotes(nullptr, m_model->gapsLightlyLinked());
        break;
    case VaultInsightsMode::topics:
        addNotes(nullptr, m_model->graphAnalysis());
        break;
    case VaultInsightsMode::trends:
        addNotes(nullptr, m_model->recentActivity());
        break;
    case VaultInsightsMode::concepts:
        for (const VaultThemeRow& theme : m_model->themes()) {
            auto* item = new QTreeWidgetItem(m_rows);
            item->setText(0, theme.label);
            item->setData(0, themeIDRole, theme.id);
            item->setFont(0, KavoFonts::callout(font(), true));
            addNotes(item, theme.notes);
            item->setExpanded(m_model->expandedThemeID() == theme.id);
        }
        break;
    case VaultInsightsMode::topicMix:
        for (const VaultTopicMixPill& pill : m_model->topicMixPills()) {
            auto* item = new QTreeWidgetItem(m_rows);
            item->setText(0, pill.label + QStringLiteral(" \u00b7 ") + QString::number(std::lround(pill.weight * 100))
                                 + QStringLiteral("\u00a0%"));
            item->setFlags(Qt::ItemIsEnabled);
        }
        break;
    }
}
