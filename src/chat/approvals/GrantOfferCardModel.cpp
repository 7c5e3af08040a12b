#include "chat/approvals/GrantOfferCardModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/KavoNotifications.h"
#include "app/OwnerProof.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"

#include <QJsonDocument>

namespace {

const QString kAllowed = QStringLiteral("allowed");
const QString kNotify = QStringLiteral("notify");

GrantOfferCardModel::ResolveResult resultOf(GrantOfferCardModel::ResolveResult::Kind kind, const QString& message = {})
{
    return GrantOfferCardModel::ResolveResult{kind, message};
}

} // namespace

GrantOfferCardModel::GrantOfferCardModel(BackendEndpoint* backend, GrantOfferPayload offer, QObject* parent)
    : QObject(parent), m_backend(backend), m_offer(std::move(offer))
{
}

void GrantOfferCardModel::setOffer(const GrantOfferPayload& offer)
{
    if (offer == m_offer)
        return;
    const bool newOffer = offer.offerID != m_offer.offerID;
    m_offer = offer;
    if (newOffer)
        resetState();
    else
        emit changed();
}

QList<QPair<QString, QString>> GrantOfferCardModel::levelOptions(const QString& abilityID)
{
    QList<QPair<QString, QString>> options{{kAllowed, QStringLiteral("Allow")}};
    if (!GrantOfferPayload::privilegedAbilities().contains(abilityID))
        options.append({kNotify, QStringLiteral("Notify")});
    options.append({QStringLiteral("ask"), QStringLiteral("Ask")});
    return options;
}

QString GrantOfferCardModel::errorMessage(const QString& code)
{
    if (code == QLatin1String("offer_not_found") || code == QLatin1String("offer_not_pending"))
        return QStringLiteral("This offer is no longer waiting on a decision.");
    if (code == QLatin1String("grant_persist_failed"))
        return QStringLiteral("Could not save the permission. Try again.");
    if (code == QLatin1String("invalid_level") || code == QLatin1String("invalid_decision"))
        return QStringLiteral("That choice isn't available for this offer.");
    return QStringLiteral("That change did not go through. Try again.");
}

QString GrantOfferCardModel::outcomeMessage(const QString& level, const QString& abilityID)
{
    if (level == kAllowed && abilityID == QLatin1String("email_send"))
        return QStringLiteral("Named recipients may skip the confirmation dialog in a live chat. Mail access is still required.");
    if (level == kAllowed)
        return QStringLiteral("Matching work may now start automatically, within your settings.");
    if (level == kNotify)
        return QStringLiteral("Kavo will only show a notice — never start work on its own.");
    return QStringLiteral("Kavo will keep asking you first.");
}

QString GrantOfferCardModel::declinedText()
{
    return QStringLiteral("Left unchanged. You can change it any time from Settings → Abilities.");
}

void GrantOfferCardModel::choose(const QString& choice)
{
    // One request per card at a time; a tap while one runs has no button to come from.
    if (m_inFlight)
        return;
    m_failedText.reset();
    emit changed();
    const quint64 generation = m_generation;
    m_task.start([this, choice, generation](CancelToken token) -> QCoro::Task<> {
        const bool needsOwner = choice == kAllowed && m_offer.privileged;
        if (needsOwner) {
            const QString reason = QStringLiteral("Allow sending email without a confirmation dialog");
            QCoro::Task<bool> ask = requireDeviceOwnerAuth(reason);
            const bool ok = co_await token.task(std::move(ask));
            if (generation != m_generation)
                co_return;
            if (!ok) {
                m_failedText = QStringLiteral("Your password is required to allow sending without asking.");
                emit changed();
                co_return;
            }
        }
        m_inFlight = choice;
        emit changed();
        const BackendEndpointRef backend = m_backend;
        const QString offerID = m_offer.offerID;
        const QString abilityID = m_offer.abilityID;
        QCoro::Task<ResolveResult> resolve = resolveOffer(token, backend, offerID, choice, needsOwner);
        const ResolveResult result = co_await token.task(std::move(resolve));
        if (generation != m_generation) {
            // The card was reset meanwhile: its state is no longer this answer's, but the offer
            // was still resolved, and whoever lists offers has to hear it.
            if (result.kind == ResolveResult::Kind::success)
                Notifications::post(KavoNotification::grantOfferResolved);
            co_return;
        }
        m_inFlight.reset();
        switch (result.kind) {
        case ResolveResult::Kind::backendUnavailable:
            m_failedText = QStringLiteral("Kavo's backend is not available right now.");
            emit changed();
            break;
        case ResolveResult::Kind::failed:
            m_failedText = result.message;
            emit changed();
            break;
        case ResolveResult::Kind::success:
            if (choice == declineChoice)
                m_declined = true;
            else
                m_outcomeText = outcomeMessage(choice, abilityID);
            emit changed();
            Notifications::post(KavoNotification::grantOfferResolved);
            break;
        }
    });
}

void GrantOfferCardModel::resetState()
{
    // A request still on its way finishes, but no longer writes the card's state.
    ++m_generation;
    m_inFlight.reset();
    m_outcomeText.reset();
    m_failedText.reset();
    m_declined = false;
    emit changed();
}

void GrantOfferCardModel::openAbilitiesSettings()
{
    openSettingsPane(KavoNotification::openAbilitiesSettings, false);
}

QCoro::Task<GrantOfferCardModel::ResolveResult> GrantOfferCardModel::resolveOffer(CancelToken token, BackendEndpointRef backend,
                                                                                   QString offerID, QString choice,
                                                                                   bool ownerConfirmed,
                                                                                   QPointer<QNetworkAccessManager> session)
{
    using Kind = ResolveResult::Kind;
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL || endpointAuthToken(backend).isEmpty())
        co_return resultOf(Kind::backendUnavailable);

    QJsonObject body;
    body.insert(QStringLiteral("decision"), choice);
    if (choice != declineChoice)
        body.insert(QStringLiteral("level"), choice);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        co_return resultOf(Kind::failed, QStringLiteral("Could not prepare the change."));

    const BackendConnection connection{backend, *baseURL};
    const QString path = QStringLiteral("grant-offers/") + pathIDOrInvalid(offerID) + QStringLiteral("/resolve");
    BackendRequest request = makeBackendRequest(connection, appendingPathSegments(*baseURL, path), "POST");
    request.jsonBody = json;
    request.timeout = std::chrono::seconds(30);
    if (ownerConfirmed)
        OwnerProof::sign(request);
    QCoro::Task<BackendReply> send = sendBackendRequest(token, session, request);
    const BackendReply reply = co_await token.task(std::move(send));
    if (!reply.status)
        co_return resultOf(Kind::backendUnavailable);
    if (*reply.status == 200)
        co_return resultOf(Kind::success);
    const QJsonValue code = reply.jsonObject().value(QStringLiteral("error"));
    if (code.isString())
        co_return resultOf(Kind::failed, errorMessage(code.toString()));
    co_return resultOf(Kind::failed, QStringLiteral("That change did not go through. Try again."));
}
