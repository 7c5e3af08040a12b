#include "chat/composer/HeroComposerLayout.h"
#include "design/KavoTheme.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <cstdlib>

class TestComposerHero : public QObject
{
    Q_OBJECT
private slots:
    void greetings_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("04:59") << QTime(4, 59) << "Still up?";
        QTest::newRow("05:00") << QTime(5, 0) << "Good morning";
        QTest::newRow("11:59") << QTime(11, 59) << "Good morning";
        QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon";
        QTest::newRow("16:59") << QTime(16, 59) << "Good afternoon";
        QTest::newRow("17:00") << QTime(17, 0) << "Good evening";
        QTest::newRow("21:59") << QTime(21, 59) << "Good evening";
        QTest::newRow("22:00") << QTime(22, 0) << "Still up?";
        QTest::newRow("00:30") << QTime(0, 30) << "Still up?";
    }
    void greetings()
    {
        QFETCH(QTime, time);
        QFETCH(QString, greeting);
        QCOMPARE(HeroComposerLayout::heroGreeting(QDateTime(QDate(2026, 3, 1), time)), greeting);
    }

    void layoutAndChips()
    {
        QStringList picked;
        auto* composer = new QWidget;
        composer->setMinimumHeight(60);
        composer->setAutoFillBackground(true);
        HeroComposerLayout hero(QStringLiteral("Good evening"), {"Plan my week", "Summarize a file"},
                                [&picked](const QString& text) { picked << text; }, composer);
        hero.applyTheme(KavoTheme::standard());
        hero.resize(1000, 600);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        hero.grab().save(QStringLiteral("/tmp/composer-hero.png"));

        QCOMPARE(hero.greetingLabel()->text(), QStringLiteral("Good evening"));
        QCOMPARE(hero.greetingLabel()->font().pixelSize(), 30);
        QCOMPARE(hero.subtitleLabel()->text(), QStringLiteral("What's on your mind?"));
        // The composer is centred and no wider than the reading measure.
        const int measure = int(KavoTheme::standard().spacing.readingMeasure);
        QCOMPARE(composer->width(), measure);
        QCOMPARE(composer->geometry().center().x(), hero.rect().center().x());
        // Heading 22 points above the composer, chips 18 points below it.
        QVERIFY(composer->y() - hero.subtitleLabel()->mapTo(&hero, QPoint(0, hero.subtitleLabel()->height())).y() >= 22);
        QCOMPARE(hero.suggestionRow()->y(), composer->geometry().bottom() + 1);
        QCOMPARE(hero.suggestionChips().first()->mapTo(&hero, QPoint(0, 0)).y(), hero.suggestionRow()->y() + 18);

        QAbstractButton* chip = hero.suggestionChips().at(1);
        QCOMPARE(chip->toolTip(), QStringLiteral("Start with this"));
        // A click near the capsule's edge, outside the text, counts.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(3, chip->height() / 2));
        QCOMPARE(picked, QStringList{"Summarize a file"});
    }

    void chipsStayInsideANarrowColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("first-launch column") << 404;
        QTest::newRow("narrowest column") << 320;
        QTest::newRow("wide") << 1000;
    }
    void chipsStayInsideANarrowColumn()
    {
        QFETCH(int, width);
        HeroComposerLayout hero(QStringLiteral("Still up?"),
                                {"Catch me up on today", "Help me think something through", "Something in my notes"}, {},
                                new QWidget);
        hero.applyTheme(KavoTheme::standard());
        hero.resize(width, 600);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        // The chips ask for no more width than the column has.
        QVERIFY(hero.minimumSizeHint().width() <= width);
        QCOMPARE(hero.width(), width);
        const QRect area = hero.rect();
        int rowTop = -1;
        for (QAbstractButton* chip : hero.suggestionChips()) {
            const QRect placed(chip->mapTo(&hero, QPoint(0, 0)), chip->size());
            QVERIFY2(area.contains(placed), qPrintable(chip->text()));
            // ...and inside its row, which asks for the height of every row of chips.
            QVERIFY2(chip->parentWidget()->rect().contains(chip->geometry()), qPrintable(chip->text()));
            // A chip shows its whole text whenever the column can hold it.
            if (chip->sizeHint().width() <= width - 48)
                QCOMPARE(chip->width(), chip->sizeHint().width());
            rowTop = rowTop < 0 ? placed.top() : rowTop;
        }
        // Wide enough: one row, centred.
        if (width == 1000) {
            const QList<QAbstractButton*> chips = hero.suggestionChips();
            QCOMPARE(chips.first()->y(), chips.last()->y());
            const int left = chips.first()->mapTo(&hero, QPoint(0, 0)).x();
            const int right = width - chips.last()->mapTo(&hero, QPoint(chips.last()->width(), 0)).x();
            QVERIFY(std::abs(left - right) <= 1);
        }
    }

    // Every greeting of the day shows its whole lines, the subtitle's too, at any width.
    void greetingShownWhole_data()
    {
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<int>("width");
        for (const char* greeting : {"Good morning", "Good afternoon", "Good evening", "Still up?"}) {
            for (int width : {404, 1000})
                QTest::newRow(QByteArray(greeting).append(' ').append(QByteArray::number(width)).constData())
                    << QString::fromLatin1(greeting) << width;
        }
    }
    void greetingShownWhole()
    {
        QFETCH(QString, greeting);
        QFETCH(int, width);
        HeroComposerLayout hero(greeting, {"Plan my week"}, {}, new QWidget);
        hero.applyTheme(KavoTheme::standard());
        hero.resize(width, 600);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        for (QLabel* label : {hero.greetingLabel(), hero.subtitleLabel()}) {
            QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(QStringLiteral("%1: %2 high, needs %3").arg(label->text()).arg(label->height())
                                        .arg(label->heightForWidth(label->width()))));
        }
    }

    void emptySuggestionsKeepTheirSpace()
    {
        HeroComposerLayout hero(QStringLiteral("Still up?"), {}, {}, new QWidget);
        hero.resize(800, 500);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        QVERIFY(hero.suggestionChips().isEmpty());
        QCOMPARE(hero.suggestionRow()->height(), 18);
    }
};

KAVO_TEST(TestComposerHero)
#include "TestComposerHero.moc"
