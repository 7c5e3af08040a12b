#include "journeys/JourneyHarness.h"

#include "app/AppDelegate.h"
#include "app/PythonBackend.h"
#include "app/SourceTree.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/transcript/BranchTabsCapsule.h"
#include "window/ConversationTabStrip.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarModeRail.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "platform/SingleInstance.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/QuickReplyTextView.h"
#include "support/ReplyCompleteness.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"
#include "webview/LiveViewWebView.h"
#include "webview/ResultsWebPageView.h"
#include "window/KavoApp.h"
#include "window/LaunchRequests.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/prctl.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// How long a step waits for what it expects: long, since it is waited only when the machine is
// slow (a loaded CI runner), and a step fails only once it has passed.
constexpr int kJourneyDeadline = 60000;

QMutex journeyWarningsLock;
QStringList journeyWarnings;
QtMessageHandler journeyPreviousHandler = nullptr;

// Messages that are not Kavo's doing, each with why it may appear.
bool isAllowedJourneyMessage(const QString& message)
{
    static const QStringList allowed = {
        // Qt's PulseAudio backend says so once on a machine without a sound server, as the
        // journeys' machine is; Kavo then reports that no audio input device is available.
        QStringLiteral("PulseAudioService: pa_context_connect() failed"),
    };
    for (const QString& text : allowed) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void journeyMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !isAllowedJourneyMessage(message)) {
        const QMutexLocker locker(&journeyWarningsLock);
        journeyWarnings << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), message);
    }
    if (journeyPreviousHandler)
        journeyPreviousHandler(type, context, message);
}

QString journeyFolder(const QString& journey)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/journeys/") + journey;
}

QString plainButtonText(QString text)
{
    return text.remove(QLatin1Char('&')).simplified();
}

void describeWidget(QWidget* widget, int depth, QString& out)
{
    if (!widget->isVisible())
        return;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    const QRect rect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    out += QString(depth * 2, QLatin1Char(' '))
        + QStringLiteral("%1 \"%2\" %3,%4 %5x%6 %7\n")
              .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
              .arg(rect.x())
              .arg(rect.y())
              .arg(rect.width())
              .arg(rect.height())
              .arg(text.left(60).simplified());
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child); childWidget && !childWidget->isWindow())
            describeWidget(childWidget, depth + 1, out);
    }
}

} // namespace

// One connection to the test's display, for the calls of JourneyX11.
class JourneyX11Connection
{
public:
    JourneyX11Connection()
        : connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~JourneyX11Connection() { xcb_disconnect(connection); }
    JourneyX11Connection(const JourneyX11Connection&) = delete;
    JourneyX11Connection& operator=(const JourneyX11Connection&) = delete;

    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    // The child of the root window that holds `window` (its frame under a window manager).
    xcb_window_t topAncestor(xcb_window_t window)
    {
        for (int depth = 0; depth < 16 && window; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            if (!tree)
                return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root)
                return window;
            window = parent;
        }
        return 0;
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
};


void JourneyX11::typeChord(const QList<quint32>& keysyms)
{
    JourneyX11Connection x;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x.connection);
    QList<xcb_keycode_t> codes;
    for (quint32 keysym : keysyms) {
        xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
        codes << (found ? found[0] : 0);
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    for (xcb_keycode_t code : codes)
        xcb_test_fake_input(x.connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, x.root, 0, 0, 0);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        xcb_test_fake_input(x.connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, x.root, 0, 0, 0);
    x.sync();
}

bool JourneyX11::isStackedAbove(QWidget* upper, QWidget* lower)
{
    JourneyX11Connection x;
    const xcb_window_t upperTop = x.topAncestor(xcb_window_t(upper->window()->winId()));
    const xcb_window_t lowerTop = x.topAncestor(xcb_window_t(lower->window()->winId()));
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, x.root), nullptr);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int upperIndex = -1;
    int lowerIndex = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) { // bottom to top
        if (children[i] == upperTop)
            upperIndex = i;
        if (children[i] == lowerTop)
            lowerIndex = i;
    }
    std::free(tree);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

quint32 JourneyX11::transientFor(QWidget* window)
{
    JourneyX11Connection x;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        x.connection,
        xcb_get_property(x.connection, 0, xcb_window_t(window->window()->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    quint32 parent = 0;
    if (property && xcb_get_property_value_length(property) == 4)
        parent = *static_cast<const quint32*>(xcb_get_property_value(property));
    std::free(property);
    return parent;
}

QWidget* JourneyX11::keyWindow()
{
    JourneyX11Connection x;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && focus != XCB_NONE && xcb_window_t(window->internalWinId()) == focus)
            return window;
    }
    return nullptr;
}

namespace {
constexpr int kJourneyTrayIconSize = 24;
constexpr int kJourneyTrayWidth = 120;

xcb_atom_t journeyAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
} // namespace

struct TrayHost::Connection
{
    JourneyX11Connection x;
    xcb_window_t strip = 0;
    xcb_atom_t opcode = XCB_ATOM_NONE;
    QList<xcb_window_t> icons;
    std::unique_ptr<QSocketNotifier> notifier;
};

TrayHost::TrayHost() = default;
TrayHost::~TrayHost() = default;

bool TrayHost::start(QString* error)
{
    m_x = std::make_unique<Connection>();
    xcb_connection_t* c = m_x->x.connection;
    if (xcb_connection_has_error(c)) {
        *error = QStringLiteral("the tray cannot reach the display");
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_x->strip = xcb_generate_id(c);
    const quint32 values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_x->strip, screen->root, qint16(screen->width_in_pixels - kJourneyTrayWidth), 0,
                      kJourneyTrayWidth, kJourneyTrayIconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, m_x->strip);
    const QByteArray selectionName = "_NET_SYSTEM_TRAY_S" + QByteArray::number(0);
    const xcb_atom_t selection = journeyAtom(c, selectionName.constData());
    m_x->opcode = journeyAtom(c, "_NET_SYSTEM_TRAY_OPCODE");
    xcb_set_selection_owner(c, m_x->strip, selection, XCB_CURRENT_TIME);
    // Clients that started first learn of the tray from this announcement.
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = journeyAtom(c, "MANAGER");
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = m_x->strip;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
    xcb_flush(c);
    m_x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_x->notifier.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
    return true;
}

void TrayHost::handleEvents()
{
    xcb_connection_t* c = m_x->x.connection;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // SYSTEM_TRAY_REQUEST_DOCK (0): the icon window is in the third field.
            if (message->type == m_x->opcode && message->data.data32[1] == 0) {
                const xcb_window_t icon = message->data.data32[2];
                // An icon may ask again (after the tray's announcement): it keeps its place.
                if (!m_x->icons.contains(icon))
                    m_x->icons << icon;
                const qint16 x = qint16(m_x->icons.indexOf(icon) * kJourneyTrayIconSize);
                xcb_reparent_window(c, icon, m_x->strip, x, 0);
                const quint32 size[] = {kJourneyTrayIconSize, kJourneyTrayIconSize};
                xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                xcb_map_window(c, icon);
                xcb_flush(c);
            }
        }
        std::free(event);
    }
}

std::optional<QPoint> TrayHost::iconCentre() const
{
    if (!m_x || m_x->icons.isEmpty())
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x->x.connection)).data;
    return QPoint(screen->width_in_pixels - kJourneyTrayWidth + kJourneyTrayIconSize / 2, kJourneyTrayIconSize / 2);
}

JourneyHarness::JourneyHarness(const QString& journey)
    : m_journey(journey)
{
    QDir(journeyFolder(journey)).removeRecursively();
    QDir().mkpath(journeyFolder(journey));
    if (!journeyPreviousHandler)
        journeyPreviousHandler = qInstallMessageHandler(journeyMessageHandler);
}

JourneyHarness::~JourneyHarness()
{
    m_app.reset();
    m_instance.reset();
}

bool JourneyHarness::start(QString* error, bool modelServerInEnvironment)
{
    if (!m_servicesStarted) {
        if (!m_windowManager.start(error) || !m_trayHost.start(error) || !m_modelServer.start(error))
            return false;
        m_servicesStarted = true;
        // The stand-in's agent talks to the scripted server unless the preferences name another.
        if (modelServerInEnvironment) {
            qputenv("KAVO_OPENAI_BASE_URL", m_modelServer.baseUrl().toUtf8());
            qputenv("KAVO_OPENAI_MODEL", "kavo-test-chat");
        }
        // The supervisor looks for the checkout's backend/.venv, then ~/.kavo's interpreters.
        const QString venv = sourceTreePath() + QStringLiteral("/backend/.venv/bin/python3");
        if (!QFileInfo(venv).isExecutable()) {
            const QString kavoVenv = QDir::homePath() + QStringLiteral("/.kavo/venv/bin");
            QDir().mkpath(kavoVenv);
            QFile::link(QStandardPaths::findExecutable(QStringLiteral("python3")), kavoVenv + QStringLiteral("/python3"));
        }
        // Test processes never start a backend of their own; a journey runs the app's supervisor.
        PythonBackend::setTestHostOverride(false);
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*.debug=false"));
        QApplication::setOrganizationName(QStringLiteral("Kavo"));
        QApplication::setApplicationVersion(QStringLiteral(KAVO_VERSION));
        QApplication::setDesktopFileName(QStringLiteral("kavo"));
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // A journey run in a look of its own (KAVO_TEST_LOOK=dark) starts as a user who chose it.
    const QString look = qEnvironmentVariable("KAVO_TEST_LOOK");
    const QString preferences = QDir::homePath() + QStringLiteral("/.kavo/app_prefs.json");
    if (!look.isEmpty() && !QFileInfo::exists(preferences)) {
        QDir().mkpath(QFileInfo(preferences).path());
        QFile file(preferences);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject{{QStringLiteral("theme"), look}}).toJson()) < 0) {
            *error = QStringLiteral("could not write %1").arg(preferences);
            return false;
        }
    }

    m_instance = std::make_unique<SingleInstance>();
    if (!m_instance->claim({})) {
        *error = QStringLiteral("another Kavo took this launch over");
        return false;
    }
    LiveViewWebView::install();
    ResultsWebPageView::install();
    m_app = std::make_unique<KavoApp>();
    KavoApp* kavo = m_app.get();
    QObject::connect(m_instance.get(), &SingleInstance::messageReceived, kavo,
                     [kavo](const QStringList& requests) { LaunchRequests::handOver(*kavo, requests); });
    kavo->openMainWindow();
    // The window and its main content are built once the backend's process is on its way, as a user's start has it.
    if (!QTest::qWaitFor([kavo] { return kavo->mainWindow() && (!kavo->backend() || !kavo->backend()->isFindingInterpreter()); },
                         10000)) {
        *error = QStringLiteral("the backend's interpreter search never ended");
        return false;
    }
    return true;
}

void JourneyHarness::quitFromMenu()
{
    QMainWindow* window = mainWindow();
    QVERIFY(window);
    QAction* quit = nullptr;
    QMenu* menu = nullptr;
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (plainButtonText(item->text()) == QLatin1String("Quit Kavo")) {
                quit = item;
                menu = top->menu();
            }
        }
        if (quit) {
            // Open the menu by its title, then choose the item, inside the application's own loop as
            // main.cpp runs it, so leaving ends that loop the way it ends Kavo.
            QTimer::singleShot(0, window, [window, top] {
                QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, window->menuBar()->actionGeometry(top).center());
            });
            QTimer::singleShot(300, menu, [menu, quit] {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(quit).center());
            });
            break;
        }
    }
    QVERIFY2(quit, "no Quit Kavo item in the menus");
    // The guard ends with this loop: left armed, it would end a later loop, or a later start's
    // dialogs, 20 s after a quit that worked.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    guard.start(20000);
    const int status = QApplication::exec();
    guard.stop();
    QCOMPARE(status, 0);
    m_app.reset();
    m_instance.reset();
}

QMainWindow* JourneyHarness::mainWindow() const
{
    return m_app ? qobject_cast<QMainWindow*>(m_app->mainWindow()) : nullptr;
}

QStringList JourneyHarness::step(const QString& name)
{
    snap(name);
    return std::exchange(m_stepWarnings, {});
}

void JourneyHarness::recoverIfFailed()
{
    if (!QTest::currentTestFailed())
        return;
    snap(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != mainWindow() && !window->inherits("QSystemTrayIconSys"))
            window->close();
    }
    QCoreApplication::processEvents();
    m_stepWarnings.clear(); // a failed step's warnings are not the next one's
    takeWarnings();
}

void JourneyHarness::snap(const QString& name)
{
    QCoreApplication::processEvents();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(journeyFolder(m_journey)).arg(++m_step, 2, 10, QLatin1Char('0')).arg(name);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(file);
    QFile tree(file.chopped(4) + QStringLiteral(".txt"));
    if (tree.open(QIODevice::WriteOnly))
        tree.write(describeWindows().toUtf8());
    m_stepWarnings += takeWarnings();
}

QString JourneyHarness::describe(const QWidget* widget, const QRect& rect)
{
    QString text = widget->accessibleName();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && text.isEmpty())
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    return QStringLiteral("%1 \"%2\" \"%3\" %4,%5 %6x%7")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40))
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

QStringList JourneyHarness::takeWarnings()
{
    const QMutexLocker locker(&journeyWarningsLock);
    return std::exchange(journeyWarnings, {});
}

QAbstractButton* JourneyHarness::button(const QString& text, QWidget* root)
{
    for (QAbstractButton* candidate : visible<QAbstractButton>(root)) {
        if (plainButtonText(candidate->text()) == text)
            return candidate;
    }
    return nullptr;
}

QAbstractButton* JourneyHarness::namedButton(const QString& name, QWidget* root)
{
    for (QAbstractButton* candidate : visible<QAbstractButton>(root)) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

QWidget* JourneyHarness::showing(const QString& text, QWidget* root)
{
    for (QWidget* candidate : visible<QWidget>(root)) {
        if (auto* label = qobject_cast<QLabel*>(candidate); label && label->text().contains(text))
            return label;
        if (auto* button = qobject_cast<QAbstractButton*>(candidate); button && plainButtonText(button->text()).contains(text))
            return button;
        // A read-only text view (the command an approval shows) is read as a label is.
        if (auto* view = qobject_cast<QPlainTextEdit*>(candidate); view && view->isReadOnly() && view->toPlainText().contains(text))
            return view;
    }
    return nullptr;
}

void JourneyHarness::click(QWidget* widget)
{
    QVERIFY(widget);
    QVERIFY2(widget->isVisible() && widget->isEnabled(),
             qPrintable(QStringLiteral("%1 \"%2\" visible %3 enabled %4 in %5")
                            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                            .arg(widget->isVisible())
                            .arg(widget->isEnabled())
                            .arg(QString::fromLatin1(widget->window()->metaObject()->className()))));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void JourneyHarness::type(QWidget* target, const QString& text)
{
    const QPointer<QWidget> guarded = target;
    for (const QChar c : text) {
        QVERIFY2(guarded, qPrintable(QStringLiteral("the field went away while typing ") + text));
        QTest::keyClicks(guarded, QString(c));
    }
}

QString JourneyHarness::describeWindows()
{
    QString out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            describeWidget(window, 0, out);
    }
    return out;
}

void JourneyHarness::acceptAgreement()
{
    QTRY_VERIFY_WITH_TIMEOUT(find("EULAAcceptanceView"), kJourneyDeadline);
    QAbstractButton* accept = button(QStringLiteral("Accept and Continue"));
    QVERIFY(accept);
    QVERIFY2(!accept->isEnabled(), "the agreement is accepted only once it is ticked");
    const QList<QCheckBox*> boxes = visible<QCheckBox>(find("EULAAcceptanceView"));
    QCOMPARE(boxes.size(), 1);
    click(boxes.first());
    QTRY_VERIFY(accept->isEnabled());
    click(accept);
    QTRY_VERIFY_WITH_TIMEOUT(find("SetupWelcomeScreen"), kJourneyDeadline);
}

void JourneyHarness::runSetupWizard(FirstLaunchPath path)
{
    if (path == FirstLaunchPath::recommended) {
        click(find("UseRecommendedSettings"));
        QTRY_VERIFY(find("ScreenRecommendedSetup"));
        QTRY_VERIFY_WITH_TIMEOUT(find("SetupDoneScreen"), 60000);
        return;
    }
    JOURNEY_DO(openEngineChoice());
    click(showing(QStringLiteral("I have my own backend"), find("Screen3LLMChoice")));
    QTRY_VERIFY(find<QLineEdit>("LLMRemoteURL"));
    auto* field = find<QLineEdit>("LLMRemoteURL");
    click(field);
    QTest::keyClicks(field, m_modelServer.baseUrl());
    QCOMPARE(field->text(), m_modelServer.baseUrl());
    QTRY_VERIFY(find<QAbstractButton>("LLMPrimary") && find<QAbstractButton>("LLMPrimary")->isEnabled());
    click(find("LLMPrimary"));
    QTRY_VERIFY_WITH_TIMEOUT(find("SetupDoneScreen"), 30000);
}

void JourneyHarness::openEngineChoice()
{
    click(find("AdvancedSetup"));
    QTRY_VERIFY_WITH_TIMEOUT(find("Screen2OptionalTools"), 30000);
    click(find("OptionalToolsSkipAll"));
    QTRY_VERIFY_WITH_TIMEOUT(find("Screen3ImportAgent"), kJourneyDeadline);
    click(find("ImportSkip"));
    QTRY_VERIFY_WITH_TIMEOUT(find("Screen3LLMChoice"), kJourneyDeadline);
}

void JourneyHarness::finishSetup()
{
    QVERIFY(showing(QStringLiteral("You're all set")));
    click(find("DoneContinue"));
    QTRY_VERIFY_WITH_TIMEOUT(find("OnboardingView"), kJourneyDeadline);
    QTRY_VERIFY(find("ContentView"));
}

void JourneyHarness::takeWelcomeTour()
{
    const QPointer<QWidget> tour = find("OnboardingView");
    QVERIFY(tour);
    const auto open = [&tour] { return tour && tour->isVisible(); };
    for (int page = 0; page < 12 && open(); ++page) {
        const QPointer<QLabel> title = find<QLabel>("OnboardingTitle");
        auto* next = find<QAbstractButton>("OnboardingNext");
        QVERIFY(title && next);
        const QString shown = title->text();
        const bool last = plainButtonText(next->text()) == QLatin1String("Get Started");
        click(next);
        if (last)
            QTRY_VERIFY(!open());
        else
            QTRY_VERIFY(!open() || !title || title->text() != shown);
    }
    QVERIFY2(!open(), "the tour ends with Get Started");
}

void JourneyHarness::passFirstLaunch(FirstLaunchPath path)
{
    JOURNEY_DO(acceptAgreement());
    JOURNEY_DO(runSetupWizard(path));
    JOURNEY_DO(finishSetup());
    JOURNEY_DO(takeWelcomeTour());
    takeWarnings(); // the steps that pass through first launch check these themselves
}

QWidget* JourneyHarness::composer()
{
    for (ChatInputBar* bar : visible<ChatInputBar>()) {
        if (bar->window()->objectName() != QLatin1String("KavoMainWindow"))
            continue;
        for (DropTextView* field : bar->findChildren<DropTextView*>()) {
            if (field->isVisible())
                return field;
        }
    }
    return nullptr;
}

void JourneyHarness::send(const QString& text)
{
    QWidget* field = composer();
    QVERIFY2(field, "no composer in the main window");
    click(field);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void JourneyHarness::sendAndAwaitReply(const QString& text)
{
    // Only the bubbles in view count, and a long reply scrolls earlier ones away: wait for a new
    // last bubble answering `text` rather than for more bubbles.
    const QString answer = QStringLiteral("for: ") + text;
    const auto answers = [this, &answer] {
        const QStringList texts = bubbleTexts();
        return std::count_if(texts.cbegin(), texts.cend(), [&answer](const QString& t) { return t.contains(answer); });
    };
    const QStringList textsBefore = bubbleTexts();
    const bool lastAnsweredBefore = !textsBefore.isEmpty() && textsBefore.last().contains(answer);
    const auto answersBefore = answers();
    JOURNEY_DO(send(text));
    QTRY_VERIFY2_WITH_TIMEOUT(!bubbleTexts().isEmpty() && bubbleTexts().last().contains(answer)
                                  && (!lastAnsweredBefore || answers() > answersBefore),
                              qPrintable(QStringLiteral("no reply to \"%1\"; bubbles: %2").arg(text, bubbleTexts().join(" | "))),
                              kJourneyDeadline);
    JOURNEY_DO(awaitReplyEnd());
    JOURNEY_DO(verifyRepliesShownWhole(mainWindow()));
}

void JourneyHarness::awaitReplyEnd()
{
    const auto streaming = [this] {
        const QList<MessageBubble*> bubbles = visible<MessageBubble>(mainWindow());
        return std::any_of(bubbles.cbegin(), bubbles.cend(), [](MessageBubble* bubble) { return bubble->message().isStreaming; });
    };
    // The bubble's text is final a moment before the composer hears that the turn is over.
    const auto stopShown = [this] {
        const QList<QAbstractButton*> buttons = visible<QAbstractButton>(mainWindow());
        return std::any_of(buttons.cbegin(), buttons.cend(),
                           [](QAbstractButton* button) { return button->objectName() == QLatin1String("stopButton"); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!streaming() && !stopShown(),
                              qPrintable(QStringLiteral("the reply never ended (%1); bubbles: %2")
                                             .arg(streaming() ? QStringLiteral("a bubble still streams")
                                                              : QStringLiteral("the composer still offers Stop"),
                                                  bubbleTexts().join(QStringLiteral(" | ")))),
                              kJourneyDeadline);
}

QStringList JourneyHarness::bubbleTexts() const
{
    QList<MessageBubble*> bubbles;
    if (QMainWindow* window = mainWindow())
        bubbles = visible<MessageBubble>(window);
    std::sort(bubbles.begin(), bubbles.end(), [](MessageBubble* a, MessageBubble* b) {
        return a->mapToGlobal(QPoint(0, 0)).y() < b->mapToGlobal(QPoint(0, 0)).y();
    });
    QStringList texts;
    for (MessageBubble* bubble : bubbles) {
        QStringList parts;
        for (QTextBrowser* text : bubble->findChildren<QTextBrowser*>())
            parts << text->toPlainText();
        texts << parts.join(QLatin1Char('\n'));
    }
    return texts;
}

namespace {

QMenu* openPopupMenu()
{
    // The innermost popup is the active one; the list of windows has no order to rely on.
    if (auto* active = qobject_cast<QMenu*>(QApplication::activePopupWidget()); active && active->isVisible())
        return active;
    QMenu* open = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
            open = menu; // the last one is the innermost
    }
    return open;
}

QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (plainButtonText(action->text()) == text)
            return action;
    }
    return nullptr;
}

SidebarConversationListCanvas* journeyListCanvas()
{
    for (auto* canvas : JourneyHarness::visible<SidebarConversationListCanvas>()) {
        if (canvas->window()->objectName() == QLatin1String("KavoMainWindow"))
            return canvas;
    }
    return nullptr;
}

int journeyRowIndex(SidebarConversationListCanvas* canvas, const QString& title, bool inTrash)
{
    const SidebarListModel& model = canvas->model();
    for (int i = 0; i < model.items.size(); ++i) {
        const SidebarListItem& item = model.items.at(i);
        const bool trashRow = item.kind == SidebarListItem::Kind::trashConversation;
        if (trashRow != inTrash)
            continue;
        const Conversation* conversation = model.conversation(item);
        if (conversation && conversation->title == title)
            return i;
    }
    return -1;
}

} // namespace

void JourneyHarness::chooseMenu(const QString& menuTitle, const QString& item)
{
    QMainWindow* window = mainWindow();
    QVERIFY(window);
    QMenuBar* bar = window->menuBar();
    QAction* top = nullptr;
    for (QAction* candidate : bar->actions()) {
        if (plainButtonText(candidate->text()) == menuTitle)
            top = candidate;
    }
    QVERIFY2(top && top->menu(), qPrintable(QStringLiteral("no menu ") + menuTitle));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QTRY_VERIFY(top->menu()->isVisible());
    QAction* action = menuAction(top->menu(), item);
    QVERIFY2(action, qPrintable(QStringLiteral("no item %1 in %2").arg(item, menuTitle)));
    QVERIFY2(action->isEnabled(), qPrintable(QStringLiteral("%1 is disabled").arg(item)));
    QTest::mouseClick(top->menu(), Qt::LeftButton, {}, top->menu()->actionGeometry(action).center());
    QTRY_VERIFY(!top->menu()->isVisible());
}

void JourneyHarness::chooseInOpenMenu(const QStringList& path)
{
    QPointer<QMenu> opened; // the submenu the previous item opened
    for (const QString& text : path) {
        QMenu* menu = opened.data();
        if (!menu)
            QTRY_VERIFY((menu = openPopupMenu()));
        QAction* action = menuAction(menu, text);
        QVERIFY2(action, qPrintable(QStringLiteral("no menu item ") + text));
        const QPoint at = menu->actionGeometry(action).center();
        // A menu may delete itself and its actions once an item is chosen.
        const QPointer<QMenu> submenu = action->menu();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        if (submenu)
            QTRY_VERIFY(submenu && submenu->isVisible());
        opened = submenu;
    }
    QTRY_VERIFY(!openPopupMenu());
}

QStringList JourneyHarness::listedConversations()
{
    QStringList titles;
    if (SidebarConversationListCanvas* canvas = journeyListCanvas()) {
        for (const SidebarListItem& item : canvas->model().items) {
            const Conversation* conversation = canvas->model().conversation(item);
            if (conversation && item.kind == SidebarListItem::Kind::displayRow)
                titles << conversation->title;
        }
    }
    return titles;
}

QStringList JourneyHarness::trashedConversations()
{
    QStringList titles;
    if (SidebarConversationListCanvas* canvas = journeyListCanvas()) {
        for (const Conversation& conversation : canvas->model().trashed)
            titles << conversation.title;
    }
    return titles;
}

void JourneyHarness::chooseOnRow(const QString& title, const QStringList& path, bool inTrash)
{
    // The list shows a title once the backend has it (the list may be rebuilt meanwhile).
    static_cast<void>(QTest::qWaitFor(
        [&] { return journeyListCanvas() && journeyRowIndex(journeyListCanvas(), title, inTrash) >= 0; }, 10000));
    SidebarConversationListCanvas* canvas = journeyListCanvas();
    QVERIFY2(canvas, "no conversation list");
    const int index = journeyRowIndex(canvas, title, inTrash);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no row %1 among %2 (trash %3)")
                                        .arg(title, listedConversations().join(QStringLiteral(" | ")),
                                             trashedConversations().join(QStringLiteral(" | ")))));
    QWidget* viewport = canvas->viewport();
    const QPoint at = canvas->itemRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    JOURNEY_DO(chooseInOpenMenu(path));
}

void JourneyHarness::answerDialog(const QString& choice)
{
    QAbstractButton* answer = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((answer = topWindow() ? button(choice, topWindow()) : nullptr),
                              qPrintable(QStringLiteral("no dialog offering ") + choice), kJourneyDeadline);
    const QPointer<QWidget> dialog = answer->window();
    click(answer);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void JourneyHarness::clickRow(const QString& title)
{
    static_cast<void>(QTest::qWaitFor(
        [&] { return journeyListCanvas() && journeyRowIndex(journeyListCanvas(), title, false) >= 0; }, 10000));
    SidebarConversationListCanvas* canvas = journeyListCanvas();
    QVERIFY2(canvas, "no conversation list");
    const int index = journeyRowIndex(canvas, title, false);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no row ") + title));
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->itemRect(index).center());
}

bool JourneyHarness::isPinned(const QString& title)
{
    SidebarConversationListCanvas* canvas = journeyListCanvas();
    const int index = canvas ? journeyRowIndex(canvas, title, false) : -1;
    const Conversation* conversation = index >= 0 ? canvas->model().conversation(canvas->model().items.at(index)) : nullptr;
    return conversation && conversation->pinned == std::optional(true);
}

bool JourneyHarness::tabsAreOnScreen() const
{
    QWidget* window = mainWindow();
    QList<QWidget*> holders;
    for (BranchTabsCapsule* capsule : visible<BranchTabsCapsule>(window))
        holders << capsule;
    for (ConversationTabStrip* strip : visible<ConversationTabStrip>(window))
        holders << strip;
    for (QWidget* holder : holders) {
        if (!window->rect().contains(QRect(holder->mapTo(window, QPoint(0, 0)), holder->size())))
            return false;
    }
    return !holders.isEmpty();
}

QStringList JourneyHarness::tabTitles()
{
    QStringList titles;
    for (BranchTabsCapsule* capsule : visible<BranchTabsCapsule>()) {
        for (const BranchTabsCapsule::Item& item : capsule->items())
            titles << item.title;
    }
    for (ConversationTabStrip* strip : visible<ConversationTabStrip>()) {
        for (const ConversationTab& tab : strip->tabs())
            titles << tab.title;
    }
    return titles;
}

QWidget* JourneyHarness::chooseInGeneralSettings(const QString& label)
{
    chooseMenu(QStringLiteral("Kavo"), QStringLiteral("Settings…"));
    if (QTest::currentTestFailed())
        return nullptr;
    QAbstractButton* choice = nullptr;
    const auto findChoice = [&label] {
        for (QWidget* section : visible<QWidget>()) {
            if (QByteArray(section->metaObject()->className()) == "GeneralAppearanceSection")
                return button(label, section);
        }
        return static_cast<QAbstractButton*>(nullptr);
    };
    if (!QTest::qWaitFor([&] { return (choice = findChoice()) != nullptr; }, kJourneyDeadline)) {
        QTest::qFail(qPrintable(QStringLiteral("no %1 in the settings' General pane").arg(label)), __FILE__, __LINE__);
        return nullptr;
    }
    // The pane takes its values from the backend before it can be changed.
    if (!QTest::qWaitFor([&] { return choice->isEnabled(); }, kJourneyDeadline)) {
        QTest::qFail(qPrintable(label + QStringLiteral(" stays disabled")), __FILE__, __LINE__);
        return nullptr;
    }
    QWidget* settings = choice->window();
    click(choice);
    return settings;
}

QAbstractButton* JourneyHarness::modeRailEntry(const QString& name) const
{
    for (QAbstractButton* candidate : visible<QAbstractButton>(mainWindow())) {
        if (candidate->inherits("SidebarModeRailButton") && candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

void JourneyHarness::openWorkspace(const QString& name)
{
    QAbstractButton* entry = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((entry = modeRailEntry(name)), qPrintable(QStringLiteral("no %1 in the mode rail").arg(name)), 10000);
    JOURNEY_DO(click(entry));
    QTRY_VERIFY([&] {
        auto* current = qobject_cast<SidebarModeRailButton*>(modeRailEntry(name));
        return current && current->isCurrent();
    }());
}

QJsonObject JourneyHarness::backendRequest(const QString& method, const QString& path, const QJsonObject& body) const
{
    PythonBackend* backend = m_app ? m_app->backend() : nullptr;
    if (!backend || !backend->baseURL())
        return {};
    QUrl url = *backend->baseURL();
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QLatin1Char('/') + path);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Auth-Token", backend->authToken().toUtf8());
    QNetworkReply* reply = manager.sendCustomRequest(request, method.toLatin1(), QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return answer;
}

bool JourneyHarness::isShownWhole(QWidget* widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    const QRect own(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect area(ancestor->isWindow() ? QPoint(0, 0) : ancestor->mapTo(widget->window(), QPoint(0, 0)), ancestor->size());
        if (!area.contains(own))
            return false;
        if (ancestor->isWindow())
            break; // a dialog's parent window is not its frame
    }
    return true;
}

void JourneyHarness::quitWithKeys()
{
    QVERIFY(m_app);
    // Pressed inside the application's own loop as main.cpp runs it, so leaving ends that loop.
    QTimer::singleShot(0, qApp, [] { JourneyX11::typeChord({0xffe3 /* Control_L */, 0x71 /* q */}); });
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    const int status = QApplication::exec();
    QCOMPARE(status, 0);
    m_app.reset();
    m_instance.reset();
}

namespace {

// The part of a message text's viewport that its bubble shows, in the viewport's coordinates: cut
// by every ancestor up to the scrolling area that holds the bubble (a transcript scrolled away
// from a reply is no fault of the reply's).
QRect shownPartOfText(QTextBrowser* view)
{
    QWidget* viewport = view->viewport();
    const QPoint origin = viewport->mapToGlobal(QPoint());
    QRect shown(origin, viewport->size());
    for (QWidget* ancestor = view; ancestor && !ancestor->isWindow(); ancestor = ancestor->parentWidget()) {
        QWidget* parent = ancestor->parentWidget();
        if (!parent)
            break;
        auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        shown &= QRect(parent->mapToGlobal(QPoint()), parent->size());
    }
    return shown.translated(-origin);
}

} // namespace

QString JourneyHarness::replyIncompleteness(QWidget* root)
{
    for (SelectableTextHost* host : visible<SelectableTextHost>(root)) {
        QWidget* owner = host->parentWidget();
        if (!qobject_cast<MarkdownMessageText*>(owner) && !qobject_cast<QuickReplyTextView*>(owner))
            continue;
        QTextBrowser* view = host->textView();
        QTextDocument* document = view->document();
        QRect shown = shownPartOfText(view);
        // A table wider than its text is shown by sliding it sideways: all of its width is in reach.
        if (const QScrollBar* slide = host->textView()->tableScrollBar(); slide->isVisible()) {
            shown.setLeft(shown.left() - slide->value());
            shown.setRight(shown.right() + slide->maximum() - slide->value());
        }
        const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        const QString where = QStringLiteral("in %1 (window %2 px wide)")
                                  .arg(QString::fromLatin1(owner->parentWidget() ? owner->parentWidget()->metaObject()->className() : "?"))
                                  .arg(host->window()->width());
        if (const auto outside = ReplyCompleteness::firstBlockOutside(document, shown, scrolled))
            return QStringLiteral("the block \"%1\" at %2,%3 (%4 × %5) lies outside the shown %6,%7 (%8 × %9; the text %11 high, scrolled by %12) %10")
                .arg(outside->text.left(48))
                .arg(outside->rect.x())
                .arg(outside->rect.y())
                .arg(outside->rect.width())
                .arg(outside->rect.height())
                .arg(shown.x())
                .arg(shown.y())
                .arg(shown.width())
                .arg(shown.height())
                .arg(where)
                .arg(document->size().height())
                .arg(scrolled.y());
        // A header may break inside a word only when its table has no more room: its text is as
        // wide as its bubble lets it be, and the word is wider than its cell.
        const auto [broken, wordFits] = ReplyCompleteness::brokenHeaderCell(document);
        const bool roomLeft = host->widestWidth() && host->width() < *host->widestWidth() - 1;
        if (!broken.isEmpty() && (wordFits || roomLeft))
            return QStringLiteral("the table header \"%1\" breaks inside a word though its table has room (%2 px of %3) %4")
                .arg(broken)
                .arg(host->width())
                .arg(host->widestWidth().value_or(-1))
                .arg(where);
    }
    return {};
}

void JourneyHarness::verifyRepliesShownWhole(QWidget* root)
{
    QTRY_VERIFY2_WITH_TIMEOUT(replyIncompleteness(root).isEmpty(), qPrintable(replyIncompleteness(root)), kJourneyDeadline);
}

void JourneyHarness::verifyQuickPanelReplyWhole(CompactPanelController* quick, const QString& question)
{
    QVERIFY(quick);
    quick->showPanel();
    QTRY_VERIFY_WITH_TIMEOUT(quick->isPanelVisible(), kJourneyDeadline);
    QWidget* panel = quick->panel();
    QWidget* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = panel->findChild<QWidget*>(QStringLiteral("QuickMessageInput"))) && field->isVisible(), kJourneyDeadline);
    JOURNEY_DO(click(field));
    JOURNEY_DO(type(field, question));
    QTest::keyClick(field, Qt::Key_Return);
    const auto replied = [panel, &question] {
        for (QuickReplyTextView* reply : visible<QuickReplyTextView>(panel)) {
            if (reply->markdown().contains(QStringLiteral("for: ") + question)
                && reply->markdown().contains(QStringLiteral("A quoted line to finish.")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(replied(), "the quick panel showed no whole reply", kJourneyDeadline);
    JOURNEY_DO(verifyRepliesShownWhole(panel));
    quick->hidePanel();
    QTRY_VERIFY_WITH_TIMEOUT(!quick->isPanelVisible(), kJourneyDeadline);
}
