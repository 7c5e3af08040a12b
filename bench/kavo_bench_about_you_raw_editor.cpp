// The About You raw editor with a 1,000-line profile: the time from a keystroke to its repaint,
// with the view model taking the text. Budget: 16 ms per keystroke.
#include "trust/AboutYouViewModel.h"
#include "trust/RawMarkdownEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

constexpr int kRuns = 40;

QString thousandLineProfile()
{
    QString text = QStringLiteral("# About You\n");
    for (int line = 0; line < 1000; ++line) {
        if (line % 25 == 0)
            text += QStringLiteral("\n## Section %1\n").arg(line / 25);
        else
            text += QStringLiteral("- Line %1 of what Kavo knows: a sentence of ordinary length about the user.\n").arg(line);
    }
    return text;
}

double keystrokeMs(QPlainTextEdit* editor, int position)
{
    QElapsedTimer timer;
    timer.start();
    QTextCursor cursor(editor->document());
    cursor.setPosition(position);
    editor->setTextCursor(cursor);
    editor->textCursor().insertText(QStringLiteral("x"));
    editor->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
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

    AboutYouViewModel model;
    model.toggleRaw();
    RawMarkdownEditor view(&model);
    view.resize(680, 800);
    view.show();
    // The profile pasted in: it becomes the model's raw text.
    QPlainTextEdit* editor = view.editor();
    editor->setPlainText(thousandLineProfile());
    QCoreApplication::processEvents();
    if (!editor->isVisible())
        return 1;

    const int middle = editor->document()->findBlockByNumber(editor->document()->blockCount() / 2).position() + 5;
    editor->centerCursor();
    std::vector<double> samples;
    for (int i = 0; i < kRuns; ++i) {
        samples.push_back(keystrokeMs(editor, middle));
        QCoreApplication::processEvents();
    }
    const bool modelFollows = model.rawMarkdown() == editor->toPlainText();
    std::printf("About You raw editor, %d lines (%lld UTF-16 units)\n", editor->document()->blockCount(),
                qlonglong(editor->toPlainText().size()));
    std::printf("keystroke: median %.2f ms, worst %.2f ms (budget 16)%s\n", BenchFigures::median(samples),
                BenchFigures::worst(samples), modelFollows ? "" : " MODEL OUT OF STEP");
    return modelFollows ? 0 : 1;
}
