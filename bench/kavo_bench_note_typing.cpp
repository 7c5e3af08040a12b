// Typing into a 5 MB vault note against typing into a plain QPlainTextEdit holding the same text:
// 20 keys at 10 a second in the middle of the note, each key sent as the window system hands it
// over and painted in the turn after it. Reported per editor: the GUI thread's CPU time over the
// typing and the second after it (the note editor's budget: twice the plain editor's) and the
// worst key (the thread's CPU time from the key's press to the end of its paint; budget 16 ms).
// The note editor's drafts and find are kept at each edit as the vault's editor column keeps them.
// The two take turns, each on a fresh editor, several times; medians of the runs. Runs
// offscreen; exits non-zero over a budget.
#include "vault/VaultEditorColumnFind.h"
#include "vault/VaultEditorDraftBody.h"
#include "vault/VaultRichNoteTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "BenchVaultNotes.h"

namespace {

using BenchEventLoop::turnUntil;
using BenchFigures::median;
using BenchFigures::threadCpuMilliseconds;

constexpr int kTypingRuns = 3;
constexpr int kKeys = 20;
constexpr int kKeyIntervalMs = 100;
constexpr int kSettleMs = 1000;
constexpr double kCpuRatioBudget = 2.0;
constexpr double kWorstKeyBudgetMs = 16;

struct TypingFigures
{
    double cpuMs = 0;
    double worstKeyMs = 0;
    bool typed = false;
};

// Types kKeys keys at kKeyIntervalMs into `editor` (shown, its text in place) in its middle.
TypingFigures typeInto(QPlainTextEdit& editor, const QString& expectedStart)
{
    QTextDocument* document = editor.document();
    QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    editor.setFocus();
    editor.ensureCursorVisible();
    turnUntil([] { return false; }, kSettleMs);
    const int before = document->characterCount();

    TypingFigures figures;
    const double started = threadCpuMilliseconds();
    for (int key = 0; key < kKeys; ++key) {
        const double keyStarted = threadCpuMilliseconds();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &release);
        // The paint it asked for comes in the next turn.
        QCoreApplication::processEvents();
        figures.worstKeyMs = std::max(figures.worstKeyMs, threadCpuMilliseconds() - keyStarted);
        turnUntil([] { return false; }, kKeyIntervalMs);
    }
    turnUntil([] { return false; }, kSettleMs);
    figures.cpuMs = threadCpuMilliseconds() - started;
    figures.typed = document->characterCount() == before + kKeys && editor.toPlainText().startsWith(expectedStart);
    return figures;
}

TypingFigures typePlain(const QString& note)
{
    QPlainTextEdit editor;
    editor.resize(900, 700);
    editor.setPlainText(note);
    editor.show();
    return typeInto(editor, note.left(100));
}

TypingFigures typeInNote(const QString& note)
{
    VaultRichNoteTextView editor;
    editor.setConfiguration(BenchVaultNotes::styling());
    editor.setNote(QStringLiteral("bench-note"), QString(), QString());
    // Each edit reaches the draft and the find as the vault's editor column wires them.
    VaultEditorDraftBody draft([&editor] { return editor.markdown(); });
    QObject::connect(&editor, &MarkdownRichEditor::markdownEdited, &editor, [&draft] { draft.followEditor(); });
    VaultEditorColumnFind find;
    find.readEditorText([&editor] { return editor.markdown(); });
    editor.setFindStorageSync([&find](const QString& text) { return find.syncFindStorage(text); });
    editor.resize(900, 700);
    editor.show();
    draft.set(note);
    editor.setMarkdown(note);
    // The whole text fills on a worker; typing starts once it is in place, as a user's would.
    turnUntil([&editor] { return editor.document()->characterCount() > 4'000'000; }, 60000);
    editor.finishPresentation();
    TypingFigures figures = typeInto(editor, note.left(100));
    figures.typed = figures.typed && draft.text() == editor.toPlainText();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);
    const QString note = BenchVaultNotes::note(5'000'000);
    std::vector<double> plainCpu, noteCpu, plainWorst, noteWorst;
    bool typed = true;
    for (int run = 0; run < kTypingRuns; ++run) {
        const TypingFigures plain = typePlain(note);
        const TypingFigures vault = typeInNote(note);
        typed = typed && plain.typed && vault.typed;
        plainCpu.push_back(plain.cpuMs);
        noteCpu.push_back(vault.cpuMs);
        plainWorst.push_back(plain.worstKeyMs);
        noteWorst.push_back(vault.worstKeyMs);
    }
    const double ratio = median(noteCpu) / median(plainCpu);
    const double worstKey = median(noteWorst);
    std::printf("typing %d keys at %d a second into a %.1f MB note, medians of %d runs\n", kKeys, 1000 / kKeyIntervalMs,
                double(note.toUtf8().size()) / 1e6, kTypingRuns);
    std::printf("  plain QPlainTextEdit: GUI CPU %7.1f ms, worst key %5.1f ms\n", median(plainCpu), median(plainWorst));
    std::printf("  vault note editor:    GUI CPU %7.1f ms, worst key %5.1f ms (each run's worst:", median(noteCpu), worstKey);
    for (double worst : noteWorst)
        std::printf(" %.1f", worst);
    std::printf(")\n");
    const bool cpuMet = ratio <= kCpuRatioBudget;
    const bool keyMet = worstKey <= kWorstKeyBudgetMs;
    std::printf("  GUI CPU %.2fx the plain editor's (budget %.1fx)%s\n", ratio, kCpuRatioBudget, cpuMet ? "" : "  MISSED");
    std::printf("  worst key %.1f ms (budget %.0f ms)%s\n", worstKey, kWorstKeyBudgetMs, keyMet ? "" : "  MISSED");
    if (!typed)
        std::printf("  THE KEYS DID NOT ALL REACH THE TEXT\n");
    return typed && cpuMet && keyMet ? 0 : 1;
}
