#include "setup/SetupWelcomeScreen.h"

#include "design/FirstRunMark.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupScreenParts.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

SetupWelcomeScreen::SetupWelcomeScreen(SetupEnvironmentChecks* checks, QWidget* parent)
    : QWidget(parent), m_checks(checks)
{
    setObjectName(QStringLiteral("SetupWelcomeScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(60, 0, 60, 0);
    column->setSpacing(28);
    column->addStretch(1);
    column->addWidget(new FirstRunMark(220, this), 0, Qt::AlignHCenter);

    // A wrapped text is given its width, so its height follows from it.
    const auto centred = [column](QLabel* label, int width = 0) {
        label->setAlignment(Qt::AlignCenter);
        if (width > 0) {
            label->setFixedWidth(width);
            pinSetupLabelHeight(label, width);
            column->addWidget(label, 0, Qt::AlignHCenter);
        } else {
            column->addWidget(label);
        }
        return label;
    };
    m_title = centred(makeSetupLabel(body, tr("Welcome to Kavo"), "WelcomeTitle", SetupFontSize::largeTitle, true));
    centred(makeSetupLabel(body,
                           tr("Kavo needs a few minutes to set up. We'll install Python, dependencies, and optional tools. "
                              "Everything stays inside your home folder \u2014 your system is left untouched. You'll also "
                              "choose how Kavo connects to an AI model."),
                           "WelcomeLead", SetupFontSize::title3, false, SetupInk::secondary),
            520);
    QLabel* disclosure = centred(
        makeSetupLabel(body,
                       tr("Kavo remembers what changes on this computer \u2014 software that arrives or leaves, and similar "
                          "records already kept on disk. Turn it off any time in Settings \u2192 This Computer."),
                       "thisMacWizardDisclosure", SetupFontSize::body, false, SetupInk::secondary),
        520);
    disclosure->setAccessibleName(
        tr("Kavo remembers what changes on this computer. Turn it off any time in Settings, This Computer."));
    centred(makeSetupLabel(body, tr("Typically 2\u20135 minutes on a fast connection."), "WelcomeDuration",
                           SetupFontSize::body, false, SetupInk::tertiary));

    const auto warning = [body, column](const QString& text, const char* name, SetupInk ink) {
        QLabel* label = makeSetupLabel(body, text, name, SetupFontSize::body, false, ink);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(24, 0, 24, 0);
        pinSetupLabelHeight(label, 560);
        column->addWidget(label);
        label->hide();
        return label;
    };
    m_offline = warning(tr("This one-time setup requires an internet connection. Please connect and try again."),
                        "WelcomeOffline", SetupInk::orange);
    m_lowStorage = warning(tr("Limited storage available. Recommended models can be up to ~30 GB. Consider freeing space "
                              "before continuing."),
                           "WelcomeLowStorage", SetupInk::orange);
    m_intel = warning(tr("Kavo requires a 64-bit x86 or ARM processor. This computer is not supported."), "WelcomeMachine",
                      SetupInk::red);
    m_oldSystem = warning(tr("Kavo requires Linux."), "WelcomeSystem", SetupInk::red);
    m_cannotWrite = warning(tr("Kavo can't write to your home folder. Check permissions or run from an account with write "
                               "access to ~/."),
                            "WelcomeHomeFolder", SetupInk::red);
    column->addStretch(1);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(16);
    footer->setContentsMargins(0, 0, 0, 40);
    QLabel* note = makeSetupLabel(body,
                                  tr("Recommended setup downloads and installs an mlx-serve model automatically (several GB). "
                                     "If you already have a local model, choose Advanced setup to pick it yourself and skip "
                                     "that download."),
                                  "WelcomePathNote", SetupFontSize::caption, false, SetupInk::secondary);
    note->setAlignment(Qt::AlignCenter);
    note->setFixedWidth(520);
    pinSetupLabelHeight(note, 520);
    footer->addWidget(note, 0, Qt::AlignHCenter);
    m_recommended = new QPushButton(tr("Use Recommended Settings"), this);
    m_recommended->setObjectName(QStringLiteral("UseRecommendedSettings"));
    // Not auto-default: outside a dialog such a button stops being the default once the focus leaves it.
    m_recommended->setDefault(true);
    makeSetupProminent(m_recommended);
    m_advanced = new QPushButton(tr("Advanced setup"), this);
    m_advanced->setObjectName(QStringLiteral("AdvancedSetup"));
    m_advanced->setFlat(true);
    m_advanced->setAutoDefault(false);
    setSetupInk(m_advanced, SetupInk::secondary);
    makeSetupQuiet(m_advanced);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_recommended, 0, Qt::AlignHCenter);
    buttons->addWidget(m_advanced, 0, Qt::AlignHCenter);
    footer->addLayout(buttons);

    connect(m_recommended, &QPushButton::clicked, this, &SetupWelcomeScreen::recommendedChosen);
    connect(m_advanced, &QPushButton::clicked, this, &SetupWelcomeScreen::advancedChosen);
    if (m_checks)
        connect(m_checks, &SetupEnvironmentChecks::changed, this, &SetupWelcomeScreen::refresh);
    refresh();
    fillSetupScreenScrolling(this, body, footer);
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll")))
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!m_keepingTitle)
                m_userScrolled = true;
        });
}

void SetupWelcomeScreen::refresh()
{
    if (!m_checks)
        return;
    const bool couldProceed = m_recommended->isEnabled();
    m_offline->setVisible(m_checks->isOffline());
    m_lowStorage->setVisible(m_checks->lowStorage());
    m_intel->setVisible(m_checks->isIntel());
    m_oldSystem->setVisible(m_checks->isOldMacOS());
    m_cannotWrite->setVisible(m_checks->cannotWriteKavo());
    m_recommended->setEnabled(m_checks->canProceed());
    m_advanced->setEnabled(m_checks->canProceed());
    if (couldProceed && !m_checks->canProceed())
        QTimer::singleShot(0, this, &SetupWelcomeScreen::showWarnings);
}

void SetupWelcomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &SetupWelcomeScreen::keepTitleInSight);
}

void SetupWelcomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        QTimer::singleShot(0, this, &SetupWelcomeScreen::keepTitleInSight);
}

// On a short screen (large text) the logo, whose size is set, leaves the heading across the
// fold of the scrolling text: the text scrolls so that the heading shows whole, unless the user
// has scrolled it already.
void SetupWelcomeScreen::keepTitleInSight()
{
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
    if (!scroll || !scroll->widget() || m_userScrolled)
        return;
    if (QLayout* column = scroll->widget()->layout())
        column->activate();
    m_keepingTitle = true;
    scroll->ensureWidgetVisible(m_title, 0, 12);
    m_keepingTitle = false;
}

// On a short screen the lines lie below the fold of the scrolling text, and the disabled buttons
// would be all the user sees. Runs once the lines are laid out.
void SetupWelcomeScreen::showWarnings()
{
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
    if (!scroll || !scroll->widget())
        return;
    if (QLayout* column = scroll->widget()->layout())
        column->activate();
    QLabel* first = nullptr;
    QLabel* last = nullptr;
    for (QLabel* label : {m_offline, m_lowStorage, m_intel, m_oldSystem, m_cannotWrite}) {
        if (label->isHidden())
            continue;
        first = first ? first : label;
        last = label;
    }
    if (!first)
        return;
    scroll->ensureWidgetVisible(last, 0, 12);
    scroll->ensureWidgetVisible(first, 0, 12);
}

QStringList SetupWelcomeScreen::visibleWarnings() const
{
    QStringList lines;
    for (QLabel* label : {m_offline, m_lowStorage, m_intel, m_oldSystem, m_cannotWrite}) {
        if (!label->isHidden())
            lines.append(label->text());
    }
    return lines;
}
