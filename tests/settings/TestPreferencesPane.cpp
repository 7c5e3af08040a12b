#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QTest>

using Sections = QList<PreferencesPane::Section>;

namespace {

// "Heading: raw raw | Heading: raw" — compact enough to write expected results by hand.
QString describe(const Sections& sections)
{
    QStringList parts;
    for (const auto& section : sections) {
        QStringList keys;
        for (const auto& pane : section.panes)
            keys << pane.rawValue();
        parts << section.heading + ": " + keys.join(' ');
    }
    return parts.join(" | ");
}

const QString kAllSections =
    "Core: profile you general llms motion this_mac advanced access"
    " | Connectivity & automation: network messaging audio heartbeats"
    " | Library & plugins: knowledge plugins dashboard"
    " | Agent work: abilities kanban mesh mcp"
    " | Diagnostics & updates: diagnostics software";

} // namespace

class TestPreferencesPane : public QObject
{
    Q_OBJECT
private slots:
    void catalogue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("section");
        const struct { const char* raw; const char* title; const char* symbol; const char* section; } rows[] = {
            {"profile", "Profile", "person.crop.circle", "Core"},
            {"you", "You", "person.text.rectangle", "Core"},
            {"general", "General", "gear", "Core"},
            {"llms", "Models", "brain", "Core"},
            {"network", "Network", "network", "Connectivity & automation"},
            {"advanced", "Advanced", "wrench.and.screwdriver", "Core"},
            {"this_mac", "This Computer", "desktopcomputer", "Core"},
            {"audio", "Audio", "speaker.wave.3", "Connectivity & automation"},
            {"software", "Software", "shippingbox", "Diagnostics & updates"},
            {"messaging", "Messaging", "message", "Connectivity & automation"},
            {"heartbeats", "Background", "heart", "Connectivity & automation"},
            {"plugins", "Plugins", "puzzlepiece", "Library & plugins"},
            {"dashboard", "Dashboard", "square.grid.2x2", "Library & plugins"},
            {"access", "Access", "lock.shield", "Core"},
            {"mesh", "Mesh", "point.3.connected.trianglepath.dotted", "Agent work"},
            {"kanban", "Kanban", "rectangle.split.3x1", "Agent work"},
            {"motion", "Motion", "wand.and.stars", "Core"},
            {"mcp", "Connected tools", "link", "Agent work"},
            {"knowledge", "Library", "books.vertical", "Library & plugins"},
            {"abilities", "Abilities", "bolt.badge.clock", "Agent work"},
            {"diagnostics", "Diagnostics", "stethoscope", "Diagnostics & updates"},
        };
        int index = 0;
        for (const auto& row : rows) {
            QTest::newRow(row.raw) << index << row.raw << row.title << row.symbol << row.section;
            ++index;
        }
    }

    void catalogue()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, section);
        const QList<PreferencesPane> all = PreferencesPane::allCases();
        QCOMPARE(all.size(), 21);
        const PreferencesPane pane = all.at(index);
        QCOMPARE(pane.rawValue(), raw);
        QCOMPARE(pane.id(), raw);
        QCOMPARE(pane.title(), title);
        QCOMPARE(pane.systemImage(), symbol);
        QCOMPARE(pane.sectionHeading(), section);
        QCOMPARE(PreferencesPane::fromRawValue(raw), std::optional<PreferencesPane>(pane));
    }

    void rawValuesAreExactKeys_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::newRow("underscore form") << "this_mac" << true;
        QTest::newRow("case name") << "thisMac" << false;
        QTest::newRow("capitalised") << "Profile" << false;
        QTest::newRow("title") << "Models" << false;
        QTest::newRow("empty") << "" << false;
    }

    void rawValuesAreExactKeys()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        QCOMPARE(PreferencesPane::fromRawValue(raw).has_value(), known);
    }

    void sectionsHoldEveryPaneOnce()
    {
        QCOMPARE(describe(PreferencesPane::sidebarSections()), kAllSections);
        QList<PreferencesPane> seen;
        for (const auto& section : PreferencesPane::sidebarSections())
            seen << section.panes;
        QCOMPARE(seen.size(), 21);
        QCOMPARE(QSet<PreferencesPane>(seen.begin(), seen.end()).size(), 21);
        // Built once and shared.
        QCOMPARE(&PreferencesPane::sidebarSections(), &PreferencesPane::sidebarSections());
    }

    void keywords()
    {
        QCOMPARE(PreferencesPane(PreferencesPane::LLMs).searchKeywords(),
                 QStringList({"llm", "llms", "model", "models"}));
        QCOMPARE(PreferencesPane(PreferencesPane::Advanced).searchKeywords().size(), 18);
        QCOMPARE(PreferencesPane(PreferencesPane::ThisMac).searchKeywords().size(), 13);
        QCOMPARE(PreferencesPane(PreferencesPane::Abilities).searchKeywords().last(), QStringLiteral("email send"));
        int withKeywords = 0;
        for (const auto& pane : PreferencesPane::allCases())
            withKeywords += pane.searchKeywords().isEmpty() ? 0 : 1;
        QCOMPARE(withKeywords, 10);
    }

    void sidebarFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << kAllSections;
        QTest::newRow("blanks and line breaks") << "  \n\t " << kAllSections;
        QTest::newRow("MODEL padded") << "  MODEL " << "Core: llms | Agent work: mcp";
        QTest::newRow("mac") << "mac" << "Core: this_mac";
        QTest::newRow("set") << "set" << "Core: this_mac";
        QTest::newRow("mail") << "mail" << "Core: access | Agent work: abilities";
        QTest::newRow("title match") << "profile" << "Core: profile";
        QTest::newRow("raw values are not searched") << "this_mac" << "";
        QTest::newRow("longer than any keyword") << "whisper large" << "";
        QTest::newRow("headings are not searched") << "agent work" << "";
        QTest::newRow("single letter e")
            << "e"
            << "Core: profile general llms this_mac advanced access"
               " | Connectivity & automation: network messaging heartbeats"
               " | Library & plugins: knowledge | Agent work: abilities kanban mesh mcp"
               " | Diagnostics & updates: software";
    }

    void sidebarFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        const Sections sections = PreferencesView::filteredSections(filter);
        QCOMPARE(describe(sections), expected);
        QList<PreferencesPane> joined;
        for (const auto& section : sections)
            joined << section.panes;
        QCOMPARE(PreferencesView::visiblePanes(filter), joined);
    }

    void optionalCapabilitiesMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   \n" << false;
        QTest::newRow("part of a term") << "whis" << true;
        QTest::newRow("contains a term") << "whisper large" << true;
        QTest::newRow("upper case, padded") << "  FFMPEG " << true;
        QTest::newRow("pane keyword not in list: shell") << "shell" << false;
        QTest::newRow("pane keyword not in list: webhook") << "webhook" << false;
        QTest::newRow("pane keyword not in list: file watcher") << "file watcher" << false;
        QTest::newRow("two-word term") << "optional cap" << true;
        QTest::newRow("unrelated") << "calendar" << false;
    }

    void optionalCapabilitiesMatch()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(optionalCapabilitiesSearchMatches(query), matches);
    }
};

KAVO_TEST(TestPreferencesPane)
#include "TestPreferencesPane.moc"
