#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// The state and the answering task of one ability-grant card. The backend keeps the answer;
// the card resets each time it comes on screen.
class GrantOfferCardModel : public QObject
{
    Q_OBJECT
public:
    // How resolving the offer with the backend ended.
    struct ResolveResult
    {
        enum class Kind { success, backendUnavailable, failed };
        Kind kind = Kind::failed;
        QString message; // only for `failed`

        bool operator==(const ResolveResult&) const = default;
    };

    static inline const QString declineChoice = QStringLiteral("decline");

    GrantOfferCardModel(BackendEndpoint* backend, GrantOfferPayload offer, QObject* parent = nullptr);

    const GrantOfferPayload& offer() const { return m_offer; }
    // A different offer id resets the card.
    void setOffer(const GrantOfferPayload& offer);

    const std::optional<QString>& inFlight() const { return m_inFlight; }
    const std::optional<QString>& outcomeText() const { return m_outcomeText; }
    const std::optional<QString>& failedText() const { return m_failedText; }
    bool declined() const { return m_declined; }
    // Accepted or declined: the answer is shown, no buttons.
    bool isAnswered() const { return m_outcomeText.has_value() || m_declined; }

    // (level key, button label) in button order; sending mail has no "Notify".
    static QList<QPair<QString, QString>> levelOptions(const QString& abilityID);
    QList<QPair<QString, QString>> levelOptions() const { return levelOptions(m_offer.abilityID); }
    // The user text of a backend error code.
    static QString errorMessage(const QString& code);
    // The confirmation after a level was accepted.
    static QString outcomeMessage(const QString& level, const QString& abilityID);
    static QString declinedText();

    // A level key or "decline".
    void choose(const QString& choice);
    void resetState();
    void openAbilitiesSettings();

    // POST "grant-offers/<id>/resolve" with the choice; reads the address and token once.
    // ownerConfirmed: the owner just gave their password for it, so it carries the owner's proof.
    static QCoro::Task<ResolveResult> resolveOffer(CancelToken token, BackendEndpointRef backend, QString offerID,
                                                   QString choice, bool ownerConfirmed = false,
                                                   QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

signals:
    void changed();

private:
    BackendEndpointRef m_backend;
    GrantOfferPayload m_offer;
    std::optional<QString> m_inFlight;
    std::optional<QString> m_outcomeText;
    std::optional<QString> m_failedText;
    bool m_declined = false;
    quint64 m_generation = 0;
    OwnedTask m_task;
};
