#include "support/TestRegistry.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include "SidebarFixtures.h"

#include <QTest>

namespace {

// a, b, c, d unfiled; e and g in folder f; x and y archived; folder h is empty.
QList<Conversation> selectionTestConversations()
{
    return {sidebarConversation("a"), sidebarConversation("b"), sidebarConversation("c"),
            sidebarConversation("d"), sidebarConversation("e", QStringLiteral("f")),
            sidebarConversation("g", QStringLiteral("f")), sidebarConversation("x", std::nullopt, true),
            sidebarConversation("y", std::nullopt, true)};
}

QList<ConversationFolder> selectionTestFolders()
{
    return {sidebarFolder("f"), sidebarFolder("h")};
}

const QStringList& selectionTestOrder()
{
    static const QStringList order{"a", "b", "f", "c", "d", "h"};
    return order;
}

std::optional<QString> selectionTestOptional(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Ids of the selection, primary, folder and anchor; "" stands for none.
SidebarSelectionBindings selectionTestBindings(const QStringList& ids, const QString& primary, const QString& folder,
                                               const QString& anchor)
{
    SidebarSelectionBindings bindings;
    bindings.selectedConversationIDs = QSet<QString>(ids.cbegin(), ids.cend());
    if (!primary.isEmpty()) {
        const QList<Conversation> all = selectionTestConversations();
        const auto found = std::find_if(all.cbegin(), all.cend(), [&primary](const Conversation& c) { return c.threadID == primary; });
        bindings.selectedConversation = found != all.cend() ? *found : sidebarConversation(primary);
    }
    bindings.selectedFolderID = selectionTestOptional(folder);
    bindings.sidebarSelectionAnchorThreadID = selectionTestOptional(anchor);
    return bindings;
}

QString selectionTestDescribe(const SidebarSelectionBindings& bindings)
{
    QStringList ids(bindings.selectedConversationIDs.cbegin(), bindings.selectedConversationIDs.cend());
    ids.sort();
    return QStringLiteral("ids=") + ids.join(QLatin1Char(',')) + QStringLiteral(" primary=")
         + (bindings.selectedConversation ? bindings.selectedConversation->threadID : QString()) + QStringLiteral(" folder=")
         + bindings.selectedFolderID.value_or(QString()) + QStringLiteral(" anchor=")
         + bindings.sidebarSelectionAnchorThreadID.value_or(QString());
}

} // namespace

using SelectionIDSet = QSet<QString>;

class TestSidebarSelection : public QObject
{
    Q_OBJECT
private slots:
    void displayOrderSkipsClosedFoldersAndEndsWithArchived()
    {
        QCOMPARE(sidebarThreadIDsInDisplayOrder(selectionTestConversations(), selectionTestFolders(), selectionTestOrder(), {}),
                 (QStringList{"a", "b", "c", "d", "x", "y"}));
        QCOMPARE(sidebarThreadIDsInDisplayOrder(selectionTestConversations(), selectionTestFolders(), selectionTestOrder(), {"f", "h"}),
                 (QStringList{"a", "b", "e", "g", "c", "d", "x", "y"}));
    }

    void clicks_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<SelectionIDSet>("expanded");
        QTest::addColumn<QString>("expected");

        const int plain = int(Qt::NoModifier);
        const int shift = int(Qt::ShiftModifier);
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("plain click selects one and ends a folder selection")
            << QStringList{"a", "c"} << "a" << "f" << "a" << "b" << plain << SelectionIDSet{} << "ids=b primary=b folder= anchor=b";
        QTest::newRow("plain click with the Meta key is still plain")
            << QStringList{"a"} << "a" << "" << "a" << "c" << int(Qt::MetaModifier) << SelectionIDSet{} << "ids=c primary=c folder= anchor=c";
        QTest::newRow("shift-click selects the range from the anchor")
            << QStringList{"a"} << "a" << "" << "a" << "d" << shift << SelectionIDSet{} << "ids=a,b,c,d primary=d folder= anchor=a";
        QTest::newRow("a second shift-click narrows the range; the anchor stays")
            << QStringList{"a", "b", "c", "d"} << "d" << "" << "a" << "b" << shift << SelectionIDSet{} << "ids=a,b primary=b folder= anchor=a";
        QTest::newRow("a range runs through an open folder")
            << QStringList{"a"} << "a" << "" << "a" << "c" << shift << SelectionIDSet{"f"} << "ids=a,b,c,e,g primary=c folder= anchor=a";
        QTest::newRow("a range skips a closed folder")
            << QStringList{"a"} << "a" << "" << "a" << "c" << shift << SelectionIDSet{} << "ids=a,b,c primary=c folder= anchor=a";
        QTest::newRow("a range continues into the archived conversations")
            << QStringList{"c"} << "c" << "" << "c" << "y" << shift << SelectionIDSet{} << "ids=c,d,x,y primary=y folder= anchor=c";
        QTest::newRow("a range upwards from the archived block")
            << QStringList{"x"} << "x" << "" << "x" << "d" << shift << SelectionIDSet{} << "ids=d,x primary=d folder= anchor=x";
        QTest::newRow("shift-click when the anchor is hidden in a closed folder")
            << QStringList{"e"} << "e" << "" << "e" << "c" << shift << SelectionIDSet{} << "ids=c primary=c folder= anchor=e";
        QTest::newRow("shift-click without anchor and primary")
            << QStringList{} << "" << "" << "" << "c" << shift << SelectionIDSet{} << "ids=c primary=c folder= anchor=";
        QTest::newRow("shift-click without anchor starts at the primary")
            << QStringList{"b"} << "b" << "" << "" << "d" << shift << SelectionIDSet{} << "ids=b,c,d primary=d folder= anchor=";
        QTest::newRow("shift with ctrl counts as shift")
            << QStringList{"a"} << "a" << "" << "a" << "c" << (shift | ctrl) << SelectionIDSet{} << "ids=a,b,c primary=c folder= anchor=a";
        QTest::newRow("ctrl-click adds and makes primary")
            << QStringList{"a"} << "a" << "" << "a" << "c" << ctrl << SelectionIDSet{} << "ids=a,c primary=c folder= anchor=a";
        QTest::newRow("ctrl-click on the primary of several: first remaining in list order")
            << QStringList{"a", "c", "d"} << "c" << "" << "a" << "c" << ctrl << SelectionIDSet{} << "ids=a,d primary=a folder= anchor=a";
        QTest::newRow("ctrl-click on a selected one that is not primary")
            << QStringList{"a", "c", "d"} << "c" << "" << "a" << "d" << ctrl << SelectionIDSet{} << "ids=a,c primary=c folder= anchor=a";
        QTest::newRow("ctrl-click on the only selected one: the sanitiser picks the first")
            << QStringList{"b"} << "b" << "" << "b" << "b" << ctrl << SelectionIDSet{} << "ids=a primary=a folder= anchor=b";
        QTest::newRow("ctrl-click also ends a folder selection")
            << QStringList{} << "" << "h" << "" << "d" << ctrl << SelectionIDSet{} << "ids=d primary=d folder= anchor=";
    }
    void clicks()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, primary);
        QFETCH(QString, folder);
        QFETCH(QString, anchor);
        QFETCH(QString, clicked);
        QFETCH(int, modifiers);
        QFETCH(SelectionIDSet, expanded);
        QFETCH(QString, expected);
        SidebarSelectionBindings bindings = selectionTestBindings(ids, primary, folder, anchor);
        const QList<Conversation> conversations = selectionTestConversations();
        const Conversation target = *std::find_if(conversations.cbegin(), conversations.cend(),
                                                  [&clicked](const Conversation& c) { return c.threadID == clicked; });
        bindings.handleConversationClick(target, conversations, selectionTestFolders(), selectionTestOrder(), expanded,
                                         Qt::KeyboardModifiers(modifiers));
        QCOMPARE(selectionTestDescribe(bindings), expected);
    }

    void sanitize_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("expected");

        const QStringList all{"a", "b", "c", "d", "e", "g", "x", "y"};
        QTest::newRow("consistent selection is kept") << all << QStringList{"b", "c"} << "c" << "" << "b" << "ids=b,c primary=c folder= anchor=b";
        QTest::newRow("primary gone, another selected one becomes primary")
            << QStringList{"a", "c", "d"} << QStringList{"b", "c"} << "b" << "" << "b" << "ids=c primary=c folder= anchor=";
        QTest::newRow("nothing left and no folder: the first not archived")
            << QStringList{"x", "c", "d"} << QStringList{"zz"} << "zz" << "" << "" << "ids=c primary=c folder= anchor=";
        QTest::newRow("nothing left with a folder still selected")
            << all << QStringList{"zz"} << "zz" << "f" << "" << "ids= primary= folder=f anchor=";
        QTest::newRow("a folder that is gone is cleared")
            << all << QStringList{} << "" << "gone" << "" << "ids=a primary=a folder= anchor=";
        QTest::newRow("empty list keeps only an existing folder")
            << QStringList{} << QStringList{"a"} << "a" << "f" << "a" << "ids= primary= folder=f anchor=";
        QTest::newRow("every conversation archived") << QStringList{"x", "y"} << QStringList{} << "" << "" << "" << "ids= primary= folder= anchor=";
        QTest::newRow("a primary without ids selects it") << all << QStringList{} << "d" << "" << "" << "ids=d primary=d folder= anchor=";
        QTest::newRow("ids without a primary get one") << all << QStringList{"g", "zz"} << "" << "" << "" << "ids=g primary=g folder= anchor=";
        QTest::newRow("the anchor is never set") << all << QStringList{} << "" << "" << "gone" << "ids=a primary=a folder= anchor=";
    }
    void sanitize()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, ids);
        QFETCH(QString, primary);
        QFETCH(QString, folder);
        QFETCH(QString, anchor);
        QFETCH(QString, expected);
        // The listed conversations, in the listed order.
        const QList<Conversation> all = selectionTestConversations();
        QList<Conversation> conversations;
        for (const QString& threadID : listed) {
            for (const Conversation& conversation : all) {
                if (conversation.threadID == threadID)
                    conversations.append(conversation);
            }
        }
        SidebarSelectionBindings bindings = selectionTestBindings(ids, primary, folder, anchor);
        bindings.sanitize(conversations, selectionTestFolders());
        QCOMPARE(selectionTestDescribe(bindings), expected);
    }
};

KAVO_TEST(TestSidebarSelection)
#include "TestSidebarSelection.moc"
