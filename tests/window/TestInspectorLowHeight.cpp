#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "design/KavoLayout.h"
#include "design/RightPane.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/RightPaneHostModels.h"
#include "support/TestRegistry.h"
#include "window/InspectorPaneScroll.h"
#include "window/RightPaneHost.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSizePolicy>
#include <QTest>

#include <algorithm>

namespace {

QString lowHeightFailureEvent(const QString& job, qint64 seq)
{
    const QJsonObject event{{"source", "cron"}, {"state", "failed"}, {"job_id", job}, {"seq", seq},
                            {"ts_ms", QDateTime::currentMSecsSinceEpoch()}, {"summary", "nightly digest"}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// The least a layout may give a widget in one direction: nothing where its policy ignores its
// hints, its minimum hint where it may shrink, else its hint; within its set minimum and maximum.
int lowHeightRequired(QSizePolicy::Policy policy, int minimumHint, int hint, int minimum, int maximum)
{
    int required = 0;
    if (!(policy & QSizePolicy::IgnoreFlag))
        required = (policy & QSizePolicy::ShrinkFlag) ? minimumHint : hint;
    return std::min(std::max({0, required, minimum}), maximum);
}

// Inside another scroll area's viewport than `scroll`'s: that area's own content.
bool lowHeightInNestedScroll(const QWidget* widget, const QAbstractScrollArea* scroll)
{
    for (const QWidget* up = widget->parentWidget(); up && up != scroll; up = up->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area != scroll && area->viewport() == up)
            return true;
    }
    return false;
}

// The shown widgets of the host's pane that are smaller than their hints let a layout make them.
QStringList lowHeightSqueezed(RightPaneHost* host)
{
    QStringList squeezed;
    QWidget* pane = host->paneView();
    // The area the host scrolls its pane in, if any.
    const QWidget* holder = pane->parentWidget();
    auto* scroll = qobject_cast<const QAbstractScrollArea*>(holder ? holder->parentWidget() : nullptr);
    QList<QWidget*> widgets = pane->findChildren<QWidget*>();
    widgets.prepend(pane);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(host->window()) || lowHeightInNestedScroll(widget, scroll))
            continue;
        const QSizePolicy policy = widget->sizePolicy();
        const QSize hint = widget->sizeHint();
        const QSize minimumHint = widget->minimumSizeHint();
        const int width = lowHeightRequired(policy.horizontalPolicy(), minimumHint.width(), hint.width(),
                                            widget->minimumWidth(), widget->maximumWidth());
        int height = lowHeightRequired(policy.verticalPolicy(), minimumHint.height(), hint.height(),
                                       widget->minimumHeight(), widget->maximumHeight());
        // A wrapping text needs the height of its lines at the width it has.
        if (widget->hasHeightForWidth() && !(policy.verticalPolicy() & QSizePolicy::IgnoreFlag))
            height = std::min(std::max(widget->minimumHeight(), widget->heightForWidth(widget->width())), widget->maximumHeight());
        if (widget->width() < width || widget->height() < height)
            squeezed << QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(width)
                            .arg(height);
    }
    return squeezed;
}

// The models a main window would own, and a window of the chosen layout holding one host.
struct LowHeightWindow : RightPaneHostModels
{
    QWidget window;
    RightPaneHost* host = nullptr;

    LowHeightWindow(RightPane pane, KavoLayout layout)
    {
        KavoLayoutEnvironment::setLayout(&window, layout);
        RightPaneHost::Fields fields = boundFields(pane);
        host = new RightPaneHost(std::move(fields), &window);
    }

    // The window's panels place the inspector where they have room, whatever its minimum.
    void place(int height, int width = 320)
    {
        window.resize(width, height);
        host->setGeometry(0, 0, width, height);
    }
};

} // namespace

// A window lower than the inspector's pane needs: the pane scrolls, and no control in it is
// squeezed below what its hints allow.
class TestInspectorLowHeight : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        ReduceMotion::shared().setOverride(true);
    }
    void cleanup() { ReduceMotion::shared().setOverride(std::nullopt); }

    void noControlIsSqueezed_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("height");
        for (RightPane pane : {RightPane::activity, RightPane::memory, RightPane::pluginDashboard, RightPane::mesh,
                               RightPane::terminal}) {
            for (KavoLayout layout : {KavoLayout::Modern, KavoLayout::Classic}) {
                for (int height : {120, 300}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(RightPaneStorage::rawValue(pane),
                                                  layout == KavoLayout::Modern ? QStringLiteral("modern") : QStringLiteral("classic"))
                                             .arg(height);
                    QTest::newRow(name.toUtf8().constData()) << int(pane) << int(layout) << height;
                }
            }
        }
    }
    void noControlIsSqueezed()
    {
        QFETCH(int, pane);
        QFETCH(int, layout);
        QFETCH(int, height);
        LowHeightWindow fixture{RightPane(pane), KavoLayout(layout)};
        // Failures light the attention strip and fill the feed.
        fixture.activity.applyEventBatch({lowHeightFailureEvent("j1", 1), lowHeightFailureEvent("j2", 2)});
        fixture.place(height);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        QTRY_VERIFY2(lowHeightSqueezed(fixture.host).isEmpty(),
                     qPrintable(lowHeightSqueezed(fixture.host).join(QStringLiteral("\n   "))));
    }

    // The whole activity column is reached by scrolling; a window with room has no scroll bar, and
    // the feed takes the height the strips leave.
    void theActivityColumnScrollsOnlyWhenLow()
    {
        LowHeightWindow fixture(RightPane::activity, KavoLayout::Modern);
        fixture.place(160);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        InspectorPaneScroll* scroll = fixture.host->paneScroll();
        RightPaneActivityColumn* column = fixture.host->activityColumn();
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QCOMPARE(scroll->verticalScrollBar()->maximum(), column->height() - scroll->viewport()->height());
        // Beside the scroll bar the column's padding may be short, never its content.
        const QRect feed(column->feed()->mapTo(scroll->viewport(), QPoint(0, 0)), column->feed()->size());
        QVERIFY(feed.right() < scroll->viewport()->width());

        fixture.place(900);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        QTRY_COMPARE(column->height(), scroll->viewport()->height());
        QCOMPARE(column->feed()->geometry().bottom() + 1, column->height() - RightPaneHost::modernPadding);
    }

    // A panel narrower than its pane needs (floating over the main column in a narrow window)
    // scrolls the pane sideways, so its controls past the panel's edge are reached, and counts as
    // no narrower than it may be; one as wide as the pane needs has no such scroll bar. The
    // classic split holds the pane at the width it needs.
    void aNarrowPanelScrollsItsPaneSideways_data()
    {
        QTest::addColumn<int>("pane");
        QTest::newRow("activity") << int(RightPane::activity);
        QTest::newRow("terminal") << int(RightPane::terminal);
        QTest::newRow("mesh") << int(RightPane::mesh);
    }
    void aNarrowPanelScrollsItsPaneSideways()
    {
        QFETCH(int, pane);
        LowHeightWindow fixture(RightPane(pane), KavoLayout::Modern);
        InspectorPaneScroll* scroll = fixture.host->paneScroll();
        const int need = fixture.host->widthWithoutScrolling();
        fixture.place(900, need / 2);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), scroll->widget()->width() - scroll->viewport()->width());
        QVERIFY(fixture.host->minimumSizeHint().width() <= need / 2);
        fixture.place(900, need);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());

        LowHeightWindow classic(RightPane(pane), KavoLayout::Classic);
        QCOMPARE(classic.host->minimumSizeHint().width(), classic.host->widthWithoutScrolling());
    }
};

KAVO_TEST(TestInspectorLowHeight)
#include "TestInspectorLowHeight.moc"
