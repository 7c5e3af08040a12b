#include "knowledge/KnowledgePrefsPane.h"

#include "app/AppCommands.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/FlowLayout.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "platform/Notifications.h"
#include "platform/OwnedTask.h"
#include "text/DesktopLinks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString kFirecrawlKey = QStringLiteral("firecrawl_api_key");
const QString kFirecrawlKeySet = QStringLiteral("firecrawl_api_key_set");
const QString kFirecrawlKeyClear = QStringLiteral("firecrawl_api_key_clear");
const QString kMaxOriginal = QStringLiteral("max_original_mb");
const QString kAutomationEnabled = QStringLiteral("automation_enabled");

struct KnowledgePrefsToggleSpec
{
    const char* key;
    bool fallback;
    const char* title;
    const char* help;
};

// A save outlives the pane that started it: it belongs to the preferences store and tells the
// pane, if it is still there, how it ended.
class KnowledgePrefsSaveRun : public QObject
{
public:
    KnowledgePrefsSaveRun(PreferencesViewModel* store, QJsonObject changes, bool reload,
                          std::function<void(bool)> done)
        : QObject(store)
    {
        QPointer<PreferencesViewModel> model(store);
        m_task.start([this, model, changes = std::move(changes), reload,
                      done = std::move(done)](CancelToken token) -> QCoro::Task<> {
            bool delivered = false;
            if (model) {
                QCoro::Task<bool> saving = model->saveAndWait(token, changes);
                delivered = co_await token.task(std::move(saving));
            }
            if (delivered && reload) {
                QCoro::Task<> reloading = reloadStoreAndWait(token, model);
                co_await token.task(std::move(reloading));
            }
            done(delivered);
            deleteLater();
        });
    }

private:
    OwnedTask m_task;
};

QLabel* knowledgePrefsCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(parent->font()));
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

QLabel* knowledgePrefsHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KavoFonts::callout(parent->font(), true));
    label->setContentsMargins(0, 10, 0, 0);
    return label;
}

// One extension of the supported formats, in a small tinted chip.
QLabel* knowledgePrefsFormatChip(const QString& extension, QWidget* parent)
{
    auto* chip = new QLabel(extension, parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
    chip->setContentsMargins(6, 3, 6, 3);
    chip->setMinimumWidth(72);
    chip->setAlignment(Qt::AlignCenter);
    ThemeLookup::bindTheme(chip, [chip](const KavoTheme& theme) {
        const QColor fill = withAlpha(theme.ink.secondary, 0.12);
        chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 4px; color: %5; }")
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alphaF())
                                .arg(theme.ink.primary.name()));
    });
    return chip;
}

} // namespace

KnowledgePrefsPane::KnowledgePrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Knowledge, parent), m_viewModel(viewModel), m_environment(environment),
      m_preferences(new DeclaredPreferences(viewModel, this))
{
    setObjectName(QStringLiteral("KnowledgePrefsPane"));
    setAutoFillBackground(true);
    build();
    // The pane's colours follow the theme; its children inherit them.
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::Base, theme.surface.raised);
        setPaletteColor(this, QPalette::Button, theme.surface.raised);
        // One colour for every group would draw a toggle that cannot change as one that can.
        QPalette colours = palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            colours.setColor(role, theme.ink.primary);
            colours.setColor(QPalette::Disabled, role, theme.ink.secondary);
        }
        colours.setColor(QPalette::PlaceholderText, theme.ink.secondary);
        setPalette(colours);
    });
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this,
                &KnowledgePrefsPane::syncFromPreferences);
        connect(m_viewModel, &PreferencesViewModel::prefsChanged, this, [this] {
            m_preferences->load();
            refreshControls();
        });
    }
    syncFromPreferences();
}

// MARK: reading rules

bool KnowledgePrefsPane::knowledgeFlag(const QJsonObject& section, const QString& key, bool fallback)
{
    const QJsonValue value = section.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

int KnowledgePrefsPane::knowledgeNumber(const QJsonObject& section)
{
    const QJsonValue value = section.value(kMaxOriginal);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return defaultMaxOriginalMB;
    const double number = std::trunc(value.toDouble());
    return int(std::clamp(number, -2.0e9, 2.0e9));
}

bool KnowledgePrefsPane::firecrawlKeySet(const QJsonObject& section)
{
    const QJsonValue value = section.value(kFirecrawlKeySet);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    return false;
}

int KnowledgePrefsPane::clampedMaxOriginal(int value)
{
    return std::clamp(value, 1, 2000);
}

QJsonObject KnowledgePrefsPane::sectionForWrite(const QJsonObject& held, const QString& key, const QJsonValue& value)
{
    QJsonObject section = held;
    // The backend keeps the key on file; a section write never carries it or its flag again.
    section.remove(kFirecrawlKey);
    section.remove(kFirecrawlKeySet);
    section.remove(kFirecrawlKeyClear);
    section.insert(key, value);
    return section;
}

QJsonObject KnowledgePrefsPane::sectionForKeySave(const QJsonObject& held, const QString& draft, bool clear)
{
    QJsonObject section = held;
    section.remove(kFirecrawlKeySet);
    const QString key = draft.trimmed();
    if (!key.isEmpty()) {
        section.insert(kFirecrawlKey, key);
        section.remove(kFirecrawlKeyClear);
    } else if (clear) {
        section.insert(kFirecrawlKeyClear, true);
        section.remove(kFirecrawlKey);
    }
    return section;
}

QJsonObject KnowledgePrefsPane::heldSection() const
{
    return m_viewModel ? m_viewModel->preferenceValue(QString::fromLatin1(sectionKey)) : QJsonObject();
}

// MARK: layout

void KnowledgePrefsPane::build()
{
    const PreferencesPageFrame page = makePreferencesPageFrame(this, {.spacing = 6, .pageMargins = QMargins()});
    QWidget* content = page.content;
    m_form = page.column;

    // Library
    auto* libraryTitle = new QLabel(tr("Library"), content);
    libraryTitle->setFont(KavoFonts::callout(font(), true));
    m_form->addWidget(libraryTitle);
    auto* libraryText = knowledgePrefsCaption(
        tr("Add, update, and remove libraries in the Library window. This pane controls background automation."), content);
    libraryText->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize));
    m_form->addWidget(libraryText);
    auto* openLibraryButton = new QPushButton(SymbolIcon::icon(QStringLiteral("books.vertical.fill")), tr("Open Library"), content);
    openLibraryButton->setObjectName(QStringLiteral("knowledgeOpenLibrary"));
    connect(openLibraryButton, &QPushButton::clicked, this, &KnowledgePrefsPane::openLibrary);
    m_form->addWidget(openLibraryButton, 0, Qt::AlignLeft);
    const QString outsideWorkspace = m_preferences->add(
        {QString::fromLatin1(outsideWorkspaceKey), false, tr("Allow adding documents outside workspace")},
        m_allowDigestOutsideWorkspace);
    m_outsideWorkspace = declaredCheckBox(m_preferences, outsideWorkspace, content, {.objectName = outsideWorkspace});
    m_outsideWorkspace->setToolTip(tr("Required to add documents from folders outside the Kavo workspace path."));
    m_form->addWidget(m_outsideWorkspace);

    // A flag of the section: awaited, put back when refused, "Saved." once the backend took it.
    // Its write is the section as held, without the key on file or its flag.
    auto addToggle = [this, content](const KnowledgePrefsToggleSpec& spec) {
        const QString key = QString::fromLatin1(spec.key);
        PreferenceDeclaration declaration{key, spec.fallback, tr(spec.title)};
        declaration.section = QString::fromLatin1(sectionKey);
        declaration.saving = PreferenceDeclaration::Saving::Awaited;
        declaration.afterAccepted = [this] { setAutomationStatus(tr("Saved.")); };
        // The automation switch's field, which the switches that depend on it follow.
        const QString name = key == kAutomationEnabled ? m_preferences->add(declaration, m_automationEnabled)
                                                       : m_preferences->add(declaration);
        m_preferences->saveTogether({name}, [this, key, name] {
            return QJsonObject{{QString::fromLatin1(sectionKey), sectionForWrite(heldSection(), key, m_preferences->value(name))}};
        });
        DeclaredControlOptions options{.objectName = key};
        if (key == QLatin1String("firecrawl_remote_extraction"))
            options.enabledWhen = [this] { return m_firecrawlApiKeySet; };
        else if (key == QLatin1String("watch_folders_enabled") || key == QLatin1String("heartbeat_stale_refresh_enabled")
                 || key == QLatin1String("auto_refresh_stale"))
            options.enabledWhen = [this] { return m_automationEnabled; };
        QCheckBox* toggle = declaredCheckBox(m_preferences, name, content, options);
        toggle->setToolTip(tr(spec.help));
        m_sectionToggles.append(toggle);
        m_form->addWidget(toggle);
    };

    // Chat
    m_form->addWidget(knowledgePrefsHeader(tr("Chat"), content));
    addToggle({"ambient_foreground_injection", true, "Let Kavo draw on your libraries during chat",
               "When on, Kavo may quietly include relevant excerpts from your libraries in chat and cite them when used."});
    m_form->addWidget(knowledgePrefsCaption(
        tr("Relevance-gated and off for task-like turns. Kavo cites your material in one short clause when it draws on "
           "a library — you can click through to the excerpt."),
        content));

    // Original files
    m_form->addWidget(knowledgePrefsHeader(tr("Original files"), content));
    addToggle({"store_originals", true, "Store original files",
               "Keep a copy of each imported file so Original still works if the folder moves."});
    m_maxOriginal = new QSpinBox(content);
    m_maxOriginal->setObjectName(kMaxOriginal);
    m_maxOriginal->setRange(1, 2000);
    m_maxOriginal->setSingleStep(10);
    m_maxOriginal->setPrefix(tr("Maximum size per file: "));
    m_maxOriginal->setSuffix(tr(" MB"));
    m_maxOriginal->setKeyboardTracking(false);
    connect(m_maxOriginal, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_syncing)
            setKnowledgeNumber(value);
    });
    m_form->addWidget(m_maxOriginal, 0, Qt::AlignLeft);
    m_form->addWidget(knowledgePrefsCaption(
        tr("Copies live in the library, not as a second Vault. Removing a library deletes Kavo’s copies only — your "
           "files stay where they are. Existing copies are not removed if you turn this off."),
        content));

    // Extract
    m_form->addWidget(knowledgePrefsHeader(tr("Extract"), content));
    auto* keyTitle = new QLabel(tr("Firecrawl API key"), content);
    keyTitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize));
    m_form->addWidget(keyTitle);
    m_keyField = new QLineEdit(content);
    m_keyField->setObjectName(QStringLiteral("firecrawlKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setAccessibleName(keyTitle->text());
    connect(m_keyField, &QLineEdit::textChanged, this, &KnowledgePrefsPane::refreshControls);
    connect(m_keyField, &QLineEdit::returnPressed, this, &KnowledgePrefsPane::saveFirecrawlKey);
    m_form->addWidget(m_keyField);
    auto* keyRow = new QHBoxLayout;
    auto* providerLink = new QLabel(QStringLiteral("<a href=\"https://www.firecrawl.dev/app/api-keys\">%1</a>")
                                        .arg(tr("Get a Firecrawl key").toHtmlEscaped()),
                                    content);
    providerLink->setFont(KavoFonts::caption(font()));
    providerLink->setTextFormat(Qt::RichText);
    AccessibleRole::showAs(providerLink, QAccessible::Link);
    providerLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(providerLink, &QLabel::linkActivated, this, [](const QString& link) {
        const QUrl url(link);
        if (url.scheme() == QLatin1String("https"))
            DesktopLinks::open(url);
    });
    keyRow->addWidget(providerLink);
    keyRow->addStretch(1);
    m_clearButton = new QPushButton(tr("Clear"), content);
    m_clearButton->setFlat(true);
    connect(m_clearButton, &QPushButton::clicked, this, &KnowledgePrefsPane::clearFirecrawlKey);
    keyRow->addWidget(m_clearButton);
    m_saveButton = new QPushButton(tr("Save"), content);
    m_saveButton->setFlat(true);
    connect(m_saveButton, &QPushButton::clicked, this, &KnowledgePrefsPane::saveFirecrawlKey);
    keyRow->addWidget(m_saveButton);
    m_form->addLayout(keyRow);
    addToggle({"firecrawl_remote_extraction", false, "Use Firecrawl",
               "Off keeps every file on this computer. On sends a copy of scanned or image-only pages to Firecrawl."});
    m_keyErrorLabel = new QLabel(content);
    m_keyErrorLabel->setObjectName(QStringLiteral("firecrawlKeyError"));
    m_keyErrorLabel->setTextFormat(Qt::PlainText);
    m_keyErrorLabel->setWordWrap(true);
    m_keyErrorLabel->setFont(KavoFonts::callout(font()));
    m_keyErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ThemeLookup::bindTheme(m_keyErrorLabel, [this](const KavoTheme& theme) { setTextColor(m_keyErrorLabel, theme.status.block); });
    m_form->addWidget(m_keyErrorLabel);
    m_form->addWidget(knowledgePrefsCaption(
        tr("Using Firecrawl sends a copy of the document off this computer to Firecrawl’s servers. Leave it off to keep "
           "every file on this computer. Office files still convert locally either way; Firecrawl is for scanned or "
           "image-only pages their hosted OCR can read."),
        content));

    // Automation
    m_form->addWidget(knowledgePrefsHeader(tr("Automation"), content));
    addToggle({"automation_enabled", false, "Enable knowledge automation",
               "Master switch for background freshness checks and folder watches."});
    addToggle({"watch_folders_enabled", false, "Watch library document folders",
               "When files change under a library document folder, check freshness and refresh or notify."});
    addToggle({"heartbeat_stale_refresh_enabled", false, "Background stale refresh",
               "Periodic bounded freshness sweep while the background runner is active."});
    addToggle({"auto_refresh_stale", true, "Auto-refresh changed documents",
               "When off, changed-document detection sends a notification instead of starting a refresh."});
    m_form->addWidget(knowledgePrefsCaption(
        tr("Automation toggles apply on the next heartbeat tick (about 5 minutes when off, configured interval when "
           "on). Folder watches pick up new libraries within about a minute."),
        content));
    m_statusLabel = knowledgePrefsCaption(QString(), content);
    m_statusLabel->setObjectName(QStringLiteral("knowledgeAutomationStatus"));
    m_form->addWidget(m_statusLabel);

    // Supported formats
    m_form->addWidget(knowledgePrefsHeader(tr("Supported formats"), content));
    m_form->addWidget(knowledgePrefsCaption(
        tr("Adding supports markdown, plain text, PDF, HTML, Office (docx/xlsx), email, and common images (OCR). Source "
           "code (.py, .swift, etc.) is not added to the library — use file tools and GitNexus for repos."),
        content));
    // The chips wrap to more rows where the page is narrow.
    auto* chipRow = new QWidget(content);
    auto* chips = new FlowLayout(6, chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const char* extension : {".md", ".txt", ".pdf", ".html", ".docx", ".png", ".jpg"})
        chips->addWidget(knowledgePrefsFormatChip(QString::fromLatin1(extension), chipRow));
    m_form->addWidget(chipRow);

    // Code & repos
    m_form->addWidget(knowledgePrefsHeader(tr("Code & repos"), content));
    m_form->addWidget(knowledgePrefsCaption(
        tr("Adding a whole codebase still will not give symbol-level call graphs. For structure, impact, and flows use "
           "GitNexus via Connected tools. For exact file content use Settings → Access (Allowed Directories) and "
           "read_file / search_filesystem."),
        content));
    auto* toolsButton = new QPushButton(SymbolIcon::icon(QStringLiteral("point.3.connected.trianglepath.dotted")),
                                        tr("Open Connected tools (GitNexus)"), content);
    connect(toolsButton, &QPushButton::clicked, this, &KnowledgePrefsPane::openConnectedTools);
    m_form->addWidget(toolsButton, 0, Qt::AlignLeft);
    auto* configNote = knowledgePrefsCaption(
        tr("Configure GitNexus in ~/.kavo/mcp_servers.json."), content);
    configNote->setFont(KavoFonts::caption2(font()));
    m_form->addWidget(configNote);
    m_form->addStretch(1);
}

QCheckBox* KnowledgePrefsPane::toggle(const QString& key) const
{
    if (key == QLatin1String(outsideWorkspaceKey))
        return m_outsideWorkspace;
    for (QCheckBox* box : m_sectionToggles) {
        if (box->objectName() == key)
            return box;
    }
    return nullptr;
}

void KnowledgePrefsPane::refreshControls()
{
    const QJsonObject section = heldSection();
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    m_maxOriginal->setValue(clampedMaxOriginal(knowledgeNumber(section)));
    m_syncing = wasSyncing;

    const bool fieldEmpty = m_keyField->text().isEmpty();
    setPlaceholderTextTold(m_keyField, m_firecrawlApiKeySet && fieldEmpty ? tr("Key on file — enter a new key to replace")
                                                                          : tr("Paste Firecrawl API key"));
    m_clearButton->setVisible(m_firecrawlApiKeySet || !fieldEmpty);
    m_keyErrorLabel->setText(m_firecrawlKeyError.value_or(QString()));
    m_keyErrorLabel->setVisible(m_firecrawlKeyError.has_value());
    m_statusLabel->setText(m_automationStatus);
    m_statusLabel->setVisible(!m_automationStatus.isEmpty());
}

// MARK: actions

void KnowledgePrefsPane::showEvent(QShowEvent* event)
{
    PreferencesPage::showEvent(event);
    if (!event->spontaneous())
        syncFromPreferences();
}

void KnowledgePrefsPane::syncFromPreferences()
{
    // Known before the switches show again: one of them follows it.
    m_firecrawlApiKeySet = firecrawlKeySet(heldSection());
    m_preferences->load();
    m_syncing = true;
    m_keyField->clear();
    m_syncing = false;
    m_clearFirecrawlOnSave = false;
    m_firecrawlKeyError.reset();
    refreshControls();
}

void KnowledgePrefsPane::setAutomationStatus(const QString& text)
{
    m_automationStatus = text;
    refreshControls();
}

void KnowledgePrefsPane::setKeyError(const std::optional<QString>& error)
{
    m_firecrawlKeyError = error;
    refreshControls();
}

void KnowledgePrefsPane::setKnowledgeNumber(int value)
{
    if (!m_viewModel)
        return;
    const QJsonObject section = sectionForWrite(heldSection(), kMaxOriginal, clampedMaxOriginal(value));
    QPointer<KnowledgePrefsPane> self(this);
    new KnowledgePrefsSaveRun(m_viewModel, QJsonObject{{QString::fromLatin1(sectionKey), section}}, false,
                              [self](bool delivered) {
                                  if (self && delivered)
                                      self->setAutomationStatus(tr("Saved."));
                                  else if (self)
                                      self->refreshControls();
                              });
}

void KnowledgePrefsPane::saveFirecrawlKey()
{
    if (!m_viewModel)
        return;
    const QString draft = m_keyField->text();
    const bool keySent = !draft.trimmed().isEmpty();
    const bool wasClear = !keySent && m_clearFirecrawlOnSave;
    const QJsonObject section = sectionForKeySave(heldSection(), draft, m_clearFirecrawlOnSave);
    QPointer<KnowledgePrefsPane> self(this);
    new KnowledgePrefsSaveRun(m_viewModel, QJsonObject{{QString::fromLatin1(sectionKey), section}}, true,
                              [self, keySent, wasClear](bool delivered) {
                                  if (self)
                                      self->finishKeySave(delivered, keySent, wasClear);
                              });
}

void KnowledgePrefsPane::finishKeySave(bool delivered, bool keySent, bool wasClear)
{
    if (!delivered) {
        setKeyError(tr("Could not save the Firecrawl key. Try again."));
        emit firecrawlKeySaveFinished();
        return;
    }
    syncFromPreferences();
    if (keySent && !m_firecrawlApiKeySet) {
        setKeyError(tr("Could not confirm the Firecrawl key was stored. Try Save again."));
    } else if (wasClear && m_firecrawlApiKeySet) {
        setKeyError(tr("Could not remove the Firecrawl key. Try Clear again."));
    } else {
        m_firecrawlKeyError.reset();
        setAutomationStatus(tr("Saved."));
    }
    emit firecrawlKeySaveFinished();
}

void KnowledgePrefsPane::clearFirecrawlKey()
{
    m_syncing = true;
    m_keyField->clear();
    m_syncing = false;
    m_clearFirecrawlOnSave = true;
    saveFirecrawlKey();
}

void KnowledgePrefsPane::openLibrary()
{
    if (m_environment.commands && m_environment.commands->onOpenKnowledgeLibrary) {
        m_environment.commands->onOpenKnowledgeLibrary(std::nullopt);
        return;
    }
    Notifications::post(KavoNotification::openKnowledgeLibrary);
}

void KnowledgePrefsPane::openConnectedTools()
{
    Notifications::post(KavoNotification::openMCPSettings);
}
