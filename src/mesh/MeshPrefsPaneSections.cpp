#include "mesh/MeshPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "mesh/MeshHTTP.h"
#include "mesh/MeshPeerCard.h"
#include "mesh/MeshSectionBox.h"
#include "platform/JsonMembers.h"
#include "platform/Notifications.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QWidget* meshPaneSection(const QString& title, QWidget* content, QWidget* footer, QWidget* parent)
{
    auto* section = new MeshSectionBox(title, QString(), parent);
    section->setObjectName(QStringLiteral("MeshPrefsSection"));
    section->content()->addWidget(content);
    if (!footer)
        return section;
    auto* wrapper = new QWidget(parent);
    auto* column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(section);
    column->addWidget(footer);
    return wrapper;
}

QWidget* meshPaneColumn(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

QLabel* meshPaneColoredLabel(const QString& text, QWidget* parent, bool error)
{
    QLabel* label = makeMeshLabel(text, MeshTextStyle::Caption, MeshTextTone::Secondary, parent);
    ThemeLookup::bindTheme(label, [label, error](const KavoTheme& theme) {
        setTextColor(label, error ? theme.status.block : theme.status.warn);
    });
    return label;
}

} // namespace

void MeshPrefsPane::render()
{
    if (!m_sections)
        return;
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* page = m_sections->parentWidget();
    m_sections->addWidget(meshPaneSection(tr("Kavo Mesh"), buildHeader(page), nullptr, page));

    QVBoxLayout* rapportFooter = nullptr;
    QWidget* rapportNotes = meshPaneColumn(page, 8, &rapportFooter);
    rapportFooter->addWidget(makeMeshLabel(
        tr("Rapport is derived from sanitized mesh-visible text on this computer only (not MEMORY.md). Removing a "
                       "known peer clears that peer\u2019s rapport snapshot; clearing here removes all snapshots."),
        MeshTextStyle::Caption, MeshTextTone::Secondary, rapportNotes));
    rapportFooter->addWidget(makeMeshLabel(
        tr("Obvious identifiers are stripped before storage or send; conversational detail may still be sensitive "
                       "\u2014 prompts forbid sharing private user facts with peers."),
        MeshTextStyle::Caption2, MeshTextTone::Tertiary, rapportNotes));
    m_sections->addWidget(meshPaneSection(tr("Mesh Rapport Memory"), buildRapport(page), rapportNotes, page));

    QVBoxLayout* peersFooter = nullptr;
    QWidget* peerNotes = meshPaneColumn(page, 6, &peersFooter);
    for (const char* line :
         {QT_TR_NOOP("Turn on task offload only for peers you trust to trigger agent work on this computer."),
          QT_TR_NOOP("Removing a trusted peer clears mesh rapport ledger data for their fingerprint."),
          QT_TR_NOOP("Mute inbound mesh chatter stops prompts, delegated work, gossip, and proposals from that peer until you "
                     "unmute. Task results for work you delegated still arrive."),
          QT_TR_NOOP("Pause mesh rapport skips new ledger writes for that peer without removing trust."),
          QT_TR_NOOP("A nickname helps the Quick Panel, file send, and /mesh-send match a peer when a session is "
                     "active\u2014it does not connect by itself.")}) {
        peersFooter->addWidget(makeMeshLabel(tr(line), MeshTextStyle::Caption, MeshTextTone::Secondary, peerNotes));
    }
    m_sections->addWidget(meshPaneSection(tr("Known Peers"), buildKnownPeers(page), peerNotes, page));
    m_sections->addWidget(meshPaneSection(tr("Discovered Peers"), buildDiscovered(page), nullptr, page));
    m_sections->addWidget(meshPaneSection(tr("Pending Requests"), buildPending(page), nullptr, page));
    m_sections->addWidget(meshPaneSection(
        tr("Peer Proposals"), buildProposals(page),
        makeMeshLabel(tr("Trusted peers can send short learning proposals (skills, research, knowledge). Proposals "
                                     "are reviewed here before any drive is created on this computer."),
                      MeshTextStyle::Caption, MeshTextTone::Secondary, page),
        page));
    m_sections->addWidget(meshPaneSection(tr("Active Sessions"), buildSessions(page), nullptr, page));
    m_sections->addStretch(1);
}

QWidget* MeshPrefsPane::buildHeader(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 8, &column);
    column->addWidget(makeMeshLabel(tr("Local-network peer discovery and encrypted agent collaboration."),
                                    MeshTextStyle::Callout, MeshTextTone::Secondary, box));
    if (showsUtilityModelHint()) {
        column->addWidget(meshPaneColoredLabel(
            tr("Turn on the utility model in Settings \u2192 Advanced for handoff review."), box, false));
    }
    QCheckBox* critic =
        declaredCheckBox(m_preferences, m_critic, box, {.objectName = QStringLiteral("MeshHandoffCriticToggle")});
    critic->setToolTip(tr("When a peer task finishes on this computer, optionally run the utility model as a "
                                      "PASS/FAIL check. Requires the utility model enabled under Settings \u2192 Advanced. "
                                      "Adds an extra LLM call per qualifying handoff."));
    column->addWidget(critic);
    auto* buttons = new QHBoxLayout;
    auto* send = new QPushButton(tr("Send files via Mesh\u2026"), box);
    send->setToolTip(tr("Same as chat command /mesh-send \u2014 pick a connected peer and files."));
    connect(send, &QPushButton::clicked, this,
            [] { Notifications::post(KavoNotification::openMeshFileSend, {}); });
    auto* refresh = new QPushButton(tr("Refresh Mesh Status"), box);
    refresh->setObjectName(QStringLiteral("MeshRefreshStatusButton"));
    refresh->setEnabled(!m_state.isLoading);
    connect(refresh, &QPushButton::clicked, this, &MeshPrefsPane::reload);
    buttons->addWidget(send);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

QWidget* MeshPrefsPane::buildRapport(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 8, &column);
    QCheckBox* remember = declaredCheckBox(m_preferences, m_rapportMemory, box);
    remember->setToolTip(tr("Stores peer-safe summaries of mesh conversations keyed by peer fingerprint. It never "
                                        "reads MEMORY.md or USER.md."));
    column->addWidget(remember);
    QCheckBox* mention = declaredCheckBox(m_preferences, m_rapportInMainChat, box,
                                          {.enabledWhen = [this] { return m_state.meshRapportMemoryEnabled; }});
    mention->setToolTip(tr("Lets your local assistant refer to sanitized mesh relationships when talking with you. "
                                       "It does not share user facts with peers."));
    column->addWidget(mention);
    // The choices sit in a row of their own, named by its label, so a screen reader hears the group.
    auto* densityRow = new QWidget(box);
    densityRow->setAccessibleName(tr("Density in main chat"));
    auto* density = new QHBoxLayout(densityRow);
    density->setContentsMargins(0, 0, 0, 0);
    density->addWidget(makeMeshLabel(tr("Density in main chat"), MeshTextStyle::Body, MeshTextTone::Primary, densityRow));
    const bool densityOn = m_state.meshRapportMemoryEnabled && m_state.meshRapportDigestInMainChat;
    auto* group = new QButtonGroup(box);
    for (const auto& [label, value] : {std::pair{QT_TR_NOOP("Normal"), "normal"}, std::pair{QT_TR_NOOP("Brief"), "brief"}}) {
        auto* option = new QRadioButton(tr(label), densityRow);
        option->setChecked(m_state.meshRapportDigestStyle == QLatin1String(value));
        option->setEnabled(densityOn);
        option->setToolTip(tr("Brief omits peers and trims the digest \u2014 still peer-safe summaries only."));
        group->addButton(option);
        const QString styleValue = QString::fromLatin1(value);
        connect(option, &QRadioButton::clicked, this, [this, styleValue] {
            if (styleValue != m_state.meshRapportDigestStyle)
                saveRapportSettings(std::nullopt, std::nullopt, styleValue);
        });
        density->addWidget(option);
    }
    density->addStretch(1);
    column->addWidget(densityRow);
    column->addWidget(makeMeshLabel(tr("Stored peer relationships: %1").arg(m_state.meshRapportPeerCount),
                                    MeshTextStyle::Caption, MeshTextTone::Secondary, box));
    if (!m_state.meshRapportLastSeen.isEmpty()) {
        column->addWidget(makeMeshLabel(tr("Last updated: %1").arg(m_state.meshRapportLastSeen), MeshTextStyle::Caption2,
                                        MeshTextTone::Tertiary, box));
    }
    if (!m_state.meshRapportStatusMessage.isEmpty()) {
        QLabel* status = makeMeshLabel(m_state.meshRapportStatusMessage, MeshTextStyle::Caption, MeshTextTone::Secondary, box);
        status->setObjectName(QStringLiteral("MeshRapportStatus"));
        column->addWidget(status);
    }
    auto* clear = new QPushButton(tr("Clear all mesh relationship memory"), box);
    clear->setEnabled(m_state.meshRapportPeerCount >= 1);
    clear->setObjectName(QStringLiteral("MeshClearRapport"));
    connect(clear, &QPushButton::clicked, this, [this] {
        confirmThen(tr("Clear all mesh relationship memory?"),
                    tr("Kavo forgets what it has kept about every peer. This cannot be undone."),
                    tr("Clear"), [this] { clearRapportMemory(); });
    });
    column->addWidget(clear, 0, Qt::AlignLeft);
    return box;
}

QWidget* MeshPrefsPane::buildKnownPeers(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 4, &column);
    bool any = false;
    QHash<QString, bool> shownOnline;
    for (const QJsonObject& row : std::as_const(m_state.knownPeers)) {
        const QString fingerprint = stringMember(row, QStringLiteral("fingerprint"));
        if (fingerprint.isEmpty())
            continue;
        any = true;
        const QString host = stringMember(row, QStringLiteral("hostname"), tr("Unknown host"));
        const QString hint = stringMember(row, QStringLiteral("mesh_intro_hint")).trimmed();
        const bool online = isPeerOnline(fingerprint);
        auto* card = new MeshPeerCard(host, fingerprint, m_shownOnline.value(fingerprint, online), true, std::nullopt, box);
        card->setOnline(online);
        shownOnline.insert(fingerprint, online);
        card->setObjectName(QStringLiteral("MeshKnownPeerCard"));
        QVBoxLayout* controls = card->content();
        auto* removeRow = new QHBoxLayout;
        removeRow->addStretch(1);
        auto* remove = new QPushButton(tr("Remove"), card);
        remove->setObjectName(QStringLiteral("MeshRemovePeer"));
        connect(remove, &QPushButton::clicked, this, [this, row, host] {
            confirmThen(tr("Remove %1?").arg(host),
                        tr("Kavo forgets this peer; it has to ask to connect again."), tr("Remove"),
                        [this, row] { removePeer(row); });
        });
        removeRow->addWidget(remove);
        controls->addLayout(removeRow);
        auto* nickname = new QLineEdit(card);
        nickname->setObjectName(QStringLiteral("MeshNicknameField"));
        nickname->setPlaceholderText(tr("Nickname"));
        nickname->setAccessibleName(tr("Mesh nickname for %1").arg(host));
        nickname->setText(m_state.nicknameDrafts.value(fingerprint));
        connect(nickname, &QLineEdit::textEdited, this, [this, fingerprint](const QString& text) { setNicknameDraft(fingerprint, text); });
        connect(nickname, &QLineEdit::returnPressed, this, [this, fingerprint] { saveNickname(fingerprint); });
        controls->addWidget(nickname);
        if (!hint.isEmpty()) {
            QLabel* hintLabel = makeMeshLabel(tr("Intro hint (from peer): %1").arg(hint), MeshTextStyle::Caption,
                                              MeshTextTone::Secondary, card);
            hintLabel->setAccessibleName(tr("Mesh intro hint from peer: %1").arg(hint));
            controls->addWidget(hintLabel);
            auto* clearHint = new QPushButton(tr("Clear intro hint"), card);
            clearHint->setFlat(true);
            clearHint->setAccessibleName(tr("Clear mesh intro hint for %1").arg(host));
            connect(clearHint, &QPushButton::clicked, this, [this, fingerprint] { saveNickname(fingerprint, true); });
            controls->addWidget(clearHint, 0, Qt::AlignLeft);
        }
        auto* trust = new QCheckBox(tr("Allow task offload and shared learning"), card);
        trust->setChecked(isTrustedForTasks(fingerprint));
        trust->setToolTip(tr("When on, this peer may run delegated subtasks on your machine via "
                                         "contact_peer(is_task=true) and send structured learning proposals to your Peer "
                                         "Proposals inbox for your review."));
        connect(trust, &QCheckBox::clicked, this, [this, fingerprint, trust](bool on) {
            trust->setChecked(!on); // shows the stored value until the reload brings the new one
            setTrustedForTasks(fingerprint, on);
        });
        controls->addWidget(trust);
        auto* mute = new QCheckBox(tr("Mute inbound mesh chatter"), card);
        mute->setChecked(isPeerMuted(fingerprint));
        mute->setToolTip(tr("Ignores prompts, delegated tasks from peers, info shares, proposals, and new "
                                        "file-transfer offers from this peer. Allows task results for outbound work you sent "
                                        "and in-transfer control messages."));
        connect(mute, &QCheckBox::clicked, this, [this, fingerprint, mute](bool on) {
            mute->setChecked(!on);
            setPeerMuted(fingerprint, on);
        });
        controls->addWidget(mute);
        auto* pause = new QCheckBox(tr("Pause mesh rapport for this peer"), card);
        pause->setChecked(isRapportPaused(fingerprint));
        pause->setEnabled(m_state.meshRapportMemoryEnabled);
        pause->setToolTip(tr("Stops recording new sanitized mesh rapport turns for this fingerprint. Existing "
                                         "ledger data stays until cleared or peer removed."));
        connect(pause, &QCheckBox::clicked, this, [this, fingerprint, pause](bool on) {
            pause->setChecked(!on);
            setRapportPaused(fingerprint, on);
        });
        controls->addWidget(pause);
        column->addWidget(card);
    }
    m_shownOnline = shownOnline;
    if (!any) {
        column->addWidget(makeMeshLabel(tr("No trusted peers yet."), MeshTextStyle::Body, MeshTextTone::Secondary, box));
    }
    return box;
}

QWidget* MeshPrefsPane::buildDiscovered(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 6, &column);
    if (!m_state.connectStatusMessage.isEmpty()) {
        QLabel* status = makeMeshLabel(m_state.connectStatusMessage, MeshTextStyle::Caption, MeshTextTone::Secondary, box);
        status->setObjectName(QStringLiteral("MeshConnectStatus"));
        column->addWidget(status);
    }
    column->addWidget(makeMeshLabel(tr("Requires another Kavo on the same LAN. VPNs, guest Wi\u2011Fi isolation, "
                                                   "or firewall rules blocking multicast can hide peers."),
                                    MeshTextStyle::Caption, MeshTextTone::Secondary, box));
    const QJsonValue identity = m_state.discoveryDebug.value(QStringLiteral("identity"));
    const QJsonValue discovery = m_state.discoveryDebug.value(QStringLiteral("discovery"));
    if (identity.isObject() && discovery.isObject()) {
        bool isError = false;
        const QStringList lines = discoveryStatusLines(identity.toObject(), discovery.toObject(), &isError);
        for (const QString& line : lines) {
            if (isError)
                column->addWidget(meshPaneColoredLabel(line, box, true));
            else
                column->addWidget(makeMeshLabel(line, MeshTextStyle::Caption2, MeshTextTone::Tertiary, box));
        }
    }
    if (m_state.discovered.isEmpty()) {
        column->addWidget(makeMeshLabel(tr("No peers discovered right now."), MeshTextStyle::Body,
                                        MeshTextTone::Secondary, box));
        return box;
    }
    for (const QJsonObject& entry : std::as_const(m_state.discovered)) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeMeshLabel(stringMember(entry, QStringLiteral("hostname"), tr("Unknown host")),
                                       MeshTextStyle::Body, MeshTextTone::Primary, box));
        texts->addWidget(makeMeshLabel(stringMember(entry, QStringLiteral("address")) + u':'
                                           + QString::number(MeshHTTP::integerMember(entry, QStringLiteral("port")).value_or(0)),
                                       MeshTextStyle::Caption, MeshTextTone::Secondary, box));
        QLabel* print = makeMeshLabel(stringMember(entry, QStringLiteral("fingerprint")), MeshTextStyle::Caption2,
                                      MeshTextTone::Secondary, box);
        print->setWordWrap(false);
        texts->addWidget(print);
        row->addLayout(texts, 1);
        auto* connectButton = new QPushButton(tr("Connect"), box);
        connect(connectButton, &QPushButton::clicked, this, [this, entry] { connectToPeer(entry); });
        row->addWidget(connectButton, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    return box;
}

QWidget* MeshPrefsPane::buildPending(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 6, &column);
    if (m_state.pending.isEmpty()) {
        column->addWidget(makeMeshLabel(tr("No pending connection requests."), MeshTextStyle::Body,
                                        MeshTextTone::Secondary, box));
        return box;
    }
    for (const QJsonObject& entry : std::as_const(m_state.pending)) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeMeshLabel(stringMember(entry, QStringLiteral("hostname"), tr("Unknown host")),
                                       MeshTextStyle::Body, MeshTextTone::Primary, box));
        QLabel* print = makeMeshLabel(stringMember(entry, QStringLiteral("fingerprint")), MeshTextStyle::Caption,
                                      MeshTextTone::Secondary, box);
        print->setWordWrap(false);
        texts->addWidget(print);
        row->addLayout(texts, 1);
        auto* deny = new QPushButton(tr("Deny"), box);
        auto* allow = new QPushButton(tr("Allow"), box);
        connect(deny, &QPushButton::clicked, this, [this, entry] { respondToPendingRequest(entry, QStringLiteral("deny")); });
        connect(allow, &QPushButton::clicked, this, [this, entry] { respondToPendingRequest(entry, QStringLiteral("allow")); });
        row->addWidget(deny);
        row->addWidget(allow);
        column->addLayout(row);
    }
    return box;
}

QWidget* MeshPrefsPane::buildProposals(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 8, &column);
    if (!m_state.proposalsEnabled) {
        column->addWidget(makeMeshLabel(tr("Peer learning proposals are disabled. Turn on [mesh] "
                                                       "peer_proposals_enabled in your Kavo config to let trusted peers "
                                                       "suggest drives on this computer."),
                                        MeshTextStyle::Caption, MeshTextTone::Secondary, box));
    }
    if (!m_state.proposalStatusMessage.isEmpty()) {
        QLabel* status = makeMeshLabel(m_state.proposalStatusMessage, MeshTextStyle::Caption, MeshTextTone::Secondary, box);
        status->setObjectName(QStringLiteral("MeshProposalStatus"));
        column->addWidget(status);
    }
    if (m_state.proposals.isEmpty()) {
        column->addWidget(makeMeshLabel(tr("No pending proposals from peers."), MeshTextStyle::Body,
                                        MeshTextTone::Secondary, box));
        return box;
    }
    for (const QJsonObject& row : std::as_const(m_state.proposals)) {
        const QString proposalID = stringMember(row, QStringLiteral("proposal_id"));
        if (proposalID.isEmpty())
            continue;
        const QJsonObject payload = row.value(QStringLiteral("payload")).toObject();
        const QString kind = stringMember(payload, QStringLiteral("kind"), QStringLiteral("proposal"));
        const QString title = stringMember(payload, QStringLiteral("title")).trimmed();
        const QString body = stringMember(payload, QStringLiteral("body")).trimmed();
        const QString suggested = stringMember(payload, QStringLiteral("suggested_action")).trimmed();
        QString headline = title;
        if (headline.isEmpty()) {
            QStringList words = kind.trimmed().split(u' ', Qt::SkipEmptyParts);
            for (QString& word : words)
                word = word.left(1).toUpper() + word.mid(1).toLower();
            headline = words.join(u' ');
        }
        auto* top = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* head = makeMeshLabel(headline, MeshTextStyle::Body, MeshTextTone::Primary, box);
        QFont font = head->font();
        font.setWeight(QFont::Medium);
        head->setFont(font);
        texts->addWidget(head);
        texts->addWidget(makeMeshLabel(tr("from %1 \u00b7 %2")
                                           .arg(shortPeerLabel(stringMember(row, QStringLiteral("peer_fingerprint"))), kind),
                                       MeshTextStyle::Caption, MeshTextTone::Secondary, box));
        top->addLayout(texts, 1);
        auto* dismiss = new QPushButton(tr("Dismiss"), box);
        dismiss->setAccessibleName(tr("Dismiss proposal %1").arg(headline));
        auto* promote = new QPushButton(tr("Promote to drive"), box);
        promote->setAccessibleName(tr("Promote proposal %1 to a drive").arg(headline));
        connect(dismiss, &QPushButton::clicked, this, [this, proposalID] { dismissProposal(proposalID); });
        connect(promote, &QPushButton::clicked, this, [this, proposalID] { promoteProposal(proposalID); });
        top->addWidget(dismiss, 0, Qt::AlignTop);
        top->addWidget(promote, 0, Qt::AlignTop);
        column->addLayout(top);
        if (!body.isEmpty()) {
            QLabel* text = makeMeshLabel(body, MeshTextStyle::Caption, MeshTextTone::Secondary, box);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(text);
        }
        if (!suggested.isEmpty())
            column->addWidget(makeMeshLabel(tr("Suggested: %1").arg(suggested), MeshTextStyle::Caption2, MeshTextTone::Tertiary, box));
    }
    auto* bulk = new QHBoxLayout;
    bulk->addStretch(1);
    auto* exportAll = new QPushButton(tr("Export all\u2026"), box);
    exportAll->setAccessibleName(tr("Export all peer proposals as JSON"));
    auto* clearAll = new QPushButton(tr("Clear all"), box);
    clearAll->setAccessibleName(tr("Clear all peer proposals"));
    connect(exportAll, &QPushButton::clicked, this, &MeshPrefsPane::exportProposals);
    clearAll->setObjectName(QStringLiteral("MeshClearAllProposals"));
    connect(clearAll, &QPushButton::clicked, this, [this] {
        confirmThen(tr("Clear all peer proposals?"), tr("Every proposal from your peers is removed."),
                    tr("Clear All"), [this] { clearAllProposals(); });
    });
    bulk->addWidget(exportAll);
    bulk->addWidget(clearAll);
    column->addLayout(bulk);
    return box;
}

QWidget* MeshPrefsPane::buildSessions(QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = meshPaneColumn(parent, 8, &column);
    if (m_state.sessions.isEmpty()) {
        column->addWidget(makeMeshLabel(tr("No active sessions."), MeshTextStyle::Body, MeshTextTone::Secondary, box));
        return box;
    }
    for (const QJsonObject& session : std::as_const(m_state.sessions)) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(2);
        const QString nickname = stringMember(session, QStringLiteral("peer_nickname")).trimmed();
        const QString host = stringMember(session, QStringLiteral("peer_hostname"), tr("Unknown host"));
        if (!nickname.isEmpty()) {
            rows->addWidget(makeMeshLabel(nickname, MeshTextStyle::Body, MeshTextTone::Primary, box));
            rows->addWidget(makeMeshLabel(host, MeshTextStyle::Caption, MeshTextTone::Secondary, box));
        } else {
            rows->addWidget(makeMeshLabel(host, MeshTextStyle::Body, MeshTextTone::Primary, box));
        }
        rows->addWidget(makeMeshLabel(stringMember(session, QStringLiteral("peer_address")) + u':'
                                          + QString::number(MeshHTTP::integerMember(session, QStringLiteral("peer_port")).value_or(0)),
                                      MeshTextStyle::Caption, MeshTextTone::Secondary, box));
        column->addLayout(rows);
    }
    return box;
}
