#include "trust/AboutYouWindow.h"

#include "app/BackendEndpointCalls.h"
#include "design/BusyBar.h"
#include "design/LayoutClearing.h"
#include "app/PythonBackend.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "design/SavedWindowFrame.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "trust/AboutYouSectionView.h"
#include "trust/AboutYouViewModel.h"
#include "trust/AboutYouViewStyle.h"
#include "trust/MightBeTheSameView.h"
#include "trust/NotAboutMeView.h"
#include "trust/RawMarkdownEditor.h"
#include "trust/RecentlyLearnedStrip.h"
#include "trust/SetStraightView.h"
#include "trust/TrustWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSize>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

QPointer<PythonBackend> aboutYouBackend;
QPointer<ThemeController> aboutYouThemeController;

namespace {

constexpr char kAboutYouFrameKey[] = "KavoAboutYouWindow";
constexpr int kAboutYouMinimumWidth = 620;
constexpr int kAboutYouMinimumHeight = 520;

QPointer<QWidget>& aboutYouWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

QLabel* aboutYouCentredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = makeTrustLabel(text, font, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A wrapping label in a centred column takes the width it is given, not its text's.
    label->setFixedWidth(380);
    label->setMinimumHeight(qMax(0, label->heightForWidth(380)));
    return label;
}

} // namespace

// MARK: lock screen

AboutYouLockScreen::AboutYouLockScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutYouLockScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    QLabel* title = aboutYouCentredLabel(tr("About You is locked"), AboutYouStyle::title3(font()), this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* explanation = AboutYouStyle::secondaryLabel(
        tr("This is the most personal thing Kavo keeps. It stays hidden until you unlock it, and locks itself again "
           "when you walk away."),
        KavoFonts::callout(font()), this);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setFixedWidth(380);
    explanation->setMinimumHeight(qMax(0, explanation->heightForWidth(380)));
    layout->addWidget(explanation, 0, Qt::AlignHCenter);
    m_unlock = new QPushButton(tr("Unlock"), this);
    m_unlock->setDefault(true);
    m_unlock->setAutoDefault(true);
    connect(m_unlock, &QPushButton::clicked, this, &AboutYouLockScreen::unlockRequested);
    layout->addWidget(m_unlock, 0, Qt::AlignHCenter);
    m_working = makeBusyBar(QSize(80, 6), this);
    m_working->setAccessibleName(tr("Unlocking"));
    m_working->hide();
    layout->addWidget(m_working, 0, Qt::AlignHCenter);
    m_message = aboutYouCentredLabel(QString(), KavoFonts::callout(font()), this);
    m_message->setObjectName(QStringLiteral("AboutYouLockMessage"));
    m_message->hide();
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void AboutYouLockScreen::setState(bool isWorking, const std::optional<QString>& message)
{
    m_unlock->setVisible(!isWorking);
    m_working->setVisible(isWorking);
    const bool hasMessage = message && !message->isEmpty();
    m_message->setText(message.value_or(QString()));
    m_message->setMinimumHeight(qMax(0, m_message->heightForWidth(380)));
    m_message->setVisible(hasMessage);
}

void AboutYouLockScreen::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_unlock->isVisible()) {
        emit unlockRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutYouLockScreen::restyle()
{
    const KavoTheme theme = ThemeController::currentTheme();
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.fill"), AboutYouStyle::secondaryText(theme), 34,
                                           devicePixelRatioF()));
    setTextColor(m_message, theme.status.warn);
    AboutYouStyle::restyleSecondary(this, theme);
}

// MARK: window content

AboutYouWindow::AboutYouWindow(BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent), m_model(new AboutYouViewModel(this))
{
    setObjectName(QStringLiteral("AboutYouWindow"));
    setMinimumSize(kAboutYouMinimumWidth, kAboutYouMinimumHeight);
    setAutoFillBackground(true);
    m_model->setBackend(backend);
    m_stack = new QStackedLayout(this);

    m_lockScreen = new AboutYouLockScreen(this);
    connect(m_lockScreen, &AboutYouLockScreen::unlockRequested, this, [this] { m_model->unlock(); });
    m_stack->addWidget(m_lockScreen);

    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("AboutYouLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    auto* spinner = makeBusyBar(QSize(120, 6), m_loading);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(aboutYouCentredLabel(tr("Opening…"), font(), m_loading), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    m_stack->addWidget(buildReady());

    connect(m_model, &AboutYouViewModel::phaseChanged, this, &AboutYouWindow::showPhase);
    connect(m_model, &AboutYouViewModel::messagesChanged, this, &AboutYouWindow::showPhase);
    connect(m_model, &AboutYouViewModel::messagesChanged, this, &AboutYouWindow::updateBanner);
    connect(m_model, &AboutYouViewModel::savingChanged, this,
            [this] { m_save->setEnabled(!m_model->isSaving()); });
    connect(m_model, &AboutYouViewModel::showingRawChanged, this, &AboutYouWindow::updateBody);
    connect(m_model, &AboutYouViewModel::recentChanged, this, &AboutYouWindow::updateBody);
    connect(m_model, &AboutYouViewModel::correctionsChanged, this, &AboutYouWindow::updateBody);
    connect(m_model, &AboutYouViewModel::documentChanged, this, &AboutYouWindow::scheduleSections);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    showPhase();
    updateBody();
    rebuildSections();
    updateBanner();
}

AboutYouWindow::~AboutYouWindow()
{
    // Leaving the screen locks, also when the window goes without a close.
    if (m_model->phase() != AboutYouViewModel::Phase::locked)
        m_model->lock();
}

QWidget* AboutYouWindow::buildReady()
{
    m_ready = new QWidget(this);
    m_ready->setObjectName(QStringLiteral("AboutYouReady"));
    auto* layout = new QVBoxLayout(m_ready);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(m_ready);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 12);
    headerRow->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeTrustLabel(tr("About You"), AboutYouStyle::title3(font()), header));
    titles->addWidget(AboutYouStyle::secondaryLabel(
        tr("What Kavo knows about you. Change anything \u2014 you have the last word."), KavoFonts::caption(font()), header));
    headerRow->addLayout(titles, 1);
    m_raw = new QPushButton(tr("Raw"), header);
    m_raw->setCheckable(true);
    m_raw->setToolTip(tr("Edit the underlying markdown directly"));
    connect(m_raw, &QPushButton::clicked, this, [this] { m_model->toggleRaw(); });
    m_save = new QPushButton(tr("Save"), header);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    auto* saveShortcut = new QShortcut(QKeySequence::Save, m_ready);
    connect(saveShortcut, &QShortcut::activated, this, [this] {
        if (m_model->phase() == AboutYouViewModel::Phase::ready && !m_model->isSaving())
            m_model->save();
    });
    m_lock = new QPushButton(tr("Lock"), header);
    connect(m_lock, &QPushButton::clicked, this, [this] { m_model->lock(); });
    headerRow->addWidget(m_raw);
    headerRow->addWidget(m_save);
    headerRow->addWidget(m_lock);
    layout->addWidget(header);
    m_divider = new QWidget(m_ready);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_scroll = new QScrollArea(m_ready);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("AboutYouBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(20);
    m_strip = new RecentlyLearnedStrip(m_model, body);
    m_overlaps = new MightBeTheSameView(m_model, body);
    m_rawEditor = new RawMarkdownEditor(m_model, body);
    m_sections = new QWidget(body);
    m_sectionsLayout = new QVBoxLayout(m_sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(20);
    m_setStraight = new SetStraightView(m_model, body);
    m_notAboutMe = new NotAboutMeView(m_model, body);
    for (QWidget* part : std::initializer_list<QWidget*>{m_strip, m_overlaps, m_rawEditor, m_sections, m_setStraight,
                                                         m_notAboutMe})
        column->addWidget(part);
    column->addStretch(1);
    m_scroll->setWidget(body);
    layout->addWidget(m_scroll, 1);

    m_banner = new TrustPlate(0, m_ready);
    m_banner->setObjectName(QStringLiteral("AboutYouBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(20, 8, 20, 8);
    bannerRow->setSpacing(8);
    m_bannerSymbol = new QLabel(m_banner);
    m_bannerText = makeTrustLabel(QString(), KavoFonts::callout(font()), m_banner);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerSymbol);
    bannerRow->addWidget(m_bannerText, 1);
    layout->addWidget(m_banner);

    // Clicks anywhere in the ready layout count as activity for the idle lock.
    qApp->installEventFilter(this);
    return m_ready;
}

bool AboutYouWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_ready) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == m_ready || m_ready->isAncestorOf(widget))
            m_model->noteInteraction();
    }
    return QWidget::eventFilter(watched, event);
}

void AboutYouWindow::closeEvent(QCloseEvent* event)
{
    if (isWindow())
        SavedWindowFrame::save(this, QString::fromLatin1(kAboutYouFrameKey));
    m_model->lock();
    QWidget::closeEvent(event);
}

QWidget* AboutYouWindow::banner() const
{
    return m_banner;
}

QList<AboutYouSectionView*> AboutYouWindow::sectionViews() const
{
    QList<AboutYouSectionView*> views;
    for (int i = 0; i < m_sectionsLayout->count(); ++i) {
        if (auto* view = qobject_cast<AboutYouSectionView*>(m_sectionsLayout->itemAt(i)->widget()))
            views.append(view);
    }
    return views;
}

void AboutYouWindow::showPhase()
{
    switch (m_model->phase()) {
    case AboutYouViewModel::Phase::locked:
    case AboutYouViewModel::Phase::unlocking:
        m_lockScreen->setState(m_model->phase() == AboutYouViewModel::Phase::unlocking, m_model->errorMessage());
        m_stack->setCurrentWidget(m_lockScreen);
        if (m_model->phase() == AboutYouViewModel::Phase::locked)
            m_lockScreen->unlockButton()->setFocus();
        break;
    case AboutYouViewModel::Phase::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case AboutYouViewModel::Phase::ready:
        m_stack->setCurrentWidget(m_ready);
        break;
    }
}

void AboutYouWindow::updateBody()
{
    const bool raw = m_model->showingRaw();
    m_raw->setChecked(raw);
    m_strip->setVisible(!m_model->recent().isEmpty());
    m_rawEditor->setVisible(raw);
    m_sections->setVisible(!raw);
    m_setStraight->setVisible(!raw && !m_model->corrections().isEmpty());
    m_notAboutMe->setVisible(!raw);
    m_save->setEnabled(!m_model->isSaving());
}

void AboutYouWindow::scheduleSections()
{
    // The change may come from a button inside a section: the views go once its click has ended.
    if (m_sectionsPending)
        return;
    m_sectionsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_sectionsPending = false;
        rebuildSections();
    });
}

void AboutYouWindow::rebuildSections()
{
    clearLayoutLater(m_sectionsLayout);
    for (const AboutYouDocument::Section& section : m_model->document().ordinarySections())
        m_sectionsLayout->addWidget(new AboutYouSectionView(m_model, section, m_sections));
}

void AboutYouWindow::updateBanner()
{
    const std::optional<QString> error = m_model->errorMessage();
    const std::optional<QString> status = m_model->statusMessage();
    m_banner->setVisible(error || status);
    // An error is what the user must see; a confirmation shows only while nothing failed.
    m_bannerText->setText(error ? *error : status.value_or(QString()));
    restyle();
}

void AboutYouWindow::restyle()
{
    const KavoTheme theme = ThemeController::currentTheme();
    applyTrustPalette(this, theme);
    setPaletteColor(this, QPalette::Window, AboutYouStyle::windowFill(theme));
    m_scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* body = m_scroll->widget())
        body->setAutoFillBackground(false);
    m_banner->setFill(AboutYouStyle::cardFill(theme));
    setPaletteColor(m_divider, QPalette::Window, KavoSystemColors::separator(ThemeController::currentAppearance()));
    const bool error = m_model->errorMessage().has_value();
    const QColor symbolColor = error ? theme.status.warn : AboutYouStyle::secondaryText(theme);
    m_bannerSymbol->setPixmap(SymbolIcon::pixmap(error ? QStringLiteral("exclamationmark.triangle")
                                                       : QStringLiteral("checkmark.circle"),
                                                 symbolColor, 16, devicePixelRatioF()));
    setTextColor(m_bannerText, AboutYouStyle::secondaryText(theme));
    AboutYouStyle::restyleSecondary(m_ready, theme);
}

// MARK: the window itself

QWidget* openAboutYouWindow()
{
    return aboutYouWindowSlot();
}

void showAboutYouWindow()
{
    if (QWidget* window = aboutYouWindowSlot()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    if (!aboutYouBackend) {
        QApplication::beep();
        return;
    }
    auto* window = new AboutYouWindow(endpointOf(aboutYouBackend));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QObject::tr("About You"));
    window->resize(720, 640);
    if (const std::optional<QRect> screen = WindowFrameAutosaveModifier::primaryAvailableFrame())
        window->move(screen->center() - QPoint(360, 320));
    // A frame saved earlier replaces the centred one.
    SavedWindowFrame::restore(window, QString::fromLatin1(kAboutYouFrameKey), QSize(kAboutYouMinimumWidth, kAboutYouMinimumHeight));
    QObject::connect(window, &QObject::destroyed, [] { aboutYouWindowSlot() = nullptr; });
    aboutYouWindowSlot() = window;
    window->show();
    window->raise();
    window->activateWindow();
}
