#pragma once

#include "platform/OwnedTask.h"
#include "settings/AbilityGrant.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class PaneAction;
class PreferencesViewModel;

// What the abilities pane shows and does: the grants and pending offers read from the backend,
// the saves of one grant, the answers to offers and the email allowlist's draft. Its tasks end
// with it; the pane owns it.
class AbilitiesPrefsModel : public QObject
{
    Q_OBJECT
public:
    explicit AbilitiesPrefsModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);
    ~AbilitiesPrefsModel() override;

    static constexpr int kMaxActionsPerDay = 100;
    static constexpr int kMaxRecipients = 50;
    static constexpr int kMaxRecipientLength = 128;

    // The one "privileged" rule: the backend's flag, or an ability the app itself holds privileged.
    static bool isPrivileged(const AbilityGrant& grant);
    static bool isPrivilegedAbility(const QString& abilityID, const QList<AbilityGrant>& grants);
    // The levels the row's picker offers: all four, or without "notify" for a privileged grant.
    static QStringList levelOptions(const AbilityGrant& grant);
    // The level the picker shows: "ask" for a privileged grant stored at "notify".
    static QString pickerLevel(const AbilityGrant& grant);
    static QString levelFooter(const AbilityGrant& grant);
    static QString usageLine(const AbilityGrant& grant);
    static QString offerTitle(const PendingGrantOffer& offer, const QList<AbilityGrant>& grants);
    // (level value, button label) pairs of an offer's row.
    static QList<QPair<QString, QString>> offerLevelChoices(const PendingGrantOffer& offer, const QList<AbilityGrant>& grants);
    // The entry to store for a typed address or "@domain": trimmed, lower-case; nothing when it
    // is neither, is longer than 128 characters, or a domain lacks two non-empty labels.
    static std::optional<QString> normalizedRecipient(const QString& text);
    static QString recipientExample();
    static QString domainExample();

    const QList<AbilityGrant>& grants() const { return m_grants; }
    std::optional<AbilityGrant> grant(const QString& id) const;
    const QList<PendingGrantOffer>& pendingOffers() const { return m_pendingOffers; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool saveInFlight() const { return m_saveInFlight; }
    std::optional<QString> saveError() const { return m_saveError; }
    bool offerInFlight() const { return m_offerInFlight; }
    QString recipientDraft() const { return m_recipientDraft; }
    std::optional<QString> recipientDraftError() const { return m_recipientDraftError; }

    // The load that belongs to the pane being shown; cancelled by cancelAppearanceLoad().
    void startAppearanceLoad();
    void cancelAppearanceLoad();
    // A load of its own (reloads on the store's loads and on answered offers).
    void startLoad();

    // The user's edits of one row; each saves the whole grant.
    void changeLevel(const QString& id, const QString& level);
    void changeMaxActionsPerDay(const QString& id, qint64 count);
    void changeActiveHoursOnly(const QString& id, bool on);
    void setRecipientDraft(const QString& text);
    void addRecipient();
    void removeRecipient(const QString& entry);
    void acceptOffer(const PendingGrantOffer& offer, const QString& level);
    void declineOffer(const PendingGrantOffer& offer);

signals:
    void changed();
    // A save of a grant has ended (whatever its outcome).
    void saveFinished();
    void offerFinished();

private:
    QCoro::Task<> load(CancelToken token);
    QCoro::Task<> loadPendingOffers(CancelToken token, quint64 generation);
    AbilityGrant* mutableGrant(const QString& id);
    // ownerConfirmed: the owner just gave their password for this change, so it carries the proof.
    void startSave(const AbilityGrant& grant, bool ownerConfirmed = false);

    QPointer<PreferencesViewModel> m_viewModel;
    QList<AbilityGrant> m_grants;
    QList<PendingGrantOffer> m_pendingOffers;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_saveInFlight = false;
    std::optional<QString> m_saveError;
    bool m_offerInFlight = false;
    QString m_recipientDraft;
    std::optional<QString> m_recipientDraftError;
    quint64 m_loadGeneration = 0;

    // Each cancelled when the model goes; only the appearance's load when the pane disappears.
    PaneAction* m_appearanceLoad = nullptr;
    PaneAction* m_loads = nullptr;
    PaneAction* m_saves = nullptr;
    PaneAction* m_levelChanges = nullptr;
    PaneAction* m_offerAnswer = nullptr;
};
