#include "settings/ProfilePrefsPane.h"

#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PendingWrites.h"
#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "platform/JsonMembers.h"
#include "settings/PrefsFormText.h"
#include "trust/AboutYouWindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QString kWorkspaceProfilePath = QStringLiteral("/workspace/profile");

QString profileSaveStatusMessage(int status)
{
    return QStringLiteral("Save failed (HTTP %1).").arg(status);
}

// Without a backend the save reads as status 0; a time-out is a transport error like any other.
BackendFailureTexts profileSaveFailureTexts()
{
    return {.notSent = profileSaveStatusMessage(0),
            .timedOut = QStringLiteral("Save failed: transport error."),
            .noReply = QStringLiteral("Save failed: transport error.")};
}

} // namespace

ProfilePrefsPane::ProfilePrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Profile, parent), m_viewModel(viewModel),
      m_saveAction(std::make_unique<PaneAction>(PaneActionFields{&m_isSaving, &m_errorMessage},
                                                [this] { return m_viewModel ? m_viewModel->backend() : nullptr; }))
{
    setObjectName(QStringLiteral("ProfilePrefsPane"));
    connect(m_saveAction.get(), &PaneAction::busyChanged, this, &ProfilePrefsPane::refreshControls);
    connect(m_saveAction.get(), &PaneAction::finished, this, [this] {
        m_editedDuringSave = false;
        setErrorMessage(m_errorMessage);
        refreshControls();
        emit saveFinished();
    });
    const auto [scroll, content, column] = makePreferencesPageFrame(this, {.margins = QMargins()});

    m_error = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), content);
    m_error->setFont(KavoFonts::caption(font()));
    column->addWidget(m_error);

    auto* assistant = new QGroupBox(tr("Assistant"), content);
    auto* form = new QFormLayout(assistant);
    const auto addField = [this, assistant, form](const QString& label) {
        auto* field = new QLineEdit(assistant);
        form->addRow(label, field);
        connect(field, &QLineEdit::textChanged, this, &ProfilePrefsPane::markProfileDirty);
        return field;
    };
    m_name = addField(tr("Name"));
    m_creature = addField(tr("Creature"));
    m_vibe = addField(tr("Vibe"));
    m_emoji = addField(tr("Emoji"));
    column->addWidget(assistant);

    auto* saving = new QWidget(content);
    auto* savingLayout = new QVBoxLayout(saving);
    savingLayout->setContentsMargins(0, 0, 0, 0);
    m_save = new QPushButton(tr("Save profile"), saving);
    connect(m_save, &QPushButton::clicked, this, &ProfilePrefsPane::saveProfile);
    savingLayout->addWidget(m_save, 0, Qt::AlignLeft);
    savingLayout->addWidget(PrefsFormText::help(tr("How Kavo presents itself in every chat turn."), saving));
    column->addWidget(saving);

    auto* aboutYou = new QGroupBox(tr("About you"), content);
    auto* aboutLayout = new QVBoxLayout(aboutYou);
    m_aboutYou = new QPushButton(tr("Open About You"), aboutYou);
    connect(m_aboutYou, &QPushButton::clicked, this, [] { showAboutYouWindow(); });
    aboutLayout->addWidget(m_aboutYou, 0, Qt::AlignLeft);
    aboutLayout->addWidget(PrefsFormText::help(
        tr("Your name, pronouns, timezone, and everything else about you now lives in About You."), aboutYou));
    column->addWidget(aboutYou);
    column->addStretch(1);
    refreshControls();
    // The fields are kept only by a save: a quit with an unsaved edit saves it once and waits for
    // that save, not for a retry of one that failed.
    PendingWrites::shared().add(this, {[this] {
                                           if (!m_dirty || m_isSaving || m_savedForQuit)
                                               return;
                                           m_savedForQuit = true;
                                           saveProfile();
                                       },
                                       [this] { return m_isSaving || (m_dirty && !m_savedForQuit); }});
}

QString ProfilePrefsPane::profileText(const std::optional<QJsonValue>& value)
{
    if (!value)
        return {};
    if (value->isString())
        return value->toString();
    if (value->isDouble()) {
        const QJsonDocument document(QJsonArray{*value});
        const QByteArray text = document.toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    return {};
}

void ProfilePrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_load.start([this](CancelToken token) -> QCoro::Task<> { co_await token.task(loadProfile(token)); });
}

void ProfilePrefsPane::hideEvent(QHideEvent* event)
{
    if (m_load.isRunning()) {
        m_load.cancel();
        m_isLoading = false;
        refreshControls();
    }
    QWidget::hideEvent(event);
}

void ProfilePrefsPane::setErrorMessage(const QString& message)
{
    m_errorMessage = message;
    PrefsFormText::setMessage(m_error, message);
}

void ProfilePrefsPane::refreshControls()
{
    m_save->setText(m_isSaving ? tr("Saving\u2026") : tr("Save profile"));
    m_save->setEnabled(!m_isLoading && !m_isSaving && m_dirty);
}

void ProfilePrefsPane::markProfileDirty()
{
    if (m_showingLoaded || m_isLoading)
        return;
    // An edit made while a save is under way is not in that save: it stays unsaved.
    if (m_isSaving) {
        m_editedDuringSave = true;
        return;
    }
    m_dirty = true;
    refreshControls();
}

void ProfilePrefsPane::showFields(const QJsonObject& assistant)
{
    m_showingLoaded = true;
    m_name->setText(profileText(assistant.value(QStringLiteral("name"))));
    m_creature->setText(profileText(assistant.value(QStringLiteral("creature"))));
    m_vibe->setText(profileText(assistant.value(QStringLiteral("vibe"))));
    m_emoji->setText(profileText(assistant.value(QStringLiteral("emoji"))));
    m_showingLoaded = false;
}

QCoro::Task<> ProfilePrefsPane::loadProfile(CancelToken token)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    m_isLoading = true;
    setErrorMessage(QString());
    refreshControls();
    QCoro::Task<std::optional<QJsonValue>> request = model->requestJSON(token, kWorkspaceProfilePath);
    const std::optional<QJsonValue> reply = co_await token.task(std::move(request));
    if (reply && reply->isObject()) {
        showFields(reply->toObject().value(QStringLiteral("assistant")).toObject());
        m_dirty = false;
    } else {
        setErrorMessage(QStringLiteral("Could not load profile from the backend."));
    }
    m_isLoading = false;
    refreshControls();
    emit loadFinished();
}

void ProfilePrefsPane::saveProfile()
{
    if (!m_viewModel || m_saveAction->isBusy() || m_isLoading)
        return;
    m_editedDuringSave = false;
    setErrorMessage(QString());
    refreshControls();
    const QJsonObject body{{QStringLiteral("assistant"), QJsonObject{{QStringLiteral("name"), m_name->text()},
                                                                     {QStringLiteral("creature"), m_creature->text()},
                                                                     {QStringLiteral("vibe"), m_vibe->text()},
                                                                     {QStringLiteral("emoji"), m_emoji->text()}}}};
    m_saveAction->run([this, body](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> sending = m_saveAction->send(
            token, PaneRequest{.method = "PUT", .path = kWorkspaceProfilePath, .body = body, .timeout = std::chrono::seconds(20)});
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.status)
            co_return PaneActionEnd::result(backendFailureText(reply, profileSaveFailureTexts()));
        if (*reply.status == 200) {
            m_dirty = m_editedDuringSave;
            co_return PaneActionEnd::quiet();
        }
        if (const QString error = stringMember(reply.jsonObject(), QStringLiteral("error")); !error.isEmpty())
            co_return PaneActionEnd::result(error);
        co_return PaneActionEnd::result(profileSaveStatusMessage(*reply.status));
    });
}

ProfilePrefsPane::~ProfilePrefsPane() = default;
