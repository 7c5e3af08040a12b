#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ToolCatalogue.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QTest>

#include <optional>

namespace {

const QString kRegistryLandedText = QStringLiteral("Download successful\nSaved to: ~/Downloads/a.zip");

const QString kRegistryLandedCard = QStringLiteral("landed_file");

// A card that shows only for a finished download, as the results area's does.
ToolCardProvider fakeLandedFileCard()
{
    ToolCardProvider card;
    card.tools = {ToolGroup::fileProducing};
    card.shows = [](const ToolOutputPreview& inputs) {
        return !inputs.isFailure && inputs.toolName == QStringLiteral("download_file");
    };
    card.make = [](const ToolOutputPreview& inputs, QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("Landed: ") + inputs.rawText.section(QLatin1Char('/'), -1), parent);
    };
    return card;
}

ToolOutputPreview registryToolCall(const QString& toolName, bool failure)
{
    ToolOutputPreview inputs;
    inputs.toolName = toolName;
    inputs.rawText = kRegistryLandedText;
    inputs.isFailure = failure;
    inputs.threadID = QStringLiteral("thread-1");
    return inputs;
}

ChatMessage registryFinishedTool(const QString& name, bool success)
{
    ChatMessage message(kRegistryLandedText, false, BubbleType::tool);
    message.toolName = name;
    message.toolSuccess = success;
    return message;
}

} // namespace

// The cards the areas above the chat register for tool outputs: shown when registered, and gone
// without a fault while not.
class TestToolCardRegistry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ToolCardRegistry::add(kRegistryLandedCard, {}); }

    void registeredCard_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("card");
        QTest::newRow("nothing registered") << false << "download_file" << false << false;
        QTest::newRow("registered, landed file") << true << "download_file" << false << true;
        QTest::newRow("registered, failed download") << true << "download_file" << true << false;
        QTest::newRow("registered, other tool") << true << "read_file" << false << false;
    }

    void registeredCard()
    {
        QFETCH(bool, registered);
        QFETCH(QString, toolName);
        QFETCH(bool, failure);
        QFETCH(bool, card);
        if (registered)
            ToolCardRegistry::add(kRegistryLandedCard, fakeLandedFileCard());
        QCOMPARE(ToolCardRegistry::find(kRegistryLandedCard) != nullptr, registered);
        const ToolOutputPreview inputs = registryToolCall(toolName, failure);
        QCOMPARE(ToolCardRegistry::shows(kRegistryLandedCard, inputs), card);

        // The tool output's content and card.
        QCOMPARE(inputs.content().isCard(), card);
        QCOMPARE(inputs.content().card, card ? kRegistryLandedCard : QString());
        ToolOutputPreviewView view(inputs);
        QCOMPARE(bool(view.card()), card);
        if (card) {
            auto* label = qobject_cast<QLabel*>(view.card());
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Landed: a.zip"));
            QCOMPARE(label->parentWidget(), view.contentWidget());
        }

        // The work panel's featured tool, finished with its output closed.
        ToolWorkPanelView panel(QStringLiteral("thread-1"));
        panel.setTools({registryFinishedTool(toolName, !failure)});
        QCOMPARE(bool(panel.deliverableCard()), card);
    }

    void cardRemovedAgain()
    {
        ToolCardRegistry::add(kRegistryLandedCard, fakeLandedFileCard());
        ToolCardRegistry::add(kRegistryLandedCard, {});
        QVERIFY(!ToolCardRegistry::find(kRegistryLandedCard));
        const ToolOutputPreview inputs = registryToolCall(QStringLiteral("download_file"), false);
        QVERIFY(!ToolCardRegistry::shows(kRegistryLandedCard, inputs));
        QCOMPARE(ToolCardRegistry::make(kRegistryLandedCard, inputs, nullptr), nullptr);
        QCOMPARE(ToolCardRegistry::cardFor(inputs), std::nullopt);
    }

    void onlyTheCardsOfTheToolsEntryAreTried()
    {
        // A card shows only for the tools in the catalogue groups it serves.
        ToolCardProvider everywhere = fakeLandedFileCard();
        everywhere.shows = [](const ToolOutputPreview&) { return true; };
        ToolCardRegistry::add(kRegistryLandedCard, everywhere);
        QCOMPARE(ToolCardRegistry::cardFor(registryToolCall(QStringLiteral("download_file"), false)),
                 std::optional(kRegistryLandedCard));
        QCOMPARE(ToolCardRegistry::cardFor(registryToolCall(QStringLiteral(" DOWNLOAD_FILE "), false)),
                 std::optional(kRegistryLandedCard));
        QCOMPARE(ToolCardRegistry::cardFor(registryToolCall(QStringLiteral("read_file"), false)), std::nullopt);
        QCOMPARE(ToolCardRegistry::cardFor(registryToolCall(QStringLiteral("no_such_tool"), false)), std::nullopt);
        ToolOutputPreview unnamed = registryToolCall(QString(), false);
        unnamed.toolName.reset();
        QCOMPARE(ToolCardRegistry::cardFor(unnamed), std::nullopt);
    }
};

KAVO_TEST(TestToolCardRegistry)
#include "TestToolCardRegistry.moc"
