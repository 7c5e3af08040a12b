#include "mesh/MeshFileTransferReceiveSheet.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/ModalDialogs.h"
#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "mesh/MeshHTTP.h"
#include "mesh/MeshSectionBox.h"
#include "mesh/MeshTransferProgressRing.h"
#include "platform/FileReveal.h"
#include "platform/JsonMembers.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

MeshFileTransferReceiveSheet::MeshFileTransferReceiveSheet(const MeshInboundOfferSheetItem& item, BackendEndpoint* backend,
                                                           std::function<void(const QString&)> onHandled,
                                                           std::function<void(const QString&)> onSnooze, QWidget* parent)
    : QDialog(parent)
    , m_item(item)
    , m_backend(backend)
    , m_onHandled(std::move(onHandled))
    , m_onSnooze(std::move(onSnooze))
    , m_session(sharedLoopbackSession())
{
    setObjectName(QStringLiteral("MeshFileTransferReceiveSheet"));
    setWindowTitle(QStringLiteral("Incoming files"));
    setMinimumSize(480, 400);
    resize(520, 460);
    makeDialogModalOver(this, parent ? parent->window() : nullptr);
    buildLayout();
    refreshStatus();
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    });
}

QString MeshFileTransferReceiveSheet::senderHostname() const
{
    return stringMember(m_item.payload, QStringLiteral("sender_hostname"));
}

QString MeshFileTransferReceiveSheet::senderFingerprint() const
{
    return stringMember(m_item.payload, QStringLiteral("sender_fingerprint"));
}

std::optional<QString> MeshFileTransferReceiveSheet::sessionID() const
{
    return optionalStringMember(m_item.payload, QStringLiteral("session_id"));
}

QList<MeshFileTransferReceiveSheet::OfferedFile> MeshFileTransferReceiveSheet::offeredFiles() const
{
    QList<OfferedFile> files;
    for (const QJsonObject& file : MeshHTTP::recordListOrEmpty(m_item.payload, QStringLiteral("files"))) {
        OfferedFile offered;
        offered.relpath = stringMember(file, QStringLiteral("relpath"), QStringLiteral("?"));
        offered.size = MeshHTTP::integerMember(file, QStringLiteral("size")).value_or(0);
        files.append(offered);
    }
    return files;
}

void MeshFileTransferReceiveSheet::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* from = new MeshSectionBox(QStringLiteral("From"), QStringLiteral("person.crop.circle"), page, 6);
    from->content()->addWidget(makeMeshLabel(senderHostname(), MeshTextStyle::Headline, MeshTextTone::Primary, from));
    from->content()->addWidget(makeMeshLabel(
        QStringLiteral("Files keep their folder layout inside the folder you choose (nested paths are created for you)."),
        MeshTextStyle::Caption2, MeshTextTone::Secondary, from));
    QLabel* fingerprint = makeMeshLabel(senderFingerprint(), MeshTextStyle::Caption, MeshTextTone::Tertiary, from);
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    from->content()->addWidget(fingerprint);
    column->addWidget(from);

    auto* files = new MeshSectionBox(QStringLiteral("Files"), QStringLiteral("doc.on.doc"), page, 8);
    const QList<OfferedFile> offered = offeredFiles();
    qint64 total = 0;
    for (const OfferedFile& file : offered)
        total += file.size;
    if (total >= 1) {
        files->content()->addWidget(makeMeshLabel(QStringLiteral("Total: ") + meshByteCountText(total),
                                                  MeshTextStyle::Subheadline, MeshTextTone::Secondary, files));
    }
    for (const OfferedFile& file : offered) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* path = makeMeshLabel(file.relpath, MeshTextStyle::Body, MeshTextTone::Primary, files);
        path->setObjectName(QStringLiteral("MeshOfferedFilePath"));
        row->addWidget(path, 1);
        QLabel* size = makeMeshLabel(meshByteCountText(file.size), MeshTextStyle::Caption, MeshTextTone::Secondary, files);
        size->setWordWrap(false);
        row->addWidget(size, 0, Qt::AlignTop);
        files->content()->addLayout(row);
    }
    column->addWidget(files);

    m_statusSlot = new QVBoxLayout;
    m_statusSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_statusSlot);
    column->addWidget(makeMeshLabel(QStringLiteral("Transfers are not resumable. If something fails, use Accept again from "
                                                   "the start while the sender still has the offer open."),
                                    MeshTextStyle::Caption, MeshTextTone::Tertiary, page));
    column->addStretch(1);
    page->setMaximumWidth(480 + 40);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 8, 20, 16);
    buttons->addStretch(1);
    m_laterButton = new QPushButton(QStringLiteral("Later"), this);
    m_declineButton = new QPushButton(QStringLiteral("Decline"), this);
    m_primaryButton = new QPushButton(QStringLiteral("Accept\u2026"), this);
    m_primaryButton->setDefault(true);
    m_laterButton->setAutoDefault(false);
    m_declineButton->setAutoDefault(false);
    buttons->addWidget(m_laterButton);
    buttons->addWidget(m_declineButton);
    buttons->addWidget(m_primaryButton);
    outer->addLayout(buttons);
    connect(m_laterButton, &QPushButton::clicked, this, &MeshFileTransferReceiveSheet::later);
    connect(m_declineButton, &QPushButton::clicked, this, &MeshFileTransferReceiveSheet::decline);
    connect(m_primaryButton, &QPushButton::clicked, this, [this] {
        if (m_downloadState.kind == MeshReceiveDownloadState::Kind::Finished)
            done();
        else
            chooseFolder();
    });
}

void MeshFileTransferReceiveSheet::chooseFolder()
{
    auto* picker = new QFileDialog(this, QStringLiteral("Choose a folder"), QDir::homePath());
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly, true);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (!folder.isEmpty())
            acceptInto(folder);
    });
    picker->open();
}

void MeshFileTransferReceiveSheet::refreshStatus()
{
    if (m_statusBox) {
        m_statusBox->deleteLater();
        m_statusBox = nullptr;
    }
    const MeshReceiveDownloadState& state = m_downloadState;
    switch (state.kind) {
    case MeshReceiveDownloadState::Kind::Idle:
        break;
    case MeshReceiveDownloadState::Kind::Preparing: {
        auto* box = new MeshSectionBox(QStringLiteral("Receiving"), QStringLiteral("arrow.down.circle"), this);
        auto* bar = makeBusyBar(box);
        bar->setMaximumHeight(6);
        box->content()->addWidget(bar);
        box->content()->addWidget(makeMeshLabel(QStringLiteral("Preparing\u2026"), MeshTextStyle::Caption,
                                                MeshTextTone::Secondary, box));
        m_statusBox = box;
        break;
    }
    case MeshReceiveDownloadState::Kind::Fetching: {
        auto* box = new MeshSectionBox(QStringLiteral("Receiving"), QStringLiteral("arrow.down.circle"), this);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* ring = new MeshTransferProgressRing(box);
        ring->setProgress(state.total >= 1 ? double(state.current) / double(state.total) : 0.0);
        row->addWidget(ring);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* bar = new QProgressBar(box);
        bar->setRange(0, std::max(1, state.total));
        bar->setValue(state.current);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        texts->addWidget(bar);
        QLabel* line = makeMeshLabel(QStringLiteral("File %1 of %2 \u00b7 ").arg(state.current).arg(state.total) + state.label,
                                     MeshTextStyle::Caption, MeshTextTone::Secondary, box);
        line->setObjectName(QStringLiteral("MeshReceiveProgressText"));
        texts->addWidget(line);
        row->addLayout(texts, 1);
        box->content()->addLayout(row);
        m_statusBox = box;
        break;
    }
    case MeshReceiveDownloadState::Kind::Finished: {
        auto* box = new MeshSectionBox(QStringLiteral("Saved"), QStringLiteral("checkmark.circle"), this, 10);
        QLabel* count = makeMeshLabel(QString::number(state.paths.size()) + QStringLiteral(" file(s) saved."),
                                      MeshTextStyle::Body, MeshTextTone::Primary, box);
        count->setObjectName(QStringLiteral("MeshReceiveSavedText"));
        box->content()->addWidget(count);
        auto* reveal = new QPushButton(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Show in File Manager"), box);
        const QStringList paths = state.paths;
        connect(reveal, &QPushButton::clicked, box, [paths] { revealInFileManager(paths); });
        box->content()->addWidget(reveal, 0, Qt::AlignLeft);
        m_statusBox = box;
        break;
    }
    }
    if (m_statusBox)
        m_statusSlot->addWidget(m_statusBox);
    const bool busy = state.isBusy();
    m_laterButton->setEnabled(!busy);
    m_declineButton->setEnabled(!busy);
    const bool finished = state.kind == MeshReceiveDownloadState::Kind::Finished;
    m_primaryButton->setText(finished ? QStringLiteral("Done") : QStringLiteral("Accept\u2026"));
    m_primaryButton->setEnabled(finished || !busy);
}

void MeshFileTransferReceiveSheet::setDownloadState(MeshReceiveDownloadState state)
{
    if (m_downloadState == state)
        return;
    m_downloadState = std::move(state);
    refreshStatus();
    emit downloadStateChanged();
}

void MeshFileTransferReceiveSheet::fail(const QString& message)
{
    setDownloadState(MeshReceiveDownloadState::idle());
    m_errorMessage = message;
    emit errorMessageChanged();
    if (m_alert)
        m_alert->deleteLater();
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("File transfer"), QString(), QMessageBox::Ok, this);
    setPlainMessageBoxTexts(m_alert.data(), message, QString());
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(m_alert, this);
    connect(m_alert, &QMessageBox::finished, this, &MeshFileTransferReceiveSheet::clearErrorMessage);
    m_alert->open();
}

void MeshFileTransferReceiveSheet::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    if (m_alert)
        m_alert->close();
    emit errorMessageChanged();
}

QJsonObject MeshFileTransferReceiveSheet::bodyWith(const QJsonObject& extra) const
{
    QJsonObject body = extra;
    body.insert(QStringLiteral("transfer_id"), m_item.id);
    if (const std::optional<QString> session = sessionID())
        body.insert(QStringLiteral("session_id"), *session);
    return body;
}

void MeshFileTransferReceiveSheet::acceptInto(const QString& folder)
{
    if (m_downloadState.isBusy())
        return;
    m_task.start([this, folder](CancelToken token) { return performAccept(token, folder); });
}

QCoro::Task<> MeshFileTransferReceiveSheet::performAccept(CancelToken token, QString folder)
{
    setDownloadState(MeshReceiveDownloadState::preparing());
    const QJsonObject prepareBody = bodyWith({{QStringLiteral("destination_dir"), folder}});
    const std::optional<BackendRequest> prepare =
        MeshHTTP::directRequest(m_backend, QStringLiteral("mesh/file_transfers/inbound/accept_prepare"), "POST",
                                prepareBody, MeshHTTP::kPrepareTimeout);
    if (!prepare) {
        fail(QStringLiteral("Backend URL missing."));
        co_return;
    }
    const BackendReply prepared = co_await token.task(sendBackendRequest(token, m_session, *prepare));
    if (!prepared.status) {
        fail(QStringLiteral("Prepare request failed."));
        co_return;
    }
    const QJsonObject preparedObject = prepared.jsonObject();
    if (!MeshHTTP::is200AndOK(prepared)) {
        fail(MeshHTTP::errorText(preparedObject).value_or(QStringLiteral("Prepare failed.")));
        co_return;
    }
    const QList<QJsonObject> files = MeshHTTP::recordListOrEmpty(preparedObject, QStringLiteral("files"));
    const int total = std::max<int>(int(files.size()), intMember(preparedObject, QStringLiteral("total_files")));
    QStringList saved;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QJsonObject& file = files.at(index);
        const QString fileID = stringMember(file, QStringLiteral("id"));
        QString label = fileID;
        if (const std::optional<QString> local = optionalStringMember(file, QStringLiteral("local_name")))
            label = *local;
        else if (const std::optional<QString> relpath = optionalStringMember(file, QStringLiteral("relpath")))
            label = *relpath;
        setDownloadState(MeshReceiveDownloadState::fetching(int(index) + 1, std::max(total, 1), label));
        const QJsonObject fileBody = bodyWith({{QStringLiteral("file_id"), fileID}});
        const std::optional<BackendRequest> fetch =
            MeshHTTP::directRequest(m_backend, QStringLiteral("mesh/file_transfers/inbound/accept_file"), "POST", fileBody,
                                    MeshHTTP::kFetchFileTimeout);
        if (!fetch) {
            fail(QStringLiteral("Download request failed."));
            co_return;
        }
        BackendReply reply;
        for (int attempt = 0;; ++attempt) {
            reply = co_await token.task(sendBackendRequest(token, m_session, *fetch));
            if (reply.status != 429)
                break;
            co_await token.sleep(MeshHTTP::fetchRetryDelay(attempt));
            if (attempt + 1 >= MeshHTTP::kMaxFetchAttempts) {
                fail(QStringLiteral("Download rate-limited; try again."));
                co_return;
            }
        }
        if (!reply.status) {
            fail(QStringLiteral("Download request failed."));
            co_return;
        }
        const QJsonObject replyObject = reply.jsonObject();
        if (!MeshHTTP::is200AndOK(reply)) {
            fail(MeshHTTP::errorText(replyObject).value_or(QStringLiteral("Download failed.")));
            co_return;
        }
        if (const std::optional<QStringList> written = MeshHTTP::stringList(replyObject, QStringLiteral("paths_written")))
            saved = *written;
    }
    setDownloadState(MeshReceiveDownloadState::finished(saved));
}

void MeshFileTransferReceiveSheet::decline()
{
    setDownloadState(MeshReceiveDownloadState::idle());
    m_task.start([this](CancelToken token) { return performDecline(token); });
}

QCoro::Task<> MeshFileTransferReceiveSheet::performDecline(CancelToken token)
{
    const std::optional<BackendRequest> request =
        MeshHTTP::directRequest(m_backend, QStringLiteral("mesh/file_transfers/inbound/decline"), "POST", bodyWith({}));
    if (!request)
        co_return;
    co_await token.task(sendBackendRequest(token, m_session, *request));
    const QString id = m_item.id;
    if (m_onHandled)
        m_onHandled(id);
    QDialog::accept();
}

void MeshFileTransferReceiveSheet::later()
{
    if (m_onSnooze)
        m_onSnooze(m_item.id);
    QDialog::accept();
}

void MeshFileTransferReceiveSheet::done()
{
    if (m_onHandled)
        m_onHandled(m_item.id);
    QDialog::accept();
}

void MeshFileTransferReceiveSheet::reject()
{
    // Closing mid-transfer would abandon files half fetched; the buttons say when it may close.
    if (m_downloadState.isBusy())
        return;
    QDialog::reject();
}

void MeshFileTransferReceiveSheet::revealInFileManager(const QStringList& paths)
{
    // The file manager shows one selection; the first saved file stands for the batch.
    if (!paths.isEmpty())
        FileReveal::reveal(paths.first());
}
