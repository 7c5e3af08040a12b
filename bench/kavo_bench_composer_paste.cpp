// The chat composer taking a pasted 200,000-character line without spaces: the GUI thread's
// time from the paste until the bar has taken the text, settled its height and repainted, then
// for one keystroke typed after it. Budget: 100 ms for the paste; 50 ms for the keystroke, which
// lays that one long paragraph out again. Wall and thread CPU time are both reported: on a
// crowded machine the wall time mostly measures the wait for a processor.
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "design/KavoTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kRuns = 7;

template <typename Step> BenchFigures::StepTiming timed(Step step)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = BenchFigures::threadCpuMilliseconds();
    step();
    return {timer.nsecsElapsed() / 1e6, BenchFigures::threadCpuMilliseconds() - cpu};
}

// Until the deferred work the change set off (binding write-back, height) has run, and a paint.
void settle(QWidget& window)
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    window.repaint();
}

void report(const char* name, const std::vector<BenchFigures::StepTiming>& runs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const auto& run : runs) {
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
    }
    std::printf("%-22s wall median %8.1f ms worst %8.1f ms   cpu median %8.1f ms worst %8.1f ms\n", name,
                BenchFigures::median(wall), BenchFigures::worst(wall), BenchFigures::median(cpu),
                BenchFigures::worst(cpu));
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
        pastes.push_back(timed([&] {
            field->paste();
            settle(window);
        }));
        if (inputs.text.size() != line.size()) {
            std::fprintf(stderr, "the pasted text did not reach the binding\n");
            return 1;
        }
        keystrokes.push_back(timed([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(field, &release);
            settle(window);
        }));
    }
    report("paste 200,000 chars", pastes);
    report("keystroke after it", keystrokes);
    return 0;
}
