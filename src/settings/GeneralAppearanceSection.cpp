#include "settings/GeneralAppearanceSection.h"

#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "design/WidgetPalette.h"
#include "settings/PrefsFormText.h"
#include "settings/SegmentedPicker.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kRawLayoutKey = QStringLiteral("kavo_layout_v1");
const QString kDefaultPackID = QStringLiteral("default");
const QString kThemeKey = QStringLiteral("theme");
const QString kLightPackKey = QStringLiteral("ui_theme_pack_light");
const QString kDarkPackKey = QStringLiteral("ui_theme_pack_dark");

} // namespace

GeneralAppearanceSection::GeneralAppearanceSection(PreferencesViewModel* viewModel, ThemeController* themeController,
                                                   QWidget* parent)
    : QGroupBox(tr("Appearance"), parent), m_themeController(themeController),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    m_preferences->add({kThemeKey, QStringLiteral("system"), tr("Theme")}, m_themeValue);
    m_preferences->add({kLightPackKey, kDefaultPackID, tr("Light theme pack")}, m_lightPackID);
    m_preferences->add({kDarkPackKey, kDefaultPackID, tr("Dark theme pack")}, m_darkPackID);
    PreferenceDeclaration windowLayout{kRawLayoutKey, QStringLiteral("modern"), tr("Window layout")};
    windowLayout.storage = PreferenceDeclaration::Storage::UserDefaults;
    // Any stored text but "modern" is the classic layout.
    windowLayout.read = [](const QJsonValue& stored) -> QJsonValue {
        if (stored.isUndefined() || stored.toString() == QLatin1String("modern"))
            return QStringLiteral("modern");
        return QStringLiteral("classic");
    };
    m_preferences->add(std::move(windowLayout), m_layoutValue);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_layout = new SegmentedPicker({{QStringLiteral("classic"), tr("Classic")}, {QStringLiteral("modern"), tr("Modern")}}, this);
    m_layout->setValue(m_layoutValue);
    connect(m_layout, &SegmentedPicker::picked, this, [this](const QString& value) { m_preferences->set(kRawLayoutKey, value); });
    form->addRow(m_preferences->label(kRawLayoutKey), m_layout);
    layout->addLayout(form);
    layout->addWidget(PrefsFormText::help(
        tr("Modern floats the conversation list and Activity over one continuous canvas, with a wider reading column "
           "and the Activity panel closed until you want it. Classic keeps the three fixed columns. Switching takes "
           "effect right away \u2014 nothing about your conversations changes."),
        this));

    auto* themeForm = new QFormLayout;
    m_theme = new SegmentedPicker({{QStringLiteral("light"), tr("Light")},
                                   {QStringLiteral("dark"), tr("Dark")},
                                   {QStringLiteral("system"), tr("System")}},
                                  this);
    m_theme->setValue(m_themeValue);
    connect(m_theme, &SegmentedPicker::picked, this, [this](const QString& value) {
        m_preferences->set(kThemeKey, value);
        EffectiveAppearance::shared().applyPreference(value);
    });
    themeForm->addRow(m_preferences->label(kThemeKey), m_theme);
    m_lightPack = new QComboBox(this);
    m_darkPack = new QComboBox(this);
    connect(m_lightPack, &QComboBox::activated, this, [this](int index) { pickPack(true, m_lightPack->itemData(index).toString()); });
    connect(m_darkPack, &QComboBox::activated, this, [this](int index) { pickPack(false, m_darkPack->itemData(index).toString()); });
    themeForm->addRow(m_preferences->label(kLightPackKey), m_lightPack);
    themeForm->addRow(m_preferences->label(kDarkPackKey), m_darkPack);
    layout->addLayout(themeForm);

    const QColor orange = KavoSystemColors::orange(ThemeController::currentAppearance());
    m_packErrorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(m_packErrorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel(m_packErrorRow);
    warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 12, devicePixelRatioF()));
    m_packError = new QLabel(m_packErrorRow);
    m_packError->setTextFormat(Qt::PlainText);
    m_packError->setWordWrap(true);
    m_packError->setFont(KavoFonts::caption(font()));
    setTextColor(m_packError, orange);
    errorLine->addWidget(warning, 0, Qt::AlignTop);
    errorLine->addWidget(m_packError, 1);
    layout->addWidget(m_packErrorRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* reveal = new QPushButton(tr("Reveal user theme packs\u2026"), this);
    auto* reload = new QPushButton(tr("Reload themes"), this);
    m_reset = new QPushButton(tr("Reset to Default"), this);
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (m_themeController)
            m_themeController->revealUserPacksFolder();
    });
    connect(reload, &QPushButton::clicked, this, [this] {
        if (m_themeController)
            m_themeController->reloadPacks();
    });
    connect(m_reset, &QPushButton::clicked, this, &GeneralAppearanceSection::resetPacks);
    buttons->addWidget(reveal);
    buttons->addWidget(reload);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(PrefsFormText::help(
        tr("Theme packs recolor status, trust, and activity indicators. Add packs to ~/.kavo/ThemePacks/ as one folder "
           "per pack \u2014 each folder holds one kavo-theme.json."),
        this));

    if (m_themeController) {
        connect(m_themeController, &ThemeController::availablePacksChanged, this, &GeneralAppearanceSection::refreshPackPickers);
        connect(m_themeController, &ThemeController::lightPackErrorChanged, this, &GeneralAppearanceSection::refreshPackError);
        connect(m_themeController, &ThemeController::darkPackErrorChanged, this, &GeneralAppearanceSection::refreshPackError);
        connect(m_themeController, &ThemeController::appearanceChanged, this, &GeneralAppearanceSection::refreshPackError);
    }
    refreshPackPickers();
    refreshPackError();
    refreshEnabled();
}

QList<QPair<QString, QString>> GeneralAppearanceSection::packOptions(const QList<ThemePackSummary>& packs, const QString& selected)
{
    QList<QPair<QString, QString>> options;
    bool found = false;
    for (const ThemePackSummary& pack : packs) {
        const QString label = pack.source == ThemePackSummary::Source::User ? pack.name + QStringLiteral(" (user)") : pack.name;
        options.append({pack.id, label});
        found = found || pack.id == selected;
    }
    if (!found)
        options.append({selected, selected + QStringLiteral(" (missing)")});
    return options;
}

void GeneralAppearanceSection::fillPackPicker(QComboBox* picker, const QString& selected)
{
    const QList<ThemePackSummary> packs = m_themeController ? m_themeController->availablePacks() : QList<ThemePackSummary>();
    const QSignalBlocker block(picker);
    picker->clear();
    for (const auto& option : packOptions(packs, selected))
        picker->addItem(option.second, option.first);
    picker->setCurrentIndex(picker->findData(selected));
}

void GeneralAppearanceSection::refreshPackPickers()
{
    fillPackPicker(m_lightPack, m_lightPackID);
    fillPackPicker(m_darkPack, m_darkPackID);
}

void GeneralAppearanceSection::refreshPackError()
{
    std::optional<QString> error;
    if (m_themeController)
        error = m_themeController->appearance() == KavoAppearance::Dark ? m_themeController->darkPackError()
                                                                         : m_themeController->lightPackError();
    m_packError->setText(error.value_or(QString()));
    m_packErrorRow->setVisible(error.has_value());
}

void GeneralAppearanceSection::load()
{
    m_preferences->load();
    refreshEnabled();
    m_theme->setValue(m_themeValue);
    refreshPackPickers();
    if (m_themeController)
        m_themeController->setPackIDs(m_lightPackID, m_darkPackID);
    EffectiveAppearance::shared().applyPreference(m_themeValue);
}

void GeneralAppearanceSection::refreshEnabled()
{
    // Until the store holds the backend's values, a change would write defaults over them.
    const bool editable = m_preferences->hasLoaded();
    m_theme->setEnabled(editable);
    m_lightPack->setEnabled(editable);
    m_darkPack->setEnabled(editable);
    m_reset->setEnabled(editable);
}

void GeneralAppearanceSection::pickPack(bool light, const QString& id)
{
    if (id == (light ? m_lightPackID : m_darkPackID))
        return;
    m_preferences->set(light ? kLightPackKey : kDarkPackKey, id);
    if (m_themeController)
        m_themeController->setPackIDs(m_lightPackID, m_darkPackID);
    refreshPackPickers();
}

void GeneralAppearanceSection::resetPacks()
{
    // Both packs go back in one save.
    m_preferences->set({{kLightPackKey, kDefaultPackID}, {kDarkPackKey, kDefaultPackID}});
    if (m_themeController)
        m_themeController->setPackIDs(kDefaultPackID, kDefaultPackID);
    refreshPackPickers();
}
