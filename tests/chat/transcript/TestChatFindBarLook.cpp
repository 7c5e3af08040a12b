#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "design/ColorContrast.h"
#include "support/TestRegistry.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct FindBarInk
{
    QColor background;
    QColor ink;
    double ratio = 1.0;
};

// What `area` of `image` draws: its most common colour is the ground, its ink the colour furthest
// from it that covers a fair share of the other pixels (so antialiased fringes do not count).
FindBarInk findBarInkIn(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    FindBarInk result;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result.background = QColor::fromRgb(it.key());
        }
    }
    QList<std::pair<double, int>> others;
    int differing = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ColorContrast::ratio(QColor::fromRgb(it.key()), result.background);
        if (ratio < 1.15)
            continue;
        others.append({ratio, it.value()});
        differing += it.value();
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int covered = 0;
    for (const auto& [ratio, count] : others) {
        covered += count;
        if (covered >= std::max(3, differing * 3 / 100)) {
            result.ratio = ratio;
            break;
        }
    }
    return result;
}

ChatMessage findBarMessage(const QString& text, bool isUser)
{
    return ChatMessage(text, isUser, isUser ? BubbleType::user : BubbleType::agent);
}

} // namespace

// The conversation's find bar is drawn in the look in force: its row on the look's control
// background, and "n of m", Previous and Next readable on it.
class TestChatFindBarLook : public QObject
{
    Q_OBJECT
private slots:
    void readsInEveryLook_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<bool>("switched");
        for (bool switched : {false, true}) {
            for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
                const QByteArray name = QByteArray(look == int(KavoAppearance::Dark) ? "dark" : "light") + (switched ? " after a switch" : "");
                QTest::newRow(name.constData()) << look << switched;
            }
        }
    }
    void readsInEveryLook()
    {
        QFETCH(int, appearance);
        QFETCH(bool, switched);
        const auto wanted = KavoAppearance(appearance);
        ThemePackLoader loader;
        EffectiveAppearance effective(false);
        effective.setSystemAppearance(switched ? (wanted == KavoAppearance::Dark ? KavoAppearance::Light : KavoAppearance::Dark) : wanted);
        ThemeController controller(loader, nullptr, &effective);
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ChatView(&endpoint, QStringLiteral("find-look"), &model, &state, &window);
        layout->addWidget(view);
        window.resize(820, 640);
        model.setMessages({findBarMessage(QStringLiteral("Where is the garden hose?"), true),
                           findBarMessage(QStringLiteral("The garden hose is in the shed."), false)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->toggleFindBar();
        ChatFindBar* bar = view->findBar();
        QTRY_VERIFY(bar->isVisible());
        view->messageList()->find()->setSearchText(QStringLiteral("hose"));
        QTRY_VERIFY(bar->nextButton()->isVisible());
        if (switched) {
            effective.setSystemAppearance(wanted);
            QTRY_COMPARE(controller.appearance(), wanted);
        }
        QTest::qWait(50);

        const QImage image = window.grab().toImage();
        const auto onWindow = [&](QWidget* widget) { return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()); };
        const bool dark = wanted == KavoAppearance::Dark;
        const FindBarInk row = findBarInkIn(image, onWindow(bar));
        // The row lies in the look: dark under a dark field, light under a light one.
        QVERIFY2((ColorContrast::relativeLuminance(row.background) < 0.2) == dark, qPrintable(row.background.name()));
        const QColor field = image.pixelColor(onWindow(bar->field()).center() + QPoint(0, 0));
        QVERIFY2((ColorContrast::relativeLuminance(field) < 0.2) == dark, qPrintable(field.name()));
        const QList<QWidget*> texts{bar->caption(), bar->previousButton(), bar->nextButton()};
        for (QWidget* text : texts) {
            const FindBarInk ink = findBarInkIn(image, onWindow(text));
            QVERIFY2(ink.ratio >= ColorContrast::kBodyText,
                     qPrintable(QStringLiteral("%1: %2:1 on %3").arg(text->metaObject()->className()).arg(ink.ratio).arg(ink.background.name())));
        }
    }
};

KAVO_TEST(TestChatFindBarLook)
#include "TestChatFindBarLook.moc"
