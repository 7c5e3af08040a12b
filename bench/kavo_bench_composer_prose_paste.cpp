// A 5,000,000-character paste of prose (words, spaces, line breaks) into the chat composer, taken
// as the user takes it: the text on the clipboard, Ctrl+V sent to the field as a key event, then
// Return, which the backend refuses as too long while the text comes back into the field. The
// composer is the real bar bound to its controller, view model and drafts; the backend is a
// loopback server that refuses every send as the backend refuses one this long. The GUI thread's
// time is measured from the key until the text is in the binding, the height settled and the
// field painted; for Return, until the refusal is shown and the text is back, with the longest
// single turn of the event loop meanwhile (the longest the window stops answering). The quick
// panel's field takes the same paste. The references are plain editors of the same font and
// width, without the scroll bar the composer does not have either (its coming would lay the
// text out a second time): a QTextEdit wrapping as the composer does, for the composer's paste,
// and the same emptied and refilled with the cursor at the end, which is what the composer does
// with a refused plain send; a QPlainTextEdit for the quick panel's field.
// Budgets, in CPU time, from those references: the composer's paste within 1.15x the QTextEdit's
// paste (what the composer adds to Qt's own layout of the text, the link test, the wrap choice,
// the binding and the drafts, within 15% of it); Return within the refill plus 150 ms (the
// send's encoding, the emptying and the refusal), its longest turn within 1.2x the refill; the
// quick panel's paste within 1.4x the QPlainTextEdit's. The program exits non-zero over one.
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "design/KavoTheme.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchEventLoop.h"
#include "BenchFigures.h"
#include "BenchGuiProcess.h"
#include "BenchPlainEditor.h"
#include "BenchTexts.h"

namespace {

constexpr int kRuns = 5;
constexpr qsizetype kProseLength = 5'000'000;
constexpr double kPasteFactor = 1.15;
constexpr double kReturnAllowanceMs = 150;
constexpr double kLongestTurnFactor = 1.2;
constexpr double kQuickPasteFactor = 1.4;

// A loopback server that refuses every send as too long (reading the whole body first, as the
// backend does) and answers anything else with {"ok": true}; it prints its port first.
const char* const kRefusingServer = R"PY(
import http.server, json
TOO_LONG = ("The message is too long: a message holds at most 200,000 characters. "
            "Attach a long text as a file instead.")
class Refuser(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self):
        left = int(self.headers.get("Content-Length") or 0)
        while left > 0:
            piece = self.rfile.read(min(left, 1 << 20))
            if not piece:
                break
            left -= len(piece)
        if self.path.split("?")[0].endswith("/send"):
            status, body = 413, {"error": "too_long", "message": TOO_LONG}
        else:
            status, body = 200, {"ok": True}
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    do_POST = answer
    do_GET = answer
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Refuser)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

QString prose()
{
    const QString paragraph = QStringLiteral(
        "The river ran low that summer, and the boats that used to crowd the quay lay on their sides in the mud. "
        "Nobody in the village could remember a drier year, though the old ferryman said he had seen one as a boy. "
        "In the evenings people walked out along the dry bed and picked up what the water had hidden for decades.\n"
        "Some found coins, some found bottles, and one child found a bell that still rang when she shook it.\n\n");
    return BenchTexts::repeated(paragraph, kProseLength);
}

using BenchEventLoop::settle;

void sendKey(QWidget* field, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(field, &release);
}

void paste(QWidget* field)
{
    sendKey(field, Qt::Key_V, Qt::ControlModifier);
}

// Runs the event loop until `done`, a turn at a time; the longest turn's thread CPU time.
template<typename Done> double runUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    double longest = 0;
    while (!done() && timer.elapsed() < timeoutMs) {
        const double before = BenchFigures::threadCpuMilliseconds();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, BenchFigures::threadCpuMilliseconds() - before);
    }
    return longest;
}

// The chat screen's model on one conversation of the refusing server.
class RefusedChatModel : public ChatViewModel
{
public:
    void bind(const QString& threadID, BackendEndpoint* endpoint)
    {
        setCurrentThreadID(threadID);
        setBackend(endpoint);
    }
};

struct ReturnTiming
{
    BenchFigures::StepTiming step;
    double longestTurnMs = 0;
};

// The quick panel's field taking the same paste, until the panel has refreshed and painted.
BenchFigures::StepTiming measureQuickPanelPaste(const QString& text, StaticBackendEndpoint& backend)
{
    CompactPanelFocusTrigger trigger;
    CompactQuickViewModel model(&backend, nullptr, &trigger);
    model.keepUnsentText();
    CompactQuickView view(&model, &backend);
    view.resize(640, 600);
    view.show();
    auto* field = view.findChild<QuickPanelComposerTextView*>();
    field->setFocus();
    settle(view);
    QGuiApplication::clipboard()->setText(text);
    const BenchFigures::StepTiming timing = BenchFigures::timedStep([&] {
        paste(field);
        view.refreshNow();
        settle(view);
    });
    if (model.text().size() != text.size())
        std::fprintf(stderr, "the pasted text did not reach the quick panel's model\n");
    // The next run starts with no text kept.
    field->clear();
    settle(view);
    ComposerDraftStore::shared().waitForFiles();
    return timing;
}

// A plain editor as the composer sets it up where that changes the layout's work: the same font,
// no scroll bar (whose coming would lay the text out again at a narrower width), and for a
// QTextEdit the composer's wrapping.
template<typename Edit> BenchFigures::StepTiming measurePlainPaste(const QString& text, double* refillMs = nullptr)
{
    BenchPlainEditor<Edit> editor;
    Edit* field = editor.field;
    QWidget& window = editor.window;
    if constexpr (std::is_same_v<Edit, QTextEdit>) {
        field->setAcceptRichText(false);
        field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor.show();
    QGuiApplication::clipboard()->setText(text);
    const BenchFigures::StepTiming timing = BenchFigures::timedStep([&] {
        paste(field);
        settle(window);
    });
    if (refillMs) {
        *refillMs = BenchFigures::timedStep([&] {
                        field->clear();
                        settle(window);
                        field->setPlainText(text);
                        field->moveCursor(QTextCursor::End);
                        settle(window);
                    }).cpuMs;
    }
    return timing;
}

double medianCpu(const std::vector<BenchFigures::StepTiming>& runs)
{
    std::vector<double> cpu;
    for (const BenchFigures::StepTiming& run : runs)
        cpu.push_back(run.cpuMs);
    return BenchFigures::median(cpu);
}

} // namespace

int main(int argc, char* argv[])
{
    const BenchGuiProcess process(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QString text = prose();

    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kRefusingServer)});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the refusing server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    StaticBackendEndpoint backend;
    backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("bench-token"));

    // The fonts' first use is paid here, not by the first run measured.
    measurePlainPaste<QTextEdit>(text);

    std::vector<BenchFigures::StepTiming> pastes;
    std::vector<BenchFigures::StepTiming> returns;
    std::vector<double> longestTurns;
    for (int run = 0; run < kRuns; ++run) {
        RefusedChatModel model;
        model.bind(QStringLiteral("bench-thread-%1").arg(run), &backend);
        ChatComposerController controller(&model, model.currentThreadID());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addStretch();
        auto* bar = new ChatInputBar(&window);
        bar->applyTheme(KavoTheme::standard(KavoAppearance::Light), KavoAppearance::Light);
        layout->addWidget(bar);
        controller.bind(bar);
        controller.keepUnsentText(ComposerDraftStore::mainComposerKey);
        window.resize(800, 500);
        window.show();
        DropTextView* field = bar->textView()->textView();
        field->setFocus();
        settle(window);

        QGuiApplication::clipboard()->setText(text);
        pastes.push_back(BenchFigures::timedStep([&] {
            paste(field);
            settle(window);
        }));
        if (run == 0)
            std::printf("  resident memory after the first paste: %.0f MB\n", BenchFigures::residentMegabytes());
        if (controller.inputText().size() != text.size()) {
            std::fprintf(stderr, "the pasted text did not reach the binding\n");
            return 1;
        }
        double longest = 0;
        returns.push_back(BenchFigures::timedStep([&] {
            sendKey(field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            longest = runUntil([&] { return model.sendError().has_value() && !controller.sendInFlight(); }, 60000);
            settle(window);
        }));
        longestTurns.push_back(longest);
        if (!model.sendError() || !model.sendError()->startsWith(QLatin1String("The message is too long: "))
            || controller.inputText() != text || field->document()->characterCount() != text.size() + 1) {
            std::fprintf(stderr, "Return did not end refused with the text kept\n");
            return 1;
        }
        ComposerDraftStore::shared().waitForFiles();
    }

    std::vector<BenchFigures::StepTiming> quickPastes;
    for (int run = 0; run < kRuns; ++run)
        quickPastes.push_back(measureQuickPanelPaste(text, backend));

    std::vector<BenchFigures::StepTiming> plainPastes;
    std::vector<BenchFigures::StepTiming> plainTextPastes;
    std::vector<double> refills;
    for (int run = 0; run < kRuns; ++run) {
        double refill = 0;
        plainPastes.push_back(measurePlainPaste<QTextEdit>(text, &refill));
        refills.push_back(refill);
        plainTextPastes.push_back(measurePlainPaste<QPlainTextEdit>(text));
    }
    server.kill();
    server.waitForFinished();

    const double plainPaste = medianCpu(plainPastes);
    const double plainTextPaste = medianCpu(plainTextPastes);
    const double refill = BenchFigures::median(refills);
    const int pasteBudget = int(kPasteFactor * plainPaste);
    const int returnBudget = int(refill + kReturnAllowanceMs);
    const int quickBudget = int(kQuickPasteFactor * plainTextPaste);
    BenchFigures::printStepTimings("paste 5,000,000 chars of prose (Ctrl+V)", pastes, pasteBudget);
    // Return's wall time waits for the loopback server's reading of the request: only the GUI
    // thread's time is held to the budget.
    std::vector<double> returnCpu;
    std::vector<double> returnWall;
    for (const BenchFigures::StepTiming& run : returns) {
        returnCpu.push_back(run.cpuMs);
        returnWall.push_back(run.wallMs);
    }
    std::printf("Return, refused as too long: median %.2f ms (cpu %.2f), worst cpu %.2f (budget %d, cpu)\n",
                BenchFigures::median(returnWall), BenchFigures::median(returnCpu), BenchFigures::worst(returnCpu),
                returnBudget);
    BenchFigures::budgets().checkAtMost(BenchFigures::worst(returnCpu), returnBudget, "Return, refused as too long");
    const double longestTurn = BenchFigures::median(longestTurns);
    const double turnBudget = kLongestTurnFactor * refill;
    std::printf("  longest turn of the event loop after Return: median %.2f ms cpu, worst %.2f ms (budget %.0f)\n",
                longestTurn, BenchFigures::worst(longestTurns), turnBudget);
    BenchFigures::budgets().checkAtMost(longestTurn, turnBudget, "longest turn after Return");
    BenchFigures::printStepTimings("quick panel: the same paste (Ctrl+V)", quickPastes, quickBudget);
    std::printf("  a plain QTextEdit: paste median cpu %.2f ms, emptied and refilled with the cursor at the end "
                "%.2f ms; a plain QPlainTextEdit: paste %.2f ms\n",
                plainPaste, refill, plainTextPaste);
    std::printf("  the composer's paste %.2fx the QTextEdit's, the quick panel's %.2fx the QPlainTextEdit's\n",
                medianCpu(pastes) / plainPaste, medianCpu(quickPastes) / plainTextPaste);
    return BenchFigures::budgets().exitStatus();
}
