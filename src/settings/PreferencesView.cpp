#include "settings/PreferencesView.h"

#include "app/PythonBackend.h"
#include "design/FocusInView.h"
#include "design/MotionPreference.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "design/TabLeavesTextFields.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleRole.h"
#include "platform/UserDefaults.h"
#include "settings/AdvancedPrefsPane.h"
#include "settings/PreferencesDeepLinkModifier.h"
#include "settings/PreferencesLifecycleModifier.h"
#include "settings/PreferencesPaneLabels.h"
#include "settings/PreferencesPaneRegistry.h"
#include "settings/SettingsSidebarList.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kPaneRole = Qt::UserRole + 1;
constexpr int kSymbolRole = Qt::UserRole + 2;
constexpr int kSidebarMinWidth = 168;
constexpr int kSidebarIdealWidth = 200;
constexpr int kSidebarMaxWidth = 280;

// Every pane has a bundled glyph, drawn in the theme's text colour.
QIcon paneIcon(const PreferencesPane& pane)
{
    return SymbolIcon::icon(pane.systemImage());
}

// Sidebar rows: the chosen one is filled with the theme's accent and drawn in its on-accent
// colour, glyph included, so it reads in both looks whatever the style makes of a selection.
class SettingsSidebarRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        // The row the keyboard stands on gets a ring: the accent's on a plain row, the on-accent
        // colour inside the filled one.
        const bool keyboardFocus = option.state.testFlag(QStyle::State_HasFocus)
            && option.state.testFlag(QStyle::State_KeyboardFocusChange);
        if (!(option.state & QStyle::State_Selected)) {
            QStyleOptionViewItem plain = option;
            plain.state &= ~QStyle::State_HasFocus;
            QStyledItemDelegate::paint(painter, plain, index);
            if (keyboardFocus)
                paintFocusRing(painter, option.rect, theme.accent.base);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.accent.base);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 5, 5);
        const QSize iconSize = option.decorationSize;
        const QString symbol = index.data(kSymbolRole).toString();
        const int iconLeft = option.rect.left() + 6;
        QRect textRect = option.rect.adjusted(6, 0, -4, 0);
        if (!symbol.isEmpty()) {
            const QRect iconRect(QPoint(iconLeft, option.rect.center().y() - iconSize.height() / 2 + 1), iconSize);
            SymbolIcon::tinted(symbol, theme.accent.onAccent).paint(painter, iconRect);
            textRect.setLeft(iconRect.right() + 7);
        }
        painter->setPen(theme.accent.onAccent);
        painter->setFont(option.font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
        painter->restore();
        if (keyboardFocus)
            paintFocusRing(painter, option.rect.adjusted(2, 2, -2, -2), theme.accent.onAccent);
    }

private:
    static void paintFocusRing(QPainter* painter, const QRect& rect, const QColor& color)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), 4, 4);
        painter->restore();
    }
};

// Section headings are small: at this strength they keep 4.5:1 on the window in both looks.
QColor secondaryTextColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.7f);
    return color;
}

} // namespace

PreferencesView::PreferencesView(HotkeyManager* quickPanelHotkeyManager, HotkeyManager* dashboardHotkeyManager,
                                 HotkeyManager* screenContextHotkeyManager, const PreferencesEnvironment& environment,
                                 PreferencesViewModel* viewModel, QWidget* parent)
    : QWidget(parent),
      m_quickPanelHotkeyManager(quickPanelHotkeyManager),
      m_dashboardHotkeyManager(dashboardHotkeyManager),
      m_screenContextHotkeyManager(screenContextHotkeyManager),
      m_environment(environment),
      m_viewModel(viewModel)
{
    setWindowTitle(tr("Settings"));
    setMinimumSize(720, 480);
    TabLeavesTextFields::applyWithin(this);
    AccessibleRole::showAs(this, QAccessible::Window);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    root->addWidget(m_splitter);

    auto* sidebar = new QWidget(m_splitter);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setMinimumWidth(kSidebarMinWidth);
    sidebar->setMaximumWidth(kSidebarMaxWidth);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(8, 10, 8, 8);
    sidebarLayout->setSpacing(8);
    m_searchField = new QLineEdit(sidebar);
    m_searchField->setPlaceholderText(tr("Search settings"));
    // What the field is for is all its placeholder says.
    m_searchField->setAccessibleName(m_searchField->placeholderText());
    m_searchField->setClearButtonEnabled(true);
    sidebarLayout->addWidget(m_searchField);
    m_sidebarList = new SettingsSidebarList(sidebar);
    m_sidebarList->setAccessibleName(tr("Settings panes"));
    m_sidebarList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebarList->setFrameShape(QFrame::NoFrame);
    m_sidebarList->setIconSize(QSize(16, 16));
    m_sidebarList->setUniformItemSizes(false);
    m_sidebarList->setItemDelegate(new SettingsSidebarRowDelegate(m_sidebarList));
    sidebarLayout->addWidget(m_sidebarList, 1);
    m_searchAnnouncement = new AccessibleAnnouncement(sidebar);

    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(20, 16, 20, 16);

    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarIdealWidth, 920 - kSidebarIdealWidth});

    connect(m_searchField, &QLineEdit::textChanged, this, &PreferencesView::setSidebarFilter);
    connect(m_searchField, &QLineEdit::returnPressed, this, &PreferencesView::enterShownPane);
    connect(m_sidebarList, &QListWidget::itemSelectionChanged, this, &PreferencesView::onSidebarSelectionChanged);

    rebuildSidebar();
    showPane(m_selectedPane);

    // Lifecycle first, then deep links, as the window attaches them.
    m_lifecycle = new PreferencesLifecycleModifier(this, this);
    new PreferencesDeepLinkModifier(this, this);
}

PreferencesView::~PreferencesView() = default;

PythonBackend* PreferencesView::backend() const
{
    return m_environment.backend;
}

namespace {

// The sections, in order, each with its panes that `matches` keeps; a section left without one
// is dropped.
QList<PreferencesView::Section> sectionsKeeping(const std::function<bool(const PreferencesPane&)>& matches)
{
    QList<PreferencesView::Section> result;
    for (const PreferencesView::Section& section : PreferencesPane::sidebarSections()) {
        PreferencesView::Section kept{section.heading, {}};
        for (const PreferencesPane& pane : section.panes)
            if (matches(pane))
                kept.panes.append(pane);
        if (!kept.panes.isEmpty())
            result.append(kept);
    }
    return result;
}

bool anyContains(const QStringList& texts, const QString& query)
{
    for (const QString& text : texts)
        if (text.toLower().contains(query))
            return true;
    return false;
}

} // namespace

QList<PreferencesView::Section> PreferencesView::filteredSections(const QString& filter)
{
    const QString trimmed = filter.trimmed();
    if (trimmed.isEmpty())
        return PreferencesPane::sidebarSections();
    const QString query = trimmed.toLower();
    const QList<Section> byCatalogue = sectionsKeeping([&query](const PreferencesPane& pane) {
        return pane.title().toLower().contains(query) || anyContains(pane.searchKeywords(), query);
    });
    if (!byCatalogue.isEmpty())
        return byCatalogue;
    // Only where the titles and keywords find nothing, so that what they find stays all a search
    // shows; the labels are read once, on the first such search.
    return sectionsKeeping(
        [&query](const PreferencesPane& pane) { return anyContains(preferencesPaneLabels(pane), query); });
}

QList<PreferencesPane> PreferencesView::visiblePanes(const QString& filter)
{
    QList<PreferencesPane> panes;
    for (const Section& section : filteredSections(filter))
        panes.append(section.panes);
    return panes;
}

void PreferencesView::setSelectedPane(PreferencesPane pane)
{
    if (pane == m_selectedPane)
        return;
    m_selectedPane = pane;
    syncSidebarSelection();
    showPane(pane);
    emit selectedPaneChanged();
}

void PreferencesView::setSidebarFilter(const QString& filter)
{
    if (filter == m_sidebarFilter)
        return;
    m_sidebarFilter = filter;
    if (m_searchField->text() != filter)
        m_searchField->setText(filter);
    rebuildSidebar();
    if (auto* advanced = qobject_cast<AdvancedPrefsPane*>(m_paneView.data()))
        advanced->setSidebarSearchQuery(filter);
    emit sidebarFilterChanged();
    announceSearchResult();
}

void PreferencesView::announceSearchResult()
{
    // The whole list coming back needs no words; a search is heard by what it leaves.
    if (m_sidebarFilter.trimmed().isEmpty())
        return;
    QStringList titles;
    for (const PreferencesPane& pane : visiblePanes(m_sidebarFilter))
        titles << pane.title();
    if (titles.isEmpty())
        m_searchAnnouncement->announce(tr("No matching settings"));
    else if (titles.size() == 1)
        m_searchAnnouncement->announce(tr("1 pane found: %1").arg(titles.first()));
    else
        m_searchAnnouncement->announce(tr("%1 panes found: %2").arg(titles.size()).arg(QLocale().createSeparatedList(titles)));
}

void PreferencesView::enterShownPane()
{
    if (!m_paneView || visiblePanes(m_sidebarFilter).isEmpty())
        return;
    QWidget* pane = m_paneView;
    for (QWidget* next = pane->nextInFocusChain(); next && next != pane; next = next->nextInFocusChain()) {
        if (!pane->isAncestorOf(next))
            break;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(pane) && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // A pane whose controls wait for the preferences to load: the keys go to its row.
    m_sidebarList->setFocus(Qt::TabFocusReason);
}

QString PreferencesView::rawMotionPreference() const
{
    return MotionPreferenceStorage::storedRawValue(UserDefaults::standard());
}

MotionAnimation PreferencesView::paneAnimation() const
{
    const auto preference = MotionPreferenceStorage::fromRawValue(rawMotionPreference());
    if (m_reduceMotion || preference == MotionPreference::Calm)
        return reducedMotionFallbackAnimation();
    return MotionSpring::snappy();
}

QWidget* PreferencesView::paneContent(PreferencesPane pane)
{
    return buildPreferencesPane(pane, {m_viewModel, m_environment, m_quickPanelHotkeyManager, m_dashboardHotkeyManager,
                                       m_screenContextHotkeyManager, m_sidebarFilter});
}

QList<PreferencesPane> PreferencesView::sidebarPanes() const
{
    QList<PreferencesPane> panes;
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        const QVariant raw = m_sidebarList->item(row)->data(kPaneRole);
        if (raw.isValid())
            if (const auto pane = PreferencesPane::fromRawValue(raw.toString()))
                panes.append(*pane);
    }
    return panes;
}

QStringList PreferencesView::sidebarHeadings() const
{
    QStringList headings;
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        const QListWidgetItem* item = m_sidebarList->item(row);
        if (item->data(SettingsSidebarList::headingRole).toBool())
            headings.append(item->text());
    }
    return headings;
}

void PreferencesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_sidebarList->scrollToTop();
        emit appeared();
    }
}

void PreferencesView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_sidebarList)
        return;
    // Headings carry a colour of their own: a change of look gives them the new one.
    const QColor secondary = secondaryTextColor(this);
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        QListWidgetItem* item = m_sidebarList->item(row);
        if (!item->flags().testFlag(Qt::ItemIsSelectable))
            item->setForeground(secondary);
    }
}

void PreferencesView::keyPressEvent(QKeyEvent* event)
{
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (isWindow() && (escape || event->matches(QKeySequence::Close))) {
        event->accept();
        close();
        return;
    }
    // Find goes to the sidebar's search field from anywhere in the window.
    if (event->matches(QKeySequence::Find)) {
        event->accept();
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreferencesView::rebuildSidebar()
{
    m_rebuildingSidebar = true;
    m_sidebarList->clear();
    const QList<Section> sections = filteredSections(m_sidebarFilter);
    const QColor secondary = secondaryTextColor(this);

    bool first = true;
    for (const Section& section : sections) {
        auto* heading = new QListWidgetItem(
            QCoreApplication::translate("PreferencesPane", section.heading.toUtf8().constData()), m_sidebarList);
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setData(SettingsSidebarList::headingRole, true);
        QFont headingFont = m_sidebarList->font();
        headingFont.setPointSizeF(headingFont.pointSizeF() * 0.85);
        headingFont.setWeight(QFont::DemiBold);
        heading->setFont(headingFont);
        heading->setForeground(secondary);
        heading->setSizeHint(QSize(0, first ? 22 : 30));
        heading->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        first = false;
        for (const PreferencesPane& pane : section.panes) {
            auto* row = new QListWidgetItem(paneIcon(pane), pane.title(), m_sidebarList);
            row->setData(kPaneRole, pane.rawValue());
            row->setData(kSymbolRole, pane.systemImage());
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            row->setSizeHint(QSize(0, 26));
        }
    }
    if (sections.isEmpty()) {
        auto* none = new QListWidgetItem(tr("No matching settings"), m_sidebarList);
        none->setFlags(Qt::ItemIsEnabled);
        none->setForeground(secondary);
        none->setSizeHint(QSize(0, 28));
    }
    syncSidebarSelection();
    m_rebuildingSidebar = false;
}

void PreferencesView::syncSidebarSelection()
{
    const bool wasRebuilding = m_rebuildingSidebar;
    m_rebuildingSidebar = true;
    m_sidebarList->clearSelection();
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        QListWidgetItem* item = m_sidebarList->item(row);
        if (item->data(kPaneRole).toString() == m_selectedPane.rawValue()) {
            item->setSelected(true);
            m_sidebarList->setCurrentItem(item);
            if (m_sidebarList->isVisible())
                m_sidebarList->scrollToItem(item);
            break;
        }
    }
    m_rebuildingSidebar = wasRebuilding;
}

void PreferencesView::onSidebarSelectionChanged()
{
    if (m_rebuildingSidebar)
        return;
    const QList<QListWidgetItem*> selected = m_sidebarList->selectedItems();
    if (selected.isEmpty())
        return;
    if (const auto pane = PreferencesPane::fromRawValue(selected.first()->data(kPaneRole).toString()))
        setSelectedPane(*pane);
}

void PreferencesView::showPane(PreferencesPane pane)
{
    if (m_paneView) {
        m_detailLayout->removeWidget(m_paneView);
        m_paneView->hide();
        m_paneView->deleteLater();
    }
    QWidget* view = paneContent(pane);
    view->setParent(m_detail);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_detailLayout->addWidget(view, 1, Qt::AlignTop | Qt::AlignLeft);
    m_detailLayout->setAlignment(view, Qt::Alignment());
    // Tab from the sidebar into a page scrolled away from its first control scrolls to it.
    for (QAbstractScrollArea* area : view->findChildren<QScrollArea*>())
        keepFocusInView(area);
    m_paneView = view;
    view->show();

    if (!m_appeared)
        return; // the first pane appears without motion
    const MotionAnimation animation = paneAnimation();
    m_lastPaneAnimation = animation;
    auto* effect = new RestingOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setDuration(animation.durationMs());
    fade->setEasingCurve(animation.easingCurve());
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
