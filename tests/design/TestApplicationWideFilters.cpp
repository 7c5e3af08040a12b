#include "design/ApplicationWideFilters.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

int filtersNamed(const QString& className)
{
    int count = 0;
    for (QObject* child : QCoreApplication::instance()->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly))
        count += QString::fromLatin1(child->metaObject()->className()) == className ? 1 : 0;
    return count;
}

} // namespace

// The tests' main installs the filters the application starts with, through the same call: a
// test sees a window as a person does without installing anything itself.
class TestApplicationWideFilters : public QObject
{
    Q_OBJECT
private slots:
    void eachFilterWatchesOnceFromTheStart_data()
    {
        QTest::addColumn<QString>("filter");
        for (const char* filter : {"ReturnPressesFocusedButton", "WheelNeedsFocus", "AccessibleNameFallback",
                                   "FileDialogColumns", "ContextMenuKey"})
            QTest::newRow(filter) << QString::fromLatin1(filter);
    }
    void eachFilterWatchesOnceFromTheStart()
    {
        QFETCH(QString, filter);
        QCOMPARE(filtersNamed(filter), 1);
        ApplicationWideFilters::install();
        QCOMPARE(filtersNamed(filter), 1);
    }

    void returnPressesAFocusedButtonWithoutTheTestInstallingIt()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"), &window);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
    }
};

KAVO_TEST(TestApplicationWideFilters)
#include "TestApplicationWideFilters.moc"
