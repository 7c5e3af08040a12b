#include "support/VisibleTexts.h"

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
#include <QTextEdit>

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
        {"Full Disk Access", QRegularExpression(QStringLiteral("Full Disk Access"))},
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

} // namespace

QStringList visibleTextsUnder(const QWidget* root)
{
    QStringList texts;
    addWidgetTexts(texts, root);
    for (const QWidget* widget : root->findChildren<QWidget*>())
        addWidgetTexts(texts, widget);
    return texts;
}

QStringList ruledOutDesktopWords(const QStringList& texts, const QStringList& allowed)
{
    QStringList findings;
    for (const QString& text : texts) {
        for (const RuledOutWord& word : ruledOutWords()) {
            const QString name = QString::fromUtf8(word.name);
            if (word.pattern.match(text).hasMatch() && !allowed.contains(name))
                findings << name + QStringLiteral(": ") + text;
        }
    }
    findings.removeDuplicates();
    return findings;
}

QStringList allowedDesktopWordsInPane(const QString& pane)
{
    if (pane == QLatin1String("messaging"))
        return {QStringLiteral("iMessage"), QStringLiteral("Apple ID")};
    return {};
}

QStringList shownLabelTexts(const QWidget* root)
{
    QStringList texts;
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}
