#include "settings/SoftwarePrefsPane.h"

#include "app/PreferencesPageFrame.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/AccessibleNameFallback.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/SoftwarePrefsModel.h"
#include "text/DesktopLinks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kHyperframesProjectURL = QStringLiteral("https://github.com/heygen-com/hyperframes");

// captionLine: a caption kept to one line.
enum class SoftwareTextStyle { body, caption, captionLine, caption2 };

QLabel* softwareText(const QString& text, SoftwareTextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style != SoftwareTextStyle::captionLine);
    if (style == SoftwareTextStyle::caption || style == SoftwareTextStyle::captionLine)
        label->setFont(KavoFonts::caption(label->font()));
    else if (style == SoftwareTextStyle::caption2)
        label->setFont(KavoFonts::caption2(label->font()));
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

QLabel* softwareHeadline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KavoFonts::withPixelSize(label->font(), KavoFonts::kBodyPixelSize, true));
    return label;
}

QLabel* softwareStateLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = KavoFonts::withPixelSize(label->font(), KavoFonts::kSubheadlinePixelSize);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QHBoxLayout* softwareRow(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A row of `items` from the left, the rest of its width left empty.
QWidget* softwareItemRow(std::initializer_list<QWidget*> items, int spacing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = softwareRow(row, spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    layout->addStretch(1);
    return row;
}

void softwareSetSymbol(QLabel* icon, const QString& symbol)
{
    icon->setPixmap(SymbolIcon::pixmap(symbol, ThemeLookup::currentTheme().ink.secondary, 12, icon->devicePixelRatioF()));
}

// One runtime's group: its headline and what it is, above the rows its builder adds.
struct SoftwareSection
{
    QGroupBox* box;
    QVBoxLayout* layout;
};

SoftwareSection softwareSection(const QString& title, const QString& headline, const QString& about, QWidget* parent)
{
    auto* section = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(section);
    layout->setSpacing(10);
    layout->setContentsMargins(12, 4 + 12, 12, 4 + 8);
    layout->addWidget(softwareHeadline(headline, section));
    layout->addWidget(softwareText(about, SoftwareTextStyle::body, section));
    return {section, layout};
}

} // namespace

SoftwarePrefsPane::SoftwarePrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Software, parent), m_model(new SoftwarePrefsModel(viewModel, this))
{
    setObjectName(QStringLiteral("SoftwarePrefsPane"));
    const auto [scroll, content, column] = makePreferencesPageFrame(this);
    column->addWidget(buildChatterbox(content));
    column->addWidget(buildHyperframes(content));
    column->addStretch(1);
    connect(m_model, &SoftwarePrefsModel::changed, this, &SoftwarePrefsPane::render);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { render(); });
}

SoftwarePrefsPane::~SoftwarePrefsPane() = default;

void SoftwarePrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An alert raised while the pane was hidden comes up now.
    presentAlerts();
    m_model->appear();
}

void SoftwarePrefsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->disappear();
}

QWidget* SoftwarePrefsPane::buildChatterbox(QWidget* parent)
{
    const auto [section, layout] = softwareSection(
        tr("Blessed Optional Software"), tr("Chatterbox TTS"),
        tr("MIT-licensed optional runtime for reference-audio voice cloning. Installs into ~/.kavo/chatterbox-venv (not the "
           "default backend environment)."),
        parent);
    m_installedLabel = softwareStateLabel(nullptr);
    m_installingLabel = softwareText(tr("Installing..."), SoftwareTextStyle::captionLine, nullptr);
    m_spinner = new InlineSpinner;
    layout->addWidget(softwareItemRow({m_installedLabel, m_installingLabel, m_spinner}, 8, section));
    m_voiceCount = softwareText(QString(), SoftwareTextStyle::caption, section);
    layout->addWidget(m_voiceCount);
    m_statusMessage = softwareText(QString(), SoftwareTextStyle::caption, section);
    layout->addWidget(m_statusMessage);
    m_refreshButton = new QPushButton(tr("Refresh Status"));
    m_installButton = new QPushButton;
    m_removeButton = new QPushButton(tr("Remove\u2026"));
    // The pane holds two tools with the same buttons: the names say which tool each acts on.
    m_refreshButton->setAccessibleName(tr("Refresh Status of Chatterbox"));
    m_removeButton->setAccessibleName(tr("Remove Chatterbox\u2026"));
    connect(m_refreshButton, &QPushButton::clicked, m_model, &SoftwarePrefsModel::loadChatterboxStatus);
    connect(m_installButton, &QPushButton::clicked, m_model, &SoftwarePrefsModel::installChatterbox);
    connect(m_removeButton, &QPushButton::clicked, this, &SoftwarePrefsPane::confirmChatterboxRemoval);
    layout->addWidget(softwareItemRow({m_refreshButton, m_installButton, m_removeButton}, 10, section));
    layout->addWidget(softwareText(tr("Optional env vars before install: HF_TOKEN for authenticated model pulls, and "
                                      "HTTPS_PROXY/HTTP_PROXY for corporate networks."),
                                   SoftwareTextStyle::caption2, section));
    m_logPath = softwareText(QString(), SoftwareTextStyle::caption2, section);
    layout->addWidget(m_logPath);
    m_howTo = softwareText(tr("How to use it: open Audio \u2192 Text-to-Speech, set TTS engine to Chatterbox, click Add "
                              "Chatterbox voice\u2026 with a short WAV or MP3 reference clip (about 5\u201315 seconds "
                              "works well), pick that profile, then turn on Speak agent replies if you want replies read "
                              "aloud."),
                           SoftwareTextStyle::caption, section);
    layout->addWidget(m_howTo);
    return section;
}

QWidget* SoftwarePrefsPane::buildHyperframes(QWidget* parent)
{
    const auto [section, layout] = softwareSection(
        tr("Hyperframes \u2014 HTML-to-Video"), tr("Hyperframes"),
        tr("Apache 2.0 HTML-to-video renderer. Offline rendering after initial setup. Installs Node.js, Chromium, and "
           "FFmpeg under ~/.kavo/hyperframes."),
        parent);
    m_hfInstalledLabel = softwareStateLabel(nullptr);
    m_hfVersion = softwareText(QString(), SoftwareTextStyle::captionLine, nullptr);
    m_hfInstallingLabel = softwareText(tr("Installing\u2026"), SoftwareTextStyle::captionLine, nullptr);
    m_hfSpinner = new InlineSpinner;
    layout->addWidget(
        softwareItemRow({m_hfInstalledLabel, m_hfVersion, m_hfInstallingLabel, m_hfSpinner}, 8, section));

    // Each prerequisite: its found or missing symbol, then its name.
    const auto prerequisite = [](QLabel*& icon, QLabel* text) {
        icon = new QLabel;
        auto* item = new QWidget;
        QHBoxLayout* itemLayout = softwareRow(item, 4);
        itemLayout->addWidget(icon);
        itemLayout->addWidget(text);
        return item;
    };
    m_hfNodeText = softwareText(QString(), SoftwareTextStyle::captionLine, nullptr);
    QWidget* node = prerequisite(m_hfNodeIcon, m_hfNodeText);
    QWidget* ffmpeg = prerequisite(m_hfFfmpegIcon, softwareText(tr("FFmpeg"), SoftwareTextStyle::captionLine, nullptr));
    QWidget* chrome = prerequisite(m_hfChromeIcon, softwareText(tr("Chrome"), SoftwareTextStyle::captionLine, nullptr));
    m_hfPrerequisiteRow = softwareItemRow({node, ffmpeg, chrome}, 12, section);
    layout->addWidget(m_hfPrerequisiteRow);

    m_hfStatusMessage = softwareText(QString(), SoftwareTextStyle::caption, section);
    layout->addWidget(m_hfStatusMessage);
    m_hfRefreshButton = new QPushButton(tr("Refresh Status"));
    m_hfInstallButton = new QPushButton;
    m_hfDiagnosticsButton = new QPushButton(tr("Diagnostics"));
    m_hfRemoveButton = new QPushButton(tr("Remove\u2026"));
    m_hfRefreshButton->setAccessibleName(tr("Refresh Status of Hyperframes"));
    m_hfDiagnosticsButton->setAccessibleName(tr("Diagnostics of Hyperframes"));
    m_hfRemoveButton->setAccessibleName(tr("Remove Hyperframes\u2026"));
    connect(m_hfRefreshButton, &QPushButton::clicked, m_model, &SoftwarePrefsModel::loadHyperframesStatus);
    connect(m_hfInstallButton, &QPushButton::clicked, m_model, &SoftwarePrefsModel::installHyperframes);
    connect(m_hfDiagnosticsButton, &QPushButton::clicked, m_model, &SoftwarePrefsModel::runHyperframesDiagnostics);
    connect(m_hfRemoveButton, &QPushButton::clicked, this, &SoftwarePrefsPane::confirmHyperframesRemoval);
    layout->addWidget(softwareItemRow({m_hfRefreshButton, m_hfInstallButton, m_hfDiagnosticsButton, m_hfRemoveButton},
                                      10, section));
    m_hfPrerequisites = softwareText(
        tr("Prerequisites: Node.js 22+, FFmpeg (installed automatically via Kavo's private package folder)."),
        SoftwareTextStyle::caption2, section);
    layout->addWidget(m_hfPrerequisites);
    m_hfLogPath = softwareText(QString(), SoftwareTextStyle::caption2, section);
    layout->addWidget(m_hfLogPath);
    m_hfAbout = softwareText(tr("The agent can create HTML video compositions and render them offline. Ask it to make a "
                                "video using Hyperframes."),
                             SoftwareTextStyle::caption, section);
    layout->addWidget(m_hfAbout);
    auto* link = new QPushButton(tr("Hyperframes on GitHub"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(KavoFonts::caption2(link->font()));
    connect(link, &QPushButton::clicked, this, [] { DesktopLinks::open(QUrl(kHyperframesProjectURL)); });
    layout->addWidget(softwareItemRow({link}, 0, section));
    return section;
}

void SoftwarePrefsPane::render()
{
    const SoftwarePrefsState& s = m_model->state();
    const bool busy = s.chatterboxBusy();
    m_installedLabel->setText(s.installed ? tr("Installed") : tr("Not installed"));
    m_installingLabel->setVisible(s.installing);
    m_spinner->setVisible(busy);
    m_voiceCount->setText(tr("Voice profiles: ") + QString::number(s.voiceCount));
    m_statusMessage->setText(s.statusMessage);
    m_statusMessage->setVisible(!s.statusMessage.isEmpty());
    m_refreshButton->setEnabled(!busy);
    m_installButton->setText(s.installed ? tr("Reinstall") : tr("Install"));
    setAccessibleNameOnChange(m_installButton, s.installed ? tr("Reinstall Chatterbox") : tr("Install Chatterbox"));
    m_installButton->setEnabled(!busy);
    m_removeButton->setEnabled(!busy && s.installed);
    m_logPath->setText(tr("Install logs: ") + s.installLogPath);
    m_howTo->setVisible(s.installed);

    const bool hfBusy = s.hyperframesBusy();
    m_hfInstalledLabel->setText(s.hfInstalled ? tr("Installed") : tr("Not installed"));
    m_hfVersion->setText(QStringLiteral("v") + s.hfVersion);
    m_hfVersion->setVisible(!s.hfVersion.isEmpty());
    m_hfInstallingLabel->setVisible(s.hfInstalling);
    m_hfSpinner->setVisible(hfBusy);
    m_hfPrerequisiteRow->setVisible(s.hfInstalled);
    m_hfNodeText->setText(s.hfNodeVersion.isEmpty() ? tr("Node") : tr("Node ") + s.hfNodeVersion);
    softwareSetSymbol(m_hfNodeIcon, s.hfNodeVersion.isEmpty() ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.circle"));
    softwareSetSymbol(m_hfFfmpegIcon, s.hfFfmpegFound ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"));
    softwareSetSymbol(m_hfChromeIcon, s.hfChromeFound ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"));
    m_hfStatusMessage->setText(s.hfStatusMessage);
    m_hfStatusMessage->setVisible(!s.hfStatusMessage.isEmpty());
    m_hfRefreshButton->setEnabled(!hfBusy);
    m_hfInstallButton->setText(s.hfInstalled ? tr("Reinstall") : tr("Install"));
    setAccessibleNameOnChange(m_hfInstallButton, s.hfInstalled ? tr("Reinstall Hyperframes") : tr("Install Hyperframes"));
    m_hfInstallButton->setEnabled(!hfBusy);
    m_hfDiagnosticsButton->setEnabled(!hfBusy && s.hfInstalled);
    m_hfRemoveButton->setEnabled(!hfBusy && s.hfInstalled);
    m_hfPrerequisites->setVisible(!s.hfInstalled);
    m_hfLogPath->setText(tr("Install logs: ") + s.hfInstallLogPath);
    m_hfAbout->setVisible(s.hfInstalled);
    presentAlerts();
}

void SoftwarePrefsPane::presentAlerts()
{
    m_chatterboxAlert.present(m_model->state().chatterboxAlert, this,
                              [this](const QString&) { m_model->dismissChatterboxAlert(); });
    m_hfAlert.present(m_model->state().hfAlert, this, [this](const QString&) { m_model->dismissHyperframesAlert(); });
}

void SoftwarePrefsPane::confirmChatterboxRemoval()
{
    confirmRemoval(tr("Remove Chatterbox?"), tr("This removes the optional Chatterbox venv from ~/.kavo/chatterbox-venv."),
                   tr("Also clear cached Hugging Face models"), m_model->state().clearCacheOnRemove,
                   &SoftwarePrefsModel::removeChatterbox);
}

void SoftwarePrefsPane::confirmHyperframesRemoval()
{
    confirmRemoval(tr("Remove Hyperframes?"), tr("This removes the Hyperframes installation from ~/.kavo/hyperframes."),
                   tr("Also delete downloaded Chrome browser cache"), m_model->state().hfClearCacheOnRemove,
                   &SoftwarePrefsModel::removeHyperframes);
}

void SoftwarePrefsPane::confirmRemoval(const QString& title, const QString& text, const QString& clearCacheText,
                                       bool clearCacheOn, void (SoftwarePrefsModel::*remove)(bool clearCache))
{
    PaneAlert confirm;
    confirm.icon = QMessageBox::Warning;
    confirm.show(title, text, {{tr("Remove"), QStringLiteral("remove"), QMessageBox::DestructiveRole},
                               {tr("Cancel"), QString(), QMessageBox::RejectRole}});
    confirm.checkBox = PaneAlertCheckBox{.text = clearCacheText, .checked = clearCacheOn};
    m_confirm.present(confirm, this, [this, remove](const QString& answer, bool clearCache) {
        if (answer == u"remove")
            (m_model->*remove)(clearCache);
    });
}
