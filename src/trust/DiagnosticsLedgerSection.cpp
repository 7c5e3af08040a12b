#include "trust/DiagnosticsLedgerSection.h"

#include "design/BusyBar.h"
#include "design/FlowLayout.h"
#include "design/LayoutClearing.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SegmentedTabStop.h"
#include "design/StatusDot.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "trust/TrustWidgets.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* makeLedgerSegments(const QStringList& labels, QButtonGroup* group, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QToolButton(strip);
        button->setText(labels.at(i));
        button->setCheckable(true);
        button->setFont(KavoFonts::caption(parent->font()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, i);
        row->addWidget(button);
    }
    group->setExclusive(true);
    SegmentedTabStop::keep(group);
    return strip;
}

} // namespace

DiagnosticsLedgerSection::DiagnosticsLedgerSection(QWidget* parent)
    : QWidget(parent), m_kindGroup(new QButtonGroup(this)), m_statusGroup(new QButtonGroup(this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_title = makeTrustLabel(tr("Recent background runs"), headline, this);
    m_refresh = new QPushButton(tr("Refresh"), this);
    // The Diagnostics pane has another Refresh: the name says what this one reloads.
    m_refresh->setAccessibleName(tr("Refresh recent background runs"));
    m_refresh->setFont(KavoFonts::caption(font()));
    m_spinner = makeBusyBar(QSize(60, 6), this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_spinner);
    header->addWidget(m_refresh);
    stack->addLayout(header);
    connect(m_refresh, &QPushButton::clicked, this, &DiagnosticsLedgerSection::refreshRequested);

    // The two filters wrap, one under the other, where the page is narrow.
    auto* filterRow = new QWidget(this);
    auto* filters = new FlowLayout(10, filterRow);
    filters->setContentsMargins(0, 0, 0, 0);
    QStringList kindLabels;
    for (LedgerKindFilter filter : LedgerFilters::kindCases())
        kindLabels << LedgerFilters::label(filter);
    QStringList statusLabels;
    for (LedgerStatusFilter filter : LedgerFilters::statusCases())
        statusLabels << LedgerFilters::label(filter);
    QWidget* kinds = makeLedgerSegments(kindLabels, m_kindGroup, filterRow);
    kinds->setAccessibleName(tr("Filter by run kind"));
    QWidget* statuses = makeLedgerSegments(statusLabels, m_statusGroup, filterRow);
    statuses->setAccessibleName(tr("Filter by run status"));
    statuses->setFixedWidth(220);
    filters->addWidget(kinds);
    filters->addWidget(statuses);
    stack->addWidget(filterRow);
    connect(m_kindGroup, &QButtonGroup::idClicked, this,
            [this](int id) { emit kindFilterChosen(LedgerFilters::kindCases().value(id)); });
    connect(m_statusGroup, &QButtonGroup::idClicked, this,
            [this](int id) { emit statusFilterChosen(LedgerFilters::statusCases().value(id)); });

    m_caption = makeTrustLabel(
        tr("Skipped runs are normal \u2014 they show up here so you can tell automation at-a-glance from real errors."),
        KavoFonts::caption(font()), this);
    m_caption->setWordWrap(true);
    stack->addWidget(m_caption);
    m_message = makeTrustLabel(QString(), KavoFonts::callout(font()), this);
    m_message->setWordWrap(true);
    stack->addWidget(m_message);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    stack->addWidget(m_list);
}

void DiagnosticsLedgerSection::showState(const QList<LedgerEntry>& entries, bool loading,
                                         const std::optional<QString>& error, LedgerKindFilter kind,
                                         LedgerStatusFilter status, const QMap<QString, SkipReasonHint>& catalog)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_caption, theme.ink.secondary);
    m_spinner->setVisible(loading);
    m_refresh->setVisible(!loading);
    if (QAbstractButton* button = m_kindGroup->button(int(LedgerFilters::kindCases().indexOf(kind))))
        button->setChecked(true);
    if (QAbstractButton* button = m_statusGroup->button(int(LedgerFilters::statusCases().indexOf(status))))
        button->setChecked(true);

    clearLayoutLater(m_listLayout);
    m_rows.clear();
    if (error) {
        m_message->setText(*error);
        m_message->setContentsMargins(0, 0, 0, 0);
        setTextColor(m_message, theme.status.block);
        m_message->show();
        m_list->hide();
        return;
    }
    if (entries.isEmpty() && !loading) {
        m_message->setText(tr("No background runs recorded yet."));
        m_message->setContentsMargins(0, 8, 0, 8);
        setTextColor(m_message, theme.ink.secondary);
        m_message->show();
        m_list->hide();
        return;
    }
    m_message->hide();
    m_list->show();
    for (const LedgerEntry& entry : entries) {
        QWidget* row = makeRow(entry, catalog);
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
}

QWidget* DiagnosticsLedgerSection::makeRow(const LedgerEntry& entry, const QMap<QString, SkipReasonHint>& catalog)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const LedgerRowTexts::StatusClass statusClass = LedgerRowTexts::statusClass(entry.status);
    QColor dot = theme.status.warn;
    if (statusClass == LedgerRowTexts::StatusClass::skipped)
        dot = withAlpha(theme.ink.secondary, 0.55);
    else if (statusClass == LedgerRowTexts::StatusClass::problem)
        dot = theme.status.block;
    else if (statusClass == LedgerRowTexts::StatusClass::success)
        dot = theme.status.ok;

    auto* plate = new TrustPlate(6, m_list);
    plate->setObjectName(entry.id);
    plate->setFill(theme.surface.raised);
    auto* line = new QHBoxLayout(plate);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(10);
    line->addWidget(new StatusDot(dot, 8, plate));
    QFont kindFont = KavoFonts::caption(font());
    kindFont.setWeight(QFont::Medium);
    auto* kind = makeTrustLabel(LedgerRowTexts::kindLabel(entry.kind), kindFont, plate);
    kind->setFixedWidth(90);
    setTextColor(kind, theme.ink.primary);
    line->addWidget(kind);
    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    auto* name = makeTrustLabel(entry.taskName, nameFont, plate);
    name->setObjectName(QStringLiteral("taskName"));
    setTextColor(name, theme.ink.primary);
    name->setMinimumWidth(40);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    line->addSpacing(8);
    const QString detailText = LedgerRowTexts::detailText(entry, catalog);
    if (!detailText.isEmpty()) {
        auto* detail = makeTrustLabel(QString(), KavoFonts::caption2(font()), plate);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setText(QFontMetrics(detail->font()).elidedText(detailText, Qt::ElideRight, 240));
        detail->setAccessibleName(detailText);
        detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextColor(detail, statusClass == LedgerRowTexts::StatusClass::problem ? theme.status.block
                                                                                  : theme.ink.secondary);
        line->addWidget(detail);
    }
    auto* time = makeTrustLabel(LedgerRowTexts::timeText(entry), KavoFonts::caption(font()), plate);
    setTextColor(time, theme.ink.secondary);
    line->addWidget(time);
    if (entry.durationMs) {
        auto* duration = makeTrustLabel(QString::number(*entry.durationMs) + QStringLiteral("ms"),
                                        KavoFonts::caption2(font()), plate);
        setTextColor(duration, theme.ink.secondary);
        line->addWidget(duration);
    }
    plate->setToolTip(LedgerRowTexts::helpText(entry, catalog));
    return plate;
}
