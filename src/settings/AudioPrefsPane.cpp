#include "settings/AudioPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/SpeechSynthesisPlugin.h"
#include "settings/AudioPrefsModel.h"
#include "settings/AudioPrefsTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// The four notice styles of the pane: caption or the smaller caption, wrapping to full height or
// not. A notice without full height still wraps where the row is narrower than its text (large
// text), rather than widen the pane past the window.
enum class AudioNoticeStyle { captionFull, captionLine, caption2Full, caption2Line };

QLabel* audioNotice(const QString& text, AudioNoticeStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    const bool small = style == AudioNoticeStyle::caption2Full || style == AudioNoticeStyle::caption2Line;
    label->setFont(small ? KavoFonts::caption2(label->font()) : KavoFonts::caption(label->font()));
    label->setWordWrap(true);
    ThemeLookup::bindTheme(label, [label](const KavoTheme& theme) { setTextColor(label, theme.ink.secondary); });
    return label;
}

QWidget* audioPickerRow(const QString& title, QWidget* picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    layout->addWidget(label);
    layout->addStretch(1);
    picker->setParent(row);
    picker->setAccessibleName(title);
    layout->addWidget(picker);
    return row;
}

// A caption line with a leading symbol.
QWidget* audioSymbolRow(const QString& symbol, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    ThemeLookup::bindTheme(icon, [icon, symbol](const KavoTheme& theme) {
        icon->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, 14, icon->devicePixelRatioF()));
    });
    layout->addWidget(icon, 0, Qt::AlignTop);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

QWidget* audioButtonRow(std::initializer_list<QWidget*> items, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* item : items) {
        item->setParent(row);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

// (label, value, divider) rows of a picker; rebuilt only when the rows change.
struct AudioPickerItem
{
    QString label;
    QString value;
    bool divider = false;
};

void audioFillPicker(QComboBox* picker, const QList<AudioPickerItem>& items, const QString& selected)
{
    const QSignalBlocker block(picker);
    QStringList key;
    for (const AudioPickerItem& item : items)
        key << (item.divider ? QStringLiteral("\x1f") : item.value + u'\x1e' + item.label);
    const QString joined = key.join(u'\x1d');
    if (picker->property("audioItems").toString() != joined || picker->count() != items.size()) {
        picker->clear();
        for (const AudioPickerItem& item : items) {
            if (item.divider)
                picker->insertSeparator(picker->count());
            else
                picker->addItem(item.label, item.value);
        }
        picker->setProperty("audioItems", joined);
    }
    int index = -1;
    for (int i = 0; i < picker->count(); ++i)
        if (!picker->itemData(i).isNull() && picker->itemData(i).toString() == selected)
            index = i;
    picker->setCurrentIndex(index);
}

// A stepper of the declared number `key`, in `step`s within [minimum, maximum]; a stored value
// outside them is shown as stored (the load never clamps), an edit is brought within them.
QSpinBox* audioStepper(DeclaredPreferences* preferences, const QString& key, int minimum, int maximum, int step,
                       const QString& prefix, const QString& suffix, QWidget* parent)
{
    const auto clamped = [preferences, key, minimum, maximum](const QJsonValue& value) {
        preferences->set(key, qBound(qint64(minimum), value.toInteger(), qint64(maximum)));
    };
    return declaredSpinBox(preferences, key, parent,
                           {.minimum = -1000000, .maximum = 1000000, .step = double(step), .prefix = prefix,
                            .suffix = suffix, .edited = clamped});
}

// A picker whose chosen item is the declared string `key`.
void audioPickerEdits(QComboBox* picker, DeclaredPreferences* preferences, const QString& key)
{
    QObject::connect(picker, &QComboBox::activated, picker, [picker, preferences, key](int index) {
        preferences->set(key, picker->itemData(index).toString());
    });
}

// A field whose submitted text (Return) is the declared string `key`.
void audioFieldSubmits(QLineEdit* field, DeclaredPreferences* preferences, const QString& key)
{
    QObject::connect(field, &QLineEdit::returnPressed, field, [field, preferences, key] {
        preferences->set(key, field->text());
        field->setModified(false);
    });
}

void audioSetFieldText(QLineEdit* field, const QString& text)
{
    if (field->hasFocus() && field->isModified())
        return; // the user is typing; a submit decides
    const QSignalBlocker block(field);
    field->setText(text);
}

// An existing file chosen in Qt's own dialog over `pane`, handed to `picked`.
void audioChooseFile(QWidget* pane, const QString& title, const QString& filter, AudioPrefsModel* model,
                     void (AudioPrefsModel::*picked)(const QString& path))
{
    auto* dialog = new QFileDialog(pane, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    QObject::connect(dialog, &QFileDialog::fileSelected, model, picked);
    dialog->open();
}

} // namespace

AudioPrefsPane::AudioPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Audio, parent), m_model(new AudioPrefsModel(viewModel, this))
{
    setObjectName(QStringLiteral("AudioPrefsPane"));
    const auto [scroll, content, column] = makePreferencesPageFrame(this);
    buildTextToSpeech(column);
    buildVoiceInput(column);
    column->addStretch(1);

    connect(m_model, &AudioPrefsModel::changed, this, &AudioPrefsPane::render);
    render();
}

AudioPrefsPane::~AudioPrefsPane() = default;

void AudioPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An alert raised while the pane was hidden comes up now.
    presentAlert();
    if (m_appeared)
        return;
    m_appeared = true;
    m_model->appear();
}

void AudioPrefsPane::presentAlert()
{
    m_alertPresenter.present(m_model->state().alert, this, [this](const QString&) { m_model->dismissAlert(); });
}

void AudioPrefsPane::buildTextToSpeech(QVBoxLayout* column)
{
    auto* section = new QGroupBox(tr("Text-to-Speech"), column->parentWidget());
    auto* layout = new QVBoxLayout(section);
    layout->addWidget(declaredCheckBox(m_model->preferences(), QStringLiteral("speak_agent_replies"), section));
    buildRobotBlock(layout);

    m_engine = new QComboBox;
    for (const auto& [id, label] : AudioPrefsTexts::engines())
        m_engine->addItem(label, id);
    connect(m_engine, &QComboBox::activated, this, [this](int index) {
        m_model->setTtsEngine(m_engine->itemData(index).toString());
    });
    layout->addWidget(audioPickerRow(tr("TTS engine"), m_engine, section));
    m_supertonicNotice = audioNotice(
        tr("Supertonic is not installed. It is included in the app's backend; if it's missing, restart the app or check "
           "the backend logs."),
        AudioNoticeStyle::captionLine, section);
    layout->addWidget(m_supertonicNotice);
    m_chatterboxOptionalNotice = audioNotice(tr("Chatterbox is optional. Install it from Settings > Software."),
                                             AudioNoticeStyle::captionLine, section);
    layout->addWidget(m_chatterboxOptionalNotice);
    m_chatterboxReadyNotice = audioNotice(
        tr("Chatterbox is ready. Choose \u201CChatterbox\u201D in TTS engine, add a voice from a short clip (Audio "
           "section below), then turn on Speak agent replies to hear the assistant."),
        AudioNoticeStyle::captionFull, section);
    layout->addWidget(m_chatterboxReadyNotice);
    buildEngineBlocks(layout);
    column->addWidget(section);
}

void AudioPrefsPane::buildRobotBlock(QVBoxLayout* column)
{
    m_robotBlock = new QWidget(column->parentWidget());
    auto* layout = new QVBoxLayout(m_robotBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(audioNotice(tr("Reachy Mini can play replies. Configure it under Plugins \u2192 Reachy Mini."),
                                  AudioNoticeStyle::captionFull, m_robotBlock));
    m_robotRoutesNotice = audioNotice(
        tr("Robot playback uses On-device speech while system voices remain selected for this computer."),
        AudioNoticeStyle::captionFull, m_robotBlock);
    layout->addWidget(m_robotRoutesNotice);

    m_listenInstallGroup = new QWidget(m_robotBlock);
    auto* install = new QVBoxLayout(m_listenInstallGroup);
    install->setContentsMargins(0, 0, 0, 0);
    install->addWidget(audioNotice(tr("Talk through Reachy Mini needs a one-time install of robot listening support. "
                                      "Leave Kavo running while you talk to the robot."),
                                   AudioNoticeStyle::captionFull, m_listenInstallGroup));
    m_installListen = new QPushButton;
    connect(m_installListen, &QPushButton::clicked, m_model, &AudioPrefsModel::installReachyListen);
    install->addWidget(audioButtonRow({m_installListen}, m_listenInstallGroup));
    m_installError = audioNotice(QString(), AudioNoticeStyle::captionFull, m_listenInstallGroup);
    install->addWidget(m_installError);
    layout->addWidget(m_listenInstallGroup);

    m_listenStatusGroup = new QWidget(m_robotBlock);
    auto* status = new QVBoxLayout(m_listenStatusGroup);
    status->setContentsMargins(0, 0, 0, 0);
    m_conversationStatus = audioNotice(QString(), AudioNoticeStyle::captionFull, m_listenStatusGroup);
    m_armedNotice = audioNotice(QString(), AudioNoticeStyle::caption2Full, m_listenStatusGroup);
    m_agentNameNotice = audioNotice(tr("Set the agent\u2019s Name in persona/identity so wake uses your chosen name."),
                                    AudioNoticeStyle::caption2Full, m_listenStatusGroup);
    m_gatesLine = audioNotice(QString(), AudioNoticeStyle::caption2Full, m_listenStatusGroup);
    m_lastHeard = audioNotice(QString(), AudioNoticeStyle::caption2Full, m_listenStatusGroup);
    for (QLabel* label : {m_conversationStatus, m_armedNotice, m_agentNameNotice, m_gatesLine, m_lastHeard})
        status->addWidget(label);
    m_stopConversation = new QPushButton;
    connect(m_stopConversation, &QPushButton::clicked, m_model, &AudioPrefsModel::stopReachyConversation);
    status->addWidget(audioButtonRow({m_stopConversation}, m_listenStatusGroup));
    m_statusError = audioNotice(QString(), AudioNoticeStyle::caption2Line, m_listenStatusGroup);
    status->addWidget(m_statusError);
    layout->addWidget(m_listenStatusGroup);
    column->addWidget(m_robotBlock);
}

void AudioPrefsPane::buildEngineBlocks(QVBoxLayout* column)
{
    QWidget* section = column->parentWidget();
    // System voices.
    m_appleBlock = new QWidget(section);
    auto* apple = new QVBoxLayout(m_appleBlock);
    apple->setContentsMargins(0, 0, 0, 0);
    m_appleVoice = new QComboBox;
    m_appleVoice->setMaximumWidth(320);
    audioPickerEdits(m_appleVoice, m_model->preferences(), QStringLiteral("tts_voice_identifier"));
    apple->addWidget(audioPickerRow(tr("System voice"), m_appleVoice, m_appleBlock));
    m_applePreview = new QPushButton(tr("Preview"));
    connect(m_applePreview, &QPushButton::clicked, m_model, &AudioPrefsModel::previewAppleVoice);
    m_appleSpinner = new InlineSpinner;
    apple->addWidget(audioButtonRow({m_applePreview, m_appleSpinner}, m_appleBlock));
    if (!SpeechSynthesisPlugin::isInstalled())
        apple->addWidget(audioNotice(SpeechSynthesisPlugin::notInstalledText(), AudioNoticeStyle::captionLine, m_appleBlock));
    column->addWidget(m_appleBlock);

    // Supertonic.
    m_supertonicBlock = new QWidget(section);
    auto* supertonic = new QVBoxLayout(m_supertonicBlock);
    supertonic->setContentsMargins(0, 0, 0, 0);
    m_supertonicVoice = new QComboBox;
    audioPickerEdits(m_supertonicVoice, m_model->preferences(), QStringLiteral("supertonic_voice"));
    supertonic->addWidget(audioPickerRow(tr("Supertonic voice"), m_supertonicVoice, m_supertonicBlock));
    m_addSupertonicVoice = new QPushButton(tr("Add custom voice\u2026"));
    connect(m_addSupertonicVoice, &QPushButton::clicked, this, [this] {
        audioChooseFile(this, tr("Select a Supertonic voice file"), tr("Voice files (*.json)"), m_model,
                        &AudioPrefsModel::importSupertonicVoice);
    });
    supertonic->addWidget(audioButtonRow({m_addSupertonicVoice}, m_supertonicBlock));
    m_speedLabel = new QLabel;
    m_speed = new QSlider(Qt::Horizontal);
    m_speedLabel->setBuddy(m_speed); // its label beside it names it for a screen reader
    m_speed->setRange(5, 30);
    m_speed->setSingleStep(1);
    m_speed->setPageStep(1);
    connect(m_speed, &QSlider::valueChanged, this, [this](int tenths) { m_model->setSupertonicSpeed(tenths / 10.0); });
    auto* speedRow = audioButtonRow({m_speedLabel, m_speed}, m_supertonicBlock);
    static_cast<QHBoxLayout*>(speedRow->layout())->setStretchFactor(m_speed, 1);
    supertonic->addWidget(speedRow);
    QSpinBox* steps = audioStepper(m_model->preferences(), QStringLiteral("supertonic_total_steps"), 2, 64, 1,
                                   tr("Quality steps: "), QString(), m_supertonicBlock);
    supertonic->addWidget(audioButtonRow({steps}, m_supertonicBlock));
    m_supertonicLang = new QLineEdit(m_supertonicBlock);
    m_supertonicLang->setPlaceholderText(tr("Language"));
    audioFieldSubmits(m_supertonicLang, m_model->preferences(), QStringLiteral("supertonic_lang"));
    // Titled beside it: a field holding "en" shows no placeholder.
    supertonic->addWidget(audioPickerRow(tr("Language"), m_supertonicLang, m_supertonicBlock));
    column->addWidget(m_supertonicBlock);

    // Chatterbox.
    m_chatterboxBlock = new QWidget(section);
    auto* chatterbox = new QVBoxLayout(m_chatterboxBlock);
    chatterbox->setContentsMargins(0, 0, 0, 0);
    chatterbox->addWidget(audioNotice(
        tr("Expect roughly a minute for the first sample on a typical computer after model files are present (one-time "
           "load is slower). If weights still download from the network, it varies. Troubleshooting: "
           "~/.kavo/logs/chatterbox_worker.log."),
        AudioNoticeStyle::caption2Full, m_chatterboxBlock));
    m_noProfilesNotice = audioNotice(tr("No Chatterbox voice profiles yet. Add one from a short reference clip."),
                                     AudioNoticeStyle::captionFull, m_chatterboxBlock);
    chatterbox->addWidget(m_noProfilesNotice);
    m_chatterboxVoice = new QComboBox;
    audioPickerEdits(m_chatterboxVoice, m_model->preferences(), QStringLiteral("chatterbox_voice"));
    chatterbox->addWidget(audioPickerRow(tr("Voice profile"), m_chatterboxVoice, m_chatterboxBlock));
    const DeclaredControlOptions variants{.choiceLabels = {tr("Turbo"), tr("Multilingual"), tr("Classic")},
                                          .choices = {QStringLiteral("turbo"), QStringLiteral("multilingual"),
                                                      QStringLiteral("classic")}};
    auto* variant = declaredComboBox(m_model->preferences(), QStringLiteral("chatterbox_variant"), nullptr, variants);
    chatterbox->addWidget(audioPickerRow(tr("Variant"), variant, m_chatterboxBlock));
    m_languageID = new QLineEdit(m_chatterboxBlock);
    m_languageID->setPlaceholderText(tr("Language ID"));
    audioFieldSubmits(m_languageID, m_model->preferences(), QStringLiteral("chatterbox_language_id"));
    chatterbox->addWidget(audioPickerRow(tr("Language ID"), m_languageID, m_chatterboxBlock));
    const QString allowTags = QStringLiteral("chatterbox_allow_tags");
    chatterbox->addWidget(declaredCheckBox(m_model->preferences(), allowTags, m_chatterboxBlock));
    m_addChatterboxVoice = new QPushButton(tr("Add Chatterbox voice\u2026"));
    connect(m_addChatterboxVoice, &QPushButton::clicked, this, [this] {
        audioChooseFile(this, tr("Select reference audio clip"),
                        tr("Audio files (*.wav *.m4a *.mp3 *.aif *.aiff *.flac *.ogg)"), m_model,
                        &AudioPrefsModel::importChatterboxVoice);
    });
    m_chatterboxPreview = new QPushButton(tr("Preview"));
    connect(m_chatterboxPreview, &QPushButton::clicked, m_model, &AudioPrefsModel::previewChatterboxVoice);
    m_chatterboxSpinner = new InlineSpinner;
    chatterbox->addWidget(audioButtonRow({m_addChatterboxVoice, m_chatterboxPreview, m_chatterboxSpinner}, m_chatterboxBlock));
    column->addWidget(m_chatterboxBlock);

    // On-device engine.
    m_mlxBlock = new QWidget(section);
    auto* mlx = new QVBoxLayout(m_mlxBlock);
    mlx->setContentsMargins(0, 0, 0, 0);
    m_mlxReadyRow = audioSymbolRow(QStringLiteral("checkmark.circle"),
                                   audioNotice(tr("On-device speech is ready."), AudioNoticeStyle::captionLine, nullptr),
                                   m_mlxBlock);
    mlx->addWidget(m_mlxReadyRow);
    m_mlxWarmNotice = audioNotice(
        tr("The first sentence after a quiet period can take a little longer while the voice warms up."),
        AudioNoticeStyle::caption2Full, m_mlxBlock);
    mlx->addWidget(m_mlxWarmNotice);
    auto* preparingSpinner = new InlineSpinner;
    auto* preparingText = audioNotice(
        tr("Preparing on-device speech\u2026 Kavo keeps using your current voice until it's ready."),
        AudioNoticeStyle::captionFull, nullptr);
    m_mlxPreparingRow = audioButtonRow({preparingSpinner, preparingText}, m_mlxBlock);
    static_cast<QHBoxLayout*>(m_mlxPreparingRow->layout())->setSpacing(8);
    static_cast<QHBoxLayout*>(m_mlxPreparingRow->layout())->setStretchFactor(preparingText, 1);
    mlx->addWidget(m_mlxPreparingRow);
    m_mlxMissingNotice = audioNotice(tr("On-device speech sets itself up automatically in the background. Until it's "
                                        "ready, Kavo keeps using your current voice."),
                                     AudioNoticeStyle::captionFull, m_mlxBlock);
    mlx->addWidget(m_mlxMissingNotice);
    m_mlxAttentionText = audioNotice(QString(), AudioNoticeStyle::captionFull, nullptr);
    m_mlxAttentionRow = audioSymbolRow(QStringLiteral("exclamationmark.triangle"), m_mlxAttentionText, m_mlxBlock);
    mlx->addWidget(m_mlxAttentionRow);
    m_mlxDetails = audioNotice(tr("Details: ~/.kavo/logs/mlx_audio_install.log"), AudioNoticeStyle::caption2Line, m_mlxBlock);
    mlx->addWidget(m_mlxDetails);
    m_mlxVoice = new QComboBox;
    audioPickerEdits(m_mlxVoice, m_model->preferences(), QStringLiteral("mlx_audio_voice"));
    m_mlxVoiceRow = audioPickerRow(tr("Voice"), m_mlxVoice, m_mlxBlock);
    mlx->addWidget(m_mlxVoiceRow);
    m_mlxPreview = new QPushButton(tr("Preview"));
    connect(m_mlxPreview, &QPushButton::clicked, m_model, &AudioPrefsModel::previewMlxAudioVoice);
    m_repair = new QPushButton;
    connect(m_repair, &QPushButton::clicked, m_model, &AudioPrefsModel::repairMlxAudio);
    m_mlxSpinner = new InlineSpinner;
    mlx->addWidget(audioButtonRow({m_mlxPreview, m_repair, m_mlxSpinner}, m_mlxBlock));
    column->addWidget(m_mlxBlock);
}

void AudioPrefsPane::buildVoiceInput(QVBoxLayout* column)
{
    auto* section = new QGroupBox(tr("Voice Input"), column->parentWidget());
    auto* layout = new QVBoxLayout(section);
    auto* intro = audioNotice(tr("In chat: click the mic for hands-free voice on this conversation; hold the mic to "
                                 "dictate one turn (push-to-talk). Hands-free replies are spoken automatically (Mute "
                                 "on the composer)."),
                              AudioNoticeStyle::captionFull, section);
    layout->addWidget(intro);
    DeclaredPreferences* preferences = m_model->preferences();
    layout->addWidget(declaredCheckBox(preferences, QStringLiteral("voice_insert"), section));
    layout->addWidget(declaredCheckBox(preferences, QStringLiteral("voice_prefer_on_device"), section));
    QSpinBox* idleTimeout = audioStepper(preferences, QStringLiteral("voice_conversation_idle_timeout_s"), 60, 3600, 30,
                                         tr("Hands-free idle timeout: "), tr(" s"), section);
    layout->addWidget(audioButtonRow({idleTimeout}, section));
    QSpinBox* maxSession = audioStepper(preferences, QStringLiteral("voice_conversation_max_session_s"), 300, 14400, 60,
                                        tr("Hands-free max session: "), tr(" s"), section);
    layout->addWidget(audioButtonRow({maxSession}, section));
    layout->addWidget(declaredCheckBox(preferences, QStringLiteral("voice_duplex_barge_in_enabled"), section));
    m_echoNotice = audioNotice(tr("Software echo cancellation on your computer mic while the agent speaks (WAV "
                                  "engines only \u2014 not system voices). If the room is too echoey, Kavo "
                                  "waits for the reply to finish as usual."),
                               AudioNoticeStyle::captionFull, section);
    layout->addWidget(m_echoNotice);
    auto* tuning = new QLabel(tr("Hands-free voice tuning"), section);
    tuning->setFont(KavoFonts::withPixelSize(tuning->font(), KavoFonts::kBodyPixelSize, true));
    layout->addWidget(tuning);
    const QString partialTranscripts = QStringLiteral("voice_duplex_partial_transcripts_enabled");
    layout->addWidget(declaredCheckBox(preferences, partialTranscripts, section));
    QSpinBox* forcedFinalize = audioStepper(preferences, QStringLiteral("voice_duplex_forced_finalize_ms"), 300, 5000,
                                            100, tr("Forced finalize: "), tr(" ms"), section);
    layout->addWidget(audioButtonRow({forcedFinalize}, section));
    layout->addWidget(audioNotice(tr("Shorter = faster replies; too short may cut mid-thought. How long the live "
                                     "transcript can stay unchanged before hands-free voice ends your turn."),
                                  AudioNoticeStyle::captionFull, section));
    column->addWidget(section);
}

void AudioPrefsPane::render()
{
    const AudioPrefsState& s = m_model->state();
    const bool apple = s.ttsEngine == QLatin1String("apple");

    // Robot.
    m_robotBlock->setVisible(s.reachyEnabled);
    m_robotRoutesNotice->setVisible(s.reachyRoutesReplies && apple);
    m_listenInstallGroup->setVisible(s.reachyListenEnabled && !s.reachyListenReady);
    m_listenStatusGroup->setVisible(s.reachyListenEnabled && s.reachyListenReady);
    const bool installing = s.isInstallingReachyListen || s.reachyListenInstalling;
    m_installListen->setText(installing ? tr("Installing\u2026") : tr("Install robot listening support"));
    m_installListen->setEnabled(!installing);
    m_installError->setText(s.reachyListenLastError);
    m_installError->setVisible(!s.reachyListenLastError.isEmpty() && !installing);
    m_conversationStatus->setText(AudioPrefsTexts::reachyConversationStatusText(s));
    m_armedNotice->setText(s.reachyWorkerWarm
                               ? tr("While Talk through Reachy Mini is on, the robot microphone stays connected to Kavo. "
                                    "Audio is only saved when you speak.")
                               : tr("While Talk through Reachy Mini is on, Kavo listens through the robot when it\u2019s "
                                    "your turn. Audio is only saved when you speak."));
    m_armedNotice->setVisible(s.reachyConversationArmed);
    m_agentNameNotice->setVisible(s.reachyAgentName == QLatin1String("Assistant"));
    m_gatesLine->setText(AudioPrefsTexts::reachyMissingGatesText(s));
    m_gatesLine->setVisible(!s.reachyMissingGates.isEmpty() && !s.reachyConversationArmed);
    m_lastHeard->setText(AudioPrefsTexts::reachyLastHeardText(s));
    m_lastHeard->setVisible(!s.reachyLastTranscript.isEmpty());
    m_stopConversation->setVisible(s.reachyConversationArmed || s.reachyUserStopped);
    m_stopConversation->setText(s.isStoppingReachyConversation ? tr("Stopping\u2026") : tr("Stop conversation"));
    m_stopConversation->setEnabled(!s.isStoppingReachyConversation && !s.reachyUserStopped);
    m_statusError->setText(s.reachyListenLastError);
    m_statusError->setVisible(!s.reachyListenLastError.isEmpty() && s.reachyListenLastError != QLatin1String("stopped")
                              && s.reachyListenLastError != QLatin1String("wake_not_heard"));

    // Engine and notices.
    {
        const QSignalBlocker block(m_engine);
        m_engine->setCurrentIndex(m_engine->findData(s.ttsEngine));
    }
    m_supertonicNotice->setVisible(!s.supertonicAvailable);
    m_chatterboxOptionalNotice->setVisible(!s.chatterboxInstalled);
    m_chatterboxReadyNotice->setVisible(s.chatterboxInstalled && s.ttsEngine != QLatin1String("chatterbox"));
    m_appleBlock->setVisible(apple);
    m_supertonicBlock->setVisible(s.ttsEngine == QLatin1String("supertonic"));
    m_chatterboxBlock->setVisible(s.ttsEngine == QLatin1String("chatterbox"));
    m_mlxBlock->setVisible(s.ttsEngine == QLatin1String("mlx_audio"));

    // System voices.
    QList<AudioPickerItem> appleItems{{tr("Default"), QString(), false}};
    for (const AppleVoiceEntry& voice : s.appleVoices)
        appleItems.append({voice.name, voice.id, false});
    audioFillPicker(m_appleVoice, appleItems, s.ttsVoiceID);
    m_applePreview->setEnabled(!s.isPreviewing && !s.appleVoices.isEmpty());
    m_appleSpinner->setVisible(s.isPreviewing);

    // Supertonic.
    QList<AudioPickerItem> supertonicItems;
    for (const AudioPrefsTexts::VoiceOption& option : AudioPrefsTexts::supertonicVoiceOptions(s.supertonicVoices, s.supertonicVoice))
        supertonicItems.append({option.label, option.id, option.divider});
    audioFillPicker(m_supertonicVoice, supertonicItems, s.supertonicVoice);
    m_addSupertonicVoice->setEnabled(!s.isImportingVoice);
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%.1f", s.supertonicSpeed);
    m_speedLabel->setText(tr("Speed: ") + QString::fromLatin1(speedText));
    {
        const QSignalBlocker block(m_speed);
        m_speed->setValue(int(std::lround(s.supertonicSpeed * 10.0)));
    }
    audioSetFieldText(m_supertonicLang, s.supertonicLang);

    // Chatterbox.
    m_noProfilesNotice->setVisible(s.chatterboxVoices.isEmpty());
    QList<AudioPickerItem> profileItems;
    bool known = false;
    for (const ChatterboxVoiceProfile& profile : s.chatterboxVoices) {
        profileItems.append({profile.name, profile.id, false});
        known = known || profile.id == s.chatterboxVoice;
    }
    if (!s.chatterboxVoice.isEmpty() && !known)
        profileItems.append({tr("Unknown profile (") + s.chatterboxVoice + u')', s.chatterboxVoice, false});
    audioFillPicker(m_chatterboxVoice, profileItems, s.chatterboxVoice);
    audioSetFieldText(m_languageID, s.chatterboxLanguageID);
    m_addChatterboxVoice->setEnabled(!s.isImportingVoice);
    m_chatterboxPreview->setEnabled(!s.isPreviewing && !s.chatterboxVoice.isEmpty());
    m_chatterboxSpinner->setVisible(s.isPreviewing);

    // On-device engine.
    const QString& status = s.mlxAudioStatus;
    const bool ready = status == QLatin1String("ready");
    const bool preparing = status == QLatin1String("installing");
    const bool missing = status == QLatin1String("missing");
    m_mlxReadyRow->setVisible(ready);
    m_mlxWarmNotice->setVisible(ready);
    m_mlxPreparingRow->setVisible(preparing);
    m_mlxMissingNotice->setVisible(missing);
    m_mlxAttentionRow->setVisible(!ready && !preparing && !missing);
    m_mlxDetails->setVisible(!ready && !preparing && !missing);
    m_mlxAttentionText->setText(s.mlxAudioDetail.isEmpty() ? tr("On-device speech needs attention.") : s.mlxAudioDetail);
    QList<AudioPickerItem> mlxItems;
    for (const QString& id : s.mlxAudioVoices)
        mlxItems.append({AudioPrefsTexts::mlxAudioVoiceLabel(id), id, false});
    if (!s.mlxAudioVoice.isEmpty() && !s.mlxAudioVoices.contains(s.mlxAudioVoice))
        mlxItems.append({s.mlxAudioVoice, s.mlxAudioVoice, false});
    audioFillPicker(m_mlxVoice, mlxItems, s.mlxAudioVoice);
    m_mlxVoiceRow->setVisible(!s.mlxAudioVoices.isEmpty());
    m_mlxPreview->setEnabled(!s.isPreviewing && ready);
    m_repair->setText(s.isRepairingMlxAudio ? tr("Repairing\u2026") : tr("Repair"));
    m_repair->setEnabled(!s.isRepairingMlxAudio && !preparing);
    m_mlxSpinner->setVisible(s.isPreviewing || s.isRepairingMlxAudio);

    // Voice input.
    m_echoNotice->setVisible(s.voiceDuplexBargeInEnabled);
    presentAlert();
}
