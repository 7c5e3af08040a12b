#include "knowledge/StudyAttachmentSheet.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "chat/bubbles/ChatPluggedViews.h"
#include "chat/engine/ChatViewModel.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "platform/OwnedTask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Work of the sheet that must finish even when the sheet goes: it belongs to the chat's view
// model and reports to the sheet only while the sheet is there.
class StudyAttachmentRun : public QObject
{
public:
    StudyAttachmentRun(ChatViewModel* owner, std::function<QCoro::Task<>(CancelToken)> body)
        : QObject(owner)
    {
        m_task.start([this, body = std::move(body)](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> running = body(token);
            co_await token.task(std::move(running));
            deleteLater();
        });
    }

private:
    OwnedTask m_task;
};

QLabel* studySheetCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(parent->font()));
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

} // namespace

StudyAttachmentSheet::StudyAttachmentSheet(const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                                           std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                           QWidget* parent)
    : QDialog(parent)
    , m_target(target)
    , m_viewModel(viewModel)
    , m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("StudyAttachmentSheet"));
    setWindowTitle(tr("Study in Knowledge"));
    setMinimumSize(440, 280);
    m_label = defaultLabel(target.filename);
    build();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::Base, theme.surface.raised);
        setPaletteColor(this, QPalette::Button, theme.surface.raised);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            setPaletteColor(this, role, theme.ink.primary);
    });
    refresh();
    loadFolders();
}

StudyAttachmentSheet* StudyAttachmentSheet::present(QWidget* host, const StudyAttachmentTarget& target,
                                                    ChatViewModel* viewModel,
                                                    std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                                    std::function<void()> onClosed)
{
    QWidget* window = host ? host->window() : nullptr;
    if (window) {
        for (StudyAttachmentSheet* open : window->findChildren<StudyAttachmentSheet*>()) {
            if (open->isVisible() && open->m_target == target)
                return open;
        }
    }
    auto* sheet = new StudyAttachmentSheet(target, viewModel, std::move(onComplete), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(sheet, window);
    connect(sheet, &QDialog::finished, sheet, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    sheet->show();
    return sheet;
}

void StudyAttachmentSheet::plugIntoChat()
{
    ChatPluggedViews::plugStudyAttachmentSheet(
        [](QWidget* host, const StudyAttachmentTarget& target, ChatViewModel* viewModel,
           std::function<void(const StudyAttachmentCompletion&)> onComplete, std::function<void()> onClosed) {
            present(host, target, viewModel, std::move(onComplete), std::move(onClosed));
        });
}

QString StudyAttachmentSheet::defaultLabel(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot > 0 ? filename.left(dot) : filename).trimmed();
    return base.isEmpty() ? filename : base;
}

QString StudyAttachmentSheet::defaultTargetKey(const QList<KnowledgeCorpusRow>& folders)
{
    for (const KnowledgeCorpusRow& row : folders) {
        if (row.slug == QLatin1String("unfiled"))
            return row.slug;
    }
    return folders.isEmpty() ? QString::fromLatin1(newFolderKey) : folders.constFirst().slug;
}

void StudyAttachmentSheet::build()
{
    auto* stack = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Add “%1” to your Knowledge Library so you can search it in future chats.").arg(m_target.filename), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize));
    ThemeLookup::bindTheme(intro, [intro](const KavoTheme& theme) { setTextColor(intro, theme.ink.secondary); });
    stack->addWidget(intro);

    auto* header = new QLabel(tr("Add to"), this);
    header->setFont(KavoFonts::callout(font(), true));
    stack->addWidget(header);
    auto* form = new QFormLayout;
    m_folderPicker = new QComboBox(this);
    m_folderPicker->setObjectName(QStringLiteral("studyFolderPicker"));
    connect(m_folderPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            setTargetKey(m_folderPicker->itemData(index).toString());
    });
    form->addRow(tr("Folder"), m_folderPicker);
    stack->addLayout(form);

    m_newFolderRows = new QWidget(this);
    auto* newForm = new QFormLayout(m_newFolderRows);
    newForm->setContentsMargins(0, 0, 0, 0);
    m_nameField = new QLineEdit(m_newFolderRows);
    m_nameField->setObjectName(QStringLiteral("studyFolderName"));
    connect(m_nameField, &QLineEdit::textEdited, this, &StudyAttachmentSheet::setLabel);
    newForm->addRow(tr("Folder name"), m_nameField);
    auto* profiles = new QWidget(m_newFolderRows);
    auto* profileRow = new QHBoxLayout(profiles);
    profileRow->setContentsMargins(0, 0, 0, 0);
    m_docsProfile = new QRadioButton(tr("Documents"), profiles);
    m_repoProfile = new QRadioButton(tr("Repo (skip code)"), profiles);
    auto* group = new QButtonGroup(profiles);
    group->addButton(m_docsProfile);
    group->addButton(m_repoProfile);
    profileRow->addWidget(m_docsProfile);
    profileRow->addWidget(m_repoProfile);
    profileRow->addStretch(1);
    connect(m_docsProfile, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_refreshing)
            setIngestProfile(QStringLiteral("docs"));
    });
    connect(m_repoProfile, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_refreshing)
            setIngestProfile(QStringLiteral("repo"));
    });
    newForm->addRow(tr("Ingest profile"), profiles);
    newForm->addRow(studySheetCaption(
        tr("Repo profile skips source code under git roots; use Documents for PDFs and office files."), m_newFolderRows));
    stack->addWidget(m_newFolderRows);

    m_updateSection = new QWidget(this);
    auto* updateStack = new QVBoxLayout(m_updateSection);
    updateStack->setContentsMargins(0, 0, 0, 0);
    m_updateToggle = new QCheckBox(tr("Update the existing folder with this name"), m_updateSection);
    connect(m_updateToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setUpdateExisting(on);
    });
    updateStack->addWidget(m_updateToggle);
    updateStack->addWidget(studySheetCaption(
        tr("A folder with this name already exists. Turn on update to refresh it with this attachment."), m_updateSection));
    stack->addWidget(m_updateSection);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("studyError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(KavoFonts::caption(font()));
    ThemeLookup::bindTheme(m_errorLabel, [this](const KavoTheme& theme) { setTextColor(m_errorLabel, theme.status.block); });
    stack->addWidget(m_errorLabel);
    stack->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_addButton = buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole);
    m_addButton->setDefault(true);
    // Add starts the request; the sheet closes itself only once it succeeded.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(m_addButton, &QPushButton::clicked, this, &StudyAttachmentSheet::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    stack->addWidget(buttons);
}

void StudyAttachmentSheet::refresh()
{
    m_refreshing = true;
    m_folderPicker->clear();
    for (const KnowledgeCorpusRow& row : std::as_const(m_folders))
        m_folderPicker->addItem(row.label, row.slug);
    m_folderPicker->addItem(tr("New folder…"), QString::fromLatin1(newFolderKey));
    const int chosen = m_folderPicker->findData(m_targetKey);
    m_folderPicker->setCurrentIndex(chosen >= 0 ? chosen : m_folderPicker->count() - 1);
    const bool newFolder = m_targetKey == QLatin1String(newFolderKey);
    m_newFolderRows->setVisible(newFolder);
    if (m_nameField->text() != m_label)
        m_nameField->setText(m_label);
    m_docsProfile->setChecked(m_ingestProfile != QLatin1String("repo"));
    m_repoProfile->setChecked(m_ingestProfile == QLatin1String("repo"));
    m_updateSection->setVisible(m_showUpdateToggle && newFolder);
    m_updateToggle->setChecked(m_updateExisting);
    const QString error = m_errorMessage.value_or(QString());
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
    m_addButton->setText(m_isSubmitting ? tr("Starting…") : tr("Add"));
    m_addButton->setEnabled(!m_isSubmitting && !(newFolder && m_label.trimmed().isEmpty()));
    m_refreshing = false;
}

void StudyAttachmentSheet::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    m_updateExisting = false;
    refresh();
}

void StudyAttachmentSheet::setTargetKey(const QString& key)
{
    if (m_targetKey == key)
        return;
    m_targetKey = key;
    m_updateExisting = false;
    m_showUpdateToggle = false;
    refresh();
}

void StudyAttachmentSheet::setIngestProfile(const QString& profile)
{
    m_ingestProfile = profile;
    refresh();
}

void StudyAttachmentSheet::setUpdateExisting(bool on)
{
    m_updateExisting = on;
    refresh();
}

void StudyAttachmentSheet::applyFolders(const QList<KnowledgeCorpusRow>& folders)
{
    m_folders = folders;
    // A choice made before the list arrived stays.
    if (m_targetKey == QLatin1String(newFolderKey))
        m_targetKey = defaultTargetKey(folders);
    refresh();
    emit foldersLoaded();
}

void StudyAttachmentSheet::loadFolders()
{
    BackendEndpoint* backend = m_viewModel ? m_viewModel->backend() : nullptr;
    const std::optional<QUrl> baseURL = backend ? baseURLOf(backend) : std::nullopt;
    if (!baseURL) {
        emit foldersLoaded();
        return;
    }
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = *baseURL;
    endpoint.authToken = endpointAuthToken(backend);
    endpoint.timeoutSeconds = 25.0;
    QPointer<StudyAttachmentSheet> self(this);
    new StudyAttachmentRun(m_viewModel, [self, endpoint](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<FolderActionResult<QList<KnowledgeCorpusRow>>> listing =
            KnowledgeCorpusAdminClient::listFolders(token, endpoint);
        const FolderActionResult<QList<KnowledgeCorpusRow>> result = co_await token.task(std::move(listing));
        if (!self)
            co_return;
        if (const QList<KnowledgeCorpusRow>* folders = result.value())
            self->applyFolders(*folders);
        else
            emit self->foldersLoaded();
    });
}

void StudyAttachmentSheet::submit()
{
    if (m_isSubmitting || !m_viewModel)
        return;
    const bool newFolder = m_targetKey == QLatin1String(newFolderKey);
    QString label;
    QString profile = QStringLiteral("docs");
    bool update = false;
    std::optional<QString> slug;
    if (newFolder) {
        label = m_label.trimmed();
        if (label.isEmpty()) {
            m_errorMessage = tr("Folder name is required.");
            refresh();
            return;
        }
        if (m_ingestProfile.trimmed().toLower() == QLatin1String("repo"))
            profile = QStringLiteral("repo");
        update = m_updateExisting;
    } else {
        const QString chosen = m_targetKey.trimmed();
        if (chosen.isEmpty()) {
            m_errorMessage = tr("Choose a folder.");
            refresh();
            return;
        }
        slug = chosen;
        label = chosen;
        for (const KnowledgeCorpusRow& row : std::as_const(m_folders)) {
            if (row.slug == chosen) {
                label = row.label;
                break;
            }
        }
    }
    m_isSubmitting = true;
    m_errorMessage.reset();
    refresh();
    QPointer<StudyAttachmentSheet> self(this);
    QPointer<ChatViewModel> model = m_viewModel;
    const StudyAttachmentTarget target = m_target;
    new StudyAttachmentRun(m_viewModel, [self, model, target, label, profile, update, slug](CancelToken token) -> QCoro::Task<> {
        if (!model)
            co_return;
        QCoro::Task<ChatViewModel::AttachmentDigestOutcome> digest =
            model->digestAttachment(token, target.attachmentId, label, target.threadID, profile, update, slug);
        const ChatViewModel::AttachmentDigestOutcome outcome = co_await token.task(std::move(digest));
        if (self)
            self->finishSubmit(outcome.ok, outcome.message, outcome.slug, outcome.suggestsUpdate, label);
    });
}

void StudyAttachmentSheet::finishSubmit(bool ok, const QString& message, const std::optional<QString>& slug,
                                        bool suggestsUpdate, const QString& label)
{
    m_isSubmitting = false;
    if (ok) {
        refresh();
        emit submitFinished();
        if (m_onComplete)
            m_onComplete(StudyAttachmentCompletion{message, slug, label});
        accept();
        return;
    }
    m_errorMessage = message;
    if (suggestsUpdate)
        m_showUpdateToggle = true;
    refresh();
    emit submitFinished();
}
