#pragma once

// The whole application, used as a person uses it.
//
// A journey is a QtTest class registered with KAVO_JOURNEY_TEST(Class): its process gets a private
// Xvfb (1920 × 1200), a fresh HOME and XDG folders. In initTestCase it makes a JourneyHarness,
// which starts openbox on that display, the scripted model server (tests/support/
// scripted_model_server.py) and then the application object exactly as src/main.cpp builds it
// (`start()`); the app's own supervisor starts the stand-in backend, pointed at the scripted
// server through KAVO_OPENAI_BASE_URL and KAVO_OPENAI_MODEL. Each test function is one step:
// drive the live widgets (`find`, `button`, `click`, `type`), wait with QTRY_* on what the user
// would see, check what the backend or the model server received (`modelRequests()`), and end
// with `step("name")`, which saves the screen as build/tests/journeys/<Class>/<nn>-<name>.png and
// fails the step on any Qt warning or critical message printed since the previous step (the few
// messages that are not Kavo's own doing are allowed in JourneyHarness.cpp, each with its reason).
// `quitFromMenu()` leaves through File → Quit as a person would, and `start()` again makes a
// second start in the same HOME.

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "support/ScriptedModelServer.h"
#include "support/TestWindowManager.h"
#include "support/TestRegistry.h"

class CompactPanelController;
class KavoApp;
class QMainWindow;
class SingleInstance;

#define KAVO_JOURNEY_TEST(ClassName)                                                                \
    namespace {                                                                                     \
    const bool registered_##ClassName = TestRegistry::addX11(                                       \
        #ClassName, [] { return std::unique_ptr<QObject>(new ClassName); }, QSize(1920, 1200));     \
    }

// Fails the calling test function when a harness call failed inside.
#define JOURNEY_DO(call)                                                                            \
    do {                                                                                            \
        call;                                                                                       \
        if (QTest::currentTestFailed())                                                             \
            return;                                                                                 \
    } while (false)

// Fails the step when Qt printed a warning during it, listing them.
#define JOURNEY_STEP(harness, name)                                                                 \
    do {                                                                                            \
        const QStringList journeyStepWarnings = (harness).step(name);                               \
        QVERIFY2(journeyStepWarnings.isEmpty(),                                                     \
                 qPrintable(QStringLiteral("Qt printed %1 warnings, first: %2")                     \
                                .arg(journeyStepWarnings.size())                                    \
                                .arg(journeyStepWarnings.mid(0, 3).join(QStringLiteral(" | ")))));  \
    } while (false)

// The X server as another client sees it: key presses through XTEST, window stacking.
namespace JourneyX11 {
// Presses the keys in order (X keysyms) and lets them go in reverse, as a person types a chord.
void typeChord(const QList<quint32>& keysyms);
// Whether `upper`'s frame is stacked above `lower`'s on the screen.
bool isStackedAbove(QWidget* upper, QWidget* lower);
// The window `window` names in WM_TRANSIENT_FOR (0 when none).
quint32 transientFor(QWidget* window);
// The shown window of ours the X server sends the keys to now, if any. It can differ from
// QApplication::activeWindow() for a moment: Qt keeps a window active a little after the focus
// left it, and a window manager gives the focus back a little after a window closes.
QWidget* keyWindow();
} // namespace JourneyX11

enum class FirstLaunchPath { recommended, advanced };

// A system tray on the test's display (the XEmbed tray protocol), as a desktop panel provides one:
// it owns the tray selection and shows each docked icon in a strip at the screen's top right.
class TrayHost
{
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    bool start(QString* error);
    // The centre of the first docked icon on the screen, once one docked.
    std::optional<QPoint> iconCentre() const;

private:
    void handleEvents();

    struct Connection;
    std::unique_ptr<Connection> m_x;
};

class JourneyHarness
{
public:
    explicit JourneyHarness(const QString& journey);
    ~JourneyHarness();

    // Starts the window manager and the model server once, then the application as main.cpp does.
    // With `modelServerInEnvironment` the backend's environment names the scripted server.
    bool start(QString* error, bool modelServerInEnvironment = true);
    // File → Quit, as a person leaves; the application object is gone afterwards.
    void quitFromMenu();

    KavoApp* app() const { return m_app.get(); }
    QMainWindow* mainWindow() const;
    ScriptedModelServer& modelServer() { return m_modelServer; }
    // Where the application's tray icon shows, once it docked.
    std::optional<QPoint> trayIconCentre() const { return m_trayHost.iconCentre(); }

    // The first launch as a new user goes through it: agreement, wizard on `path` (the Advanced
    // path names the scripted server in "I have my own backend"), done screen, welcome tour.
    void acceptAgreement();
    void runSetupWizard(FirstLaunchPath path);
    void finishSetup();
    void takeWelcomeTour();
    void passFirstLaunch(FirstLaunchPath path = FirstLaunchPath::advanced);
    // From the wizard's welcome along the Advanced path to the engine choice, skipping the tools
    // and the agent import.
    void openEngineChoice();

    // The main window's composer text field (the visible one).
    static QWidget* composer();
    // Types `text` into the composer and presses Return.
    static void send(const QString& text);
    // Chooses `item` in the menu bar's menu `menu` by clicking both, as a person does.
    void chooseMenu(const QString& menu, const QString& item);
    // Kavo → Settings…, then the choice `label` of the General pane's appearance section (a window
    // layout or a look); answers the settings window, left open.
    QWidget* chooseInGeneralSettings(const QString& label);
    // Chooses `path` ("Move to Folder/Plans") in a popup menu that is open.
    static void chooseInOpenMenu(const QStringList& path);

    // The conversation list as shown: titles of its conversation rows top to bottom (folder
    // children included), and of the rows in its Trash block.
    static QStringList listedConversations();
    static QStringList trashedConversations();
    // Whether the conversation listed as `title` is pinned.
    static bool isPinned(const QString& title);
    // Whether the tabs the chat shows lie inside the main window, where the user can see them.
    bool tabsAreOnScreen() const;
    // Opens the context menu of the first row showing `title` and chooses `path` in it.
    static void chooseOnRow(const QString& title, const QStringList& path, bool inTrash = false);
    // Clicks `choice` in the dialog that asks (a window of its own), once it is there.
    static void answerDialog(const QString& choice);
    // Clicks the first row showing `title`.
    static void clickRow(const QString& title);
    // The titles of the tabs the chat shows (the modern layout's branch tabs or the classic strip).
    static QStringList tabTitles();
    // The mode rail's entry for the workspace `name` ("Vault", "Voice", …), when it shows.
    QAbstractButton* modeRailEntry(const QString& name) const;
    // Clicks the mode rail's entry for the workspace `name` and waits until it is the current one.
    void openWorkspace(const QString& name);

    // Sends `text` and waits until the scripted server's reply to it is the last bubble and the
    // reply has ended.
    void sendAndAwaitReply(const QString& text);
    // Waits until the main window's reply has ended as a person sees it: no bubble streams and the
    // composer offers Send again in place of Stop. A reply's first words come long before its end.
    void awaitReplyEnd();
    // The plain text of each visible message bubble of the main window, top to bottom.
    QStringList bubbleTexts() const;

    // Saves the screen (and the visible widget tree beside it) and keeps the Qt warnings printed
    // so far for the step.
    void snap(const QString& name);
    // Snaps and answers the step's Qt warnings (empty when none), starting the next step.
    QStringList step(const QString& name);
    // After a failed test function: a snap named after it, and every window but the main one
    // closed, so the next step starts from the main window whatever this one left open.
    void recoverIfFailed();
    // The warnings printed since the last step, and forgets them.
    static QStringList takeWarnings();
    // A widget named for a failure text: class, object name, shown text and `rect`.
    static QString describe(const QWidget* widget, const QRect& rect);

    // Visible widgets of every top-level window.
    template<typename T = QWidget>
    static T* find(const QString& objectName)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (auto* match = qobject_cast<T*>(window); match && window->objectName() == objectName)
                return match;
            for (T* child : window->findChildren<T*>(objectName)) {
                if (child->isVisible())
                    return child;
            }
        }
        return nullptr;
    }
    template<typename T>
    static QList<T*> visible(QWidget* root = nullptr)
    {
        QList<T*> found;
        const QWidgetList roots = root ? QWidgetList{root} : QApplication::topLevelWidgets();
        for (QWidget* window : roots) {
            if (!window->isVisible())
                continue;
            if (auto* match = qobject_cast<T*>(window))
                found << match;
            for (T* child : window->findChildren<T*>()) {
                if (child->isVisible())
                    found << child;
            }
        }
        return found;
    }
    // A visible button whose text (mnemonics and white space aside) is `text`.
    static QAbstractButton* button(const QString& text, QWidget* root = nullptr);
    // A visible button whose accessible name is `name`.
    static QAbstractButton* namedButton(const QString& name, QWidget* root = nullptr);
    // The visible top-level window of class T other than the main window (and the tray icon), if any.
    // Menus and tool tips are no windows a step opens: a tip the pointer raises over the main window
    // shows (and goes) while the window the step waits for maps.
    template<typename T = QWidget>
    static T* topWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* match = qobject_cast<T*>(window); match && window->isVisible()
                && window->objectName() != QLatin1String("KavoMainWindow") && !window->inherits("QSystemTrayIconSys")
                && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
                return match;
        }
        return nullptr;
    }
    // A visible widget of any kind showing `text` (labels, buttons, read-only text views), the first found.
    static QWidget* showing(const QString& text, QWidget* root = nullptr);
    static void click(QWidget* widget);
    // Types `text` into `target` a key at a time, failing if the target goes away meanwhile.
    static void type(QWidget* target, const QString& text);
    // The visible widget tree of every window, one line per widget (for failure messages).
    static QString describeWindows();
    // Whether all of `widget` lies inside each of its ancestors and its window, as a person sees it whole.
    static bool isShownWhole(QWidget* widget);
    // A request to the running backend with the app's own token (as the app sends one); answers
    // the reply's JSON object, empty when there is none.
    QJsonObject backendRequest(const QString& method, const QString& path, const QJsonObject& body = {}) const;

    // Leaves with Ctrl+Q pressed on the X server, as a person at the keyboard does; the
    // application object is gone afterwards.
    void quitWithKeys();

    // Reply completeness. Why a message text `root` shows (every window when null) is not shown
    // whole: a block of its document outside what its bubble shows (cut by the bubble's height
    // or width, or squeezed to a stripe), or a table header cell broken inside a word that fits
    // its cell. Empty when every text is whole.
    static QString replyIncompleteness(QWidget* root = nullptr);
    // Fails the calling step unless every message text `root` shows is whole (waits a little for
    // layouts to settle).
    static void verifyRepliesShownWhole(QWidget* root = nullptr);
    // Shows the quick panel of `quick`, asks `question` there, waits for the scripted reply and
    // checks that it is shown whole; hides the panel again.
    static void verifyQuickPanelReplyWhole(CompactPanelController* quick, const QString& question);

private:
    QString m_journey;
    int m_step = 0;
    QStringList m_stepWarnings;
    WindowManager m_windowManager;
    TrayHost m_trayHost;
    ScriptedModelServer m_modelServer;
    bool m_servicesStarted = false;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<KavoApp> m_app;
};
