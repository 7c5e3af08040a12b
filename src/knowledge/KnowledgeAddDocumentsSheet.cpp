#include "knowledge/KnowledgeAddDocumentsSheet.h"
#include "knowledge/KnowledgeLibraryAdding.h"

#include "design/BusyButtonFocus.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/SegmentedTabStop.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "knowledge/KnowledgeLibrarySheets.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOutsideWorkspaceOffer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct KnowledgeAddProfileChoice
{
    const char* value;
    const char* title;
};

constexpr KnowledgeAddProfileChoice kKnowledgeAddProfileChoices[] = {
    {"auto", QT_TRANSLATE_NOOP("KnowledgeAddDocumentsSheet", "Automatic")},
    {"docs", QT_TRANSLATE_NOOP("KnowledgeAddDocumentsSheet", "Documents")},
    {"repo", QT_TRANSLATE_NOOP("KnowledgeAddDocumentsSheet", "Repo (skip code)")},
};

} // namespace

KnowledgeAddDocumentsSheet::KnowledgeAddDocumentsSheet(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
    , m_title(new QLabel(tr("Add Documents"), this))
    , m_useURL(new QCheckBox(tr("Add from URL"), this))
    , m_gapHint(new QWidget(this))
    , m_gapTitle(new QLabel(tr("From unanswered search"), m_gapHint))
    , m_gapQuery(new QLabel(m_gapHint))
    , m_gapCorpus(new QLabel(m_gapHint))
    , m_url(new QLineEdit(this))
    , m_files(new QWidget(this))
    , m_path(new QLineEdit(m_files))
    , m_itemsSelected(new QLabel(m_files))
    , m_choose(new QPushButton(tr("Choose files or folders…"), m_files))
    , m_profileHint(new QLabel(this))
    , m_target(new QComboBox(this))
    , m_folderNameLabel(new QLabel(tr("Folder name"), this))
    , m_folderName(new QLineEdit(this))
    , m_optionsToggle(new QToolButton(this))
    , m_options(new QWidget(this))
    , m_profiles(new QButtonGroup(this))
    , m_optionsHelp(new QLabel(tr("Automatic picks documents or code repository from the path. Large folders may hit "
                                  "the 1000-file cap. Repo profile skips source code; use GitNexus MCP for call graphs."),
                               m_options))
    , m_privacy(new QLabel(tr("Studied notes stay on this computer — not a cloud knowledge base."), this))
    , m_privacyIcon(new QLabel(this))
    , m_failure(new QLabel(this))
    , m_offer(new QFrame(this))
    , m_offerIcon(new QLabel(m_offer))
    , m_offerTitle(new QLabel(m_offer))
    , m_offerMessage(new QLabel(tr("This folder is outside the folders Kavo can already use. Allow it this time? The "
                                   "folder stays where it is."),
                                m_offer))
    , m_offerDontAdd(new QPushButton(tr("Don't add"), m_offer))
    , m_offerAdd(new QPushButton(tr("Add"), m_offer))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_add(new QPushButton(tr("Add"), this))
{
    setWindowTitle(tr("Add Documents"));
    const KnowledgeLibraryPlaceholderSheet::Frame frame = KnowledgeLibraryPlaceholderSheet::addDocumentsFrame();
    setMinimumSize(frame.minimum);
    resize(frame.ideal.width(), frame.ideal.height() + 160);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    QFont titleFont = font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    layout->addWidget(m_useURL);
    // The sheet opens with the keys here: its mark shows from the first key, not from a Tab.
    KeyboardFocusRing::attach(m_useURL, 4);

    auto* gap = new QVBoxLayout(m_gapHint);
    gap->setContentsMargins(0, 0, 0, 0);
    gap->setSpacing(4);
    m_gapTitle->setFont(KavoFonts::caption(font(), true));
    m_gapQuery->setFont(KavoFonts::caption(font()));
    m_gapCorpus->setFont(KavoFonts::caption2(font()));
    for (QLabel* label : {m_gapTitle, m_gapQuery, m_gapCorpus}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        gap->addWidget(label);
    }
    layout->addWidget(m_gapHint);

    m_url->setPlaceholderText(QStringLiteral("https://…"));
    layout->addWidget(m_url);
    auto* files = new QVBoxLayout(m_files);
    files->setContentsMargins(0, 0, 0, 0);
    m_path->setPlaceholderText(tr("Path"));
    files->addWidget(m_path);
    m_itemsSelected->setFont(KavoFonts::caption(font()));
    files->addWidget(m_itemsSelected);
    files->addWidget(m_choose, 0, Qt::AlignLeft);
    layout->addWidget(m_files);
    m_profileHint->setTextFormat(Qt::PlainText);
    m_profileHint->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_profileHint);

    auto* form = new QFormLayout;
    form->addRow(tr("Add to"), m_target);
    form->addRow(m_folderNameLabel, m_folderName);
    layout->addLayout(form);

    m_optionsToggle->setText(tr("Options"));
    m_optionsToggle->setCheckable(true);
    m_optionsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_optionsToggle->setArrowType(Qt::RightArrow);
    m_optionsToggle->setAutoRaise(true);
    // Drawn as a disclosure arrow, and heard as one.
    AccessibleRole::showAsDisclosure(m_optionsToggle, [toggle = m_optionsToggle] { return toggle->isChecked(); });
    layout->addWidget(m_optionsToggle);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(16, 0, 0, 0);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(new QLabel(tr("Import as"), m_options));
    segments->addSpacing(8);
    for (const KnowledgeAddProfileChoice& choice : kKnowledgeAddProfileChoices) {
        auto* button = new QPushButton(tr(choice.title), m_options);
        button->setCheckable(true);
        button->setProperty("kavoProfile", QString::fromLatin1(choice.value));
        m_profiles->addButton(button);
        segments->addWidget(button);
    }
    // One choice of several: one Tab stop moved by the arrows, heard as radio buttons.
    SegmentedTabStop::keep(m_profiles);
    segments->addStretch(1);
    options->addLayout(segments);
    m_optionsHelp->setWordWrap(true);
    m_optionsHelp->setFont(KavoFonts::caption(font()));
    options->addWidget(m_optionsHelp);
    m_options->setVisible(false);
    layout->addWidget(m_options);

    auto* privacy = new QHBoxLayout;
    privacy->addWidget(m_privacyIcon);
    m_privacy->setFont(KavoFonts::caption(font()));
    m_privacy->setWordWrap(true);
    privacy->addWidget(m_privacy, 1);
    layout->addLayout(privacy);
    layout->addStretch(1);

    // Beside the buttons, where the user who pressed "Add" is looking.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(KavoFonts::callout(font()));
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_failure);
    // A card of its own, so its "Add" reads as the answer to its question.
    m_offer->setFrameShape(QFrame::StyledPanel);
    auto* offer = new QVBoxLayout(m_offer);
    offer->setContentsMargins(12, 12, 12, 12);
    offer->setSpacing(8);
    auto* offerTop = new QHBoxLayout;
    offerTop->setSpacing(12);
    offerTop->addWidget(m_offerIcon, 0, Qt::AlignTop);
    auto* offerTexts = new QVBoxLayout;
    offerTexts->setSpacing(6);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_offerTitle->setFont(headline);
    m_offerMessage->setFont(KavoFonts::callout(font()));
    for (QLabel* label : {m_offerTitle, m_offerMessage}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        offerTexts->addWidget(label);
    }
    offerTop->addLayout(offerTexts, 1);
    offer->addLayout(offerTop);
    auto* offerButtons = new QHBoxLayout;
    offerButtons->setSpacing(12);
    offerButtons->addWidget(m_offerDontAdd);
    offerButtons->addStretch(1);
    offerButtons->addWidget(m_offerAdd);
    offer->addLayout(offerButtons);
    layout->addWidget(m_offer);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    m_add->setDefault(true);
    layout->addLayout(buttons);

    // What the last add said no longer applies once the form changes.
    connect(m_useURL, &QCheckBox::toggled, this, &KnowledgeAddDocumentsSheet::useURLToggled);
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel) {
            m_viewModel->adding()->clearAddSheetNotice();
            m_viewModel->adding()->setAddSourceURL(text);
        }
    });
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel) {
            m_viewModel->adding()->clearAddSheetNotice();
            m_viewModel->adding()->setAddSourcePath(text);
        }
    });
    connect(m_folderName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_viewModel) {
            m_viewModel->adding()->clearAddSheetNotice();
            m_viewModel->adding()->setAddLabel(text);
        }
    });
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        if (m_viewModel && index >= 0) {
            m_viewModel->adding()->clearAddSheetNotice();
            m_viewModel->adding()->setAddTargetKey(m_target->itemData(index).toString());
        }
    });
    connect(m_offerDontAdd, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->setAddSheetOutsideOffer(std::nullopt);
    });
    connect(m_offerAdd, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel; model && !model->adding()->isSubmittingDigest())
            model->startOperation([model](CancelToken token) { return model->adding()->confirmAddSheetOutsideOffer(token); });
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->chooseFilesForAddSheet();
    });
    connect(m_profiles, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        if (m_viewModel)
            m_viewModel->adding()->setAddIngestProfile(button->property("kavoProfile").toString());
    });
    connect(m_optionsToggle, &QToolButton::toggled, this, [this](bool open) {
        m_optionsToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_options->setVisible(open);
        AccessibleRole::tellExpandedChanged(m_optionsToggle);
        fitToContents();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_viewModel) {
            m_viewModel->adding()->setShowAddSheet(false);
            m_viewModel->adding()->setAddIngestProfile(QStringLiteral("auto"));
        }
        reject();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel; model && model->adding()->canSubmitAddSheet())
            model->startOperation([model](CancelToken token) { return model->adding()->submitAddSheet(token); });
    });
    for (auto signal : {&KnowledgeLibraryViewModel::addSheetChanged, &KnowledgeLibraryViewModel::libraryChanged,
                        &KnowledgeLibraryViewModel::selectionChanged})
        connect(viewModel, signal, this, &KnowledgeAddDocumentsSheet::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

QAbstractButton* KnowledgeAddDocumentsSheet::profileButton(const QString& profile) const
{
    for (QAbstractButton* button : m_profiles->buttons()) {
        if (button->property("kavoProfile").toString() == profile)
            return button;
    }
    return nullptr;
}

void KnowledgeAddDocumentsSheet::useURLToggled(bool on)
{
    if (!m_viewModel || m_refreshing)
        return;
    m_viewModel->adding()->clearAddSheetNotice();
    m_viewModel->adding()->setAddUseURL(on);
    if (on) {
        m_viewModel->adding()->setAddTargetKey(kNewFolderKey);
        return;
    }
    QString target = m_viewModel->selectedSlug().value_or(QString()).trimmed();
    if (target.isEmpty())
        target = QStringLiteral("unfiled");
    m_viewModel->adding()->setAddTargetKey(target);
}

void KnowledgeAddDocumentsSheet::refresh()
{
    if (!m_viewModel)
        return;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    m_refreshing = true;
    const bool useURL = model.adding()->addUseURL();
    m_useURL->setChecked(useURL);

    m_gapHint->setVisible(!model.adding()->addGapHintQuery().isEmpty());
    m_gapQuery->setText(model.adding()->addGapHintQuery());
    m_gapCorpus->setText(tr("Suggested folder: ") + model.adding()->addGapHintCorpus());
    m_gapCorpus->setVisible(!model.adding()->addGapHintCorpus().isEmpty());

    m_url->setVisible(useURL);
    m_files->setVisible(!useURL);
    if (m_url->text() != model.adding()->addSourceURL())
        m_url->setText(model.adding()->addSourceURL());
    if (m_path->text() != model.adding()->addSourcePath())
        m_path->setText(model.adding()->addSourcePath());
    const qsizetype picked = model.adding()->addSourcePaths().size();
    m_itemsSelected->setText(tr("%1 items selected").arg(picked));
    m_itemsSelected->setVisible(picked >= 2);
    const std::optional<QString> hint = model.adding()->ingestProfileHint();
    m_profileHint->setText(hint.value_or(QString()));
    m_profileHint->setVisible(hint.has_value());

    // The folder list in its order, then "New folder…"; "unfiled" has no entry of its own.
    m_target->clear();
    for (const KnowledgeCorpusRow& row : model.corpora())
        m_target->addItem(row.label, row.slug);
    m_target->addItem(tr("New folder…"), kNewFolderKey);
    m_target->setCurrentIndex(m_target->findData(model.adding()->addTargetKey()));
    m_target->setEnabled(!useURL);
    const bool namesFolder = useURL || model.adding()->addTargetKey() == kNewFolderKey;
    m_folderNameLabel->setVisible(namesFolder);
    m_folderName->setVisible(namesFolder);
    if (m_folderName->text() != model.adding()->addLabel())
        m_folderName->setText(model.adding()->addLabel());

    for (QAbstractButton* button : m_profiles->buttons())
        button->setChecked(button->property("kavoProfile").toString() == model.adding()->effectiveIngestProfile());
    const bool busy = model.adding()->isSubmittingDigest();
    m_add->setText(busy ? tr("Adding…") : tr("Add"));
    const std::optional<KnowledgeOutsideWorkspaceOffer>& offer = model.adding()->addSheetOutsideOffer();
    // Pressed by the keys, "Adding…" keeps them until the sheet closes: disabled, it would hand
    // them to the sheet's first control on its way out. Its press refuses while the add starts.
    if (busy || m_addLooksBusy)
        BusyButtonFocus::keepKeys(m_add, busy);
    m_addLooksBusy = busy;
    // While the sheet asks, its question is answered first; "Add" would only ask again.
    if (!busy)
        m_add->setEnabled(model.adding()->canSubmitAddSheet() && !offer);

    const QString failure = model.adding()->addSheetFailure();
    m_failure->setText(failure);
    m_failure->setVisible(!failure.isEmpty());
    m_offer->setVisible(offer.has_value());
    if (offer)
        m_offerTitle->setText(offer->title());
    m_offerDontAdd->setEnabled(!busy);
    m_offerAdd->setEnabled(!busy);
    m_refreshing = false;
    fitToContents();
}

void KnowledgeAddDocumentsSheet::fitToContents()
{
    // Wrapped lines are not part of a window's minimum size: grow it to show them whole.
    if (QLayout* contents = layout(); contents && contents->hasHeightForWidth()) {
        const int needed = contents->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}

void KnowledgeAddDocumentsSheet::setTheme(const KavoTheme& theme)
{
    // The sheet paints the theme's panel with its own inks, whatever the desktop's palette.
    setAutoFillBackground(true);
    setPaletteColor(this, QPalette::Window, theme.surface.panel);
    setPaletteColor(this, QPalette::Base, theme.surface.raised);
    setPaletteColor(this, QPalette::Button, theme.surface.raised);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setPaletteColor(this, role, theme.ink.primary);
    for (QLabel* label : {m_gapTitle, m_gapQuery, m_itemsSelected, m_profileHint, m_optionsHelp, m_privacy, m_offerMessage})
        setTextColor(label, theme.ink.secondary);
    setTextColor(m_offerTitle, theme.ink.primary);
    // "Adding…" holding the keys stays enabled, so it is drawn as a disabled one.
    m_add->setStyleSheet(QStringLiteral("QPushButton[kavoBusy=\"true\"] { color: %1; }")
                             .arg(withAlpha(theme.ink.secondary, 0.6).name(QColor::HexArgb)));
    setTextColor(m_failure, theme.status.block);
    setTextColor(m_gapCorpus, withScaledAlpha(theme.ink.secondary, 0.7));
    m_privacyIcon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.shield")).pixmap(16, 16));
    m_offerIcon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.doc")).pixmap(22, 22));
}
