#include "activity/ProactiveInboxView.h"

#include "activity/InboxItemWording.h"
#include "activity/InboxViewPieces.h"
#include "design/ColorAlpha.h"
#include "design/FlowLayout.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuStaysInWindow.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/GraphemeText.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kInboxApproveWidth = 60;
constexpr int kInboxTagChipLimit = 2;
constexpr int kInboxChipTextLimit = 40;
constexpr int kInboxChipAccessibleLimit = 120;
constexpr int kInboxTagIDLimit = 96;

// A chip: an optional symbol and a one-line text on a capsule.
QWidget* inboxChip(const QString& symbol, const QString& text, const QString& accessible, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("InboxChip"));
    chip->setAccessibleName(accessible);
    chip->setStyleSheet(QStringLiteral("QFrame#InboxChip { background: %1; border-radius: 8px; }")
                            .arg(withAlpha(theme.ink.secondary, 0.14).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel(chip);
        icon->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, 10, chip->devicePixelRatioF()));
        row->addWidget(icon);
    }
    auto* label = new QLabel(text, chip);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("InboxChipText"));
    label->setFont(KavoFonts::withPixelSize(label->font(), KavoFonts::kCaption2PixelSize));
    setTextColor(label, theme.ink.secondary);
    row->addWidget(label);
    return chip;
}

} // namespace

// --- pure rules -------------------------------------------------------------------------------------------

QString ProactiveInboxView::cappedText(const QString& text, int limit)
{
    if (GraphemeText::countUpTo(text, limit + 1) <= limit)
        return text;
    return GraphemeText::left(text, limit - 1) + QChar(0x2026);
}

QList<ProactiveInboxView::InboxTagChip> ProactiveInboxView::tagChips(const QStringList& tags, int limit)
{
    QList<InboxTagChip> chips;
    QSet<QString> seenNames;
    QSet<QString> usedIDs;
    for (const QString& tag : tags) {
        if (chips.size() >= limit)
            break;
        QString name = tag.trimmed();
        while (name.startsWith(QLatin1Char('#')))
            name.remove(0, 1);
        name = name.trimmed();
        if (name.isEmpty() || seenNames.contains(name))
            continue;
        seenNames.insert(name);
        InboxTagChip chip;
        chip.label = cappedText(QStringLiteral("#") + name, kInboxChipTextLimit);
        chip.accessibilityLabel = cappedText(QStringLiteral("#") + name, kInboxChipAccessibleLimit);
        const qsizetype length = GraphemeText::count(name);
        chip.id = length > kInboxTagIDLimit ? GraphemeText::left(name, 40) + QChar(0x2026) + QString::number(length)
                                                  + QChar(0x2026) + GraphemeText::dropLeft(name, length - 16)
                                            : name;
        if (usedIDs.contains(chip.id))
            chip.id += QLatin1Char('|') + QString::number(chips.size());
        usedIDs.insert(chip.id);
        chips.append(chip);
    }
    return chips;
}

bool ProactiveInboxView::isPendingObservation(const ProactiveInboxItem& item)
{
    return item.kind == QLatin1String("observation") && item.approvalStatus == QLatin1String("pending");
}

bool ProactiveInboxView::showsApproveButton(const ProactiveInboxItem& item)
{
    return isPendingObservation(item) && !isNotifyObservation(item);
}

ProactiveInboxView::DiscussButton ProactiveInboxView::discussButton(const ProactiveInboxItem& item)
{
    if (!isPendingObservation(item))
        return DiscussButton::prominent;
    return canDiscussInChat(item) ? DiscussButton::bordered : DiscussButton::none;
}

// --- building -----------------------------------------------------------------------------------------------

QWidget* ProactiveInboxView::cardFor(const QString& id) const
{
    for (QWidget* card : m_cards) {
        if (card->property("itemID").toString() == id)
            return card;
    }
    return nullptr;
}

void ProactiveInboxView::refreshHeader()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_selectionCount->setVisible(!m_selectedIDs.isEmpty());
    m_selectionCount->setText(QString::number(m_selectedIDs.size()) + tr(" selected"));
    m_fileButton->setVisible(!m_selectedIDs.isEmpty());
    m_fileMenu->clear();
    for (const CaptureProject& project : std::as_const(m_projects)) {
        QAction* entry = m_fileMenu->addAction(project.name);
        connect(entry, &QAction::triggered, this, [this, project] { fileSelection(project); });
    }
    m_undoBanner->setVisible(m_lastUndoMessage.has_value());
    m_undoLabel->setText(m_lastUndoMessage.value_or(QString()));
    m_undoBanner->setStyleSheet(QStringLiteral("QFrame#InboxUndoBanner { background: %1; }")
                                    .arg(withAlpha(theme.ink.secondary, 0.10).name(QColor::HexArgb)));
    for (QCheckBox* box : m_listBody->findChildren<QCheckBox*>())
        box->setChecked(m_selectedIDs.contains(box->property("itemID").toString()));
}

void ProactiveInboxView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_subtitle, theme.ink.secondary);
    setTextColor(m_selectionCount, theme.ink.secondary);
    setTextColor(m_errorLine, KavoSystemColors::orange(ThemeLookup::currentAppearance()));
    setTextColor(m_undoLabel, theme.ink.primary);
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("InboxDivider"))) {
        const int inset = line->property("leadingInset").toInt();
        line->setStyleSheet(QStringLiteral("QFrame#InboxDivider { border: none; border-left: %1px solid transparent; background: %2; }")
                                .arg(inset)
                                .arg(theme.surface.separator.name(QColor::HexArgb)));
    }
    rebuild();
}

bool ProactiveInboxView::startCardLeaving()
{
    const QString id = m_leavingItemID;
    if (id.isEmpty() || !m_hasShownList)
        return false;
    // Still listed (the request is on its way, or failed): the card stays.
    for (const ProactiveInboxItem& item : visibleItems()) {
        if (item.id == id)
            return false;
    }
    m_leavingItemID.clear();
    QWidget* card = nullptr;
    for (QWidget* shown : std::as_const(m_cards)) {
        if (shown->property("itemID").toString() == id)
            card = shown;
    }
    if (!card)
        return false;
    // A spring (0.34 s, no bounce), or the short linear fade under reduce motion or "calm".
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool calm = motion.reduceMotion() || motion.rawPreference() == QLatin1String("calm");
    const MotionAnimation leaving = calm ? MotionFade::instant() : MotionAnimation::spring(MotionDuration::medium, 1.0);
    m_cardLeaving = true;
    const QPointer<ProactiveInboxView> self = this;
    streamingReveal(card, StreamingReveal::Edge::Top)->remove(leaving, [self] {
        if (!self)
            return;
        self->m_cardLeaving = false;
        self->rebuild();
    });
    return true;
}

void ProactiveInboxView::rebuild()
{
    // The dismissed card leaves first; the list is rebuilt when it is gone.
    if (m_cardLeaving || startCardLeaving())
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool onMyMind = m_selectedFilter == InboxTriageFilter::onMyMind;
    const std::optional<QString>& error = onMyMind ? m_error : m_archivedError;
    const bool sourceEmpty = onMyMind ? m_items.isEmpty() : m_archivedItems.isEmpty();
    m_errorLine->setVisible(error && !sourceEmpty);
    m_errorLine->setText(error.value_or(QString()));

    // Cards go later: a rebuild may run inside a click of one of their buttons.
    m_cards.clear();
    while (QLayoutItem* leftover = m_listLayout->takeAt(0)) {
        if (QWidget* widget = leftover->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete leftover;
    }

    const Content shown = content();
    m_stateSpinner->setVisible(shown == Content::loading);
    m_stateSymbol->setVisible(shown != Content::loading);
    m_stateHint->setVisible(shown == Content::error || (shown == Content::empty && onMyMind));
    switch (shown) {
    case Content::loading:
        m_stateTitle->setText(tr("Loading notes and projects…"));
        setTextColor(m_stateTitle, theme.ink.secondary);
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::error:
        m_stateSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"),
                                                    KavoSystemColors::orange(ThemeLookup::currentAppearance()), 22, devicePixelRatioF()));
        m_stateTitle->setText(error.value_or(QString()));
        m_stateHint->setText(tr("The backend may still be starting. Try again in a moment."));
        setTextColor(m_stateTitle, theme.ink.secondary);
        setTextColor(m_stateHint, withAlpha(theme.ink.secondary, 0.7));
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::empty:
        m_stateSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("tray"), theme.ink.secondary, 22, devicePixelRatioF()));
        m_stateTitle->setText(m_selectedFilter.emptyStateText());
        m_stateHint->setText(tr("Write a note, or save a thought from the Quick Panel with %1.")
                                 .arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
        setTextColor(m_stateTitle, theme.ink.secondary);
        setTextColor(m_stateHint, withAlpha(theme.ink.secondary, 0.7));
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::list: {
        const QList<ProactiveInboxItem> visible = visibleItems();
        QSet<QString> shownNow;
        for (qsizetype i = 0; i < visible.size(); ++i) {
            QWidget* card = makeCard(visible.at(i), visible.at(i).id == visible.last().id);
            m_cards.append(card);
            m_listLayout->addWidget(card);
            shownNow.insert(visible.at(i).id);
            // Rows that join a list already on screen come in from the top (a fade when motion is calm).
            if (m_hasShownList && !m_shownCardIDs.contains(visible.at(i).id))
                streamingReveal(card, StreamingReveal::Edge::Top)->insert(MotionRule::springUnlessCalm());
            if (visible.at(i).id != visible.last().id) {
                QFrame* divider = inboxDivider(m_listBody, 16);
                divider->setStyleSheet(QStringLiteral("QFrame#InboxDivider { border: none; margin-left: 16px; background: %1; }")
                                           .arg(theme.surface.separator.name(QColor::HexArgb)));
                m_listLayout->addWidget(divider);
            }
        }
        m_listLayout->addStretch(1);
        m_content->setCurrentWidget(m_listArea);
        m_shownCardIDs = shownNow;
        m_hasShownList = true;
        break;
    }
    }
    refreshHeader();
    emit contentRebuilt();
}

QWidget* ProactiveInboxView::makeCard(const ProactiveInboxItem& item, bool last)
{
    Q_UNUSED(last)
    auto* card = new QWidget(m_listBody);
    card->setObjectName(QStringLiteral("InboxCard"));
    card->setProperty("itemID", item.id);
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    const QPointer<ProactiveInboxView> self = this;
    connect(card, &QWidget::customContextMenuRequested, this, [this, card, item](const QPoint& position) {
        QMenu* menu = makeItemMenu(item, card);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(card->mapToGlobal(position));
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    if (item.itemType == QLatin1String("capture")) {
        auto* box = new QCheckBox(card);
        box->setAccessibleName(tr("Select note"));
        box->setProperty("itemID", item.id);
        box->setChecked(m_selectedIDs.contains(item.id));
        connect(box, &QCheckBox::toggled, this, [this, item](bool checked) { setSelected(item, checked); });
        row->addWidget(box, 0, Qt::AlignTop);
    }
    row->addWidget(makeContentColumn(item, card), 1, Qt::AlignTop);
    row->addSpacing(4);
    row->addWidget(makeActionColumn(item, card), 0, Qt::AlignTop);
    return card;
}

QWidget* ProactiveInboxView::makeContentColumn(const ProactiveInboxItem& item, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* content = inboxText(item.content, KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize + 1), column, 5);
    content->setObjectName(QStringLiteral("InboxCardContent"));
    setTextColor(content, theme.ink.primary);
    layout->addWidget(content);
    if (isDirectActionObservation(item) && !item.body.isEmpty()) {
        QLabel* preview = inboxText(item.body, KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize), column);
        preview->setObjectName(QStringLiteral("InboxCardPreview"));
        preview->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 8px; }")
                                   .arg(theme.surface.raised.name(QColor::HexArgb), theme.ink.primary.name(QColor::HexArgb)));
        layout->addWidget(preview);
    }
    if (const std::optional<QString> explanation = deliverableExplanation(item)) {
        QLabel* label = inboxText(*explanation, KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), column);
        setTextColor(label, theme.ink.secondary);
        layout->addWidget(label);
    }
    if (!item.approvalErrorSummary.isEmpty()) {
        QLabel* label = inboxText(item.approvalErrorSummary, KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), column, 3);
        label->setObjectName(QStringLiteral("InboxCardError"));
        setTextColor(label, KavoSystemColors::red(appearance));
        layout->addWidget(label);
    }
    if (!item.detail.isEmpty()) {
        QLabel* label = inboxText(item.detail, KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), column, 3);
        setTextColor(label, theme.ink.secondary);
        layout->addWidget(label);
    }
    auto* chips = new QWidget(column);
    chips->setObjectName(QStringLiteral("InboxChipRow"));
    auto* chipFlow = new FlowLayout(5, chips);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    chipFlow->addWidget(inboxChip(QString(), kindLabel(item), kindLabel(item), chips));
    if (const std::optional<QString> source = sourceLabel(item))
        chipFlow->addWidget(inboxChip(QString(), *source, *source, chips));
    if (const std::optional<QString> tier = approvalTierLabel(item))
        chipFlow->addWidget(inboxChip(approvalTierSymbol(item).value_or(QString()), *tier, *tier, chips));
    if (isNotifyObservation(item))
        chipFlow->addWidget(inboxChip(QStringLiteral("bell"), tr("Notice"), tr("Notice only — no action needed"), chips));
    if (const std::optional<QString> note = autoStartNote(item))
        chipFlow->addWidget(inboxChip(QStringLiteral("bolt.fill"), *note, *note, chips));
    const QString project = item.projectName.trimmed();
    if (!project.isEmpty()) {
        const QString shown = cappedText(project, kInboxChipTextLimit);
        const QString accessible = cappedText(project, kInboxChipAccessibleLimit);
        QWidget* chip = inboxChip(QStringLiteral("folder"), shown, accessible, chips);
        chip->setObjectName(QStringLiteral("InboxChip"));
        chip->setProperty("projectChip", true);
        if (accessible != shown)
            chip->setToolTip(accessible);
        chipFlow->addWidget(chip);
    }
    for (const InboxTagChip& tag : tagChips(item.tags, kInboxTagChipLimit))
        chipFlow->addWidget(inboxChip(QString(), tag.label, tag.accessibilityLabel, chips));
    layout->addWidget(chips);
    return column;
}

QWidget* ProactiveInboxView::makeActionColumn(const ProactiveInboxItem& item, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const bool busyHere = m_loadingItemID == item.id;
    const bool busyAny = m_loadingItemID.has_value();
    const QPointer<ProactiveInboxView> self = this;
    const auto busyText = [] { return QStringLiteral("…"); };

    if (showsApproveButton(item)) {
        auto* approveButton = new QPushButton(busyHere ? busyText() : approveButtonLabel(item), column);
        approveButton->setObjectName(QStringLiteral("InboxApprove"));
        approveButton->setFixedWidth(kInboxApproveWidth + 16);
        approveButton->setDefault(true);
        approveButton->setEnabled(!busyAny);
        KeyboardFocusRing::attach(approveButton, 6);
        connect(approveButton, &QPushButton::clicked, this, [self, item] {
            if (self)
                self->approve(item);
        });
        layout->addWidget(approveButton, 0, Qt::AlignHCenter);
    }
    const DiscussButton discuss = discussButton(item);
    if (discuss != DiscussButton::none) {
        const bool prominent = discuss == DiscussButton::prominent;
        const QString title = prominent ? tr("Discuss") : discussButtonLabel(item);
        auto* discussButtonWidget = new QPushButton(prominent && busyHere ? busyText() : title, column);
        discussButtonWidget->setObjectName(QStringLiteral("InboxDiscuss"));
        discussButtonWidget->setFixedWidth(kInboxApproveWidth + 16);
        discussButtonWidget->setFlat(!prominent);
        discussButtonWidget->setDefault(prominent);
        discussButtonWidget->setEnabled(!busyAny);
        // The style draws no focus on a default or flat button of the card.
        KeyboardFocusRing::attach(discussButtonWidget, 6);
        connect(discussButtonWidget, &QPushButton::clicked, this, [self, item] {
            if (self)
                self->engage(item);
        });
        layout->addWidget(discussButtonWidget, 0, Qt::AlignHCenter);
    }
    const bool capture = item.itemType == QLatin1String("capture");
    auto* dismiss = new QToolButton(column);
    dismiss->setObjectName(QStringLiteral("InboxDismiss"));
    dismiss->setAutoRaise(true);
    dismiss->setIcon(SymbolIcon::tinted(QStringLiteral("xmark"), theme.ink.secondary));
    dismiss->setToolTip(capture ? tr("Delete note") : tr("Dismiss"));
    dismiss->setAccessibleName(capture ? tr("Delete note") : tr("Dismiss item"));
    connect(dismiss, &QToolButton::clicked, this, [self, item] {
        if (self)
            self->dismissOrDelete(item);
    });
    layout->addWidget(dismiss, 0, Qt::AlignHCenter);
    auto* more = new QToolButton(column);
    more->setObjectName(QStringLiteral("InboxMore"));
    more->setAutoRaise(true);
    more->setIcon(SymbolIcon::tinted(QStringLiteral("ellipsis.circle"), theme.ink.secondary));
    more->setToolTip(tr("More actions"));
    more->setAccessibleName(tr("More actions"));
    more->setPopupMode(QToolButton::InstantPopup);
    QMenu* actions = makeItemMenu(item, more);
    more->setMenu(actions);
    // The card's last control: its menu would run past the popover's edge.
    MenuStaysInWindow::install(actions, more);
    layout->addWidget(more, 0, Qt::AlignHCenter);
    return column;
}
