#include "settings/ThisMacPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/ModalDialogs.h"
#include "app/PaneAction.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "design/ColorContrast.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/JsonMembers.h"
#include "settings/PrefsFormText.h"
#include "settings/ThisMacChangeRow.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows are built as they come into view, so a long diary shows at once: a batch ahead of the
// view, a slice per turn of the event loop so that no turn keeps the window waiting.
constexpr int kThisMacChangeRowBatch = 60;
constexpr qint64 kThisMacRowSliceNanoseconds = 4'000'000;
const QString kThisMacSection = QStringLiteral("_config_this_mac");
const QString kThisMacEnabled = QStringLiteral("_config_this_mac.enabled");
const QString kThisMacFolderRoots = QStringLiteral("_config_this_mac.folder_roots");

// A path that may wrap after each "/" (a zero-width space marks the break chances).
QString thisMacWrappablePath(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}

} // namespace

ThisMacPrefsPane::ThisMacPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::ThisMac, parent), m_viewModel(viewModel),
      m_preferences(std::make_unique<DeclaredPreferences>(viewModel)),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{}, [this] { return m_viewModel ? m_viewModel->backend() : nullptr; },
                                              nullptr, PaneAction::Overlap::Allowed))
{
    setObjectName(QStringLiteral("ThisMacPrefsPane"));
    const QString refused = tr("Could not save the This Computer settings. The settings shown are the ones stored.");
    const auto stored = [&refused](const char* key, QJsonValue defaultValue, const QString& label = QString()) {
        return PreferenceDeclaration{.key = QString::fromLatin1(key),
                                     .defaultValue = std::move(defaultValue),
                                     .label = label,
                                     .saving = PreferenceDeclaration::Saving::Awaited,
                                     .refusalText = refused,
                                     .section = kThisMacSection};
    };
    m_preferences->add(stored("enabled", true, tr("Remember what changes on this computer")), m_thisMacEnabled);
    // A folder added again saves the list again, as it stands.
    PreferenceDeclaration folderRoots = stored("folder_roots", QJsonArray());
    folderRoots.savesEveryValue = true;
    m_preferences->add(std::move(folderRoots), m_folderRoots);
    // Every save of the section carries both, as the pane holds them.
    m_preferences->saveTogether({kThisMacEnabled, kThisMacFolderRoots},
                                [this] { return thisMacConfigPayload(std::nullopt, std::nullopt, false); });
    connect(m_preferences.get(), &DeclaredPreferences::saveStarted, this, [this] {
        setSaveFailure(std::nullopt);
        updateControls();
    });
    connect(m_preferences.get(), &DeclaredPreferences::saveFinished, this, &ThisMacPrefsPane::sectionSaveFinished);
    m_statusLabel = tr("Not running");
    m_statusSymbol = QStringLiteral("moon.zzz");
    const auto [scroll, content, column] = makePreferencesPageFrame(this);
    m_scroll = scroll;

    // Remembering.
    auto* remembering = new QGroupBox(tr("Remembering"), content);
    auto* rememberingLayout = new QVBoxLayout(remembering);
    m_remember = declaredCheckBox(m_preferences.get(), kThisMacEnabled, remembering,
                                  {.objectName = QStringLiteral("thisMacRememberToggle")});
    m_remember->setAccessibleName(m_remember->text());
    rememberingLayout->addWidget(m_remember);
    m_statusRow = new QWidget(remembering);
    m_statusRow->setObjectName(QStringLiteral("thisMacStatusLine"));
    auto* statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    m_statusIcon = new QLabel(m_statusRow);
    statusLine->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
    m_statusText = new QLabel(m_statusRow);
    m_statusText->setTextFormat(Qt::PlainText);
    statusLine->addWidget(m_statusText, 1, Qt::AlignVCenter);
    rememberingLayout->addWidget(m_statusRow);
    m_oneLinerLabel = PrefsFormText::help(QString(), remembering);
    m_oneLinerLabel->setTextFormat(Qt::PlainText);
    rememberingLayout->addWidget(m_oneLinerLabel);
    rememberingLayout->addWidget(PrefsFormText::help(
        tr("Keeps a private diary of software that arrives or leaves, crashes, startup items, disk and battery trends, "
           "and \u2014 if you add folders \u2014 edit sessions. Records already on this computer, not a new "
           "surveillance channel. Small copies of shell and git config files are stored only if you later agree, so "
           "Kavo can show you the line that changed."),
        remembering));
    column->addWidget(remembering);

    // Folders to include.
    auto* folders = new QGroupBox(tr("Folders to include"), content);
    auto* foldersLayout = new QVBoxLayout(folders);
    auto* folderList = new QWidget(folders);
    folderList->setObjectName(QStringLiteral("thisMacFolderList"));
    folderList->setAccessibleName(tr("Folders to include"));
    auto* folderListLayout = new QVBoxLayout(folderList);
    folderListLayout->setContentsMargins(0, 0, 0, 0);
    folderListLayout->setSpacing(6);
    m_folderRows = new QVBoxLayout;
    m_folderRows->setSpacing(6);
    folderListLayout->addLayout(m_folderRows);
    m_foldersEmpty = PrefsFormText::help(
        tr("None yet. Adding a folder is what gives Kavo access \u2014 the list starts empty on purpose."),
        folderList);
    folderListLayout->addWidget(m_foldersEmpty);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->setSpacing(8);
    for (const QString& name : standardFolderNames()) {
        auto* button = new QPushButton(name, folderList);
        connect(button, &QPushButton::clicked, this, [this, name] { addStandardFolder(name); });
        folderButtons->addWidget(button);
        m_folderButtons.append(button);
    }
    m_addFolder = new QPushButton(tr("Add folder\u2026"), folderList);
    connect(m_addFolder, &QPushButton::clicked, this, &ThisMacPrefsPane::chooseFolder);
    folderButtons->addWidget(m_addFolder);
    folderButtons->addStretch(1);
    folderListLayout->addLayout(folderButtons);
    foldersLayout->addWidget(folderList);
    column->addWidget(folders);

    // What Kavo changed.
    auto* changed = new QGroupBox(tr("What Kavo changed"), content);
    changed->setObjectName(QStringLiteral("thisMacChangesList"));
    auto* changedLayout = new QVBoxLayout(changed);
    m_changeRows = new QVBoxLayout;
    m_changeRows->setSpacing(10);
    changedLayout->addLayout(m_changeRows);
    m_changesEmpty = PrefsFormText::note(QString(), changed);
    changedLayout->addWidget(m_changesEmpty);
    m_changesNoteLabel = PrefsFormText::help(QString(), changed);
    m_changesNoteLabel->setTextFormat(Qt::PlainText);
    changedLayout->addWidget(m_changesNoteLabel);
    column->addWidget(changed);

    // Forget, and the failure of the last save.
    auto* forgetRow = new QHBoxLayout;
    m_forget = new QPushButton(tr("Forget everything remembered"), content);
    m_forget->setObjectName(QStringLiteral("thisMacForgetButton"));
    m_forget->setAccessibleName(m_forget->text());
    // The warning red, deepened or lightened as far as the button's face (drawn a little lighter
    // than the palette's button colour) needs for its words to read.
    setTextColor(m_forget, ColorContrast::readableOn(KavoSystemColors::red(ThemeLookup::currentAppearance()),
                                                     m_forget->palette().color(QPalette::Button).lighter(140), 5.0));
    connect(m_forget, &QPushButton::clicked, this, &ThisMacPrefsPane::showForgetConfirm);
    forgetRow->addWidget(m_forget);
    forgetRow->addStretch(1);
    column->addLayout(forgetRow);
    m_failure = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), content);
    m_failure->setObjectName(QStringLiteral("thisMacSaveFailure"));
    column->addWidget(m_failure);
    column->addStretch(1);
    m_changeRowsTurn = new QTimer(this);
    m_changeRowsTurn->setSingleShot(true);
    m_changeRowsTurn->setInterval(0);
    connect(m_changeRowsTurn, &QTimer::timeout, this, &ThisMacPrefsPane::buildChangeRowsSlice);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - height())
            wantMoreChangeRows(kThisMacChangeRowBatch);
    });

    // Every load's end, the first and later reloads alike (the store's loading flag only falls once).
    if (m_viewModel)
        connect(m_viewModel, &PreferencesViewModel::loadFinished, this, &ThisMacPrefsPane::onStoreLoadingChanged);
    updateStatus();
    rebuildFolders();
    rebuildChanges();
    updateControls();
}

const QStringList& ThisMacPrefsPane::standardFolderNames()
{
    static const QStringList names{QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads")};
    return names;
}

QString ThisMacPrefsPane::forgetConfirmMessage()
{
    return tr("This deletes the private This Computer diary on this computer. It cannot be undone.");
}

QString ThisMacPrefsPane::offConfirmMessage()
{
    return tr("Remembering is off. You can also erase the diary now, or leave past records until you forget them later.");
}

void ThisMacPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOnAppear();
}

void ThisMacPrefsPane::refreshOnAppear()
{
    if (!m_viewModel || m_viewModel->isLoading())
        return;
    syncThisMacFromPrefs();
    m_loadedOnce = true;
    updateControls();
    loadChanges();
}

void ThisMacPrefsPane::onStoreLoadingChanged()
{
    // Only while on screen: the next appearance reads the store anyway.
    if (!isVisible())
        return;
    refreshOnAppear();
}

ThisMacPrefsPane::~ThisMacPrefsPane() = default;

void ThisMacPrefsPane::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_requests->run(PaneAction::quietly(std::move(body)));
}

// ---- The section ----------------------------------------------------------------------------

void ThisMacPrefsPane::syncThisMacFromPrefs()
{
    const QJsonObject section = m_viewModel ? m_viewModel->preferenceValue(kThisMacSection) : QJsonObject();
    m_preferences->load();
    m_statusLabel = stringMember(section, QStringLiteral("status_label"), tr("Not running"));
    m_statusSymbol = stringMember(section, QStringLiteral("status_symbol"), QStringLiteral("moon.zzz"));
    m_oneLiner = stringMember(section, QStringLiteral("one_liner"));
    updateStatus();
    rebuildFolders();
}

QJsonObject ThisMacPrefsPane::thisMacConfigPayload(std::optional<bool> enabled, std::optional<QStringList> folderRoots,
                                                   bool forgetAll) const
{
    QJsonObject section{
        {QStringLiteral("enabled"), enabled.value_or(m_thisMacEnabled)},
        {QStringLiteral("folder_roots"), QJsonArray::fromStringList(folderRoots.value_or(m_folderRoots))},
    };
    if (forgetAll)
        section.insert(QStringLiteral("forget_all"), true);
    return QJsonObject{{kThisMacSection, section}};
}

bool ThisMacPrefsPane::thisMacBusy() const
{
    return m_busy > 0 || m_preferences->isSaving(kThisMacEnabled);
}

void ThisMacPrefsPane::sectionSaveFinished(const QString& key, bool saved)
{
    // The stored section as the backend now has it: a refused change is not shown as kept.
    syncThisMacFromPrefs();
    if (!saved)
        setSaveFailure(m_preferences->refusal(key));
    updateControls();
    emit saveFinished(saved);
    // "Remembering is off." is said only once the backend has it.
    if (saved && key == kThisMacEnabled && !m_thisMacEnabled)
        showOffConfirm();
}

void ThisMacPrefsPane::saveFolders(const QStringList& roots)
{
    m_preferences->set(kThisMacFolderRoots, QJsonArray::fromStringList(roots));
}

void ThisMacPrefsPane::removeFolder(int position)
{
    if (position < 0 || position >= m_folderRoots.size())
        return;
    QStringList roots = m_folderRoots;
    roots.removeAt(position);
    saveFolders(roots);
}

void ThisMacPrefsPane::addStandardFolder(const QString& name)
{
    addChosenFolder(QDir::homePath() + QLatin1Char('/') + name);
}

void ThisMacPrefsPane::addChosenFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // Reading the folder once is harmless and mirrors the platform's access prompt; its
    // outcome does not matter.
    (void)QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList roots = m_folderRoots;
    if (!roots.contains(path))
        roots.append(path);
    saveFolders(roots);
}

void ThisMacPrefsPane::chooseFolder()
{
    auto* dialog = new QFileDialog(window(), tr("Choose a folder to include"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, tr("Add"));
    dialog->setToolTip(tr("Kavo will remember edit sessions in this folder."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(dialog, window());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { addChosenFolder(path); });
    dialog->open();
}

void ThisMacPrefsPane::forgetEverything()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    startTask([this, model](CancelToken token) -> QCoro::Task<> {
        ++m_busy;
        setSaveFailure(std::nullopt);
        updateControls();
        const std::optional<bool> noEnabled;
        const std::optional<QStringList> noRoots;
        const QJsonObject payload = thisMacConfigPayload(noEnabled, noRoots, true);
        QCoro::Task<bool> saving = model->saveAndWait(token, payload);
        const bool saved = co_await token.task(std::move(saving));
        syncThisMacFromPrefs();
        if (saved) {
            // A read begun before the diary was erased shows nothing of it.
            ++m_changesGeneration;
            m_changes.clear();
            m_changesNote.clear();
            rebuildChanges();
        } else {
            // Nothing was erased: the list stays as it is and the pane says so.
            setSaveFailure(tr("Could not forget what was remembered. Nothing was erased."));
        }
        --m_busy;
        updateControls();
        emit forgetFinished(saved);
    });
}

void ThisMacPrefsPane::showForgetConfirm()
{
    confirmForgetting(m_forgetConfirm, QMessageBox::Warning, tr("Forget everything remembered?"), forgetConfirmMessage(),
                      {.standard = QMessageBox::Cancel}, false);
}

void ThisMacPrefsPane::showOffConfirm()
{
    confirmForgetting(m_offConfirm, QMessageBox::Question, tr("Also forget what was already remembered?"),
                      offConfirmMessage(), {.text = tr("Keep records"), .role = QMessageBox::RejectRole}, true);
}

void ThisMacPrefsPane::confirmForgetting(PaneAlertPresenter& presenter, QMessageBox::Icon icon, const QString& title,
                                         const QString& text, const PaneAlertButton& notNow, bool notNowByDefault)
{
    PaneAlert confirm;
    confirm.icon = icon;
    confirm.show(title, text, {{tr("Forget everything"), QStringLiteral("forget"), QMessageBox::DestructiveRole}, notNow});
    if (notNowByDefault)
        confirm.defaultAnswer = notNow.answer;
    presenter.present(confirm, this, [this](const QString& answer) {
        if (answer == u"forget")
            forgetEverything();
    });
}

void ThisMacPrefsPane::setSaveFailure(const std::optional<QString>& failure)
{
    m_saveFailure = failure;
    PrefsFormText::setMessage(m_failure, failure.value_or(QString()));
}

// ---- Views ---------------------------------------------------------------------------------

void ThisMacPrefsPane::updateControls()
{
    const bool ready = m_loadedOnce;
    const bool idle = ready && !thisMacBusy();
    // Nothing is saved before the pane has read the stored section once.
    m_remember->setEnabled(ready);
    for (QPushButton* button : m_folderButtons)
        button->setEnabled(idle);
    m_addFolder->setEnabled(idle);
    m_forget->setEnabled(idle);
    for (QPushButton* remove : removeButtons())
        remove->setEnabled(idle);
}

void ThisMacPrefsPane::updateStatus()
{
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    m_statusIcon->setPixmap(SymbolIcon::pixmap(m_statusSymbol, secondary, 16, devicePixelRatioF()));
    m_statusText->setText(m_statusLabel);
    m_statusRow->setAccessibleName(m_statusLabel);
    m_oneLinerLabel->setText(m_oneLiner);
    m_oneLinerLabel->setVisible(!m_oneLiner.isEmpty());
}

QList<QPushButton*> ThisMacPrefsPane::removeButtons() const
{
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_folderRows->count(); ++i)
        if (QWidget* row = m_folderRows->itemAt(i)->widget())
            buttons += row->findChildren<QPushButton*>();
    return buttons;
}

void ThisMacPrefsPane::rebuildFolders()
{
    while (QLayoutItem* item = m_folderRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int position = 0; position < m_folderRoots.size(); ++position) {
        auto* row = new QWidget(m_foldersEmpty->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* path = new QLabel(row);
        path->setTextFormat(Qt::PlainText);
        path->setFont(KavoFonts::monospaced());
        path->setWordWrap(true);
        path->setText(thisMacWrappablePath(m_folderRoots[position]));
        path->setAccessibleName(m_folderRoots[position]);
        path->setToolTip(m_folderRoots[position]);
        // At most two lines.
        path->setMaximumHeight(2 * path->fontMetrics().lineSpacing() + 2);
        path->setMinimumWidth(80);
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(path, 1);
        auto* remove = new QPushButton(tr("Remove"), row);
        connect(remove, &QPushButton::clicked, this, [this, position] { removeFolder(position); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        m_folderRows->addWidget(row);
    }
    m_foldersEmpty->setVisible(m_folderRoots.isEmpty());
    updateControls();
}

QList<ThisMacChangeRow*> ThisMacPrefsPane::changeRows() const
{
    QList<ThisMacChangeRow*> rows;
    for (int i = 0; i < m_changeRows->count(); ++i) {
        QWidget* slice = m_changeRows->itemAt(i)->widget();
        QLayout* sliceRows = slice ? slice->layout() : nullptr;
        for (int j = 0; sliceRows && j < sliceRows->count(); ++j)
            if (auto* row = qobject_cast<ThisMacChangeRow*>(sliceRows->itemAt(j)->widget()))
                rows.append(row);
    }
    return rows;
}

void ThisMacPrefsPane::rebuildChanges()
{
    // Rows already built show the new list in place; those past its end go, and so do the boxes
    // they leave empty.
    const QList<ThisMacChangeRow*> rows = changeRows();
    const int kept = std::min<int>(rows.size(), m_changes.size());
    for (int i = 0; i < kept; ++i) {
        rows[i]->setChange(m_changes.at(i));
        rows[i]->setBusy(m_undoingID == m_changes.at(i).id);
    }
    for (int i = kept; i < rows.size(); ++i) {
        rows[i]->parentWidget()->layout()->removeWidget(rows[i]);
        rows[i]->hide();
        rows[i]->deleteLater();
    }
    for (int i = m_changeRows->count() - 1; i >= 0; --i) {
        QWidget* slice = m_changeRows->itemAt(i)->widget();
        if (slice && slice->layout()->count() == 0) {
            m_changeRows->removeWidget(slice);
            slice->hide();
            slice->deleteLater();
        }
    }
    m_wantedChangeRows = std::min<int>(m_changes.size(), std::max(kept, kThisMacChangeRowBatch));
    buildChangeRowsSlice();
    updateChangesTexts();
}

void ThisMacPrefsPane::wantMoreChangeRows(int count)
{
    const int wanted = std::min<int>(m_changes.size(), changeRows().size() + count);
    if (wanted <= m_wantedChangeRows)
        return;
    m_wantedChangeRows = wanted;
    if (!m_changeRowsTurn->isActive())
        m_changeRowsTurn->start();
}

void ThisMacPrefsPane::buildChangeRowsSlice()
{
    int built = changeRows().size();
    const int end = std::min(m_wantedChangeRows, built + kChangeRowsPerTurn);
    if (built >= end)
        return;
    // A turn's rows go into one box, shown as one: a row shown on its own would lay the whole
    // pane out again, once per row.
    auto* slice = new QWidget(m_changesEmpty->parentWidget());
    auto* sliceRows = new QVBoxLayout(slice);
    sliceRows->setContentsMargins(0, 0, 0, 0);
    sliceRows->setSpacing(m_changeRows->spacing());
    QElapsedTimer spent;
    spent.start();
    while (built < end && spent.nsecsElapsed() < kThisMacRowSliceNanoseconds) {
        const ThisMacChange& change = m_changes.at(built);
        sliceRows->addWidget(new ThisMacChangeRow(
            change, m_undoingID == change.id, [this](const ThisMacChange& shown) { undoChange(shown); }, slice));
        ++built;
    }
    m_changeRows->addWidget(slice);
    if (built < m_wantedChangeRows)
        m_changeRowsTurn->start();
}

void ThisMacPrefsPane::updateChangeRowsBusy()
{
    for (ThisMacChangeRow* row : changeRows())
        row->setBusy(m_undoingID == row->change().id);
}

void ThisMacPrefsPane::updateChangesTexts()
{
    m_changesEmpty->setText(m_changesLoaded
                                ? tr("Nothing right now. Settings Kavo changed appear here until you put them back.")
                                : tr("Checking\u2026"));
    m_changesEmpty->setVisible(m_changes.isEmpty());
    m_changesNoteLabel->setText(m_changesNote);
    m_changesNoteLabel->setVisible(!m_changesNote.isEmpty());
}

QMessageBox* ThisMacPrefsPane::forgetConfirmDialog() const
{
    return m_forgetConfirm.box();
}

QMessageBox* ThisMacPrefsPane::offConfirmDialog() const
{
    return m_offConfirm.box();
}
