#include "kanban/NamedJobsPrefsSection.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

const QString kNamedJobsConfigKey = QStringLiteral("_config_jobs");
constexpr std::chrono::milliseconds kNamedJobActionTimeout{20000};
constexpr double kNamedJobReadyLimitSeconds = 20.0;

// An invalid colour keeps the palette's own text colour.
QLabel* namedJobsCaption(const QString& text, QWidget* parent, const QColor& color, bool monospaced = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!monospaced);
    label->setFont(KavoFonts::caption(monospaced ? KavoFonts::monospaced() : parent->font()));
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

QColor namedJobsOrange()
{
    return KavoSystemColors::orange(ThemeLookup::currentAppearance());
}

QColor namedJobsSecondary()
{
    return ThemeLookup::currentTheme().ink.secondary;
}

QPushButton* namedJobsBorderless(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

std::optional<QJsonObject> namedJobsObjectBody(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Group box titles treat "&" as a shortcut marker; job titles are shown as typed.
QString namedJobsBoxTitle(const QString& title)
{
    QString escaped = title;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

std::optional<NamedJobRow> NamedJobRow::parse(const QJsonObject& object)
{
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (!idValue.isString())
        return std::nullopt;
    NamedJobRow row;
    row.id = idValue.toString().trimmed();
    if (row.id.isEmpty())
        return std::nullopt;
    const auto text = [&object](const char* key, const QString& fallback) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? value.toString() : fallback;
    };
    row.assignee = text("assignee", QStringLiteral("job:") + row.id);
    row.title = text("title", QStringLiteral("Job"));
    row.owns = text("owns", QString());
    row.never = text("never", QString());
    row.baseProfile = text("base_profile", QStringLiteral("general"));
    for (const QJsonValue tool : object.value(QStringLiteral("deny_tools")).toArray()) {
        if (tool.isString())
            row.denyTools.append(tool.toString());
    }
    const QJsonValue retired = object.value(QStringLiteral("retired"));
    row.retired = retired.isBool() && retired.toBool();
    const QJsonValue count = object.value(QStringLiteral("compiled_tool_count"));
    if (count.isDouble() && std::isfinite(count.toDouble()) && std::fabs(count.toDouble()) < 9.0e18)
        row.compiledToolCount = qint64(std::trunc(count.toDouble()));
    return row;
}

NamedJobsPrefsSection::NamedJobsPrefsSection(PreferencesViewModel* viewModel, StatusSink localStatus, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_localStatus(std::move(localStatus)),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    setObjectName(QStringLiteral("NamedJobsPrefsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* main = new QGroupBox(tr("Jobs"), this);
    auto* mainLayout = new QVBoxLayout(main);
    // Written alone into the jobs section, at once.
    PreferenceDeclaration enabled{QStringLiteral("enabled"), true, tr("Named jobs")};
    enabled.section = kNamedJobsConfigKey;
    m_enabledName = m_preferences->add(enabled, m_jobsEnabled);
    m_enabledSwitch = declaredCheckBox(m_preferences, m_enabledName, main,
                                       {.edited = [this](const QJsonValue& on) { setJobsEnabled(on.toBool()); }});
    m_enabledSwitch->setToolTip(tr("On by default. When off, hire/update tools are hidden and job workers are not claimed."));
    m_offNotice = namedJobsCaption(
        tr("Named jobs are off. Existing jobs stay on disk; new work is not assigned to them."), main, namedJobsOrange());
    m_showRetiredSwitch = new QCheckBox(main);
    m_showRetiredSwitch->setToolTip(tr("Retired jobs keep their history but cannot be given new work."));
    connect(m_showRetiredSwitch, &QCheckBox::toggled, this, &NamedJobsPrefsSection::setShowRetired);
    mainLayout->addWidget(m_enabledSwitch);
    mainLayout->addWidget(m_offNotice);
    mainLayout->addWidget(m_showRetiredSwitch);
    mainLayout->addWidget(namedJobsCaption(
        tr("On by default. A job is a named role with a charter and a stop-line. Chat can hire and narrow; "
           "widening, retiring, and deleting happen here."),
        main, namedJobsSecondary()));
    column->addWidget(main);

    m_errorLine = namedJobsCaption(QString(), this, namedJobsOrange());
    m_errorLine->setObjectName(QStringLiteral("NamedJobsError"));
    column->addWidget(m_errorLine);
    m_jobsLayout = new QVBoxLayout;
    m_jobsLayout->setSpacing(14);
    column->addLayout(m_jobsLayout);

    m_deleteDialog = new QMessageBox(QMessageBox::Warning, tr("Delete job?"),
                                     tr("This erases the job for good. Reinstate it instead if you may want it back."),
                                     QMessageBox::NoButton, this);
    QPushButton* confirm = m_deleteDialog->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    m_deleteDialog->addButton(tr("Cancel"), QMessageBox::RejectRole);
    connect(m_deleteDialog, &QMessageBox::finished, this, [this, confirm]() {
        const std::optional<NamedJobRow> pending = m_pendingDelete;
        m_pendingDelete.reset();
        if (pending && m_deleteDialog->clickedButton() == confirm)
            deleteJob(*pending);
    });

    connect(m_preferences, &DeclaredPreferences::changed, this, &NamedJobsPrefsSection::refreshSwitches);
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::prefsChanged, this, [this]() {
            m_preferences->load();
            refreshSwitches();
        });
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, [this]() {
            m_preferences->load();
            refreshSwitches();
            loadJobs();
        });
    }
    m_preferences->load();
    refreshSwitches();
    setLoadError(QString());
}

const QStringList& NamedJobsPrefsSection::jobBaseProfiles()
{
    static const QStringList profiles{"general", "research", "web_research_light", "extraction",
                                      "code_readonly", "ops_cautious", "bash"};
    return profiles;
}

QList<NamedJobRow> NamedJobsPrefsSection::jobsFromReply(const std::optional<QJsonValue>& reply, bool* failed)
{
    *failed = !reply || !reply->isObject();
    QList<NamedJobRow> rows;
    if (*failed)
        return rows;
    const QJsonValue jobs = reply->toObject().value(QStringLiteral("jobs"));
    const QJsonArray array = jobs.toArray();
    // One stray element makes the whole list unusable, as the backend never sends one.
    for (const QJsonValue element : array) {
        if (!element.isObject())
            return {};
    }
    for (const QJsonValue element : array) {
        if (std::optional<NamedJobRow> row = NamedJobRow::parse(element.toObject()))
            rows.append(*row);
    }
    return rows;
}

std::optional<QString> NamedJobsPrefsSection::errorText(const std::optional<QByteArray>& body)
{
    const std::optional<QJsonObject> object = namedJobsObjectBody(body);
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (!error.isString() || error.toString().isEmpty())
        return std::nullopt;
    return error.toString();
}

std::optional<qint64> NamedJobsPrefsSection::intField(const std::optional<QByteArray>& body, const QString& key)
{
    const std::optional<QJsonObject> object = namedJobsObjectBody(body);
    if (!object)
        return std::nullopt;
    const QJsonValue value = object->value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

QString NamedJobsPrefsSection::retiredStatusText(const QString& title, qint64 stranded)
{
    if (stranded < 1)
        return QStringLiteral("Retired %1. Reinstate or delete it below.").arg(title);
    return QStringLiteral("Retired %1. %2 unfinished task%3 will never start \u2014 reassign them.")
        .arg(title)
        .arg(stranded)
        .arg(stranded == 1 ? QString() : QStringLiteral("s"));
}

void NamedJobsPrefsSection::setJobsEnabled(bool enabled)
{
    if (!m_viewModel)
        return;
    m_preferences->set(m_enabledName, enabled);
    if (m_localStatus)
        m_localStatus(QStringLiteral("Saved."));
}

QList<NamedJobRow> NamedJobsPrefsSection::activeJobs() const
{
    QList<NamedJobRow> active;
    for (const NamedJobRow& job : m_jobs) {
        if (!job.retired)
            active.append(job);
    }
    return active;
}

QList<NamedJobRow> NamedJobsPrefsSection::retiredJobs() const
{
    QList<NamedJobRow> retired;
    for (const NamedJobRow& job : m_jobs) {
        if (job.retired)
            retired.append(job);
    }
    return retired;
}

void NamedJobsPrefsSection::setShowRetired(bool show)
{
    if (m_showRetired == show)
        return;
    m_showRetired = show;
    rebuildJobs();
}

void NamedJobsPrefsSection::startOwned(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_requests.remove_if([](const std::unique_ptr<OwnedTask>& request) { return !request->isRunning(); });
    m_requests.emplace_back(std::make_unique<OwnedTask>())->start(std::move(body));
}

void NamedJobsPrefsSection::loadJobs()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    startOwned([this, model](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonValue>> request = model->requestJSON(token, QStringLiteral("/jobs"));
        const std::optional<QJsonValue> reply = co_await token.task(std::move(request));
        bool failed = false;
        m_jobs = jobsFromReply(reply, &failed);
        setLoadError(failed ? QStringLiteral("Could not load jobs.") : QString());
        rebuildJobs();
    });
}

void NamedJobsPrefsSection::retireJob(const NamedJobRow& job)
{
    runJobAction(JobAction::Retire, job, std::nullopt);
}

void NamedJobsPrefsSection::reinstateJob(const NamedJobRow& job)
{
    runJobAction(JobAction::Reinstate, job, std::nullopt);
}

void NamedJobsPrefsSection::deleteJob(const NamedJobRow& job)
{
    runJobAction(JobAction::Delete, job, std::nullopt);
}

void NamedJobsPrefsSection::patchJob(const NamedJobRow& job, const std::optional<QString>& baseProfile,
                                     const std::optional<QString>& allowTool)
{
    QJsonObject body;
    if (baseProfile)
        body.insert(QStringLiteral("base_profile"), *baseProfile);
    if (allowTool)
        body.insert(QStringLiteral("remove_deny_tools"), QJsonArray{*allowTool});
    runJobAction(JobAction::Patch, job, body);
}

void NamedJobsPrefsSection::askToDelete(const NamedJobRow& job)
{
    m_pendingDelete = job;
    m_deleteDialog->setWindowTitle(tr("Delete %1?").arg(job.title));
    m_deleteDialog->setText(tr("Delete %1?").arg(job.title));
    m_deleteDialog->setInformativeText(tr("This erases the job for good. Reinstate it instead if you may want it back."));
    m_deleteDialog->open();
}

void NamedJobsPrefsSection::runJobAction(JobAction action, NamedJobRow job, std::optional<QJsonObject> body)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    startOwned([this, model, action, job, body](CancelToken token) -> QCoro::Task<> {
        QString failureText;
        QString segment;
        QByteArray method = "POST";
        switch (action) {
        case JobAction::Delete:
            failureText = QStringLiteral("Could not delete %1.").arg(job.title);
            method = "DELETE";
            break;
        case JobAction::Reinstate:
            failureText = QStringLiteral("Could not reinstate %1.").arg(job.title);
            segment = QStringLiteral("reinstate");
            break;
        case JobAction::Retire:
            failureText = QStringLiteral("Could not retire %1.").arg(job.title);
            segment = QStringLiteral("retire");
            break;
        case JobAction::Patch:
            failureText = QStringLiteral("Could not update %1.").arg(job.title);
            method = "PATCH";
            break;
        }

        BackendReply reply;
        QCoro::Task<std::optional<BackendConnection>> waiting =
            model->waitForBackendReady(token, nullptr, kNamedJobReadyLimitSeconds);
        const std::optional<BackendConnection> ready = co_await token.task(std::move(waiting));
        std::optional<QUrl> url;
        if (ready)
            url = backendURLForID(QStringLiteral("jobs"), job.id, ready->baseURL);
        if (url && !segment.isEmpty())
            url = appendingPathSegment(*url, segment);
        if (ready && url) {
            BackendRequest request = makeBackendRequest(*ready, *url, method);
            request.timeout = kNamedJobActionTimeout;
            if (body)
                request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
            QCoro::Task<BackendReply> sending = sendBackendRequest(token, model->localSession(), request);
            reply = co_await token.task(std::move(sending));
        }

        if (!reply.isOK()) {
            // A failed change keeps the list as drawn, so a picker shows the stored profile again.
            std::optional<QString> backendError;
            if (action != JobAction::Patch)
                backendError = errorText(reply.data);
            setLoadError(backendError.value_or(failureText));
            rebuildJobs();
            co_return;
        }
        QString status;
        switch (action) {
        case JobAction::Delete:
            status = QStringLiteral("Deleted %1.").arg(job.title);
            break;
        case JobAction::Reinstate:
            status = QStringLiteral("%1 can be given work again.").arg(job.title);
            break;
        case JobAction::Retire:
            m_showRetired = true;
            status = retiredStatusText(job.title, intField(reply.data, QStringLiteral("stranded")).value_or(0));
            break;
        case JobAction::Patch:
            status = QStringLiteral("Saved.");
            break;
        }
        if (m_localStatus)
            m_localStatus(status);
        if (action != JobAction::Patch)
            setLoadError(QString());
        loadJobs();
    });
}

void NamedJobsPrefsSection::setLoadError(const QString& error)
{
    m_loadError = error;
    m_errorLine->setText(error);
    m_errorLine->setVisible(!error.isEmpty());
}

void NamedJobsPrefsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadJobs();
}

void NamedJobsPrefsSection::refreshSwitches()
{
    m_offNotice->setVisible(!m_jobsEnabled);
    const qsizetype retired = retiredJobs().size();
    m_showRetiredSwitch->setVisible(retired > 0);
    m_showRetiredSwitch->setText(tr("Show retired (%1)").arg(retired));
    const QSignalBlocker block(m_showRetiredSwitch);
    m_showRetiredSwitch->setChecked(m_showRetired);
}

QGroupBox* NamedJobsPrefsSection::jobBox(const QString& id) const
{
    for (QGroupBox* box : m_jobBoxes) {
        if (box->property("jobID").toString() == id)
            return box;
    }
    return nullptr;
}

void NamedJobsPrefsSection::rebuildJobs()
{
    for (QGroupBox* box : std::as_const(m_jobBoxes))
        box->deleteLater();
    m_jobBoxes.clear();
    QList<NamedJobRow> shown = activeJobs();
    if (m_showRetired)
        shown.append(retiredJobs());
    for (const NamedJobRow& job : shown) {
        QGroupBox* box = makeJobBox(job);
        m_jobsLayout->addWidget(box);
        m_jobBoxes.append(box);
    }
    refreshSwitches();
    emit jobsChanged();
}

QGroupBox* NamedJobsPrefsSection::makeJobBox(const NamedJobRow& job)
{
    auto* box = new QGroupBox(namedJobsBoxTitle(job.title), this);
    box->setProperty("jobID", job.id);
    auto* rows = new QVBoxLayout(box);
    rows->addWidget(namedJobsCaption(job.owns, box, QColor()));
    rows->addWidget(namedJobsCaption(QStringLiteral("Never: ") + job.never, box, namedJobsSecondary()));
    rows->addWidget(namedJobsCaption(QStringLiteral("%1 tools allowed").arg(job.compiledToolCount), box,
                                     namedJobsSecondary()));
    if (job.retired) {
        rows->addWidget(namedJobsCaption(tr("Retired \u2014 in-flight work may finish; new tasks cannot be assigned."),
                                         box, namedJobsOrange()));
        auto* actions = new QHBoxLayout;
        QPushButton* reinstate = namedJobsBorderless(tr("Reinstate"), box);
        connect(reinstate, &QPushButton::clicked, this, [this, job]() { reinstateJob(job); });
        QPushButton* remove = namedJobsBorderless(tr("Delete"), box);
        setTextColor(remove, KavoSystemColors::red(ThemeLookup::currentAppearance()));
        connect(remove, &QPushButton::clicked, this, [this, job]() { askToDelete(job); });
        actions->addWidget(reinstate);
        actions->addStretch(1);
        actions->addWidget(remove);
        rows->addLayout(actions);
        return box;
    }

    auto* baseRow = new QHBoxLayout;
    auto* baseLabel = new QLabel(tr("Base"), box);
    auto* picker = new QComboBox(box);
    picker->setObjectName(QStringLiteral("NamedJobBase"));
    picker->addItems(jobBaseProfiles());
    if (!jobBaseProfiles().contains(job.baseProfile))
        picker->addItem(job.baseProfile);
    picker->setCurrentText(job.baseProfile);
    baseLabel->setBuddy(picker);
    connect(picker, &QComboBox::activated, this, [this, job, picker](int index) {
        const QString chosen = picker->itemText(index);
        if (chosen != job.baseProfile)
            patchJob(job, chosen, std::nullopt);
    });
    baseRow->addWidget(baseLabel);
    baseRow->addStretch(1);
    baseRow->addWidget(picker);
    rows->addLayout(baseRow);
    for (const QString& tool : job.denyTools) {
        auto* toolRow = new QHBoxLayout;
        toolRow->addWidget(namedJobsCaption(tool, box, QColor(), true));
        toolRow->addStretch(1);
        QPushButton* allow = namedJobsBorderless(tr("Allow"), box);
        allow->setObjectName(QStringLiteral("NamedJobAllow"));
        connect(allow, &QPushButton::clicked, this, [this, job, tool]() { patchJob(job, std::nullopt, tool); });
        toolRow->addWidget(allow);
        rows->addLayout(toolRow);
    }
    auto* retireRow = new QHBoxLayout;
    retireRow->addStretch(1);
    QPushButton* retire = namedJobsBorderless(tr("Retire"), box);
    retire->setToolTip(tr("Stop giving this job new work. Reversible, and the step Delete requires."));
    connect(retire, &QPushButton::clicked, this, [this, job]() { retireJob(job); });
    retireRow->addWidget(retire);
    rows->addLayout(retireRow);
    return box;
}
