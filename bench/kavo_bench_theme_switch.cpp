// Restyle cost of a theme or appearance switch on an open window: a window of a few hundred
// themed views, each repainting from the published theme, switched between light and dark and
// between two packs. Reports the median and worst time from the switch to a fully repainted
// window; the budget is 50 ms.
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

using BenchFigures::median;

// A panel drawn from theme tokens, like the app's cards.
class ThemedCard : public QWidget
{
public:
    explicit ThemedCard(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        m_title = new QLabel(QStringLiteral("Conversation title"), this);
        m_detail = new QLabel(QStringLiteral("Two lines of secondary text about the item"), this);
        m_button = new QPushButton(QStringLiteral("Open"), this);
        layout->addWidget(m_title);
        layout->addWidget(m_detail);
        layout->addWidget(m_button);
        ThemeController::bindTheme(this, [this](const KavoTheme& theme) { apply(theme); });
    }

    void apply(const KavoTheme& theme)
    {
        m_theme = theme;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme.ink.primary);
        palette.setColor(QPalette::ButtonText, theme.accent.onAccent);
        palette.setColor(QPalette::Button, theme.accent.base);
        setPalette(palette);
        QPalette secondary = m_detail->palette();
        secondary.setColor(QPalette::WindowText, theme.ink.secondary);
        m_detail->setPalette(secondary);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.surface.separator, 1));
        painter.setBrush(m_theme.surface.raised);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_theme.radius.md, m_theme.radius.md);
    }

private:
    KavoTheme m_theme;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_button;
};

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    EffectiveAppearance appearance(false);
    ThemeController controller(ThemePackLoader::shared(), nullptr, &appearance);

    QWidget window;
    window.resize(1280, 800);
    auto* grid = new QGridLayout(&window);
    for (int i = 0; i < 80; ++i)
        grid->addWidget(new ThemedCard(&window), i / 10, i % 10);
    ThemeController::bindTheme(&window, [&window](const KavoTheme& theme) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.surface.canvas);
        window.setPalette(palette);
    });
    window.show();
    QApplication::processEvents();
    window.repaint();

    const auto measure = [&](const char* label, const std::function<void(int)>& step) {
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            step(i);
            // The queued appearance notification, the restyle of every view and the repaint
            // they requested all run here.
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-20s median %6.2f ms  worst %6.2f ms  %s\n", label, median(times),
                    *std::max_element(times.begin(), times.end()), median(times) < 50 ? "within 50 ms" : "OVER 50 ms");
        return median(times) < 50;
    };

    measure("full repaint only", [&](int) { window.update(); });
    bool ok = measure("appearance switch", [&](int i) {
        appearance.setSystemAppearance(i % 2 ? KavoAppearance::Light : KavoAppearance::Dark);
    });
    ok = measure("theme pack switch", [&](int i) {
        controller.setPackIDs(i % 2 ? QStringLiteral("default") : QStringLiteral("paper"), std::nullopt);
    }) && ok;
    return ok ? 0 : 1;
}
