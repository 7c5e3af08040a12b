#include "settings/PersonalDataAccessSections.h"

#include "app/PaneAction.h"
#include "bridge/CalendarService.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "settings/PrefsFormText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* personalDataStatusLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(KavoFonts::caption(parent->font()).pointSizeF());
    label->setFont(font);
    setTextColor(label, ThemeController::currentTheme().ink.secondary);
    return label;
}

QLabel* personalDataBanner(QWidget* parent)
{
    auto* label = PrefsFormText::help(QString(), parent);
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, KavoSystemColors::orange(ThemeController::currentAppearance()));
    label->hide();
    return label;
}

QProgressBar* personalDataProgress(QWidget* parent)
{
    auto* progress = new QProgressBar(parent);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(60, 8);
    progress->hide();
    return progress;
}

} // namespace

PersonalDataAccessSections::PersonalDataAccessSections(CalendarService* service, QWidget* parent)
    : QWidget(parent), m_service(service)
{
    m_calendarAsk = new PaneAction({&m_calendarRequesting}, {}, this);
    m_remindersAsk = new PaneAction({&m_remindersRequesting}, {}, this);
    m_contactsAsk = new PaneAction({&m_contactsRequesting}, {}, this);
    for (PaneAction* ask : {m_calendarAsk, m_remindersAsk, m_contactsAsk}) {
        connect(ask, &PaneAction::busyChanged, this, &PersonalDataAccessSections::updateViews);
        connect(ask, &PaneAction::finished, this, &PersonalDataAccessSections::requestFinished);
    }
    const QColor ink = ThemeController::currentTheme().ink.primary;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* calendar = new QGroupBox(tr("Calendar"), this);
    auto* calendarLayout = new QVBoxLayout(calendar);
    calendarLayout->addWidget(PrefsFormText::help(
        tr("Kavo reads and creates calendar events in Kavo's calendar files. The same Calendar permission and "
           "App Control \u2192 Calendar toggle cover both read and create. If you only use Google Calendar in a "
           "browser, Kavo can't see it \u2014 Kavo can't see web-only calendars."),
        calendar));
    calendarLayout->addWidget(PrefsFormText::help(
        tr("The agent can read upcoming events and create new ones when you ask. Kavo may not show a permission "
           "prompt while the Settings window is open \u2014 Kavo will focus the main window first."),
        calendar));
    m_calendarStatus = personalDataStatusLine(calendar);
    calendarLayout->addWidget(m_calendarStatus);
    auto* calendarRow = new QHBoxLayout;
    calendarRow->setSpacing(12);
    m_calendarButton = new QPushButton(SymbolIcon::tinted(QStringLiteral("calendar"), ink), tr("Request Calendar Access\u2026"), calendar);
    connect(m_calendarButton, &QPushButton::clicked, this, &PersonalDataAccessSections::requestCalendarAccess);
    calendarRow->addWidget(m_calendarButton);
    m_allowCalendarButton = new QPushButton(tr("Allow Calendar Access"), calendar);
    connect(m_allowCalendarButton, &QPushButton::clicked, this, [this] { allowAgain(PimEntity::Events); });
    calendarRow->addWidget(m_allowCalendarButton);
    m_calendarProgress = personalDataProgress(calendar);
    calendarRow->addWidget(m_calendarProgress, 0, Qt::AlignVCenter);
    calendarRow->addStretch(1);
    calendarLayout->addLayout(calendarRow);
    m_calendarBannerLabel = personalDataBanner(calendar);
    calendarLayout->addWidget(m_calendarBannerLabel);
    column->addWidget(calendar);

    auto* reminders = new QGroupBox(tr("Reminders"), this);
    auto* remindersLayout = new QVBoxLayout(reminders);
    remindersLayout->addWidget(
        PrefsFormText::help(tr("The agent can read and create reminders. Grant access when prompted."), reminders));
    m_remindersButton = new QPushButton(SymbolIcon::tinted(QStringLiteral("checklist"), ink), tr("Request Reminders Access\u2026"), reminders);
    connect(m_remindersButton, &QPushButton::clicked, this, &PersonalDataAccessSections::requestRemindersAccess);
    remindersLayout->addWidget(m_remindersButton, 0, Qt::AlignLeft);
    column->addWidget(reminders);

    auto* contacts = new QGroupBox(tr("Contacts"), this);
    auto* contactsLayout = new QVBoxLayout(contacts);
    contactsLayout->addWidget(PrefsFormText::help(
        tr("Kavo looks up people by name so it can message or email them when you ask. Phone numbers and email "
           "addresses stay on this computer \u2014 the assistant never sees them. Turn off App Control \u2192 "
           "Contacts above to disable lookup."),
        contacts));
    m_contactsStatus = personalDataStatusLine(contacts);
    contactsLayout->addWidget(m_contactsStatus);
    auto* contactsRow = new QHBoxLayout;
    contactsRow->setSpacing(12);
    m_contactsButton = new QPushButton(SymbolIcon::tinted(QStringLiteral("person.crop.circle"), ink), tr("Request Contacts Access\u2026"), contacts);
    connect(m_contactsButton, &QPushButton::clicked, this, &PersonalDataAccessSections::requestContactsAccess);
    contactsRow->addWidget(m_contactsButton);
    m_allowContactsButton = new QPushButton(tr("Allow Contacts Access"), contacts);
    connect(m_allowContactsButton, &QPushButton::clicked, this, [this] { allowAgain(PimEntity::Contacts); });
    contactsRow->addWidget(m_allowContactsButton);
    m_contactsProgress = personalDataProgress(contacts);
    contactsRow->addWidget(m_contactsProgress, 0, Qt::AlignVCenter);
    contactsRow->addStretch(1);
    contactsLayout->addLayout(contactsRow);
    m_contactsBannerLabel = personalDataBanner(contacts);
    contactsLayout->addWidget(m_contactsBannerLabel);
    column->addWidget(contacts);

    updateViews();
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
    updateViews();
}

void PersonalDataAccessSections::updateViews()
{
    m_calendarStatus->setText(tr("Status: ") + CalendarService::accessStatusWords(PimEntity::Events));
    m_contactsStatus->setText(tr("Status: ") + CalendarService::accessStatusWords(PimEntity::Contacts));
    // A refusal stands until the person allows it here.
    m_allowCalendarButton->setVisible(CalendarService::isAccessRefused(PimEntity::Events));
    m_allowContactsButton->setVisible(CalendarService::isAccessRefused(PimEntity::Contacts));
    m_calendarButton->setEnabled(!m_calendarRequesting);
    m_calendarProgress->setVisible(m_calendarRequesting);
    m_calendarBannerLabel->setText(m_calendarBanner.value_or(QString()));
    m_calendarBannerLabel->setVisible(m_calendarBanner.has_value());
    m_remindersButton->setEnabled(!m_remindersRequesting);
    m_contactsButton->setEnabled(!m_contactsRequesting);
    m_contactsProgress->setVisible(m_contactsRequesting);
    m_contactsBannerLabel->setText(m_contactsBanner.value_or(QString()));
    m_contactsBannerLabel->setVisible(m_contactsBanner.has_value());
}

void PersonalDataAccessSections::allowAgain(PimEntity entity)
{
    CalendarService::allowRefusedAccess(entity);
    if (entity == PimEntity::Events)
        m_calendarBanner.reset();
    else
        m_contactsBanner.reset();
    updateViews();
}

void PersonalDataAccessSections::requestCalendarAccess()
{
    if (m_calendarRequesting)
        return;
    m_calendarBanner.reset();
    m_calendarAsk->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = service().requestCalendarAccessInteractively();
        m_calendarBanner = co_await token.task(std::move(asking));
    }));
}

void PersonalDataAccessSections::requestRemindersAccess()
{
    m_remindersAsk->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> asking = service().requestRemindersAccessInteractively();
        co_await token.task(std::move(asking));
    }));
}

void PersonalDataAccessSections::requestContactsAccess()
{
    if (m_contactsRequesting)
        return;
    m_contactsBanner.reset();
    m_contactsAsk->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = service().requestContactsAccessInteractively();
        m_contactsBanner = co_await token.task(std::move(asking));
    }));
}
