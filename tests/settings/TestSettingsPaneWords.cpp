#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

// Every text a settings pane can show, hidden ones included, read against the words that name
// another desktop's things. A word the user's own product carries is listed as allowed.
namespace {

struct RuledOutWord
{
    const char* name;
    QRegularExpression pattern;
};

const QList<RuledOutWord>& ruledOutWords()
{
    static const QList<RuledOutWord> words{
        {"Mac", QRegularExpression(QStringLiteral("\\bMacs?\\b"))},
        {"macOS", QRegularExpression(QStringLiteral("macOS"), QRegularExpression::CaseInsensitiveOption)},
        {"Finder", QRegularExpression(QStringLiteral("\\bFinder\\b"))},
        {"Keychain", QRegularExpression(QStringLiteral("\\bKeychain\\b"), QRegularExpression::CaseInsensitiveOption)},
        {"System Settings", QRegularExpression(QStringLiteral("system settings"), QRegularExpression::CaseInsensitiveOption)},
        {"Privacy & Security", QRegularExpression(QStringLiteral("Privacy & Security"))},
        {"Touch ID", QRegularExpression(QStringLiteral("Touch ID"))},
        {"AppleScript", QRegularExpression(QStringLiteral("AppleScript"))},
        {"Input Monitoring", QRegularExpression(QStringLiteral("Input Monitoring"))},
        {"Accessibility permission", QRegularExpression(QStringLiteral("Accessibility permission"))},
        {"VoiceOver", QRegularExpression(QStringLiteral("VoiceOver"))},
        {"Homebrew", QRegularExpression(QStringLiteral("\\bHomebrew\\b"))},
        {"Apple Silicon", QRegularExpression(QStringLiteral("Apple Silicon"))},
        {"Colima", QRegularExpression(QStringLiteral("Colima"))},
        {"Safari", QRegularExpression(QStringLiteral("Safari"))},
        {"Siri", QRegularExpression(QStringLiteral("\\bSiri\\b"))},
        {"startup disk", QRegularExpression(QStringLiteral("startup disk"), QRegularExpression::CaseInsensitiveOption)},
        {"EventKit", QRegularExpression(QStringLiteral("EventKit"))},
        {"Internet Accounts", QRegularExpression(QStringLiteral("Internet Accounts"))},
        {"iMessage", QRegularExpression(QStringLiteral("iMessage"))},
        {"Apple ID", QRegularExpression(QStringLiteral("Apple ID"))},
        {"key glyph", QRegularExpression(QStringLiteral("[\u2318\u2325\u2303\u21e7]"))},
        {"DESIGN.md", QRegularExpression(QStringLiteral("DESIGN\\.md"))},
        {"Preferences\u2026", QRegularExpression(QStringLiteral("Preferences\u2026"))},
    };
    return words;
}

// Kept on purpose: the Messaging pane sets up the bridge that reads a Messages database the user
// points it at, whose handles are phone numbers and Apple IDs.
bool allowedInPane(const QString& pane, const QString& word)
{
    static const QMultiHash<QString, QString> allowed{
        {QStringLiteral("messaging"), QStringLiteral("iMessage")},
        {QStringLiteral("messaging"), QStringLiteral("Apple ID")},
    };
    return allowed.contains(pane, word);
}

void addText(QStringList& texts, const QString& text)
{
    if (!text.trimmed().isEmpty())
        texts << text;
}

void addActionTexts(QStringList& texts, const QList<QAction*>& actions)
{
    for (const QAction* action : actions) {
        addText(texts, action->text());
        addText(texts, action->toolTip());
    }
}

// Texts of one widget, whatever its kind: what it shows, its tooltip and what it says to a screen reader.
void addWidgetTexts(QStringList& texts, const QWidget* widget)
{
    addText(texts, widget->toolTip());
    addText(texts, widget->accessibleName());
    addText(texts, widget->accessibleDescription());
    addText(texts, widget->whatsThis());
    addActionTexts(texts, widget->actions());
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        addText(texts, label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        addText(texts, button->text());
    else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        addText(texts, group->title());
    else if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        addText(texts, line->placeholderText());
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        addText(texts, plain->placeholderText());
        if (plain->isReadOnly())
            addText(texts, plain->toPlainText());
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        addText(texts, rich->placeholderText());
        if (rich->isReadOnly())
            addText(texts, rich->toPlainText());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        for (int row = 0; row < combo->count(); ++row)
            addText(texts, combo->itemText(row));
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            addText(texts, tabs->tabText(tab));
            addText(texts, tabs->tabToolTip(tab));
        }
    } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
        for (int row = 0; row < list->count(); ++row)
            addText(texts, list->item(row)->text());
    }
}

QStringList textsUnder(const QWidget* root)
{
    QStringList texts;
    addWidgetTexts(texts, root);
    for (const QWidget* widget : root->findChildren<QWidget*>())
        addWidgetTexts(texts, widget);
    return texts;
}

// "word: text" for each ruled-out word found in the texts.
QStringList ruledOutFindings(const QString& pane, const QStringList& texts)
{
    QStringList findings;
    for (const QString& text : texts) {
        for (const RuledOutWord& word : ruledOutWords()) {
            if (word.pattern.match(text).hasMatch() && !allowedInPane(pane, QString::fromUtf8(word.name)))
                findings << QString::fromUtf8(word.name) + QStringLiteral(": ") + text;
        }
    }
    findings.removeDuplicates();
    return findings;
}

} // namespace

class TestSettingsPaneWords : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PreferencesView> m_view;

private slots:
    void initTestCase()
    {
        m_view = std::make_unique<PreferencesView>(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        m_view->resize(920, 720);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase() { m_view.reset(); }

    void theWalkFindsARuledOutWord()
    {
        QLabel label(QStringLiteral("Reveal in Finder"));
        label.setToolTip(QStringLiteral("Press \u2318K"));
        QLineEdit field;
        field.setPlaceholderText(QStringLiteral("Stored in Keychain"));
        field.setParent(&label);
        const QStringList findings = ruledOutFindings(QStringLiteral("general"), textsUnder(&label));
        QCOMPARE(findings, QStringList({QStringLiteral("key glyph: Press \u2318K"),
                                        QStringLiteral("Finder: Reveal in Finder"),
                                        QStringLiteral("Keychain: Stored in Keychain")}));
        QVERIFY(ruledOutFindings(QStringLiteral("messaging"), {QStringLiteral("iMessage")}).isEmpty());
    }

    void sidebarNamesNoOtherDesktop()
    {
        QCOMPARE(ruledOutFindings(QStringLiteral("sidebar"), textsUnder(m_view->sidebarList())), QStringList());
    }

    void paneSpeaksThisDesktop_data()
    {
        QTest::addColumn<int>("pane");
        for (const PreferencesPane& pane : PreferencesPane::allCases())
            QTest::newRow(qPrintable(pane.rawValue())) << int(pane.value());
    }

    void paneSpeaksThisDesktop()
    {
        QFETCH(int, pane);
        const PreferencesPane chosen(static_cast<PreferencesPane::Case>(pane));
        m_view->setSelectedPane(chosen);
        QTRY_VERIFY(m_view->currentPaneView() && !m_view->currentPaneView()->graphicsEffect());
        const QStringList findings = ruledOutFindings(chosen.rawValue(), textsUnder(m_view->currentPaneView()));
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    }
};

KAVO_TEST(TestSettingsPaneWords)
#include "TestSettingsPaneWords.moc"
