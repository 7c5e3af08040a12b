#include "settings/DownloadsSavesSection.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "results/OperationalDownloadPrefs.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

const QString kDownloadsFolderKey = QStringLiteral("downloads_dir_override");
const QString kResultsProjectKey = QStringLiteral("default_results_project_id");
const QString kSummaryLanguageKey = QStringLiteral("summary_language");
const QString kDefaultDownloadsText = QStringLiteral("~/Downloads");
const QString kDownloadsPath = QStringLiteral("preferences/downloads");

QLabel* downloadsSectionLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QVBoxLayout* downloadsSectionBlock()
{
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    block->setContentsMargins(0, 4, 0, 4);
    return block;
}

QComboBox* downloadsSectionPicker(const QList<std::pair<QString, QString>>& choices, const QString& accessibleName,
                                  QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const auto& [title, value] : choices)
        picker->addItem(title, value);
    picker->setAccessibleName(accessibleName);
    return picker;
}

} // namespace

DownloadsSavesSection::DownloadsSavesSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Downloads && saves"), parent), m_viewModel(viewModel),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{.busy = &m_isLoading},
                                              [this] { return m_viewModel ? m_viewModel->backend() : nullptr; }))
{
    setObjectName(QStringLiteral("DownloadsSavesSection"));
    connect(m_requests.get(), &PaneAction::busyChanged, this, &DownloadsSavesSection::refresh);
    connect(m_requests.get(), &PaneAction::finished, this, &DownloadsSavesSection::saveFinished);
    auto* column = new QVBoxLayout(this);
    buildSummary();
    buildEditor();
    column->addWidget(m_summary);
    column->addWidget(m_editor);
    QLabel* footer = downloadsSectionLabel(
        QStringLiteral("Downloads folder, video quality, and subtitles apply to download tools. Results project applies "
                       "when this chat has no project yet. Summary language applies to automatic summaries."),
        KavoFonts::caption(font()), this);
    footer->setAccessibleName(QStringLiteral("Downloads and saves footer"));
    m_secondaryLabels << footer;
    column->addWidget(footer);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

void DownloadsSavesSection::buildSummary()
{
    m_summary = new QWidget(this);
    auto* column = new QVBoxLayout(m_summary);
    column->setContentsMargins(0, 0, 0, 0);
    m_summaryForm = new QFormLayout;
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Downloads folder"), QStringLiteral("Downloads folder")},
        {QStringLiteral("Video quality"), QStringLiteral("Video quality")},
        {QStringLiteral("Subtitles"), QStringLiteral("Subtitles")},
        {QStringLiteral("Results project"), QStringLiteral("Save to Results project")},
        {QStringLiteral("Summary language"), QStringLiteral("Summary language")},
    };
    for (const auto& [label, accessible] : rows) {
        auto* value = downloadsSectionLabel(QString(), font(), m_summary);
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAccessibleName(accessible);
        m_summaryValues.insert(label, value);
        m_summaryForm->addRow(label, value);
    }
    column->addLayout(m_summaryForm);
    m_edit = new QPushButton(QStringLiteral("Edit"), m_summary);
    m_edit->setAccessibleName(QStringLiteral("Edit downloads and saves"));
    connect(m_edit, &QPushButton::clicked, this, &DownloadsSavesSection::beginEditing);
    column->addWidget(m_edit, 0, Qt::AlignRight);
}

void DownloadsSavesSection::buildEditor()
{
    m_editor = new QWidget(this);
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(0, 0, 0, 0);
    const QFont subheadline = KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize);
    const QFont caption = KavoFonts::caption(font());
    auto addFieldError = [this, caption](QVBoxLayout* block, const QString& key) {
        QLabel* error = downloadsSectionLabel(QString(), caption, m_editor);
        m_fieldErrorLabels.insert(key, error);
        m_redLabels << error;
        block->addWidget(error);
    };
    auto addSecondary = [this](QVBoxLayout* block, const QString& text, const QFont& font) {
        QLabel* label = downloadsSectionLabel(text, font, m_editor);
        m_secondaryLabels << label;
        block->addWidget(label);
    };
    // A titled block of the editor with its field, named as its title, that edits `draft`.
    auto addFieldBlock = [this, subheadline, addSecondary](const QString& title, const QString& placeholder,
                                                           QString OperationalPrefs::*draft) {
        QVBoxLayout* block = downloadsSectionBlock();
        addSecondary(block, title, subheadline);
        auto* field = new QLineEdit(m_editor);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(title);
        connect(field, &QLineEdit::textEdited, this, [this, draft](const QString& text) {
            m_editing.*draft = text;
            refresh();
        });
        m_textFields.append({field, draft});
        block->addWidget(field);
        return std::pair{block, field};
    };

    QVBoxLayout* folderBlock = nullptr;
    std::tie(folderBlock, m_folderField) =
        addFieldBlock(QStringLiteral("Downloads folder"), kDefaultDownloadsText, &OperationalPrefs::downloadsDirOverride);
    m_preview = downloadsSectionLabel(QString(), caption, m_editor);
    m_tertiaryLabels << m_preview;
    folderBlock->addWidget(m_preview);
    addFieldError(folderBlock, kDownloadsFolderKey);
    m_useDefault = new QPushButton(QStringLiteral("Use ~/Downloads"), m_editor);
    m_useDefault->setFlat(true);
    m_useDefault->setFont(caption);
    m_useDefault->setAccessibleName(QStringLiteral("Use default Downloads folder"));
    connect(m_useDefault, &QPushButton::clicked, this, &DownloadsSavesSection::useDefaultDownloadsFolder);
    folderBlock->addWidget(m_useDefault, 0, Qt::AlignLeft);
    column->addLayout(folderBlock);

    auto* pickers = new QFormLayout;
    m_qualityPicker = downloadsSectionPicker({{QStringLiteral("Best"), QStringLiteral("best")},
                                              {QStringLiteral("MP4"), QStringLiteral("mp4")}},
                                             QStringLiteral("Video quality"), m_editor);
    connect(m_qualityPicker, &QComboBox::activated, this, [this](int index) {
        m_editing.videoQuality = m_qualityPicker->itemData(index).toString();
    });
    pickers->addRow(QStringLiteral("Video quality"), m_qualityPicker);
    m_subtitlesPicker = downloadsSectionPicker({{QStringLiteral("Off"), QStringLiteral("off")},
                                                {QStringLiteral("On"), QStringLiteral("on")}},
                                               QStringLiteral("Subtitles"), m_editor);
    connect(m_subtitlesPicker, &QComboBox::activated, this, [this](int index) {
        m_editing.subtitles = m_subtitlesPicker->itemData(index).toString();
    });
    pickers->addRow(QStringLiteral("Subtitles"), m_subtitlesPicker);
    column->addLayout(pickers);

    QVBoxLayout* projectBlock = nullptr;
    std::tie(projectBlock, m_projectField) = addFieldBlock(
        QStringLiteral("Save to Results project"), QStringLiteral("Leave empty for this chat's project"), &OperationalPrefs::defaultResultsProjectId);
    addSecondary(projectBlock, QStringLiteral("Paste the project id from the Results sidebar catalog (UUID). Invalid or missing "
                                              "projects are rejected when you save."), caption);
    addFieldError(projectBlock, kResultsProjectKey);
    column->addLayout(projectBlock);

    QVBoxLayout* languageBlock = nullptr;
    std::tie(languageBlock, m_languageField) =
        addFieldBlock(QStringLiteral("Summary language"), QStringLiteral("Same as conversation"), &OperationalPrefs::summaryLanguage);
    addSecondary(languageBlock, QStringLiteral("Applies to automatic conversation summaries and session search \u2014 not every "
                                               "chat reply."), caption);
    addFieldError(languageBlock, kSummaryLanguageKey);
    column->addLayout(languageBlock);

    m_saveErrorLabel = downloadsSectionLabel(QString(), caption, m_editor);
    m_redLabels << m_saveErrorLabel;
    column->addWidget(m_saveErrorLabel);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_editor);
    connect(m_cancel, &QPushButton::clicked, this, &DownloadsSavesSection::cancelEditing);
    m_reset = new QPushButton(QStringLiteral("Reset to defaults"), m_editor);
    m_reset->setAccessibleName(QStringLiteral("Reset downloads and saves to defaults"));
    connect(m_reset, &QPushButton::clicked, this, &DownloadsSavesSection::resetToDefaults);
    m_save = new QPushButton(QStringLiteral("Save"), m_editor);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &DownloadsSavesSection::save);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_reset);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
}

void DownloadsSavesSection::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    for (QLabel* label : std::as_const(m_secondaryLabels))
        setTextColor(label, theme.ink.secondary);
    for (QLabel* label : std::as_const(m_tertiaryLabels))
        setTextColor(label, withAlpha(theme.ink.primary, 0.3));
    const QColor red = KavoSystemColors::red(ThemeLookup::currentAppearance());
    for (QLabel* label : std::as_const(m_redLabels))
        setTextColor(label, red);
    // The save button stands out as the prominent one.
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; padding: 3px 12px; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(theme.accent.base.name(QColor::HexArgb), theme.accent.onAccent.name(QColor::HexArgb),
                                   withAlpha(theme.accent.base, 0.4).name(QColor::HexArgb)));
}

void DownloadsSavesSection::refresh()
{
    m_summary->setVisible(!m_isEditing);
    m_editor->setVisible(m_isEditing);

    const auto showValue = [this](const QString& rowLabel, const QString& text) {
        QLabel* value = m_summaryValues.value(rowLabel);
        value->setText(text);
        // Named as its row, the value is heard only as what the name is followed by.
        value->setAccessibleDescription(text);
    };
    showValue(QStringLiteral("Downloads folder"), displayedDownloadsFolder(m_saved.downloadsDirOverride));
    showValue(QStringLiteral("Video quality"),
              m_saved.videoQuality == QLatin1String("mp4") ? QStringLiteral("MP4") : QStringLiteral("Best"));
    showValue(QStringLiteral("Subtitles"), m_saved.subtitles == QLatin1String("on") ? QStringLiteral("On") : QStringLiteral("Off"));
    showValue(QStringLiteral("Results project"), m_saved.defaultResultsProjectId);
    showValue(QStringLiteral("Summary language"), m_saved.summaryLanguage);
    m_summaryForm->setRowVisible(m_summaryValues.value(QStringLiteral("Results project")),
                                 !m_saved.defaultResultsProjectId.isEmpty());
    m_summaryForm->setRowVisible(m_summaryValues.value(QStringLiteral("Summary language")),
                                 !m_saved.summaryLanguage.isEmpty());

    // Fields follow the model without moving the cursor of the one being typed in.
    for (const auto& [field, draft] : m_textFields)
        if (field->text() != m_editing.*draft)
            field->setText(m_editing.*draft);
    m_qualityPicker->setCurrentIndex(m_qualityPicker->findData(m_editing.videoQuality));
    m_subtitlesPicker->setCurrentIndex(m_subtitlesPicker->findData(m_editing.subtitles));
    m_preview->setText(QStringLiteral("Preview: ") + previewPath(m_editing.downloadsDirOverride));
    for (auto it = m_fieldErrorLabels.cbegin(); it != m_fieldErrorLabels.cend(); ++it) {
        it.value()->setText(m_fieldErrors.value(it.key()));
        it.value()->setVisible(m_fieldErrors.contains(it.key()));
    }
    m_saveErrorLabel->setText(m_saveError);
    m_saveErrorLabel->setVisible(!m_saveError.isEmpty());
    for (QPushButton* button : {m_cancel, m_reset, m_save})
        button->setEnabled(!m_isLoading);
}

QString DownloadsSavesSection::summaryValue(const QString& rowLabel) const
{
    const QLabel* value = m_summaryValues.value(rowLabel);
    return value ? value->text() : QString();
}

bool DownloadsSavesSection::isSummaryRowShown(const QString& rowLabel) const
{
    QLabel* value = m_summaryValues.value(rowLabel);
    return value && m_summaryForm->isRowVisible(value);
}

void DownloadsSavesSection::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    load();
}

void DownloadsSavesSection::load()
{
    m_loadTask.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> loading = loadBody(token);
        co_await token.task(std::move(loading));
        Q_EMIT loadFinished();
    });
}

QCoro::Task<> DownloadsSavesSection::loadBody(CancelToken token)
{
    if (!canSend())
        co_return;
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "GET", .path = kDownloadsPath, .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    // Whatever the status, a body with the settings object is taken.
    const QJsonObject body = reply.jsonObject();
    const QJsonValue operational = body.value(QStringLiteral("operational"));
    if (!operational.isObject())
        co_return;
    m_saved = OperationalPrefs::fromJson(operational.toObject());
    if (!m_isEditing)
        m_editing = m_saved;
    applyDownloadsDirOverride(m_saved.downloadsDirOverride);
    refresh();
}

DownloadsSavesSection::~DownloadsSavesSection() = default;

bool DownloadsSavesSection::canSend() const
{
    BackendEndpoint* backend = m_viewModel ? m_viewModel->backend() : nullptr;
    return backend && !endpointAuthToken(backend).isEmpty() && connectionNow(backend);
}

void DownloadsSavesSection::save()
{
    m_requests->run([this](CancelToken token) { return saveBody(token); });
}

QCoro::Task<PaneActionEnd> DownloadsSavesSection::saveBody(CancelToken token)
{
    m_saveError.clear();
    m_fieldErrors.clear();
    if (!canSend()) {
        m_saveError = QStringLiteral("Backend not connected.");
        co_return PaneActionEnd::quiet();
    }
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "PATCH", .path = kDownloadsPath,
                           .body = QJsonObject{{QStringLiteral("operational"), m_editing.patchBody()}},
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        m_saveError = QStringLiteral("Could not save: ") + description;
        m_fieldErrors = fieldErrorsFor(description);
        co_return PaneActionEnd::quiet();
    }
    if (!reply.isSuccess()) {
        const std::optional<QString> detail = errorDetail(reply.data.value_or(QByteArray()));
        const QString message = detail ? *detail : QStringLiteral("Could not save (%1).").arg(*reply.status);
        m_saveError = message;
        m_fieldErrors = fieldErrorsFor(message);
        co_return PaneActionEnd::quiet();
    }
    m_saved = m_editing;
    m_isEditing = false;
    applyDownloadsDirOverride(m_saved.downloadsDirOverride);
    refresh();
    QCoro::Task<> reloading = loadBody(token);
    co_await token.task(std::move(reloading));
    co_return PaneActionEnd::quiet();
}

void DownloadsSavesSection::beginEditing()
{
    m_editing = m_saved;
    m_editing.downloadsDirOverride = tildePath(m_saved.downloadsDirOverride);
    m_saveError.clear();
    m_fieldErrors.clear();
    m_isEditing = true;
    refresh();
}

void DownloadsSavesSection::cancelEditing()
{
    m_saveError.clear();
    m_fieldErrors.clear();
    m_isEditing = false;
    m_editing = m_saved;
    refresh();
}

void DownloadsSavesSection::resetToDefaults()
{
    m_editing = OperationalPrefs{};
    m_fieldErrors.clear();
    m_saveError.clear();
    refresh();
}

void DownloadsSavesSection::useDefaultDownloadsFolder()
{
    m_editing.downloadsDirOverride.clear();
    refresh();
}

QString DownloadsSavesSection::tildePath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("~/")))
        return trimmed;
    const QString home = QDir::homePath();
    if (trimmed == home)
        return QStringLiteral("~");
    if (trimmed.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + trimmed.mid(home.size() + 1);
    return trimmed;
}

QString DownloadsSavesSection::displayedDownloadsFolder(const QString& savedOverride)
{
    const QString trimmed = savedOverride.trimmed();
    if (trimmed.isEmpty())
        return kDefaultDownloadsText;
    return tildePath(trimmed);
}

QString DownloadsSavesSection::previewPath(const QString& editedOverride)
{
    const QString trimmed = editedOverride.trimmed();
    if (trimmed.isEmpty())
        return kDefaultDownloadsText;
    if (trimmed.startsWith(QLatin1String("~/")))
        return QDir(QDir::homePath()).filePath(trimmed.mid(2));
    return trimmed;
}

std::optional<QString> DownloadsSavesSection::errorDetail(const QByteArray& body)
{
    const QJsonValue detail = QJsonDocument::fromJson(body).object().value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    return std::nullopt;
}

QMap<QString, QString> DownloadsSavesSection::fieldErrorsFor(const QString& message)
{
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("downloads folder")) || lower.contains(QLatin1String("downloads_dir")))
        return {{kDownloadsFolderKey, message}};
    if (lower.contains(QLatin1String("results project")))
        return {{kResultsProjectKey, message}};
    if (lower.contains(QLatin1String("language")))
        return {{kSummaryLanguageKey, message}};
    return {};
}
