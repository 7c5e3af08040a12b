// Opening the plug-in reviews (budget 300 ms each): a workflow proposal's diff of 20,000 lines,
// and a plug-in's approval review with 200 source files (5 MB) and a 20,000-line change. Each
// run builds the view from the texts (the review from its JSON bytes), lays it out and paints
// it once. Reports thread CPU time, median and worst.
#include "BenchFigures.h"
#include "settings/DiffView.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginApprovalSections.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kReviewBenchRuns = 5;
constexpr int kReviewBenchLines = 20000;

QString reviewBenchText(int lines, int changeEvery, const QString& changed)
{
    QString text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        const QString pattern =
            (changeEvery > 0 && i % changeEvery == 0) ? changed : QStringLiteral("    value_%1 = compute(value_%2)");
        text += pattern.arg(i).arg(i + 1);
        text += QLatin1Char('\n');
    }
    return text;
}

QByteArray reviewBenchDetail()
{
    QJsonArray files;
    const QString line = QStringLiteral("    result = helper_function(argument_one, argument_two)  # comment\n");
    const QString body = line.repeated(25 * 1024 / int(line.size()));
    for (int i = 0; i < 200; ++i)
        files.append(QJsonObject{{QStringLiteral("path"), QStringLiteral("src/module_%1.py").arg(i)},
                                 {QStringLiteral("size"), body.size()},
                                 {QStringLiteral("content"), body}});
    QString diff;
    for (int i = 0; i < kReviewBenchLines; ++i)
        diff += (i % 10 == 0 ? QStringLiteral("+ added line %1\n") : QStringLiteral("  kept line %1\n")).arg(i);
    const QJsonObject detail{
        {QStringLiteral("slug"), QStringLiteral("bench")},
        {QStringLiteral("name"), QStringLiteral("Bench")},
        {QStringLiteral("files_changed"), true},
        {QStringLiteral("needs_review"), true},
        {QStringLiteral("diff"), QJsonArray{QJsonObject{{QStringLiteral("file"), QStringLiteral("src/module_0.py")},
                                                       {QStringLiteral("diff"), diff}}}},
        {QStringLiteral("source_files"), files},
        {QStringLiteral("manifest_permissions"), QJsonObject{{QStringLiteral("network"), true},
                                                            {QStringLiteral("filesystem"), QStringLiteral("read")}}},
    };
    return QJsonDocument(detail).toJson(QJsonDocument::Compact);
}

// Lays `widget` out at a sheet's size and paints it into an image.
void reviewBenchPaint(QWidget* widget)
{
    widget->resize(720, 640);
    widget->show();
    QCoreApplication::sendPostedEvents();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget->render(&painter);
}

void reviewBenchReport(const char* what, const std::vector<double>& figures)
{
    std::printf("  %s: median %.1f ms, worst %.1f ms (budget 300 ms); runs", what, BenchFigures::median(figures),
                BenchFigures::worst(figures));
    for (const double figure : figures)
        std::printf(" %.0f", figure);
    std::printf("\n");
    BenchFigures::budgets().checkAtMost(BenchFigures::median(figures), 300, what);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString baseline = reviewBenchText(kReviewBenchLines, 0, QString());
    const QString proposed = reviewBenchText(kReviewBenchLines, 7, QStringLiteral("    value_%1 = refine(value_%2)"));
    std::vector<double> diffMs;
    for (int run = 0; run < kReviewBenchRuns; ++run) {
        const double before = BenchFigures::threadCpuMilliseconds();
        {
            DiffView view(baseline, proposed);
            reviewBenchPaint(&view);
            diffMs.push_back(BenchFigures::threadCpuMilliseconds() - before);
        }
        QCoreApplication::processEvents();
    }
    std::printf("plug-in reviews\n");
    reviewBenchReport("20,000-line diff opened", diffMs);

    const QByteArray bytes = reviewBenchDetail();
    std::vector<double> sheetMs;
    for (int run = 0; run < kReviewBenchRuns; ++run) {
        const double before = BenchFigures::threadCpuMilliseconds();
        {
            const std::optional<PluginApprovalDetail> detail =
                PluginApprovalDetail::parse(QJsonDocument::fromJson(bytes).object());
            QScrollArea sheet;
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->addWidget(new PluginPermissionsSection(*detail, {}, content));
            column->addWidget(pluginChangesSection(*detail, content));
            column->addWidget(pluginToolsSection(*detail, content));
            column->addWidget(pluginSourceFilesSection(*detail, content));
            sheet.setWidget(content);
            sheet.setWidgetResizable(true);
            reviewBenchPaint(&sheet);
            sheetMs.push_back(BenchFigures::threadCpuMilliseconds() - before);
        }
        QCoreApplication::processEvents();
    }
    std::printf("  (%.1f MB of review JSON)\n", bytes.size() / 1048576.0);
    reviewBenchReport("approval review of 200 files opened", sheetMs);
    return BenchFigures::budgets().exitStatus();
}
