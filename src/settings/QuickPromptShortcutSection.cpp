#include "settings/QuickPromptShortcutSection.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/ShortcutText.h"
#include "platform/UserDefaults.h"
#include "settings/PrefsFormText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kGlobalHotkeyKey = QStringLiteral("global_hotkey");

} // namespace

QuickPromptShortcutSection::QuickPromptShortcutSection(HotkeyManager* hotkeyManager, QWidget* parent)
    : QGroupBox(tr("Quick prompt panel"), parent), m_hotkeyManager(hotkeyManager)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_recorder = new HotkeyPreferenceRecorder(this);
    m_recorder->setFixedSize(220, 26);
    m_recorder->setShortcutString(UserDefaults::standard().stringValue(kGlobalHotkeyKey, QStringLiteral("cmd+option+space")));
    m_recorder->onShortcutCommitted = [this](const QString& text) {
        UserDefaults::standard().setValue(kGlobalHotkeyKey, text);
        if (m_hotkeyManager)
            m_hotkeyManager->updateShortcut(text);
        refreshWarning();
    };
    form->addRow(tr("Global shortcut"), m_recorder);
    layout->addLayout(form);

    const QColor orange = KavoSystemColors::orange(ThemeLookup::currentAppearance());
    m_warning = new QWidget(this);
    m_warning->setObjectName(QStringLiteral("HotkeyWarningBox"));
    m_warning->setAttribute(Qt::WA_StyledBackground, true);
    m_warning->setStyleSheet(QStringLiteral("#HotkeyWarningBox { background: %1; border-radius: 8px; }")
                                 .arg(withAlpha(orange, 0.12).name(QColor::HexArgb)));
    auto* box = new QVBoxLayout(m_warning);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(8);
    auto* titleLine = new QHBoxLayout;
    auto* icon = new QLabel(m_warning);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 14, devicePixelRatioF()));
    auto* title = new QLabel(tr("This shortcut couldn\u2019t be registered"), m_warning);
    setTextColor(title, orange);
    titleLine->addWidget(icon);
    titleLine->addWidget(title, 1);
    box->addLayout(titleLine);
    m_explanation = new QLabel(m_warning);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(KavoFonts::caption(font()));
    box->addWidget(m_explanation);
    m_retry = new QPushButton(tr("Retry"), m_warning);
    connect(m_retry, &QPushButton::clicked, this, &QuickPromptShortcutSection::checkRegistration);
    box->addWidget(m_retry, 0, Qt::AlignLeft);
    layout->addWidget(m_warning);

    layout->addWidget(PrefsFormText::help(
        tr("Click the shortcut field, then press a combination. It must include %1, %2, or %3. The Quick "
           "Panel works from any app. If a shortcut does nothing, "
           "another app likely owns it; pick a different one.")
            .arg(ShortcutText::modifiersText(Qt::ControlModifier), ShortcutText::modifiersText(Qt::AltModifier),
                 ShortcutText::modifiersText(Qt::MetaModifier)),
        this));

    if (m_hotkeyManager)
        connect(m_hotkeyManager, &HotkeyManager::registrationStatusChanged, this, &QuickPromptShortcutSection::refreshWarning);
    refreshWarning();
}

bool QuickPromptShortcutSection::showsWarning() const
{
    return !m_warning->isHidden();
}

void QuickPromptShortcutSection::checkRegistration()
{
    if (!m_hotkeyManager || !m_hotkeyManager->didStart())
        return;
    m_hotkeyManager->installLocalKeyMonitor();
    if (m_hotkeyManager->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
        m_hotkeyManager->registerHotKey();
    refreshWarning();
}

QString QuickPromptShortcutSection::explanationText() const
{
    return m_explanation->text();
}

void QuickPromptShortcutSection::refreshWarning()
{
    const HotkeyManager::RegistrationStatus status =
        m_hotkeyManager ? m_hotkeyManager->registrationStatus() : HotkeyManager::RegistrationStatus::inactive();
    const bool unavailable = status.kind() == HotkeyManager::RegistrationStatus::Kind::unavailable;
    // Without an X11 display to grab on and without a portal that binds it, no combination could
    // be registered: the desktop is what lacks, not the key.
    if (unavailable && status.code() == HotkeyManager::kNoEventHandlerStatus)
        m_explanation->setText(tr("This desktop offers Kavo no system-wide shortcuts, so this one works only while Kavo "
                                  "is the active app."));
    else
        m_explanation->setText(tr("Another app is probably already using this combination. Pick a different shortcut "
                                  "above, then it will take effect immediately."));
    m_warning->setVisible(unavailable);
}
