#include "chat/transcript/StarterTapHandler.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/FolderGrants.h"
#include "chat/engine/ChatViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

StarterTapHandler::StarterTapHandler(ChatViewModel* model, Composer composer, QObject* parent)
    : QObject(parent), m_model(model), m_composer(std::move(composer))
{
    m_chooseFile = [this](CancelToken token) { return chooseWithDialog(std::move(token)); };
}

StarterTapHandler::~StarterTapHandler() = default;

void StarterTapHandler::setDialogParent(QWidget* parent)
{
    m_dialogParent = parent;
}

bool StarterTapHandler::isImageExtension(const QString& suffix)
{
    static const QStringList images{"png", "jpg", "jpeg", "gif", "webp", "bmp", "tiff", "heic", "heics"};
    return images.contains(suffix.toLower());
}

QString StarterTapHandler::promptWithFolder(const QString& prompt, const QString& folderPath)
{
    QString text = prompt;
    return text.replace(QStringLiteral("{folder}"), folderPath);
}

QString StarterTapHandler::tooltip(const StarterTapAction& action)
{
    switch (action.kind()) {
    case StarterTapAction::Kind::grantFolder:
        return tr("Grant folder access, then fill the composer.", "Starter chip help");
    case StarterTapAction::Kind::fillComposer:
        return tr("Fill the composer — edit before sending.", "Starter chip help");
    case StarterTapAction::Kind::requireFileAttachment:
        return tr("Choose a file to attach, then fill the composer.", "Starter chip help");
    case StarterTapAction::Kind::sendWhenReady:
        return tr("Send this request to Kavo.", "Starter chip help");
    }
    return QString();
}

QString StarterTapHandler::accessibilityHint(const StarterTapAction& action)
{
    if (action.kind() == StarterTapAction::Kind::sendWhenReady)
        return tr("Prepares and sends this prompt", "Starter chip a11y");
    return tr("Prepares this prompt in the composer", "Starter chip a11y");
}

int StarterTapHandler::runningTaps() const
{
    return int(std::count_if(m_taps.begin(), m_taps.end(), [](const auto& task) { return task->isRunning(); }));
}

void StarterTapHandler::pruneFinished()
{
    m_taps.remove_if([](const auto& task) { return !task->isRunning(); });
}

void StarterTapHandler::handleStarterTap(const ChatStarterPrompt& starter)
{
    pruneFinished();
    auto& task = m_taps.emplace_back(std::make_unique<OwnedTask>());
    task->start([this, starter](CancelToken token) { return runTap(std::move(token), starter); });
}

QCoro::Task<> StarterTapHandler::runTap(CancelToken token, ChatStarterPrompt starter)
{
    switch (starter.action.kind()) {
    case StarterTapAction::Kind::fillComposer:
        m_composer.fill(starter.prompt);
        co_return;
    case StarterTapAction::Kind::sendWhenReady:
        m_composer.fill(starter.prompt);
        m_composer.send();
        co_return;
    case StarterTapAction::Kind::requireFileAttachment: {
        if (m_composer.attachments().isEmpty()) {
            QCoro::Task<bool> choose = chooseFileForSummary(token);
            const bool attached = co_await token.task(std::move(choose));
            if (!attached)
                co_return;
        }
        m_composer.fill(starter.prompt);
        co_return;
    }
    case StarterTapAction::Kind::grantFolder: {
        const QString home = QDir::homePath();
        const std::optional<QString> subpath = starter.action.defaultSubpath();
        const QString suggestedFolder = QDir(home).filePath(subpath.value_or(QStringLiteral("Documents")));
        std::optional<QString> allowedTest;
        if (subpath)
            allowedTest = QDir(home).filePath(*subpath);
        const QString explanation = folderAccessExplanation(starter).value_or(QString());
        BackendEndpointRef backend = m_backend;
        if (!backend && m_model)
            backend = m_model->backend();
        QCoro::Task<std::optional<QString>> grant =
            grantFolderAccess(token, backend, m_prompter, starter.title, explanation, suggestedFolder, allowedTest);
        const std::optional<QString> granted = co_await token.task(std::move(grant));
        if (!granted)
            co_return;
        m_composer.fill(promptWithFolder(starter.prompt, *granted));
        co_return;
    }
    }
}

QCoro::Task<bool> StarterTapHandler::chooseFileForSummary(CancelToken token)
{
    QCoro::Task<std::optional<QString>> choose = m_chooseFile(token);
    const std::optional<QString> path = co_await token.task(std::move(choose));
    if (!path || path->isEmpty())
        co_return false;
    std::optional<QString> blocked;
    if (m_composer.imageAttachmentsBlockedReason)
        blocked = m_composer.imageAttachmentsBlockedReason();
    if (blocked && isImageExtension(QFileInfo(*path).suffix())) {
        if (m_model)
            m_model->setSendError(*blocked);
        co_return false;
    }
    m_composer.attach(QUrl::fromLocalFile(*path));
    co_return true;
}

QCoro::Task<std::optional<QString>> StarterTapHandler::chooseWithDialog(CancelToken token)
{
    // Window-modal and answered through its signal: no nested event loop inside the task.
    std::unique_ptr<QFileDialog, void (*)(QFileDialog*)> dialog(
        new QFileDialog(m_dialogParent.data(), tr("Choose a file for Kavo to summarize.",
                                                  "Starter chip summarize file picker message")),
        [](QFileDialog* d) { d->deleteLater(); });
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, tr("Attach", "Starter chip file picker"));
    dialog->setWindowModality(m_dialogParent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    co_await token.signal(dialog.get(), &QDialog::finished);
    if (dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

void StarterTapHandler::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
