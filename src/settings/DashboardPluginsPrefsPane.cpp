#include "settings/DashboardPluginsPrefsPane.h"

#include "app/DeclaredPreferences.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/ShortcutText.h"
#include "settings/PluginSheetParts.h"
#include "settings/PrefsFormText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyCombination>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kDashboardHotkeyDefaultsKey = QStringLiteral("dashboard_hotkey");

// Keys in the desktop's own names ("Shift+Alt+D"); modifiers alone read without a trailing "+".
QString dashboardKeysName(Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_unknown)
{
    if (key != Qt::Key_unknown)
        return ShortcutText::of(QKeySequence(QKeyCombination(modifiers, key)));
    return ShortcutText::modifiersText(modifiers);
}

} // namespace

DashboardPluginsPrefsPane::DashboardPluginsPrefsPane(PreferencesViewModel* viewModel,
    HotkeyManager* dashboardHotkeyManager, const PreferencesEnvironment& environment, QWidget* parent)
    : PluginsPrefsPane(Source::dashboardPlugins(), viewModel, environment, parent),
      m_dashboardHotkeyManager(dashboardHotkeyManager)
{
    setObjectName(QStringLiteral("DashboardPluginsPrefsPane"));
    m_preferences = new DeclaredPreferences(viewModel, this);
    m_preferences->add({.key = kDashboardHotkeyDefaultsKey,
                        .defaultValue = QStringLiteral("shift+option+d"),
                        .label = tr("Global shortcut"),
                        .storage = PreferenceDeclaration::Storage::UserDefaults},
                       m_shortcut);
    insertLeadingSection(makeShortcutSection());
    if (m_dashboardHotkeyManager) {
        connect(m_dashboardHotkeyManager, &HotkeyManager::registrationStatusChanged, this,
                &DashboardPluginsPrefsPane::updateHotkeyNote);
        connect(m_dashboardHotkeyManager, &HotkeyManager::localMonitorActiveChanged, this,
                &DashboardPluginsPrefsPane::updateHotkeyNote);
    }
    updateHotkeyNote();
}

QWidget* DashboardPluginsPrefsPane::makeShortcutSection()
{
    auto* shortcutBox = new QGroupBox(tr("Global shortcut"), this);
    auto* shortcutColumn = new QVBoxLayout(shortcutBox);
    auto* recorderRow = new QHBoxLayout;
    recorderRow->addWidget(new QLabel(m_preferences->label(kDashboardHotkeyDefaultsKey), shortcutBox));
    recorderRow->addStretch(1);
    // No declared control records a shortcut: the recorder shows and sets the declared field itself.
    m_recorder = new HotkeyPreferenceRecorder(shortcutBox);
    m_recorder->setFixedSize(220, 26);
    m_recorder->setShortcutString(m_shortcut);
    m_recorder->onShortcutCommitted = [this](const QString& shortcut) {
        m_preferences->set(kDashboardHotkeyDefaultsKey, shortcut);
        if (m_dashboardHotkeyManager)
            m_dashboardHotkeyManager->updateShortcut(shortcut);
        updateHotkeyNote();
    };
    recorderRow->addWidget(m_recorder);
    shortcutColumn->addLayout(recorderRow);
    shortcutColumn->addWidget(PrefsFormText::help(
        tr("Opens a compact floating dashboard from anywhere on your computer — works from any app. Shortcut must "
           "include %1, %2, or %3.")
            .arg(dashboardKeysName(Qt::ControlModifier), dashboardKeysName(Qt::AltModifier), dashboardKeysName(Qt::MetaModifier)),
        shortcutBox));
    m_hotkeyWarning = new QWidget(shortcutBox);
    m_hotkeyWarning->setObjectName(QStringLiteral("DashboardPrefsHotkeyWarning"));
    QVBoxLayout* warningColumn = pluginColumnLayout(m_hotkeyWarning, 8, QMargins(10, 10, 10, 10));
    auto* warningTitle = new QLabel(tr("This shortcut couldn’t be registered"), m_hotkeyWarning);
    warningColumn->addWidget(warningTitle);
    warningColumn->addWidget(pluginSheetText(
        tr("Another app already owns this combination — global-hotkey tools or window managers, and the screen "
           "reader (which uses %1). Pick a different shortcut above (%2-based combos are usually free). The in-app "
           "shortcut (View → Dashboard) still works when Kavo is focused.")
            .arg(dashboardKeysName(Qt::MetaModifier | Qt::AltModifier), dashboardKeysName(Qt::ShiftModifier | Qt::AltModifier)),
        KavoFonts::caption(m_hotkeyWarning->font()), m_hotkeyWarning));
    auto* retry = new QPushButton(tr("Retry"), m_hotkeyWarning);
    connect(retry, &QPushButton::clicked, this, &DashboardPluginsPrefsPane::retryHotkeyRegistration);
    warningColumn->addWidget(retry, 0, Qt::AlignLeft);
    shortcutColumn->addWidget(m_hotkeyWarning);
    m_hotkeyNote = PrefsFormText::help(QString(), shortcutBox);
    shortcutColumn->addWidget(m_hotkeyNote);
    shortcutColumn->addWidget(PrefsFormText::help(
        tr("Customize which keys summon the Dashboard from any app. Default is %1 — %2 is avoided because "
           "%3 is the screen reader modifier and is often claimed by global-hotkey tools. "
           "Saved in Settings → Dashboard.")
            .arg(dashboardKeysName(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_D),
                 dashboardKeysName(Qt::MetaModifier | Qt::AltModifier, Qt::Key_D),
                 dashboardKeysName(Qt::MetaModifier | Qt::AltModifier)),
        shortcutBox));

    ThemeLookup::bindTheme(this, [this, warningTitle](const KavoTheme&) {
        const QColor orange = KavoSystemColors::orange(ThemeLookup::currentAppearance());
        setTextColor(warningTitle, orange);
        m_hotkeyWarning->setStyleSheet(QStringLiteral("#DashboardPrefsHotkeyWarning { background: %1; border-radius: 8px; }")
                                           .arg(withAlpha(orange, 0.12).name(QColor::HexArgb)));
    });
    return shortcutBox;
}

QString DashboardPluginsPrefsPane::dashboardPluginsPath()
{
    return Source::dashboardPlugins().path();
}

void DashboardPluginsPrefsPane::retryHotkeyRegistration()
{
    if (!m_dashboardHotkeyManager || !m_dashboardHotkeyManager->didStart())
        return;
    m_dashboardHotkeyManager->installLocalKeyMonitor();
    if (m_dashboardHotkeyManager->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
        m_dashboardHotkeyManager->registerHotKey();
}

QString DashboardPluginsPrefsPane::hotkeyNoteText() const
{
    if (!m_dashboardHotkeyManager)
        return QString();
    const HotkeyManager::RegistrationStatus status = m_dashboardHotkeyManager->registrationStatus();
    if (status.kind() == HotkeyManager::RegistrationStatus::Kind::unavailable)
        return QString();
    if (m_dashboardHotkeyManager->localMonitorActive()
        && (!m_dashboardHotkeyManager->carbonEventHandlerReady()
            || status.kind() == HotkeyManager::RegistrationStatus::Kind::inactive))
        return tr("Shortcut works when Kavo is focused. For system-wide use, try a different combo if %1 does nothing "
                  "from other apps.")
            .arg(HotkeyManager::shortcutDisplayString(m_dashboardHotkeyManager->key()));
    return QString();
}

void DashboardPluginsPrefsPane::updateHotkeyNote()
{
    const bool unavailable = m_dashboardHotkeyManager
        && m_dashboardHotkeyManager->registrationStatus().kind() == HotkeyManager::RegistrationStatus::Kind::unavailable;
    m_hotkeyWarning->setVisible(unavailable);
    const QString note = hotkeyNoteText();
    m_hotkeyNote->setText(note);
    m_hotkeyNote->setVisible(!note.isEmpty());
}
