#include "chat/bubbles/BriefHandleItem.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {
const QString kHandleable = QStringLiteral("**Handleable:**");
const QString kLearned = QStringLiteral("**Just learned:**");

} // namespace

class TestBriefSections : public QObject
{
    Q_OBJECT
private:
    static QStringList describe(const QList<BriefHandleItem>& items)
    {
        QStringList out;
        for (const BriefHandleItem& item : items)
            out.append(QString::number(item.id) + u'|' + item.label + u'|' + item.text);
        return out;
    }

private slots:
    void twoSections()
    {
        const QString brief = QStringLiteral(
            "Good morning.\n\n**Handleable:**\n- **Email:** Reply to Dana\n- **Calendar:** Move the 3pm\n"
            "  - **Files:**   Tidy Downloads  \n\n**Just learned:**\n- **Coffee:** You like it black\n");
        QCOMPARE(describe(parseBriefItems(brief, kHandleable)),
                 (QStringList{"0|Email|Reply to Dana", "1|Calendar|Move the 3pm", "2|Files|Tidy Downloads"}));
        QCOMPARE(describe(parseBriefItems(brief, kLearned)), QStringList{"0|Coffee|You like it black"});
    }

    void lines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("skipped items use no id")
            << "- **Empty:**   \n- **:** no label\n- **Kept:** yes\n- **Next:** too" << QStringList{"0|Kept|yes", "1|Next|too"};
        QTest::newRow("other bullets skipped")
            << "- plain\n1. **Num:** x\n* **Star:** y\n-**Tight:** z\n- **Ok:** fine" << QStringList{"0|Ok|fine"};
        QTest::newRow("bold line ends section") << "- **A:** one\n**Note** later\n- **B:** two" << QStringList{"0|A|one"};
        QTest::newRow("colon outside bold") << "- **Label**: text" << QStringList{"0|Label|: text"};
        QTest::newRow("label keeps inner spaces") << "- ** Two  words :** t" << QStringList{"0|Two  words |t"};
        QTest::newRow("no closing bold") << "- **Open: text" << QStringList();
        QTest::newRow("tabs and nbsp trimmed") << QStringLiteral("\t\u00A0- **A:** one") << QStringList{"0|A|one"};
        QTest::newRow("crlf lines") << "- **A:** one\r\n- **B:** two\r\n" << QStringList{"0|A|one", "1|B|two"};
    }
    void lines()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, items);
        QCOMPARE(describe(parseBriefItems(kHandleable + u'\n' + section, kHandleable)), items);
    }

    void headingRules()
    {
        QVERIFY(parseBriefItems("**handleable:**\n- **A:** one", kHandleable).isEmpty());
        QVERIFY(parseBriefItems("no heading", kHandleable).isEmpty());
        QCOMPARE(describe(parseBriefItems("**Handleable:** things I can do\n- **A:** one", kHandleable)),
                 QStringList{"0|A|one"});
        // Only the first occurrence of the heading counts.
        QCOMPARE(describe(parseBriefItems("**Handleable:**\n- **A:** one\n**Handleable:**\n- **B:** two", kHandleable)),
                 QStringList{"0|A|one"});
    }

    void verificationMarker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("lower verified") << "[verified] The sky is blue." << "The sky is blue.";
        QTest::newRow("spaces caps tab") << "  [UNVERIFIED]\tMaybe so." << "Maybe so.";
        QTest::newRow("correction") << "[Correction] It was 4." << "It was 4.";
        QTest::newRow("only marker") << "[Verified]" << "";
        QTest::newRow("marker later") << "Note: [Verified] x" << "Note: [Verified] x";
        QTest::newRow("after line break") << "\n[Verified] x" << "\n[Verified] x";
        QTest::newRow("no marker keeps blanks") << "  plain" << "  plain";
        QTest::newRow("line break after marker kept") << "[Verified]\nBody" << "\nBody";
    }
    void verificationMarker()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(stripVerificationMarker(text), stripped);
    }
};

KAVO_TEST(TestBriefSections)
#include "TestBriefSections.moc"
