// The vault note editor with a 1 MB note and find in note open: the time to present the note
// (text, restyle, find sync, first paint; the whole text is filled on a worker meanwhile, and
// the time until it is in place is reported too) and the time from a keystroke to its repaint, with
// restyle and find sync, in plain text, inside a code fence and opening a fence near the top
// (every line below turns into code), and jumping to the end of the note. Budget: 100 ms to
// present, 16 ms per keystroke. Wall and thread CPU time are both reported: on a crowded
// machine the wall time mostly measures the wait for a processor.
#include "vault/VaultEditorColumnFind.h"
#include "vault/VaultRichNoteTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <cstdio>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "BenchVaultNotes.h"

namespace {

constexpr int kRuns = 15;

using EditorTiming = BenchFigures::StepTiming;

template <typename Step> EditorTiming timed(Step step)
{
    return BenchFigures::timedStep(step);
}

EditorTiming keystroke(MarkdownRichEditor& editor, int position, const QString& text = QStringLiteral("x"))
{
    return timed([&] {
        QTextCursor cursor(editor.document());
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
        editor.textCursor().insertText(text);
        editor.viewport()->repaint();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    const QString note = BenchVaultNotes::note(512 * 1024);
    VaultEditorColumnFind find;
    VaultRichNoteTextView editor;
    editor.setConfiguration(BenchVaultNotes::styling());
    VaultRichNoteTextView::Callbacks callbacks;
    callbacks.onFindStorageSync = [&find](const QString& text) { return find.syncFindStorage(text); };
    editor.setCallbacks(std::move(callbacks));
    editor.setNote(QStringLiteral("bench-note"), QString(), QString());
    editor.resize(900, 700);
    editor.show();
    if (qEnvironmentVariableIsEmpty("BENCH_NO_FIND"))
        find.presentFindBar();
    find.findQueryChanged(QStringLiteral("note"));

    const EditorTiming present = timed([&] {
        editor.setMarkdown(note);
        editor.viewport()->repaint();
    });
    // The whole text fills on a worker meanwhile; the step that puts it in place is GUI work,
    // timed here on its own once the worker is surely done.
    QThread::msleep(3000);
    const EditorTiming whole = timed([&] {
        editor.finishPresentation();
        editor.viewport()->repaint();
    });
    const EditorTiming settle = timed([&] { QCoreApplication::processEvents(); });

    const int middle = editor.document()->findBlockByNumber(editor.document()->blockCount() / 2).position();
    int fence = middle;
    for (QTextBlock block = editor.document()->findBlock(middle); block.isValid(); block = block.next()) {
        if (block.text().startsWith(QLatin1String("```"))) {
            fence = block.position() + 3;
            break;
        }
    }
    // Going to the middle scrolls and styles a new screen: a jump, timed on its own, not part
    // of the keystrokes typed there.
    const EditorTiming toMiddle = timed([&] {
        QTextCursor cursor(editor.document());
        cursor.setPosition(middle);
        editor.setTextCursor(cursor);
        editor.viewport()->repaint();
    });
    QCoreApplication::processEvents();
    std::vector<EditorTiming> plain;
    std::vector<EditorTiming> fenced;
    for (int i = 0; i < kRuns; ++i) {
        plain.push_back(keystroke(editor, middle + 5));
        QCoreApplication::processEvents();
        fenced.push_back(keystroke(editor, fence));
        QCoreApplication::processEvents();
    }
    // Opening and closing a fence near the top flips the fence state of every line below.
    editor.verticalScrollBar()->setValue(0);
    std::vector<EditorTiming> toggled;
    const int top = editor.document()->findBlockByNumber(2).position();
    for (int i = 0; i < kRuns; ++i) {
        toggled.push_back(keystroke(editor, top, i % 2 == 0 ? QStringLiteral("```") : QStringLiteral("x")));
        QCoreApplication::processEvents();
    }
    const EditorTiming toEnd = timed([&] {
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
        editor.viewport()->repaint();
    });

    std::printf("vault note editor, %lld UTF-16 units (%.1f MB), find \"note\" open\n", qlonglong(note.size()),
                note.size() * 2 / 1048576.0);
    std::printf("present: %.1f ms (cpu %.1f) (budget 100)\n", present.wallMs, present.cpuMs);
    BenchFigures::budgets().check(BenchFigures::withinBudget({present}, 100), "present");
    std::printf("putting the whole text in place and painting: %.1f ms (cpu %.1f); the turn after it %.1f ms (cpu %.1f)\n",
                whole.wallMs, whole.cpuMs, settle.wallMs, settle.cpuMs);
    if (!qEnvironmentVariableIsEmpty("BENCH_EACH")) {
        // Every run in order, to see whether the worst one is a first time or a recurring one.
        for (const auto& [what, runs] : {std::pair{"plain", &plain}, std::pair{"fence line", &fenced}, std::pair{"fence toggle", &toggled}}) {
            std::printf("%s:", what);
            for (const EditorTiming& run : *runs)
                std::printf(" %.1f/%.1f", run.wallMs, run.cpuMs);
            std::printf("\n");
        }
    }
    BenchFigures::printStepTimings("keystroke, plain text", plain, 16);
    BenchFigures::printStepTimings("keystroke, fence line", fenced, 16);
    BenchFigures::printStepTimings("keystroke opening or closing a fence at the top", toggled, 16);
    std::printf("jump to the middle and paint: %.1f ms (cpu %.1f)\n", toMiddle.wallMs, toMiddle.cpuMs);
    std::printf("jump to the end and paint: %.1f ms (cpu %.1f)\n", toEnd.wallMs, toEnd.cpuMs);
    return BenchFigures::budgets().exitStatus();
}
