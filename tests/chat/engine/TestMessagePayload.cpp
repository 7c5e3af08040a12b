#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/MultipartFormField.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {
QStringList strings(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls)
        out.append(url.toString());
    return out;
}
} // namespace

class TestMessagePayload : public QObject
{
    Q_OBJECT
private slots:
    void inlineImageURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << true;
        QTest::newRow("localhost") << "http://localhost/a.png" << true;
        QTest::newRow("LOCALHOST with port") << "http://LOCALHOST:8765/img/a.png" << true;
        QTest::newRow("loopback https") << "https://127.0.0.1/a.png" << true;
        QTest::newRow("private address") << "http://192.168.1.10/a.png" << false;
        QTest::newRow("remote https") << "https://example.com/a.png" << false;
        QTest::newRow("localhost lookalike") << "http://localhost.example.com/a.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "/img/a.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void inlineImageURL()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto url = safeInlineImageURL(text);
        QCOMPARE(bool(url), accepted);
        if (url)
            QCOMPARE(*url, QUrl(text)); // path and query unchanged; QUrl itself keeps hosts in lower case
    }

    void imageURLsOfPayload_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("missing") << "{}" << QStringList();
        QTest::newRow("not a list") << "{\"image_urls\": \"data:x\"}" << QStringList();
        QTest::newRow("number among strings") << "{\"image_urls\": [\"data:image/png;base64,AA==\", 3]}" << QStringList();
        QTest::newRow("remote dropped") << "{\"image_urls\": [\"https://example.com/a.png\", \"data:image/png;base64,AA==\"]}"
                                        << QStringList{"data:image/png;base64,AA=="};
        QTest::newRow("order kept") << "{\"image_urls\": [\"http://127.0.0.1:1/b.png\", \"http://LOCALHOST/A.png\"]}"
                                    << QStringList{"http://127.0.0.1:1/b.png", "http://localhost/A.png"};
    }
    void imageURLsOfPayload()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, expected);
        QCOMPARE(strings(parseImageURLs(QJsonDocument::fromJson(json.toUtf8()).object())), expected);
    }

    void fileAttachmentsOfPayload()
    {
        const auto files = parseFileAttachments(jsonObject("{\"file_attachments\": [ {\"filename\": \" \", \"url\": \"file:///tmp/a.txt\"}, {\"filename\": \" report.pdf \\n\", \"url\": \"file:///tmp/report.pdf\"}, {\"filename\": \"remote.txt\", \"url\": \"https://example.com/remote.txt\"}, {\"filename\": \"local.txt\", \"url\": \"http://127.0.0.1:9/f/local.txt\"}, {\"filename\": \"noscheme.txt\", \"url\": \"just/a/path\"}, {\"filename\": 5, \"url\": \"file:///tmp/x\"}, {\"filename\": \"nourl.txt\"} ]}"));
        // Local files and other hosts are refused; only the backend's loopback links pass.
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0).filename, QString("local.txt"));
        QCOMPARE(files.at(0).url, QUrl("http://127.0.0.1:9/f/local.txt"));

        const auto mixed = parseFileAttachments(jsonObject("{\"file_attachments\": [{\"filename\": \"a\", \"url\": \"file:///a\"}, \"b\"]}"));
        QVERIFY(mixed.isEmpty());
    }

    void attachmentListsMatch_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<bool>("match");
        QTest::newRow("other order") << QStringList{"http://127.0.0.1/x/a.png", "http://127.0.0.1/x/b.png"}
                                     << QStringList{"http://localhost/y/b.png", "http://localhost/y/a.png"} << true;
        QTest::newRow("different length") << QStringList{"http://127.0.0.1/a.png"}
                                          << QStringList{"http://127.0.0.1/a.png", "http://127.0.0.1/a.png"} << false;
        QTest::newRow("duplicates count") << QStringList{"http://127.0.0.1/a.png", "http://127.0.0.1/a.png"}
                                          << QStringList{"http://127.0.0.1/a.png", "http://127.0.0.1/b.png"} << false;
        QTest::newRow("empty path by whole address") << QStringList{"data:image/png;base64,AA=="}
                                                     << QStringList{"data:image/png;base64,BB=="} << false;
        QTest::newRow("both empty") << QStringList() << QStringList() << true;
    }
    void attachmentListsMatch()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(bool, match);
        QList<QUrl> left, right;
        for (const QString& s : lhs)
            left.append(QUrl(s));
        for (const QString& s : rhs)
            right.append(QUrl(s));
        QCOMPARE(imageURLsMatch(left, right), match);
    }

    void fileAttachmentListsMatch()
    {
        const ChatFileAttachment a{"a.txt", QUrl("http://127.0.0.1/f/1")};
        const ChatFileAttachment b{"b.txt", QUrl("http://127.0.0.1/f/2")};
        QVERIFY(fileAttachmentsMatch({a, b}, {b, a}));
        QVERIFY(!fileAttachmentsMatch({a}, {ChatFileAttachment{"a.txt", QUrl("http://127.0.0.1/f/9")}}));
        QVERIFY(!fileAttachmentsMatch({a}, {a, a}));
    }

    void displayRequestThread_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("own thread") << "{\"thread_id\": \" t-2 \"}" << "t-1" << "t-2";
        QTest::newRow("missing uses current") << "{}" << " t-1\n" << "t-1";
        QTest::newRow("blank uses current") << "{\"thread_id\": \" \"}" << "t-1" << "t-1";
        QTest::newRow("not a string uses current") << "{\"thread_id\": 7}" << "t-1" << "t-1";
        QTest::newRow("slash in current") << "{}" << "a/b" << "";
        QTest::newRow("leading dot") << "{\"thread_id\": \".t\"}" << "t-1" << "";
        QTest::newRow("colon allowed") << "{\"thread_id\": \"conv:42\"}" << "" << "conv:42";
        QTest::newRow("nothing") << "{}" << "" << "";
    }
    void displayRequestThread()
    {
        QFETCH(QString, json);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        const auto id = displayRequestThreadID(QJsonDocument::fromJson(json.toUtf8()).object(), current);
        QCOMPARE(id.value_or(QString()), expected);
    }

    void resourceIDLength()
    {
        QVERIFY(isValidResourceID("a" + QString(127, u'b')));
        QVERIFY(!isValidResourceID("a" + QString(128, u'b')));
        // Judged trimmed; inner spaces, leading punctuation, slashes and non-ASCII letters fail.
        QVERIFY(isValidResourceID(QStringLiteral(" \n proj:1.a_b-c \t")));
        QVERIFY(!isValidResourceID(QStringLiteral("  ")));
        QVERIFY(!isValidResourceID(QStringLiteral(":a")));
        QVERIFY(!isValidResourceID(QStringLiteral("a b")));
        QVERIFY(!isValidResourceID(QStringLiteral("a/b")));
        QVERIFY(!isValidResourceID(QStringLiteral("caf\u00e9")));
    }

    void crossThreadTypes()
    {
        QCOMPARE(crossThreadEventTypes(), QSet<QString>{"display_window"});
    }

    void formField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "thread_id" << "t-1"
                               << QByteArray("--B\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\nt-1\r\n");
        QTest::newRow("empty value") << "text" << ""
                                     << QByteArray("--B\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\n\r\n");
        QTest::newRow("quote in name") << "a\"b" << "v"
                                       << QByteArray("--B\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\nv\r\n");
        QTest::newRow("header injection")
            << "x\"\r\nContent-Type: text/html\r\n" << "v"
            << QByteArray("--B\r\nContent-Disposition: form-data; name=\"x%22%0D%0AContent-Type: text/html%0D%0A\"\r\n\r\nv\r\n");
        QTest::newRow("utf-8 name and multi-line value") << QString::fromUtf8("n\u00e4me") << "line 1\nline 2"
            << QByteArray("--B\r\nContent-Disposition: form-data; name=\"n\xc3\xa4me\"\r\n\r\nline 1\nline 2\r\n");
    }
    void formField()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QByteArray body;
        appendFormField(name, value, body, "B");
        QCOMPARE(body, expected);
    }

    void twoFieldsMakeTwoParts()
    {
        QByteArray body("prefix");
        appendFormField("a", "1", body, "XyZ");
        appendFormField("b", "2", body, "XyZ");
        QCOMPARE(body, QByteArray("prefix--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                                  "--XyZ\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n"));
    }

    void fileNameEscaping()
    {
        QCOMPARE(escapedFormParameter("my \"report\"\r\n.pdf"), QByteArray("my %22report%22%0D%0A.pdf"));
    }
};

KAVO_TEST(TestMessagePayload)
#include "TestMessagePayload.moc"
