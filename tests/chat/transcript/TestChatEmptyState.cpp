#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/FolderGrants.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatEmptyState.h"
#include "chat/transcript/ChatHintRotation.h"
#include "chat/transcript/StarterPromptChip.h"
#include "chat/transcript/StarterTapHandler.h"
#include "design/KavoLayout.h"
#include "design/SymbolIcon.h"
#include "platform/UserDefaults.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(ChatStarterPrompt)

namespace {

// The chat view's composer state, as the starter flows see it.
struct FakeComposer
{
    QString text;
    QList<QUrl> attachments;
    int focusTrigger = 0;
    int sends = 0;
    bool sendDeclines = false;
    std::optional<QString> imageBlock;

    StarterTapHandler::Composer hooks()
    {
        StarterTapHandler::Composer composer;
        composer.attachments = [this] { return attachments; };
        composer.fill = [this](const QString& prompt) {
            text = prompt;
            ++focusTrigger;
        };
        composer.attach = [this](const QUrl& url) { attachments.append(url); };
        composer.send = [this] {
            if (sendDeclines)
                return;
            ++sends;
            text.clear();
        };
        composer.imageAttachmentsBlockedReason = [this] { return imageBlock; };
        return composer;
    }
};

ChatStarterPrompt starterTitled(const QString& title)
{
    for (const ChatStarterPrompt& starter : allStarterPrompts()) {
        if (starter.title == title)
            return starter;
    }
    return {};
}

QStringList titles(const QList<ChatStarterPrompt>& starters)
{
    QStringList list;
    for (const ChatStarterPrompt& starter : starters)
        list.append(starter.title);
    return list;
}

QList<int> promptIndexes(qint64 generation)
{
    QList<int> indexes;
    for (const ChatStarterPrompt& starter : ChatHintRotation::selectedPrompts(generation))
        indexes.append(int(allStarterPrompts().indexOf(starter)));
    return indexes;
}

QList<int> hintIndexes(qint64 generation)
{
    QList<int> indexes;
    for (const ChatHint& hint : ChatHintRotation::selectedHints(generation))
        indexes.append(int(allChatHints().indexOf(hint)));
    return indexes;
}

} // namespace

class TestChatEmptyState : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ChatStarterPrompt>();
        qputenv("KAVO_TEST_HOST", "1");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void init()
    {
        UserDefaults::standard().remove(ChatHintRotation::generationKey);
        UserDefaults::standard().remove(ChatHintRotation::threadKey);
    }

    void selection_data()
    {
        QTest::addColumn<qint64>("generation");
        QTest::addColumn<QList<int>>("prompts");
        QTest::addColumn<QList<int>>("hints");
        QTest::newRow("0") << qint64(0) << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("1") << qint64(1) << QList<int>{4, 5, 6, 7} << QList<int>{5, 6, 7, 8, 9};
        QTest::newRow("3") << qint64(3) << QList<int>{12, 13, 14, 15} << QList<int>{15, 16, 17, 18, 19};
        QTest::newRow("4 wraps the prompts") << qint64(4) << QList<int>{0, 1, 2, 3} << QList<int>{20, 21, 22, 23, 24};
        QTest::newRow("7 wraps the hints") << qint64(7) << QList<int>{12, 13, 14, 15} << QList<int>{35, 36, 37, 0, 1};
        QTest::newRow("-1 is the last") << qint64(-1) << QList<int>{12, 13, 14, 15} << QList<int>{33, 34, 35, 36, 37};
        QTest::newRow("period is 0") << qint64(608) << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("huge") << qint64(608) * 1000000 + 1 << QList<int>{4, 5, 6, 7} << QList<int>{5, 6, 7, 8, 9};
    }
    void selection()
    {
        QFETCH(qint64, generation);
        QFETCH(QList<int>, prompts);
        QFETCH(QList<int>, hints);
        QCOMPARE(ChatHintRotation::period(), qint64(608));
        QCOMPARE(promptIndexes(generation), prompts);
        QCOMPARE(hintIndexes(generation), hints);
    }

    void sliceEdges()
    {
        const QList<int> three{10, 20, 30};
        QCOMPARE(ChatHintRotation::rotatingSlice(three, 5, 0), three);
        QCOMPARE(ChatHintRotation::rotatingSlice(three, 2, 1), (QList<int>{30, 10}));
        QVERIFY(ChatHintRotation::rotatingSlice(three, 0, 1).isEmpty());
        QVERIFY(ChatHintRotation::rotatingSlice(QList<int>(), 4, 1).isEmpty());
    }

    // A fresh install keeps generation 0 for its first conversation; each other conversation
    // moves one step on, and returning to the same one changes nothing.
    void rotationFollowsConversations()
    {
        using namespace ChatHintRotation;
        QVERIFY(rotateChatHints(QStringLiteral("A")));
        QCOMPARE(storedGeneration(), qint64(0));
        QCOMPARE(storedThread(), QStringLiteral("A"));
        QVERIFY(!rotateChatHints(QStringLiteral("A")));
        QCOMPARE(storedGeneration(), qint64(0));
        QVERIFY(rotateChatHints(QStringLiteral("B")));
        QCOMPARE(storedGeneration(), qint64(1));
        QVERIFY(!rotateChatHints(QStringLiteral("B")));
        QVERIFY(rotateChatHints(QStringLiteral("A")));
        QCOMPARE(storedGeneration(), qint64(2));

        // An old counter without a conversation still moves on, and out-of-range values fold.
        UserDefaults::standard().setValue(threadKey, QString());
        UserDefaults::standard().setValue(generationKey, qint64(607));
        QVERIFY(rotateChatHints(QStringLiteral("C")));
        QCOMPARE(storedGeneration(), qint64(0));
        UserDefaults::standard().setValue(generationKey, qint64(-1));
        QVERIFY(rotateChatHints(QStringLiteral("D")));
        QCOMPARE(storedGeneration(), qint64(0));
    }

    // Every chip and hint draws a bundled glyph; a desktop without an icon theme shows them too.
    void everySymbolIsBundled()
    {
        QVERIFY(SymbolIcon::hasBundledSymbol(QStringLiteral("bubble.left.and.bubble.right")));
        for (const ChatStarterPrompt& starter : allStarterPrompts())
            QVERIFY2(SymbolIcon::hasBundledSymbol(starter.icon), qPrintable(starter.icon));
        for (const ChatHint& hint : allChatHints())
            QVERIFY2(SymbolIcon::hasBundledSymbol(hint.icon), qPrintable(hint.icon));
    }

    void viewShowsTheSelection()
    {
        ChatEmptyState view;
        view.resize(640, 760);
        view.setGeneration(3);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Start a conversation"));
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("Try one of these to get started"));
        QCOMPARE(view.starterGrid()->accessibleName(), QStringLiteral("Starter prompts"));
        QCOMPARE(view.chips().size(), 4);
        QCOMPARE(view.hintLabels().size(), 5);
        QStringList shown;
        for (StarterPromptChip* chip : view.chips())
            shown.append(chip->starter().title);
        QCOMPARE(shown, titles(ChatHintRotation::selectedPrompts(3)));
        QCOMPARE(view.hintLabels().first()->text(), allChatHints().at(15).text);

        // The tooltip and the accessibility texts follow the action.
        const StarterPromptChip* tidy = view.chips().at(2);
        QCOMPARE(tidy->starter().title, QStringLiteral("Tidy my Downloads"));
        QCOMPARE(tidy->toolTip(), QStringLiteral("Grant folder access, then fill the composer."));
        QCOMPARE(tidy->accessibleName(), QStringLiteral("Starter prompt: Tidy my Downloads"));
        QCOMPARE(tidy->accessibleDescription(), QStringLiteral("Prepares this prompt in the composer"));
        view.setGeneration(1);
        QCOMPARE(view.chips().at(0)->toolTip(), QStringLiteral("Send this request to Kavo."));
        QCOMPARE(view.chips().at(0)->accessibleDescription(), QStringLiteral("Prepares and sends this prompt"));
        view.setGeneration(0);
        QCOMPARE(view.chips().at(0)->toolTip(), QStringLiteral("Fill the composer — edit before sending."));
        QCOMPARE(view.chips().at(1)->toolTip(), QStringLiteral("Choose a file to attach, then fill the composer."));

        QSignalSpy taps(&view, &ChatEmptyState::starterTapped);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(view.chips().at(3), Qt::LeftButton, {}, view.chips().at(3)->rect().center());
        QCOMPARE(taps.size(), 1);
        QCOMPARE(taps.first().first().value<ChatStarterPrompt>().title, QStringLiteral("Use a tool"));
    }

    void rendersInEveryLook_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("layout");
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            for (int layout : {int(KavoLayout::Classic), int(KavoLayout::Modern)}) {
                const QString name = QStringLiteral("%1-%2").arg(look == int(KavoAppearance::Dark) ? "dark" : "light",
                                                                 layout == int(KavoLayout::Modern) ? "modern" : "classic");
                QTest::newRow(qPrintable(name)) << look << layout;
            }
        }
    }
    void rendersInEveryLook()
    {
        QFETCH(int, appearance);
        QFETCH(int, layout);
        const auto look = KavoAppearance(appearance);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, look == KavoAppearance::Dark ? QColor(30, 30, 32) : QColor(250, 250, 250));
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new ChatEmptyState(&window);
        column->addWidget(view);
        window.resize(680, 760);
        KavoTheme theme = KavoTheme::standard(look);
        theme.accent.base = QColor(175, 82, 222);
        view->applyTheme(theme, look);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        view->setGeneration(3);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(30);

        const QColor expectedAccent = KavoLayout(layout) == KavoLayout::Modern ? theme.accent.base : KavoSystemColors::blue(look);
        QCOMPARE(view->accentColor(), expectedAccent);
        const QList<StarterPromptChip*> chips = view->chips();
        QColor fill = expectedAccent;
        fill.setAlphaF(0.08f);
        QCOMPARE(chips.first()->fillColor(), fill);

        // Two columns, 8 apart, inset 40 from the sides; the hints below the grid.
        const auto frame = [&](QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        const QRect first = frame(chips.at(0));
        const QRect second = frame(chips.at(1));
        const QRect third = frame(chips.at(2));
        QCOMPARE(first.top(), second.top());
        QCOMPARE(second.left() - first.right() - 1, 8);
        QCOMPARE(third.top() - first.bottom() - 1, 8);
        QCOMPARE(first.left(), 40);
        QCOMPARE(view->width() - second.right() - 1, 40);
        QCOMPARE(first.width(), second.width());
        QVERIFY(frame(view->symbolLabel()).top() >= 80);
        QVERIFY(frame(view->titleLabel()).top() > frame(view->symbolLabel()).bottom());
        QVERIFY(frame(view->hintLabels().first()).top() > frame(chips.at(3)).bottom());
        QVERIFY(frame(view->hintLabels().first()).left() >= 40 + 20 + 10);
        QVERIFY(chips.first()->promptLabel()->height() >= 34);

        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/emptystate-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // The chip's tint lies over the window background.
        const QColor inside = shot.pixelColor(first.left() + 4, first.bottom() - 4);
        QVERIFY(inside != palette.color(QPalette::Window));
    }

    void fillAndSend()
    {
        ChatViewModel model;
        FakeComposer composer;
        StarterTapHandler handler(&model, composer.hooks());

        composer.text = QStringLiteral("typed by the user");
        composer.attachments = {QUrl::fromLocalFile(QStringLiteral("/tmp/kept.txt"))};
        const ChatStarterPrompt explain = starterTitled(QStringLiteral("Explain a concept"));
        handler.handleStarterTap(explain);
        QTRY_COMPARE(composer.text, explain.prompt);
        QCOMPARE(composer.focusTrigger, 1);
        QCOMPARE(composer.attachments.size(), 1);
        QCOMPARE(composer.sends, 0);

        const ChatStarterPrompt research = starterTitled(QStringLiteral("Research a topic"));
        handler.handleStarterTap(research);
        QTRY_COMPARE(composer.sends, 1);
        QCOMPARE(composer.focusTrigger, 2);

        // A reply still running: the send declines and the prompt stays, unsent.
        composer.sendDeclines = true;
        handler.handleStarterTap(research);
        QTRY_COMPARE(composer.focusTrigger, 3);
        QCOMPARE(composer.text, research.prompt);
        QCOMPARE(composer.sends, 1);
    }

    void summarizeAFile_data()
    {
        QTest::addColumn<bool>("alreadyAttached");
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<bool>("imagesBlocked");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("panelShown");
        QTest::newRow("already attached") << true << std::optional<QString>() << false << true << 1 << false;
        QTest::newRow("cancelled") << false << std::optional<QString>() << false << false << 0 << true;
        QTest::newRow("chosen") << false << std::optional<QString>("/tmp/report.pdf") << false << true << 1 << true;
        QTest::newRow("image allowed") << false << std::optional<QString>("/tmp/shot.JPG") << false << true << 1 << true;
        QTest::newRow("image blocked") << false << std::optional<QString>("/tmp/shot.JPG") << true << false << 0 << true;
        QTest::newRow("other file while blocked") << false << std::optional<QString>("/tmp/a.txt") << true << true << 1 << true;
    }
    void summarizeAFile()
    {
        QFETCH(bool, alreadyAttached);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(bool, imagesBlocked);
        QFETCH(bool, filled);
        QFETCH(int, attachments);
        QFETCH(bool, panelShown);
        ChatViewModel model;
        FakeComposer composer;
        composer.text = QStringLiteral("draft");
        if (alreadyAttached)
            composer.attachments = {QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))};
        if (imagesBlocked)
            composer.imageBlock = QStringLiteral("This engine cannot read images.");
        StarterTapHandler handler(&model, composer.hooks());
        int panels = 0;
        handler.setFileChooser([&panels, chosen](CancelToken) -> QCoro::Task<std::optional<QString>> {
            ++panels;
            co_return chosen;
        });
        const ChatStarterPrompt summarize = starterTitled(QStringLiteral("Summarize a file"));
        handler.handleStarterTap(summarize);
        QTRY_COMPARE(handler.runningTaps(), 0);
        QCOMPARE(panels > 0, panelShown);
        QCOMPARE(composer.text, filled ? summarize.prompt : QStringLiteral("draft"));
        QCOMPARE(composer.attachments.size(), attachments);
        QCOMPARE(model.sendError().has_value(), imagesBlocked && !filled);
        if (imagesBlocked && !filled)
            QCOMPARE(*model.sendError(), QStringLiteral("This engine cannot read images."));
    }

    void tapsAreNotCoalesced()
    {
        ChatViewModel model;
        FakeComposer composer;
        StarterTapHandler handler(&model, composer.hooks());
        QObject gate;
        handler.setFileChooser([&gate](CancelToken token) -> QCoro::Task<std::optional<QString>> {
            co_await token.signal(&gate, &QObject::objectNameChanged);
            co_return QStringLiteral("/tmp/one.txt");
        });
        const ChatStarterPrompt summarize = starterTitled(QStringLiteral("Summarize a file"));
        handler.handleStarterTap(summarize);
        handler.handleStarterTap(summarize);
        QCOMPARE(handler.runningTaps(), 2);
        gate.setObjectName(QStringLiteral("go"));
        QTRY_COMPARE(handler.runningTaps(), 0);
        QCOMPARE(composer.attachments.size(), 2);
    }

    void folderPlaceholder_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("once") << "List {folder} now" << "List /home/me/Docs now";
        QTest::newRow("twice") << "{folder} and {folder}" << "/home/me/Docs and /home/me/Docs";
        QTest::newRow("none") << "plain" << "plain";
    }
    void folderPlaceholder()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, expected);
        QCOMPARE(StarterTapHandler::promptWithFolder(prompt, QStringLiteral("/home/me/Docs")), expected);
    }

    // An allowed Downloads folder fills the composer at once; otherwise the user is asked, and a
    // cancelled question changes nothing.
    void grantFolderStarter()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        const QString downloads = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        auto allow = [&](CancelToken token) {
            return saveAllowedDirectories(token, QStringList{downloads}, BackendEndpointRef(&endpoint));
        };
        QCOMPARE(awaitTask<bool>(allow, 10000), std::optional<bool>(true));

        ChatViewModel model;
        FakeComposer composer;
        ScriptedFolderPrompter prompter;
        prompter.confirm = false;
        StarterTapHandler handler(&model, composer.hooks());
        handler.setBackend(&endpoint);
        handler.setFolderGrantPrompter(&prompter);

        composer.text = QStringLiteral("typed");
        handler.handleStarterTap(starterTitled(QStringLiteral("Tidy my Downloads")));
        QTRY_COMPARE_WITH_TIMEOUT(handler.runningTaps(), 0, 10000);
        QCOMPARE(composer.text, QStringLiteral("Look at %1 and suggest how to organize what's in there.").arg(downloads));
        QCOMPARE(composer.focusTrigger, 1);
        QCOMPARE(prompter.confirmations, 0);
        QCOMPARE(composer.sends, 0);

        composer.text = QStringLiteral("typed");
        handler.handleStarterTap(starterTitled(QStringLiteral("Use a tool")));
        QTRY_COMPARE_WITH_TIMEOUT(handler.runningTaps(), 0, 10000);
        QCOMPARE(prompter.confirmations, 1);
        QCOMPARE(composer.text, QStringLiteral("typed"));
        QCOMPARE(composer.focusTrigger, 1);
    }
};

KAVO_TEST(TestChatEmptyState)
#include "TestChatEmptyState.moc"
