#include "settings/PersonalDataAccessSections.h"

#include "app/PaneAction.h"
#include "bridge/CalendarService.h"
#include "design/BusyBar.h"
#include "design/BusyButtonFocus.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PrefsFormText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QVBoxLayout>

namespace {

QLabel* personalDataStatusLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(KavoFonts::caption(parent->font()).pointSizeF());
    label->setFont(font);
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

} // namespace

PersonalDataAccessSections::PersonalDataAccessSections(CalendarService* service, QWidget* parent)
    : QWidget(parent), m_service(service),
      m_calendar{PimEntity::Events, &CalendarService::requestCalendarAccessInteractively},
      m_contacts{PimEntity::Contacts, &CalendarService::requestContactsAccessInteractively}
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    addRefusableSection(
        m_calendar,
        {tr("Calendar"),
         {tr("Kavo reads and creates calendar events in Kavo's calendar files. The same Calendar permission and "
             "App Control \u2192 Calendar toggle cover both read and create. If you only use Google Calendar in a "
             "browser, Kavo can't see it \u2014 Kavo can't see web-only calendars."),
          tr("The agent can read upcoming events and create new ones when you ask. Kavo may not show a permission "
             "prompt while the Settings window is open \u2014 Kavo will focus the main window first.")},
         QStringLiteral("calendar"), tr("Request Calendar Access\u2026"), tr("Allow Calendar Access")},
        column);

    auto* reminders = new QGroupBox(tr("Reminders"), this);
    auto* remindersLayout = new QVBoxLayout(reminders);
    remindersLayout->addWidget(
        PrefsFormText::help(tr("The agent can read and create reminders. Grant access when prompted."), reminders));
    const QColor ink = ThemeLookup::currentTheme().ink.primary;
    m_remindersButton = new QPushButton(SymbolIcon::tinted(QStringLiteral("checklist"), ink), tr("Request Reminders Access\u2026"), reminders);
    connect(m_remindersButton, &QPushButton::clicked, this, &PersonalDataAccessSections::requestRemindersAccess);
    remindersLayout->addWidget(m_remindersButton, 0, Qt::AlignLeft);
    column->addWidget(reminders);
    m_remindersAsk = new PaneAction({&m_remindersRequesting}, {}, this);
    connect(m_remindersAsk, &PaneAction::busyChanged, this, &PersonalDataAccessSections::refresh);
    connect(m_remindersAsk, &PaneAction::finished, this, &PersonalDataAccessSections::requestFinished);

    addRefusableSection(
        m_contacts,
        {tr("Contacts"),
         {tr("Kavo looks up people by name so it can message or email them when you ask. Phone numbers and email "
             "addresses stay on this computer \u2014 the assistant never sees them. Turn off App Control \u2192 "
             "Contacts above to disable lookup.")},
         QStringLiteral("person.crop.circle"), tr("Request Contacts Access\u2026"), tr("Allow Contacts Access")},
        column);

    refresh();
}

void PersonalDataAccessSections::addRefusableSection(RefusableKind& kind, const RefusableSectionTexts& texts,
                                                     QVBoxLayout* column)
{
    auto* box = new QGroupBox(texts.title, this);
    auto* layout = new QVBoxLayout(box);
    for (const QString& help : texts.help)
        layout->addWidget(PrefsFormText::help(help, box));
    kind.status = personalDataStatusLine(box);
    layout->addWidget(kind.status);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const QColor ink = ThemeLookup::currentTheme().ink.primary;
    kind.request = new QPushButton(SymbolIcon::tinted(texts.symbol, ink), texts.requestText, box);
    connect(kind.request, &QPushButton::clicked, this, [this, &kind] { requestRefusableAccess(kind); });
    row->addWidget(kind.request);
    kind.allow = new QPushButton(texts.allowText, box);
    connect(kind.allow, &QPushButton::clicked, this, [this, &kind] { allowAgain(kind); });
    row->addWidget(kind.allow);
    kind.progress = makeBusyBar(QSize(60, 8), box);
    kind.progress->hide();
    row->addWidget(kind.progress, 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addLayout(row);
    kind.bannerLabel = PrefsFormText::message(KavoSystemColors::orange(ThemeLookup::currentAppearance()), box);
    kind.bannerLabel->setFont(KavoFonts::caption(kind.bannerLabel->font()));
    layout->addWidget(kind.bannerLabel);
    column->addWidget(box);
    kind.ask = new PaneAction({&kind.requesting}, {}, this);
    connect(kind.ask, &PaneAction::busyChanged, this, &PersonalDataAccessSections::refresh);
    connect(kind.ask, &PaneAction::finished, this, &PersonalDataAccessSections::requestFinished);
}

CalendarService& PersonalDataAccessSections::service() const
{
    return m_service ? *m_service : CalendarService::shared();
}

void PersonalDataAccessSections::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void PersonalDataAccessSections::refresh()
{
    for (RefusableKind* kind : {&m_calendar, &m_contacts}) {
        const QString status = tr("Status: ") + CalendarService::accessStatusWords(kind->entity);
        kind->status->setText(status);
        // Tab passes over the status and outcome lines: they are heard with the buttons that act
        // on them, so the App Control switches above are not all a reader hears of the access.
        QStringList heard{status};
        if (kind->banner && !kind->banner->isEmpty())
            heard << *kind->banner;
        for (QPushButton* button : {kind->request, kind->allow}) {
            if (button->accessibleDescription() != heard.join(QStringLiteral(" ")))
                button->setAccessibleDescription(heard.join(QStringLiteral(" ")));
        }
        // A refusal stands until the person allows it here.
        kind->allow->setVisible(CalendarService::isAccessRefused(kind->entity));
        // The focus waits on the progress bar while the question is asked, and comes back.
        kind->progress->setVisible(kind->requesting);
        BusyButtonFocus::setBusy(kind->request, kind->requesting, kind->progress);
        PrefsFormText::setMessage(kind->bannerLabel, kind->banner.value_or(QString()));
    }
    // The section shows no progress, so the focus waits on the sections themselves.
    BusyButtonFocus::setBusy(m_remindersButton, m_remindersRequesting, this);
}

void PersonalDataAccessSections::allowAgain(RefusableKind& kind)
{
    CalendarService::allowRefusedAccess(kind.entity);
    kind.banner.reset();
    refresh();
}

void PersonalDataAccessSections::requestCalendarAccess()
{
    requestRefusableAccess(m_calendar);
}

void PersonalDataAccessSections::requestContactsAccess()
{
    requestRefusableAccess(m_contacts);
}

void PersonalDataAccessSections::requestRefusableAccess(RefusableKind& kind)
{
    if (kind.requesting)
        return;
    kind.banner.reset();
    kind.ask->run(PaneAction::quietly([this, &kind](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = (service().*kind.asking)();
        kind.banner = co_await token.task(std::move(asking));
    }));
}

void PersonalDataAccessSections::requestRemindersAccess()
{
    m_remindersAsk->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> asking = service().requestRemindersAccessInteractively();
        co_await token.task(std::move(asking));
    }));
}
