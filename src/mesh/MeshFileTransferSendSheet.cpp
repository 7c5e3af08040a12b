#include "mesh/MeshFileTransferSendSheet.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/ModalDialogs.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "mesh/MeshHTTP.h"
#include "mesh/MeshSectionBox.h"
#include "platform/JsonMembers.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kMeshSendFingerprintPrefix = 18;

QString meshSendTrimmedText(const QJsonObject& record, const QString& key)
{
    return stringMember(record, key).trimmed();
}

} // namespace

MeshFileTransferSendSheet::MeshFileTransferSendSheet(BackendEndpoint* backend, QWidget* parent)
    : QDialog(parent)
    , m_backend(backend)
    , m_session(sharedLoopbackSession())
{
    setObjectName(QStringLiteral("MeshFileTransferSendSheet"));
    setWindowTitle(QStringLiteral("Send via Mesh"));
    setMinimumSize(480, 400);
    resize(520, 480);
    makeDialogModalOver(this, parent ? parent->window() : nullptr);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 10, 12, 6);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    auto* refresh = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), this);
    refresh->setAutoDefault(false);
    toolbar->addWidget(close);
    toolbar->addStretch(1);
    toolbar->addWidget(refresh);
    outer->addLayout(toolbar);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &MeshFileTransferSendSheet::loadPeers);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setMaximumWidth(520 + 40);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    m_workingBar = new QWidget(this);
    auto* working = new QHBoxLayout(m_workingBar);
    working->setContentsMargins(20, 10, 20, 10);
    working->setSpacing(10);
    auto* spinner = new QProgressBar(m_workingBar);
    spinner->setRange(0, 0);
    spinner->setMaximumSize(60, 6);
    working->addWidget(spinner);
    working->addWidget(makeMeshLabel(QStringLiteral("Working\u2026"), MeshTextStyle::Caption, MeshTextTone::Secondary,
                                     m_workingBar));
    working->addStretch(1);
    m_workingBar->hide();
    outer->addWidget(m_workingBar);

    rebuild();
    loadPeers();
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    });
}

QString MeshFileTransferSendSheet::sessionLabel(const QJsonObject& session)
{
    const QString nickname = meshSendTrimmedText(session, QStringLiteral("peer_nickname"));
    const QString host = stringMember(session, QStringLiteral("peer_hostname"), QStringLiteral("Peer"));
    QString fingerprint = stringMember(session, QStringLiteral("peer_fingerprint"));
    if (fingerprint.size() > kMeshSendFingerprintPrefix)
        fingerprint = fingerprint.left(kMeshSendFingerprintPrefix) + QStringLiteral("\u2026");
    const QString name = nickname.isEmpty() ? host : nickname + QStringLiteral(" \u00b7 ") + host;
    return name + QStringLiteral(" \u00b7 ") + fingerprint;
}

QString MeshFileTransferSendSheet::peerLabel(const QJsonObject& peer)
{
    const QString nickname = meshSendTrimmedText(peer, QStringLiteral("nickname"));
    const QString host = stringMember(peer, QStringLiteral("hostname"), QStringLiteral("Peer"));
    return nickname.isEmpty() ? host : nickname + QStringLiteral(" \u00b7 ") + host;
}

std::optional<std::pair<QString, int>> MeshFileTransferSendSheet::reconnectEndpoint(const QJsonObject& peer,
                                                                                    const QList<QJsonObject>& discovered)
{
    QString address = meshSendTrimmedText(peer, QStringLiteral("address"));
    qint64 port = MeshHTTP::integerMember(peer, QStringLiteral("port")).value_or(0);
    const QString fingerprint = stringMember(peer, QStringLiteral("fingerprint"));
    if (!address.isEmpty() && port > 0)
        return std::make_pair(address, int(port));
    if (!fingerprint.isEmpty()) {
        for (const QJsonObject& entry : discovered) {
            if (entry.value(QStringLiteral("fingerprint")) != QJsonValue(fingerprint))
                continue;
            if (address.isEmpty())
                address = meshSendTrimmedText(entry, QStringLiteral("address"));
            if (port <= 0)
                port = MeshHTTP::integerMember(entry, QStringLiteral("port")).value_or(0);
            break;
        }
    }
    if (!address.isEmpty() && port > 0 && port <= 65535)
        return std::make_pair(address, int(port));
    return std::nullopt;
}

void MeshFileTransferSendSheet::setSelectedSessionIndex(int index)
{
    if (index < 0 || index == m_selectedSessionIndex)
        return;
    m_selectedSessionIndex = index;
    rebuild();
}

void MeshFileTransferSendSheet::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    if (m_alert)
        m_alert->close();
    emit errorMessageChanged();
}

void MeshFileTransferSendSheet::showError(const QString& message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
    if (m_alert)
        m_alert->deleteLater();
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("File transfer"), QString(), QMessageBox::Ok, this);
    setPlainMessageBoxTexts(m_alert.data(), message, QString());
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(m_alert, this);
    connect(m_alert, &QMessageBox::finished, this, &MeshFileTransferSendSheet::clearErrorMessage);
    m_alert->open();
}

void MeshFileTransferSendSheet::loadPeers()
{
    m_loadTask.start([this](CancelToken token) { return performLoad(token); });
}

QCoro::Task<> MeshFileTransferSendSheet::performLoad(CancelToken token)
{
    const std::optional<BackendRequest> request = MeshHTTP::directRequest(m_backend, QStringLiteral("mesh/peers"));
    if (!request)
        co_return;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, *request));
    // The status is not judged: a JSON object is read whatever it is.
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!reply.status || !object)
        co_return;
    m_sessions = MeshHTTP::recordListOrEmpty(*object, QStringLiteral("sessions"));
    m_knownPeers = MeshHTTP::recordListOrEmpty(*object, QStringLiteral("peers"));
    m_discoveredPeers = MeshHTTP::recordListOrEmpty(*object, QStringLiteral("discovered"));
    m_selectedSessionIndex = std::max(0, std::min(m_selectedSessionIndex, int(m_sessions.size()) - 1));
    rebuild();
    emit peersLoaded();
}

void MeshFileTransferSendSheet::handlePickedFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    m_pickedURLs = urls;
    m_pickedByteCounts.clear();
    for (const QUrl& url : urls) {
        const QFileInfo info(url.toLocalFile());
        m_pickedByteCounts.insert(url, info.isFile() ? info.size() : -1);
    }
    rebuild();
}

void MeshFileTransferSendSheet::pickFiles()
{
    auto* picker = new QFileDialog(this, QStringLiteral("Add files"), QDir::homePath());
    picker->setFileMode(QFileDialog::ExistingFiles);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QFileDialog::urlsSelected, this, &MeshFileTransferSendSheet::handlePickedFiles);
    picker->open();
}

void MeshFileTransferSendSheet::reconnect(const QString& address, int port)
{
    if (m_isReconnecting)
        return;
    m_reconnectTask.start([this, address, port](CancelToken token) { return performReconnect(token, address, port); });
}

QCoro::Task<> MeshFileTransferSendSheet::performReconnect(CancelToken token, QString address, int port)
{
    m_isReconnecting = true;
    rebuild();
    const std::optional<BackendRequest> request = MeshHTTP::directRequest(
        m_backend, QStringLiteral("mesh/connect"), "POST", MeshHTTP::connectBody(address, port));
    if (request) {
        const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, *request));
        if (!reply.status) {
            showError(QStringLiteral("Could not reach the peer to reconnect."));
        } else {
            const MeshHTTP::ConnectResult result = MeshHTTP::judgeDirectConnect(reply);
            if (result.outcome == MeshHTTP::ConnectOutcome::Connected) {
                co_await token.task(performLoad(token));
            } else if (result.outcome == MeshHTTP::ConnectOutcome::NeedsApproval) {
                showError(QStringLiteral("The peer is asking for approval \u2014 check Settings \u2192 Mesh (Pending) on the "
                                         "other computer, then click Refresh here."));
            } else {
                showError(result.failureText.value_or(
                    QStringLiteral("Reconnect failed. Check that the other Kavo is running on the same network.")));
            }
        }
    }
    m_isReconnecting = false;
    rebuild();
    emit reconnectFinished();
}

void MeshFileTransferSendSheet::sendFiles()
{
    if (m_isWorking || m_pickedURLs.isEmpty())
        return;
    m_sendTask.start([this](CancelToken token) { return performSend(token); });
}

QCoro::Task<> MeshFileTransferSendSheet::performSend(CancelToken token)
{
    if (m_selectedSessionIndex >= m_sessions.size())
        co_return;
    const QJsonObject chosen = m_sessions.at(m_selectedSessionIndex);
    QJsonArray paths;
    for (const QUrl& url : std::as_const(m_pickedURLs))
        paths.append(url.toLocalFile());
    const QJsonObject body{{QStringLiteral("session_id"), stringMember(chosen, QStringLiteral("session_id"))},
                           {QStringLiteral("receiver_fingerprint"), stringMember(chosen, QStringLiteral("peer_fingerprint"))},
                           {QStringLiteral("paths"), paths}};
    m_isWorking = true;
    rebuild();
    const std::optional<BackendRequest> request =
        MeshHTTP::directRequest(m_backend, QStringLiteral("mesh/file_transfers/send"), "POST", body);
    bool sent = false;
    if (request) {
        const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, *request));
        if (!reply.status)
            showError(QStringLiteral("Send request failed."));
        else if (MeshHTTP::is200AndOK(reply))
            sent = true;
        else
            showError(MeshHTTP::sendFailureText(reply.jsonObject(), *reply.status, true));
    }
    m_isWorking = false;
    rebuild();
    emit sendFinished(sent);
    if (sent)
        QDialog::accept();
}

void MeshFileTransferSendSheet::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* page = m_column->parentWidget();
    m_sendButton = nullptr;
    m_column->addWidget(buildSessionBox(page));
    m_column->addWidget(buildFilesBox(page));
    if (!m_sessions.isEmpty())
        m_column->addWidget(buildTransferBox(page));
    m_column->addStretch(1);
    m_workingBar->setVisible(m_isWorking);
}

QWidget* MeshFileTransferSendSheet::buildSessionBox(QWidget* parent)
{
    auto* box = new MeshSectionBox(QStringLiteral("Session"), QStringLiteral("link.circle"), parent,
                                   m_sessions.isEmpty() ? 14 : 8);
    if (!m_sessions.isEmpty()) {
        auto* picker = new QComboBox(box);
        picker->setObjectName(QStringLiteral("MeshActivePeerPicker"));
        picker->setAccessibleName(QStringLiteral("Active peer"));
        for (const QJsonObject& session : std::as_const(m_sessions))
            picker->addItem(sessionLabel(session));
        picker->setCurrentIndex(m_selectedSessionIndex);
        connect(picker, &QComboBox::activated, this, &MeshFileTransferSendSheet::setSelectedSessionIndex);
        box->content()->addWidget(picker);
        const QString fingerprint = stringMember(m_sessions.value(m_selectedSessionIndex), QStringLiteral("peer_fingerprint"));
        if (!fingerprint.isEmpty()) {
            QLabel* line = makeMeshLabel(fingerprint, MeshTextStyle::Caption, MeshTextTone::Tertiary, box);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            box->content()->addWidget(line);
        }
        return box;
    }
    QLabel* title = makeMeshLabel(QStringLiteral("No live mesh session"), MeshTextStyle::Headline, MeshTextTone::Primary, box);
    title->setObjectName(QStringLiteral("MeshNoSessionTitle"));
    box->content()->addWidget(title);
    box->content()->addWidget(makeMeshLabel(
        QStringLiteral("The activity log can show old traffic. Transfers need an active encrypted link in memory (reconnect "
                       "after sleep or restart)."),
        MeshTextStyle::Callout, MeshTextTone::Secondary, box));
    if (!m_knownPeers.isEmpty()) {
        auto* peers = new QVBoxLayout;
        peers->setSpacing(8);
        QLabel* heading = makeMeshLabel(QStringLiteral("Trusted peers on this computer"), MeshTextStyle::Subheadline,
                                        MeshTextTone::Primary, box);
        QFont font = heading->font();
        font.setWeight(QFont::Medium);
        heading->setFont(font);
        peers->addWidget(heading);
        for (const QJsonObject& peer : std::as_const(m_knownPeers)) {
            if (const std::optional<std::pair<QString, int>> endpoint = reconnectEndpoint(peer, m_discoveredPeers)) {
                const QString text = m_isReconnecting
                                         ? QStringLiteral("Reconnecting\u2026")
                                         : QStringLiteral("Reconnect to ") + peerLabel(peer) + QStringLiteral(" \u00b7 ")
                                               + endpoint->first + u':' + QString::number(endpoint->second);
                auto* button = new QPushButton(text, box);
                button->setObjectName(QStringLiteral("MeshReconnectButton"));
                if (!m_isReconnecting)
                    button->setIcon(SymbolIcon::icon(QStringLiteral("arrow.triangle.2.circlepath")));
                button->setEnabled(!m_isReconnecting);
                const std::pair<QString, int> target = *endpoint;
                connect(button, &QPushButton::clicked, this, [this, target] { reconnect(target.first, target.second); });
                peers->addWidget(button, 0, Qt::AlignLeft);
            } else {
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                auto* glyph = new QLabel(box);
                glyph->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle")).pixmap(14, 14));
                row->addWidget(glyph, 0, Qt::AlignTop);
                row->addWidget(makeMeshLabel(QStringLiteral("\u201c") + peerLabel(peer)
                                                 + QStringLiteral("\u201d has no address yet. In Settings \u2192 Mesh, "
                                                                  "refresh and connect when the peer appears under Discovered."),
                                             MeshTextStyle::Caption, MeshTextTone::Secondary, box),
                               1);
                peers->addLayout(row);
            }
        }
        box->content()->addLayout(peers);
    }
    box->content()->addWidget(makeMeshLabel(
        QStringLiteral("To start fresh: Settings \u2192 Mesh, connect a peer, then use Refresh in the toolbar here."),
        MeshTextStyle::Caption, MeshTextTone::Tertiary, box));
    return box;
}

QWidget* MeshFileTransferSendSheet::buildFilesBox(QWidget* parent)
{
    auto* box = new MeshSectionBox(QStringLiteral("Files"), QStringLiteral("doc.on.doc"), parent, 12);
    auto* add = new QPushButton(SymbolIcon::icon(QStringLiteral("plus.circle.fill")), QStringLiteral("Add files\u2026"), box);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &MeshFileTransferSendSheet::pickFiles);
    box->content()->addWidget(add, 0, Qt::AlignLeft);
    if (m_pickedURLs.isEmpty()) {
        box->content()->addWidget(
            makeMeshLabel(QStringLiteral("No files yet."), MeshTextStyle::Callout, MeshTextTone::Tertiary, box));
        return box;
    }
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    box->content()->addWidget(divider);
    for (const QUrl& url : std::as_const(m_pickedURLs)) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(10);
        auto* glyph = new QLabel(box);
        glyph->setFixedWidth(24);
        glyph->setPixmap(SymbolIcon::icon(QStringLiteral("doc.richtext")).pixmap(18, 18));
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        QLabel* name = makeMeshLabel(url.fileName(), MeshTextStyle::Body, MeshTextTone::Primary, box);
        name->setWordWrap(false);
        names->addWidget(name);
        QLabel* path = makeMeshLabel(url.toLocalFile(), MeshTextStyle::Caption2, MeshTextTone::Tertiary, box);
        path->setWordWrap(false);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(path);
        row->addLayout(names, 1);
        const qint64 bytes = m_pickedByteCounts.value(url, -1);
        if (bytes >= 0) {
            QLabel* size = makeMeshLabel(meshByteCountText(bytes), MeshTextStyle::Caption, MeshTextTone::Secondary, box);
            size->setWordWrap(false);
            row->addWidget(size, 0, Qt::AlignTop);
        }
        box->content()->addLayout(row);
    }
    return box;
}

QWidget* MeshFileTransferSendSheet::buildTransferBox(QWidget* parent)
{
    auto* box = new MeshSectionBox(QStringLiteral("Transfer"), QStringLiteral("arrow.up.message"), parent, 12);
    box->content()->addWidget(makeMeshLabel(
        QStringLiteral("Files are encrypted, then the other computer is notified. They must accept the transfer in a prompt "
                       "that can take a few seconds to appear while the app checks for incoming offers."),
        MeshTextStyle::Caption, MeshTextTone::Secondary, box));
    m_sendButton = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.doc")), QStringLiteral("Send to peer"), box);
    m_sendButton->setObjectName(QStringLiteral("MeshSendToPeerButton"));
    m_sendButton->setDefault(true);
    m_sendButton->setMinimumHeight(32);
    m_sendButton->setEnabled(!m_pickedURLs.isEmpty() && !m_isWorking);
    connect(m_sendButton, &QPushButton::clicked, this, &MeshFileTransferSendSheet::sendFiles);
    box->content()->addWidget(m_sendButton);
    return box;
}
