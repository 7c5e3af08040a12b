#include "settings/AbilitiesPrefsModel.h"

#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "platform/DeviceOwnerAuthenticator.h"

#include <QJsonObject>

#include <chrono>

namespace {

constexpr std::chrono::seconds kAbilitiesRequestTimeout{20};
const QString kEmailSendAbility = QStringLiteral("email_send");
const QString kDeclineChoice = QStringLiteral("decline");
const QString kPrivilegedReason = QStringLiteral("Allow sending email without a confirmation dialog");
const QString kPasswordRequiredText = QStringLiteral("Your password is required to allow sending without asking.");

PaneRequest abilitiesRequest(QByteArray method, QString path, std::optional<QString> id = std::nullopt)
{
    return {.method = std::move(method), .path = std::move(path), .id = std::move(id), .timeout = kAbilitiesRequestTimeout};
}

} // namespace

AbilitiesPrefsModel::AbilitiesPrefsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    const PaneAction::BackendSource backend = [this]() -> BackendEndpoint* { return m_viewModel ? m_viewModel->backend() : nullptr; };
    using Overlap = PaneAction::Overlap;
    // Each showing restarts its load; the other loads are not serialised: the grants of the
    // last reply to arrive stay.
    m_appearanceLoad = new PaneAction({}, backend, this);
    m_loads = new PaneAction({}, backend, this, Overlap::Allowed);
    m_saves = new PaneAction({&m_saveInFlight}, backend, this, Overlap::Allowed);
    m_levelChanges = new PaneAction({}, backend, this, Overlap::Allowed);
    m_offerAnswer = new PaneAction({&m_offerInFlight}, backend, this);
    for (PaneAction* busy : {m_saves, m_offerAnswer})
        connect(busy, &PaneAction::busyChanged, this, &AbilitiesPrefsModel::changed);
    connect(m_saves, &PaneAction::finished, this, &AbilitiesPrefsModel::saveFinished);
    connect(m_offerAnswer, &PaneAction::finished, this, &AbilitiesPrefsModel::offerFinished);
}

AbilitiesPrefsModel::~AbilitiesPrefsModel() = default;

bool AbilitiesPrefsModel::isPrivileged(const AbilityGrant& grant)
{
    return grant.privileged || GrantOfferPayload::privilegedAbilities().contains(grant.id);
}

bool AbilitiesPrefsModel::isPrivilegedAbility(const QString& abilityID, const QList<AbilityGrant>& grants)
{
    for (const AbilityGrant& grant : grants)
        if (grant.id == abilityID)
            return isPrivileged(grant);
    return GrantOfferPayload::privilegedAbilities().contains(abilityID);
}

QStringList AbilitiesPrefsModel::levelOptions(const AbilityGrant& grant)
{
    QStringList levels = AbilityLevel::all();
    if (isPrivileged(grant))
        levels.removeAll(QString::fromLatin1(AbilityLevel::notify));
    return levels;
}

QString AbilitiesPrefsModel::pickerLevel(const AbilityGrant& grant)
{
    if (isPrivileged(grant) && grant.level == QLatin1String(AbilityLevel::notify))
        return QString::fromLatin1(AbilityLevel::ask);
    return grant.level;
}

QString AbilitiesPrefsModel::levelFooter(const AbilityGrant& grant)
{
    const bool allowed = grant.level == QLatin1String(AbilityLevel::allowed);
    const bool off = grant.level == QLatin1String(AbilityLevel::off);
    if (grant.id == kEmailSendAbility) {
        if (allowed)
            return QStringLiteral("Allowed skips the confirmation dialog in a live chat, only for people you've named. "
                                  "Mail access is still required. Kanban and idle never send.");
        if (off)
            return QStringLiteral("Kavo will not send email until you raise this again.");
        return QStringLiteral("Every send waits for your confirmation. Notify is not used for sending.");
    }
    if (allowed)
        return QStringLiteral("Allowed work runs as durable board tasks and appears in Activity.");
    if (grant.level == QLatin1String(AbilityLevel::notify))
        return QStringLiteral("Notices appear in On my mind and can be promoted to work by you.");
    if (off)
        return QStringLiteral("Kavo will not surface proactive work until you raise this again.");
    return QStringLiteral("Every suggestion waits for your approval in On my mind.");
}

QString AbilitiesPrefsModel::usageLine(const AbilityGrant& grant)
{
    const QString tail = grant.id == kEmailSendAbility ? QStringLiteral(" sent today without a confirmation dialog")
                                                       : QStringLiteral(" started automatically today");
    return QString::number(grant.usageToday) + tail;
}

QString AbilitiesPrefsModel::offerTitle(const PendingGrantOffer& offer, const QList<AbilityGrant>& grants)
{
    QString label = offer.abilityID;
    for (const AbilityGrant& grant : grants) {
        if (grant.id == offer.abilityID) {
            label = grant.label;
            break;
        }
    }
    const QString& level = offer.suggestedLevel;
    QString description = QStringLiteral(" \u2014 standing permission");
    if (level == QLatin1String(AbilityLevel::allowed))
        description = offer.abilityID == kEmailSendAbility
                          ? QStringLiteral(" \u2014 skip the confirmation dialog for people you've named")
                          : QStringLiteral(" \u2014 start work automatically within your limits");
    else if (level == QLatin1String(AbilityLevel::notify))
        description = QStringLiteral(" \u2014 show a notice, never start work on its own");
    else if (level == QLatin1String(AbilityLevel::ask))
        description = QStringLiteral(" \u2014 keep asking you first");
    return label + description;
}

QList<QPair<QString, QString>> AbilitiesPrefsModel::offerLevelChoices(const PendingGrantOffer& offer,
                                                                      const QList<AbilityGrant>& grants)
{
    QList<QPair<QString, QString>> choices{{QString::fromLatin1(AbilityLevel::allowed), QStringLiteral("Allow")}};
    if (!isPrivilegedAbility(offer.abilityID, grants))
        choices.append({QString::fromLatin1(AbilityLevel::notify), QStringLiteral("Notify")});
    choices.append({QString::fromLatin1(AbilityLevel::ask), QStringLiteral("Ask")});
    return choices;
}

std::optional<QString> AbilitiesPrefsModel::normalizedRecipient(const QString& text)
{
    const QString entry = text.trimmed().toLower();
    // Refused, never cut: a cut address would be another address.
    if (entry.isEmpty() || entry.size() > kMaxRecipientLength)
        return std::nullopt;
    for (const QChar c : entry)
        if (c.isSpace())
            return std::nullopt;
    if (entry.startsWith(QLatin1Char('@'))) {
        const QString domain = entry.mid(1);
        if (domain.contains(QLatin1Char('@')))
            return std::nullopt;
        const QStringList labels = domain.split(QLatin1Char('.'));
        if (labels.size() < 2)
            return std::nullopt;
        for (const QString& label : labels)
            if (label.isEmpty())
                return std::nullopt;
        return entry;
    }
    const QStringList pieces = entry.split(QLatin1Char('@'));
    if (pieces.size() != 2 || pieces[0].isEmpty() || !pieces[1].contains(QLatin1Char('.')))
        return std::nullopt;
    return entry;
}

QString AbilitiesPrefsModel::recipientExample()
{
    return QStringLiteral("sam@example.com");
}

QString AbilitiesPrefsModel::domainExample()
{
    return QStringLiteral("@example.org");
}

std::optional<AbilityGrant> AbilitiesPrefsModel::grant(const QString& id) const
{
    for (const AbilityGrant& grant : m_grants)
        if (grant.id == id)
            return grant;
    return std::nullopt;
}

AbilityGrant* AbilitiesPrefsModel::mutableGrant(const QString& id)
{
    for (AbilityGrant& grant : m_grants)
        if (grant.id == id)
            return &grant;
    return nullptr;
}

void AbilitiesPrefsModel::startAppearanceLoad()
{
    m_appearanceLoad->restart(PaneAction::quietly([this](CancelToken token) { return load(token); }));
}

void AbilitiesPrefsModel::cancelAppearanceLoad()
{
    if (!m_appearanceLoad->isBusy())
        return;
    m_appearanceLoad->cancel();
    // A load cut short ends as a failed one would, without its message.
    if (m_isLoading) {
        m_isLoading = false;
        emit changed();
    }
}

void AbilitiesPrefsModel::startLoad()
{
    m_loads->run(PaneAction::quietly([this](CancelToken token) { return load(token); }));
}

QCoro::Task<> AbilitiesPrefsModel::load(CancelToken token)
{
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    emit changed();
    QCoro::Task<BackendReply> request = m_loads->send(token, abilitiesRequest("GET", QStringLiteral("abilities")));
    const BackendReply reply = co_await token.task(std::move(request));
    if (generation != m_loadGeneration)
        co_return; // a newer load answers for the pane
    std::optional<QList<AbilityGrant>> grants;
    if (reply.isOK())
        if (const std::optional<QJsonValue> body = reply.json())
            grants = parseAbilities(*body);
    if (!grants) {
        if (reply.status)
            m_loadError = QStringLiteral("Could not read abilities from the backend.");
        else
            m_loadError = QStringLiteral("Kavo's backend is not available right now.");
        m_isLoading = false;
        emit changed();
        co_return;
    }
    m_grants = *grants;
    emit changed();
    co_await token.task(loadPendingOffers(token, generation));
    if (generation != m_loadGeneration)
        co_return;
    m_loadError.reset();
    m_saveError.reset();
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> AbilitiesPrefsModel::loadPendingOffers(CancelToken token, quint64 generation)
{
    QCoro::Task<BackendReply> request = m_loads->send(token, abilitiesRequest("GET", QStringLiteral("grant-offers/pending")));
    const BackendReply reply = co_await token.task(std::move(request));
    if (generation != m_loadGeneration)
        co_return;
    QList<PendingGrantOffer> offers;
    if (reply.isOK())
        if (const std::optional<QJsonValue> body = reply.json())
            offers = parsePendingOffers(*body);
    m_pendingOffers = offers;
    emit changed();
}

void AbilitiesPrefsModel::startSave(const AbilityGrant& grant, bool ownerConfirmed)
{
    m_saves->run(PaneAction::quietly([this, grant, ownerConfirmed](CancelToken token) -> QCoro::Task<> {
        PaneRequest request = abilitiesRequest("PUT", QStringLiteral("abilities"), grant.id);
        request.body = grant.saveBody();
        request.ownerConfirmed = ownerConfirmed;
        QCoro::Task<BackendReply> sending = m_saves->send(token, std::move(request));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.isOK()) {
            m_saveError.reset();
            emit changed();
            co_await token.task(load(token));
        } else {
            m_saveError = QStringLiteral("Could not save the change. Try again.");
            emit changed();
        }
    }));
}

void AbilitiesPrefsModel::changeLevel(const QString& id, const QString& level)
{
    AbilityGrant* edited = mutableGrant(id);
    if (!edited || edited->level == level)
        return;
    const QString oldLevel = edited->level;
    edited->level = level;
    emit changed();
    m_levelChanges->run(PaneAction::quietly([this, id, oldLevel, newLevel = level](CancelToken token) -> QCoro::Task<> {
        const std::optional<AbilityGrant> current = grant(id);
        if (!current)
            co_return;
        const QString allowed = QString::fromLatin1(AbilityLevel::allowed);
        const bool needsOwner = isPrivileged(*current) && newLevel == allowed && oldLevel != allowed;
        if (needsOwner) {
            QCoro::Task<bool> asking = requireDeviceOwnerAuth(kPrivilegedReason);
            const bool confirmed = co_await token.task(std::move(asking));
            if (!confirmed) {
                // Not the user's edit: the backend still holds the old level, so nothing is sent.
                if (AbilityGrant* shown = mutableGrant(id))
                    shown->level = oldLevel;
                m_saveError = kPasswordRequiredText;
                emit changed();
                co_return;
            }
        }
        if (const std::optional<AbilityGrant> now = grant(id))
            startSave(*now, needsOwner);
    }));
}

void AbilitiesPrefsModel::changeMaxActionsPerDay(const QString& id, qint64 count)
{
    AbilityGrant* grant = mutableGrant(id);
    if (!grant)
        return;
    grant->maxActionsPerDay = qBound(qint64(0), count, qint64(kMaxActionsPerDay));
    startSave(*grant);
}

void AbilitiesPrefsModel::changeActiveHoursOnly(const QString& id, bool on)
{
    AbilityGrant* grant = mutableGrant(id);
    if (!grant)
        return;
    grant->activeHoursOnly = on;
    startSave(*grant);
}

void AbilitiesPrefsModel::setRecipientDraft(const QString& text)
{
    if (m_recipientDraft == text)
        return;
    m_recipientDraft = text;
    emit changed();
}

void AbilitiesPrefsModel::addRecipient()
{
    AbilityGrant* grant = mutableGrant(kEmailSendAbility);
    if (!grant)
        return;
    const std::optional<QString> entry = normalizedRecipient(m_recipientDraft);
    if (!entry) {
        m_recipientDraftError = QStringLiteral("Use an address like %1, or a domain like %2.").arg(recipientExample(), domainExample());
        emit changed();
        return;
    }
    if (grant->recipientAllowlist.contains(*entry)) {
        m_recipientDraft.clear();
        m_recipientDraftError.reset();
        emit changed();
        return;
    }
    if (grant->recipientAllowlist.size() >= kMaxRecipients) {
        m_recipientDraftError = QStringLiteral("You can name up to %1 people or domains.").arg(kMaxRecipients);
        emit changed();
        return;
    }
    grant->recipientAllowlist.append(*entry);
    m_recipientDraft.clear();
    m_recipientDraftError.reset();
    startSave(*grant);
}

void AbilitiesPrefsModel::removeRecipient(const QString& entry)
{
    AbilityGrant* grant = mutableGrant(kEmailSendAbility);
    if (!grant)
        return;
    grant->recipientAllowlist.removeAll(entry);
    startSave(*grant);
}

void AbilitiesPrefsModel::acceptOffer(const PendingGrantOffer& offer, const QString& level)
{
    m_offerAnswer->run(PaneAction::quietly([this, offer, choice = level](CancelToken token) -> QCoro::Task<> {
        const bool needsOwner = choice == QLatin1String(AbilityLevel::allowed) && isPrivilegedAbility(offer.abilityID, m_grants);
        if (needsOwner) {
            QCoro::Task<bool> asking = requireDeviceOwnerAuth(kPrivilegedReason);
            const bool confirmed = co_await token.task(std::move(asking));
            if (!confirmed) {
                m_saveError = kPasswordRequiredText;
                co_return;
            }
        }
        QJsonObject body{{QStringLiteral("decision"), QStringLiteral("decline")}};
        if (choice != kDeclineChoice)
            body = QJsonObject{{QStringLiteral("decision"), QStringLiteral("accept")}, {QStringLiteral("level"), choice}};
        PaneRequest request = abilitiesRequest("POST", QStringLiteral("grant-offers"), offer.id);
        request.action = QStringLiteral("resolve");
        request.body = body;
        request.ownerConfirmed = needsOwner;
        QCoro::Task<BackendReply> sending = m_offerAnswer->send(token, std::move(request));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.status != 200) {
            m_saveError = QStringLiteral("Could not apply that choice. Try again.");
            co_return;
        }
        m_pendingOffers.removeIf([&offer](const PendingGrantOffer& pending) { return pending.id == offer.id; });
        emit changed();
        co_await token.task(load(token));
    }));
}

void AbilitiesPrefsModel::declineOffer(const PendingGrantOffer& offer)
{
    acceptOffer(offer, kDeclineChoice);
}
