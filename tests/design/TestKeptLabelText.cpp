#include "design/KeptLabelText.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>

namespace {

// A label painting through the kept picture, beside a plain QLabel set up alike.
class KeptTextTestLabel : public QLabel
{
public:
    using QLabel::QLabel;
    KeptLabelText kept;
    bool keptLastPaint = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        keptLastPaint = kept.paint(this);
        if (!keptLastPaint)
            QLabel::paintEvent(event);
    }
};

// A chip: its style sheet paints a capsule, and it hands over its frame's painting.
class KeptChipTestLabel : public QLabel
{
public:
    using QLabel::QLabel;
    KeptLabelText kept;
    bool keptLastPaint = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        keptLastPaint = kept.paint(this, [this](QPainter& painter) { drawFrame(&painter); });
        if (!keptLastPaint)
            QLabel::paintEvent(event);
    }
};

QImage keptTextTestShot(QLabel* label)
{
    // On an opaque ground, as a label is seen on screen.
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(QColor(236, 236, 240));
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void setUpKeptTextTestLabel(QLabel* label, const QString& text, bool wrap, Qt::Alignment alignment, int margin,
                            const QColor& color, bool enabled)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    label->setAlignment(alignment);
    label->setMargin(margin);
    label->setContentsMargins(2, 1, 3, 0);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setBold(wrap);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setEnabled(enabled);
    label->resize(150, 70);
}

} // namespace

class TestKeptLabelText : public QObject
{
    Q_OBJECT
private slots:
    void paintsAsQLabelPaints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("wrapped title") << "Task number 12 with a longer title to wrap" << true
                                       << int(Qt::AlignLeft | Qt::AlignVCenter) << 0 << QColor(20, 20, 24) << true;
        QTest::newRow("translucent line") << "step 12 of the plan" << false << int(Qt::AlignLeft | Qt::AlignTop) << 0
                                          << QColor(60, 60, 67, 153) << true;
        QTest::newRow("centred with margin") << "Empty" << false << int(Qt::AlignCenter) << 4 << QColor(0, 122, 255)
                                             << true;
        QTest::newRow("right to left") << QString::fromUtf8("\u05de\u05e9\u05d9\u05de\u05d4 \u05d0\u05e8\u05d5\u05db\u05d4 \u05de\u05d0\u05d5\u05d3 \u05e9\u05e0\u05e9\u05d1\u05e8\u05ea")
                                       << true << int(Qt::AlignLeading | Qt::AlignVCenter) << 0 << QColor(20, 20, 24)
                                       << true;
        QTest::newRow("disabled") << "researcher" << false << int(Qt::AlignRight | Qt::AlignBottom) << 1
                                  << QColor(20, 20, 24) << false;
    }

    void paintsAsQLabelPaints()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(int, alignment);
        QFETCH(int, margin);
        QFETCH(QColor, color);
        QFETCH(bool, enabled);
        QWidget host;
        QLabel reference(&host);
        KeptTextTestLabel kept(&host);
        for (QLabel* label : {static_cast<QLabel*>(&reference), static_cast<QLabel*>(&kept)})
            setUpKeptTextTestLabel(label, text, wrap, Qt::Alignment(alignment), margin, color, enabled);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage expected = keptTextTestShot(&reference);
        const QImage shown = keptTextTestShot(&kept);
        QVERIFY(kept.keptLastPaint);
        QCOMPARE(shown, expected);
        // Painted again from the picture, it is still the same.
        QCOMPARE(keptTextTestShot(&kept), expected);
        QCOMPARE(kept.kept.renderCount(), 1);
    }

    // The picture is painted again only when something it shows changed.
    void paintsTheTextAgainOnlyAfterAChange()
    {
        QWidget host;
        KeptTextTestLabel label(&host);
        setUpKeptTextTestLabel(&label, "step 1", false, Qt::AlignLeft | Qt::AlignVCenter, 0, QColor(20, 20, 24), true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        keptTextTestShot(&label);
        QCOMPARE(label.kept.renderCount(), 1);
        keptTextTestShot(&label);
        label.repaint();
        QCOMPARE(label.kept.renderCount(), 1);
        label.setText("step 2");
        keptTextTestShot(&label);
        QCOMPARE(label.kept.renderCount(), 2);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, QColor(200, 40, 40));
        label.setPalette(palette);
        keptTextTestShot(&label);
        QCOMPARE(label.kept.renderCount(), 3);
        label.resize(180, 70);
        keptTextTestShot(&label);
        QCOMPARE(label.kept.renderCount(), 4);
        QFont font = label.font();
        font.setPixelSize(15);
        label.setFont(font);
        keptTextTestShot(&label);
        QCOMPARE(label.kept.renderCount(), 5);
    }

    void keepsAChipHandingOverItsFrame_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("leading") << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("centred") << int(Qt::AlignCenter);
        QTest::newRow("trailing, top") << int(Qt::AlignRight | Qt::AlignTop);
    }

    void keepsAChipHandingOverItsFrame()
    {
        QFETCH(int, alignment);
        QWidget host;
        QLabel reference(&host);
        KeptChipTestLabel chip(&host);
        for (QLabel* label : {&reference, static_cast<QLabel*>(&chip)}) {
            setUpKeptTextTestLabel(label, "P3", false, Qt::Alignment(alignment), 0, QColor(20, 20, 24), true);
            label->setStyleSheet("QLabel { color: #ffff9500; background: rgba(255, 149, 0, 0.2); border-radius: 7px; "
                                 "padding: 1px 6px; }");
            label->resize(label->sizeHint() + QSize(12, 6));
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage expected = keptTextTestShot(&reference);
        QCOMPARE(keptTextTestShot(&chip), expected);
        QVERIFY(chip.keptLastPaint);
        const int rendered = chip.kept.renderCount();
        QCOMPARE(keptTextTestShot(&chip), expected);
        QCOMPARE(chip.kept.renderCount(), rendered);
        chip.setStyleSheet("QLabel { color: #ff34c759; background: rgba(52, 199, 89, 0.2); border-radius: 7px; "
                           "padding: 1px 6px; }");
        keptTextTestShot(&chip);
        QCOMPARE(chip.kept.renderCount(), rendered + 1);
    }

    // Labels that paint more than their text paint as QLabel does.
    void leavesOtherLabelsToQLabel()
    {
        QWidget host;
        KeptTextTestLabel chip(&host);
        setUpKeptTextTestLabel(&chip, "P3", false, Qt::AlignCenter, 0, QColor(20, 20, 24), true);
        chip.setStyleSheet("QLabel { background: #ffcc00; border-radius: 4px; }");
        KeptTextTestLabel framed(&host);
        setUpKeptTextTestLabel(&framed, "framed", false, Qt::AlignCenter, 0, QColor(20, 20, 24), true);
        framed.setFrameShape(QFrame::Box);
        KeptTextTestLabel rich(&host);
        setUpKeptTextTestLabel(&rich, "rich", false, Qt::AlignCenter, 0, QColor(20, 20, 24), true);
        rich.setTextFormat(Qt::RichText);
        KeptTextTestLabel selectable(&host);
        setUpKeptTextTestLabel(&selectable, "selectable", false, Qt::AlignCenter, 0, QColor(20, 20, 24), true);
        selectable.setTextInteractionFlags(Qt::TextSelectableByMouse);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (KeptTextTestLabel* label : {&chip, &framed, &rich, &selectable}) {
            keptTextTestShot(label);
            QVERIFY2(!label->keptLastPaint, qPrintable(label->text()));
            QCOMPARE(label->kept.renderCount(), 0);
        }
    }
};

KAVO_TEST(TestKeptLabelText)
#include "TestKeptLabelText.moc"
