// The Markdown editor with a 1 MB note and find in note open: the time to present the note
// (text, restyle, find sync, first paint) and the time from a keystroke to its repaint, with
// restyle and find sync, in plain text and inside a code fence. Budget: 100 ms to present,
// 16 ms per keystroke.
#include "vault/MarkdownRichEditor.h"
#include "vault/VaultEditorColumnFind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kRuns = 15;

QString megabyteNote()
{
    const QString section = QStringLiteral(
        "## Section heading\n"
        "Some **bold** words, an _italic_ one, `code`, a [[Linked note]] and [a link](https://example.com).\n"
        "- [ ] a task line for the note\n- [x] a finished task\n> a quoted line\n\n"
        "```\nlet x = 1; // inside a fence\n```\n\n");
    QString text;
    while (text.size() < 512 * 1024)
        text += section;
    return text;
}

double keystrokeMs(MarkdownRichEditor& editor, int position)
{
    QElapsedTimer timer;
    timer.start();
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
    editor.textCursor().insertText(QStringLiteral("x"));
    editor.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    const QString note = megabyteNote();
    VaultEditorColumnFind find;
    MarkdownRichEditor editor;
    MarkdownRestyler::Configuration c;
    c.baseDynamicSize = 14;
    c.textColor = Qt::black;
    c.secondaryColor = Qt::gray;
    c.linkColor = Qt::blue;
    c.codeBackground = QColor(0, 0, 0, 20);
    c.wikilinkURL = [](const QString&) { return QUrl(QStringLiteral("kavo-wikilink://open?title=x")); };
    editor.setConfiguration(c);
    editor.setFindStorageSync([&find](const QString& text) { return find.syncFindStorage(text); });
    editor.resize(900, 700);
    editor.show();
    if (qEnvironmentVariableIsEmpty("BENCH_NO_FIND"))
        find.presentFindBar();
    find.findQueryChanged(QStringLiteral("note"));

    QElapsedTimer timer;
    timer.start();
    editor.setMarkdown(note);
    editor.viewport()->repaint();
    const double presentMs = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();

    const int middle = editor.document()->findBlockByNumber(editor.document()->blockCount() / 2).position();
    int fence = middle;
    for (QTextBlock block = editor.document()->findBlock(middle); block.isValid(); block = block.next()) {
        if (block.text().startsWith(QLatin1String("```"))) {
            fence = block.position() + 3;
            break;
        }
    }
    std::vector<double> plain;
    std::vector<double> fenced;
    for (int i = 0; i < kRuns; ++i) {
        plain.push_back(keystrokeMs(editor, middle + 5));
        QCoreApplication::processEvents();
        fenced.push_back(keystrokeMs(editor, fence));
        QCoreApplication::processEvents();
    }
    std::printf("markdown editor, %lld UTF-16 units (%.1f MB), find \"note\" open\n", qlonglong(note.size()),
                note.size() * 2 / 1048576.0);
    std::printf("present: %.1f ms (budget 100)\n", presentMs);
    std::printf("keystroke, plain text: median %.2f ms, worst %.2f ms (budget 16)\n", BenchFigures::median(plain),
                BenchFigures::worst(plain));
    std::printf("keystroke, fence line: median %.2f ms, worst %.2f ms (budget 16)\n", BenchFigures::median(fenced),
                BenchFigures::worst(fenced));
    return 0;
}
