#include "settings/AccessPrefsPane.h"

#include "app/DeclaredPreferences.h"
#include "app/ModalDialogs.h"
#include "app/PaneAction.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "design/LayoutClearing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/Notifications.h"
#include "settings/AccessEmailModel.h"
#include "settings/AccessEmailSection.h"
#include "settings/AllowedDirectoryRules.h"
#include "settings/AppControlSection.h"
#include "settings/PersonalDataAccessSections.h"
#include "settings/PrefsFormText.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kAllowedDirsPreference = QStringLiteral("_config_allowed_dirs");

QLabel* accessPaneIcon(const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(SymbolIcon::pixmap(symbol, color, 16, parent->devicePixelRatioF()));
    return icon;
}

// `text` after a symbol at its top.
QWidget* accessPaneIconRow(const QString& symbol, const QColor& color, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(accessPaneIcon(symbol, color, row), 0, Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

} // namespace

AccessPrefsPane::AccessPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Access, parent), m_viewModel(viewModel)
{
    m_preferences = new DeclaredPreferences(viewModel, this);
    // Saves overlap: each writes the whole list as it is then, so the last carries every change.
    PreferenceDeclaration dirsDeclaration{kAllowedDirsPreference, QJsonArray(), tr("Allowed Directories"),
                                          PreferenceDeclaration::Saving::Awaited,
                                          tr("Could not save the folder list. The folders shown are the ones stored.")};
    m_preferences->add(dirsDeclaration, m_allowedDirs);
    connect(m_preferences, &DeclaredPreferences::changed, this, &AccessPrefsPane::refreshDirs);
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, &AccessPrefsPane::dirsSaveEnded);
    m_refresh = new PaneAction({}, {}, this);
    setObjectName(QStringLiteral("AccessPrefsPane"));
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const PreferencesPageFrame page = makePreferencesPageFrame(this);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    auto* notice = PrefsFormText::help(QString(), content);
    notice->setTextFormat(Qt::RichText);
    notice->setText(tr("Dangerous paths (system directories, .ssh, .aws, .config, keyring files, etc.) can <b>never</b> "
                       "be allowed. The plugins directory (~/.kavo/plugins) also cannot be added here."));
    column->addWidget(accessPaneIconRow(QStringLiteral("exclamationmark.shield"), KavoSystemColors::orange(look), notice, content));

    auto* dirs = new QGroupBox(tr("Allowed Directories"), content);
    auto* dirsLayout = new QVBoxLayout(dirs);
    m_dirRows = new QVBoxLayout;
    m_dirRows->setSpacing(4);
    dirsLayout->addLayout(m_dirRows);
    m_emptyDirs = PrefsFormText::note(tr("No additional directories configured."), dirs);
    dirsLayout->addWidget(m_emptyDirs);
    m_addDirectory = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), tr("Add Directory\u2026"), dirs);
    connect(m_addDirectory, &QPushButton::clicked, this, &AccessPrefsPane::chooseFolder);
    dirsLayout->addWidget(m_addDirectory, 0, Qt::AlignLeft);
    dirsLayout->addWidget(PrefsFormText::help(
        tr("Kavo can read these folders. It can change a document in them only after you approve that request; the "
           "prior version is kept."),
        dirs));
    column->addWidget(dirs);
    m_appControl = new AppControlSection(viewModel, content);
    column->addWidget(m_appControl);
    column->addWidget(new PersonalDataAccessSections(nullptr, content));
    m_emailModel = new AccessEmailModel(viewModel, this);
    m_emailSection = new AccessEmailSection(m_emailModel, content);
    column->addWidget(m_emailSection);

    const QColor red = KavoSystemColors::red(look);
    m_error = PrefsFormText::message(red, content);
    m_errorRow = accessPaneIconRow(QStringLiteral("xmark.octagon"), red, m_error, content);
    column->addWidget(m_errorRow);
    column->addStretch(1);

    reloadFrom(m_viewModel);
    Notifications::addObserver(QString::fromLatin1(kCapabilityPrefsDidChange), this,
                               [this](const Notification&) { refreshPreferences(); });
    setErrorMessage(std::nullopt);
    refreshDirs();
}

void AccessPrefsPane::loadFromPreferences()
{
    m_preferences->load();
    m_appControl->load();
    m_emailModel->loadEmailAccounts();
    m_emailModel->loadEmailWatch();
    setErrorMessage(std::nullopt);
    refreshDirs();
}

void AccessPrefsPane::refreshPreferences()
{
    m_refresh->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(reloading));
        loadFromPreferences();
    }));
}

void AccessPrefsPane::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    PrefsFormText::setMessage(m_error, message.value_or(QString()));
    m_errorRow->setVisible(message.has_value());
}

QList<QPushButton*> AccessPrefsPane::removeButtons() const
{
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_dirRows->count(); ++i)
        if (QWidget* row = m_dirRows->itemAt(i)->widget())
            buttons += row->findChildren<QPushButton*>();
    return buttons;
}

void AccessPrefsPane::refreshDirs()
{
    clearLayoutLater(m_dirRows);
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    const QColor red = KavoSystemColors::red(ThemeLookup::currentAppearance());
    for (int position = 0; position < m_allowedDirs.size(); ++position) {
        auto* row = new QWidget(m_emptyDirs->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(accessPaneIcon(QStringLiteral("folder"), secondary, row));
        auto* path = new QLabel(row);
        path->setTextFormat(Qt::PlainText);
        path->setText(m_allowedDirs[position]);
        path->setToolTip(m_allowedDirs[position]);
        path->setMinimumWidth(80);
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(path, 1);
        auto* remove = new QPushButton(row);
        remove->setFlat(true);
        remove->setIcon(SymbolIcon::tinted(QStringLiteral("minus.circle.fill"), red));
        remove->setAccessibleName(tr("Remove ") + m_allowedDirs[position]);
        connect(remove, &QPushButton::clicked, this, [this, position] { removeAllowedDir(position); });
        line->addWidget(remove);
        m_dirRows->addWidget(row);
    }
    m_emptyDirs->setVisible(m_allowedDirs.isEmpty());
}

void AccessPrefsPane::chooseFolder()
{
    auto* dialog = new QFileDialog(window(), tr("Add Directory"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(AllowedDirectoryRules::chooserStartFolder(m_allowedDirs));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(dialog, window());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { addPickedFolder(path); });
    dialog->open();
}

void AccessPrefsPane::addPickedFolder(const std::optional<QString>& path, const std::optional<QString>& error)
{
    setErrorMessage(std::nullopt);
    if (error) {
        setErrorMessage(tr("Could not select folder: ") + *error);
        return;
    }
    if (!path || path->isEmpty())
        return;
    if (m_allowedDirs.contains(*path)) {
        setErrorMessage(tr("This directory is already in the list."));
        return;
    }
    // Refused here as the backend would refuse it: never put on the list, never sent.
    if (AllowedDirectoryRules::isForbidden(*path)) {
        setErrorMessage(AllowedDirectoryRules::refusalText());
        return;
    }
    setAllowedDirs(m_allowedDirs + QStringList{*path});
}

void AccessPrefsPane::removeAllowedDir(int position)
{
    if (position < 0 || position >= m_allowedDirs.size())
        return;
    QStringList dirs = m_allowedDirs;
    dirs.removeAt(position);
    setAllowedDirs(dirs);
}

void AccessPrefsPane::setAllowedDirs(const QStringList& dirs)
{
    m_preferences->set(kAllowedDirsPreference, QJsonArray::fromStringList(dirs));
}

void AccessPrefsPane::dirsSaveEnded(const QString& key, bool saved)
{
    if (!saved) {
        // The store has its stored list back; show that list and say the change did not go through.
        loadFromPreferences();
        setErrorMessage(m_preferences->refusal(key));
    }
    emit saveFinished(saved);
}
