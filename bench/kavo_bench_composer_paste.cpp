// The chat composer taking a pasted 200,000-character line without spaces: the GUI thread's
// time from the paste until the bar has taken the text, settled its height and repainted, then
// for one keystroke typed after it. Budget: 100 ms for the paste; 50 ms for the keystroke, which
// lays that one long paragraph out again. Wall and thread CPU time are both reported: on a
// crowded machine the wall time mostly measures the wait for a processor. A step meets its budget
// when its median wall time and its worst CPU time are within it; the program exits non-zero when
// one does not. Beside them, the same steps in a plain QTextEdit of the same font and width,
// focused and wrapping anywhere (what the composer does with such a line), as any Qt program
// would take them.
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "design/KavoTheme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <vector>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "BenchPlainEditor.h"

namespace {

constexpr int kRuns = 7;
constexpr int kPasteBudgetMs = 100;
constexpr int kKeystrokeBudgetMs = 50;

using BenchEventLoop::settle;

// One "x" typed into `field`, as the keyboard sends it, until it has been laid out and painted.
void typeOneKey(QWidget* field, QWidget& window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(field, &release);
    settle(window);
}

// The reference: a plain text edit taking the same paste and keystroke.
void measurePlainTextEdit(std::vector<BenchFigures::StepTiming>& pastes, std::vector<BenchFigures::StepTiming>& keystrokes)
{
    BenchPlainEditor<QTextEdit> editor;
    QTextEdit* field = editor.field;
    QWidget& window = editor.window;
    field->setAcceptRichText(false);
    field->setWordWrapMode(QTextOption::WrapAnywhere);
    editor.show();
    pastes.push_back(BenchFigures::timedStep([&] {
        field->paste();
        settle(window);
    }));
    keystrokes.push_back(BenchFigures::timedStep([&] { typeOneKey(field, window); }));
}

} // namespace

int main(int argc, char* argv[])
{
    const BenchGuiProcess process(argc, argv);

    QString line;
    while (line.size() < 200000)
        line += QStringLiteral("abc123");
    line.truncate(200000);

    std::vector<BenchFigures::StepTiming> pastes;
    std::vector<BenchFigures::StepTiming> keystrokes;
    for (int run = 0; run < kRuns; ++run) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addStretch();
        auto* bar = new ChatInputBar(&window);
        bar->applyTheme(KavoTheme::standard(KavoAppearance::Light), KavoAppearance::Light);
        layout->addWidget(bar);
        ChatInputBar::Inputs inputs;
        // The chat screen takes the bar's edits back through its binding.
        QObject::connect(bar, &ChatInputBar::textChanged, bar, [&](const QString& text) {
            inputs.text = text;
            bar->apply(inputs);
        });
        bar->apply(inputs);
        window.resize(800, 500);
        window.show();
        DropTextView* field = bar->textView()->textView();
        field->setFocus();
        settle(window);

        QGuiApplication::clipboard()->setText(line);
        pastes.push_back(BenchFigures::timedStep([&] {
            field->paste();
            settle(window);
        }));
        if (inputs.text.size() != line.size()) {
            std::fprintf(stderr, "the pasted text did not reach the binding\n");
            return 1;
        }
        keystrokes.push_back(BenchFigures::timedStep([&] { typeOneKey(field, window); }));
    }
    std::vector<BenchFigures::StepTiming> plainPastes;
    std::vector<BenchFigures::StepTiming> plainKeystrokes;
    for (int run = 0; run < kRuns; ++run)
        measurePlainTextEdit(plainPastes, plainKeystrokes);
    BenchFigures::printStepTimings("paste 200,000 chars", pastes, kPasteBudgetMs);
    BenchFigures::printStepTimings("keystroke after it", keystrokes, kKeystrokeBudgetMs);
    const auto medianCpu = [](const std::vector<BenchFigures::StepTiming>& runs) {
        std::vector<double> cpu;
        for (const BenchFigures::StepTiming& run : runs)
            cpu.push_back(run.cpuMs);
        return BenchFigures::median(cpu);
    };
    std::printf("  a plain QTextEdit: paste median cpu %.2f ms, keystroke median cpu %.2f ms "
                "(the composer's: %.2fx and %.2fx of it)\n",
                medianCpu(plainPastes), medianCpu(plainKeystrokes), medianCpu(pastes) / medianCpu(plainPastes),
                medianCpu(keystrokes) / medianCpu(plainKeystrokes));
    const bool met = BenchFigures::withinBudget(pastes, kPasteBudgetMs)
        && BenchFigures::withinBudget(keystrokes, kKeystrokeBudgetMs);
    if (!met)
        std::printf("OVER BUDGET\n");
    return met && BenchFigures::budgets().exitStatus() == 0 ? 0 : 1;
}
