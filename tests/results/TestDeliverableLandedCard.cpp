#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/engine/ToolCatalogue.h"
#include "design/ThemeLookup.h"
#include "platform/FileReveal.h"
#include "results/DeliverableLandedCard.h"
#include "results/DeliverableVaultRun.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The card under a tool's output for the file it landed: what it shows for each kind and file
// state, its thumbnail, Reveal, and Add to Vault against the stand-in backend.
class TestDeliverableLandedCard : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_standin;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static QString downloads() { return QDir::homePath() + QStringLiteral("/Downloads"); }

    static QString writeFile(const QString& relative, qint64 size, const QByteArray& content = "x")
    {
        const QString path = downloads() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        if (size >= 0) {
            file.resize(size); // sparse: the size is what counts
        } else {
            file.write(content);
        }
        return path;
    }

    static QString writeImage(const QString& name)
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = downloads() + u'/' + name;
        QDir().mkpath(downloads());
        image.save(path, "PNG");
        return path;
    }

    static DeliverableCardModel model(DeliverableCardKind kind, const QString& path, const QString& title = {})
    {
        return {kind, title.isEmpty() ? QFileInfo(path).fileName() : title, path};
    }

    // A raw request to the stand-in; the reply's JSON (or nothing).
    std::optional<QJsonValue> fetch(const QString& path, const QByteArray& method = "GET", const QJsonObject& body = {})
    {
        const BackendEndpointRef backend(m_endpoint.get());
        std::optional<QJsonObject> sent;
        if (!body.isEmpty())
            sent = body;
        auto run = [&](CancelToken token) {
            return requestBackendData(token, backend, sharedLoopbackSession(), path, method, {}, sent,
                                      std::chrono::milliseconds(10000));
        };
        const std::optional<BackendReply> reply = awaitTask<BackendReply>(run, 15000);
        if (!reply || !reply->isSuccess())
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(reply->data.value_or(QByteArray()));
        if (document.isArray())
            return document.array();
        return document.object();
    }

    static int storedAttachmentCount()
    {
        return int(QDir(QDir::homePath() + QStringLiteral("/.kavo/vault_attachments"))
                       .entryList(QDir::Files | QDir::NoDotAndDotDot)
                       .size());
    }

    QStringList handledPaths()
    {
        QStringList paths;
        const std::optional<QJsonValue> reply = fetch(QStringLiteral("deliverable_pipeline/handled"));
        if (reply) {
            for (const QJsonValue& value : reply->toObject().value("artifact_paths").toArray())
                paths << value.toString();
        }
        return paths;
    }

    QJsonObject captureWithText(const QString& text)
    {
        const std::optional<QJsonValue> reply = fetch(QStringLiteral("captures"));
        if (reply) {
            for (const QJsonValue& capture : reply->toObject().value("captures").toArray()) {
                if (capture.toObject().value("text").toString() == text)
                    return capture.toObject();
            }
        }
        return {};
    }

    void refuse(const QString& method, const QString& path, int times = -1)
    {
        QJsonObject rule{{"method", method}, {"path", path}};
        if (times >= 0)
            rule.insert("times", times);
        QVERIFY(fetch(QStringLiteral("test/refuse"), "POST", rule));
    }

    // Taps Add to Vault and waits for the run to end.
    static void addAndWait(DeliverableLandedCard& card)
    {
        QVERIFY(card.addToVaultButton()->isVisibleTo(&card));
        card.addToVaultButton()->click();
        QVERIFY(card.vaultInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!card.vaultInProgress(), 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
        // The chat shows this card as the app plugs it in.
        DeliverableLandedCard::plugIntoChat();
    }

    void init()
    {
        QDir(downloads()).removeRecursively();
        QDir().mkpath(downloads());
        if (m_endpoint) {
            fetch(QStringLiteral("test/refuse"), "DELETE");
            fetch(QStringLiteral("test/slow"), "DELETE");
        }
    }

    void cleanupTestCase()
    {
        FileReveal::setHandlerForTesting({});
        ToolCardRegistry::add(DeliverableLandedCard::toolCardName(), {});
    }

    void secondSlot_data()
    {
        QTest::addColumn<int>("kind"); // 0 download, 1 saved
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("revealShown");
        QTest::addColumn<bool>("addShown");
        QTest::addColumn<QString>("note");

        QTest::newRow("download small") << 0 << "small" << true << true << "";
        QTest::newRow("download empty") << 0 << "empty" << true << false << "File too large for Vault";
        QTest::newRow("download at limit") << 0 << "limit" << true << true << "";
        QTest::newRow("download over limit") << 0 << "over" << true << false << "File too large for Vault";
        QTest::newRow("download folder with index") << 0 << "site" << true << true << "";
        QTest::newRow("download folder without index") << 0 << "bare" << true << false << "No file to add";
        QTest::newRow("download missing") << 0 << "missing" << false << false << "";
        QTest::newRow("saved present") << 1 << "small" << true << false << "";
        QTest::newRow("saved missing") << 1 << "missing" << false << false << "";
    }

    void secondSlot()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(bool, revealShown);
        QFETCH(bool, addShown);
        QFETCH(QString, note);

        QString path;
        if (file == "small")
            path = writeFile("report.pdf", -1);
        else if (file == "empty")
            path = writeFile("empty.pdf", 0);
        else if (file == "limit")
            path = writeFile("limit.bin", vaultUploadByteLimit);
        else if (file == "over")
            path = writeFile("over.bin", vaultUploadByteLimit + 1);
        else if (file == "site")
            path = QFileInfo(writeFile("site/index.html", -1, "<p>hi</p>")).absolutePath();
        else if (file == "bare")
            path = QFileInfo(writeFile("bare/page.css", -1)).absolutePath();
        else
            path = downloads() + "/gone.pdf";

        const auto cardKind = kind == 0 ? DeliverableCardKind::Download : DeliverableCardKind::Saved;
        DeliverableLandedCard card(model(cardKind, path, "Report"), m_endpoint.get());
        card.resize(360, 60);
        card.show();
        QCOMPARE(card.revealButton()->isVisibleTo(&card), revealShown);
        QCOMPARE(card.missingLabel()->isVisibleTo(&card), !revealShown);
        QCOMPARE(card.addToVaultButton()->isVisibleTo(&card), addShown);
        QCOMPARE(card.vaultNoteLabel()->isVisibleTo(&card), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(card.vaultNoteLabel()->text(), note);
        QVERIFY(!card.vaultProgress()->isVisibleTo(&card));
        QCOMPARE(card.revealButton()->focusPolicy(), Qt::NoFocus);

        const QString status = (kind == 0 ? QStringLiteral("Downloaded · ") : QStringLiteral("Saved · ")) + "Report";
        QCOMPARE(card.statusLine(), status);
        QCOMPARE(card.accessibleName(), revealShown ? status : status + ", file not found");
        QCOMPARE(card.accessibleDescription(),
                 revealShown ? QStringLiteral("Reveals the file in the file manager") : QStringLiteral("File is missing on disk"));
    }

    void fileChangesShowOnRefresh()
    {
        const QString path = writeFile("later.pdf", -1);
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card.show();
        QVERIFY(card.addToVaultButton()->isVisibleTo(&card));
        QVERIFY(QFile::remove(path));
        card.refresh();
        QVERIFY(card.missingLabel()->isVisibleTo(&card));
        QVERIFY(!card.addToVaultButton()->isVisibleTo(&card));
    }

    void revealShowsTheFile()
    {
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed << path; });
        const QString path = writeFile("shown.pdf", -1);
        DeliverableLandedCard card(model(DeliverableCardKind::Saved, path), m_endpoint.get());
        card.show();
        card.revealButton()->click();
        QCOMPARE(revealed, QStringList{path});
    }

    void thumbnailTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("tile");
        QTest::addColumn<bool>("image");

        QTest::newRow("png") << "photo.png" << true << true << true;
        QTest::newRow("upper case") << "photo.PNG" << true << true << true;
        QTest::newRow("missing picture") << "gone.jpg" << false << true << false;
        QTest::newRow("video without frame") << "clip.mp4" << true << true << true; // its icon
        QTest::newRow("document") << "notes.pdf" << true << false << false;
    }

    void thumbnailTile()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(bool, tile);
        QFETCH(bool, image);

        QString path = downloads() + u'/' + name;
        if (create)
            path = name.endsWith("png", Qt::CaseInsensitive) ? writeImage(name) : writeFile(name, -1);
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        QSignalSpy shown(&card, &DeliverableLandedCard::thumbnailShown);
        card.show();
        QCOMPARE(card.thumbnailTile() != nullptr, tile);
        if (image) {
            QTRY_VERIFY_WITH_TIMEOUT(card.thumbImage().has_value(), 10000);
            QVERIFY(card.thumbVisible());
            QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
            if (name.endsWith("png", Qt::CaseInsensitive))
                QCOMPARE(card.thumbImage()->pixelColor(card.thumbImage()->width() / 2, card.thumbImage()->height() / 2),
                         QColor(40, 120, 200));
        } else {
            QVERIFY(!card.thumbImage());
        }
    }

    void addToVaultFilesTheDownload()
    {
        const QString path = writeFile("invoice.pdf", -1, "%PDF-1.4 invoice");
        const int before = storedAttachmentCount();
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card.show();
        QSignalSpy changes(&card, &DeliverableLandedCard::vaultStateChanged);
        addAndWait(card);
        QCOMPARE(card.vaultSuccess(), std::optional<QString>("Added to Vault"));
        QVERIFY(!card.vaultError());
        QVERIFY(card.successLabel()->isVisibleTo(&card));
        QVERIFY(!card.addToVaultButton()->isVisibleTo(&card));
        QVERIFY(!card.vaultNoteLabel()->isVisibleTo(&card));
        QCOMPARE(storedAttachmentCount(), before + 1);
        QVERIFY(handledPaths().contains(path));

        const QJsonObject capture = captureWithText("Downloaded file: invoice.pdf");
        QVERIFY2(!capture.isEmpty(), "capture stored");
        QCOMPARE(capture.value("title").toString(), QStringLiteral("invoice.pdf"));
        QCOMPARE(capture.value("status").toString(), QStringLiteral("filed"));
    }

    void addToVaultUploadsTheFoldersIndex()
    {
        const QString folder = QFileInfo(writeFile("saved-site/index.html", -1, "<p>site</p>")).absolutePath();
        DeliverableLandedCard card(model(DeliverableCardKind::Download, folder), m_endpoint.get());
        card.show();
        addAndWait(card);
        QCOMPARE(card.vaultSuccess(), std::optional<QString>("Added to Vault"));
        const QJsonObject capture = captureWithText("Downloaded file: index.html");
        QCOMPARE(capture.value("title").toString(), QStringLiteral("index.html"));
        QVERIFY(handledPaths().contains(folder));
    }

    void captureFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("attachmentKept");

        QTest::newRow("refused") << "refuse" << false;
        QTest::newRow("timed out") << "slow" << true;
    }

    void captureFailures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, attachmentKept);

        if (fault == "refuse")
            refuse("POST", "captures");
        else
            QVERIFY(fetch("test/slow", "POST", QJsonObject{{"method", "POST"}, {"path", "captures"}, {"seconds", 3}}));
        const QString path = writeFile("refused.pdf", -1, "data");
        const int before = storedAttachmentCount();
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card.setCaptureTimeout(std::chrono::milliseconds(800));
        card.show();
        addAndWait(card);
        QCOMPARE(card.vaultError(), std::optional<QString>("Could not save to Vault."));
        QVERIFY(card.errorLabel()->isVisibleTo(&card));
        QVERIFY(!card.vaultSuccess());
        // The button is back for another try.
        QVERIFY(card.addToVaultButton()->isVisibleTo(&card));
        QVERIFY(card.addToVaultButton()->isEnabled());
        QCOMPARE(storedAttachmentCount(), attachmentKept ? before + 1 : before);
        QVERIFY(!handledPaths().contains(path));
    }

    void uploadFailureRollsBack()
    {
        refuse("POST", "vault/attachments");
        const QString path = writeFile("upload.pdf", -1, "data");
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card.show();
        addAndWait(card);
        QCOMPARE(card.vaultError(), std::optional<QString>("Could not upload to Vault."));
    }

    void markHandledRetriesOnce_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QString>("success");

        QTest::newRow("first fails") << 1 << "Added to Vault";
        QTest::newRow("both fail") << 2 << "Added to Vault (offer may reappear)";
    }

    void markHandledRetriesOnce()
    {
        QFETCH(int, refusals);
        QFETCH(QString, success);

        refuse("POST", "deliverable_pipeline/mark_handled", refusals);
        const QString path = writeFile(QString("marked-%1.pdf").arg(refusals), -1, "data");
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card.show();
        addAndWait(card);
        QCOMPARE(card.vaultSuccess(), std::optional<QString>(success));
        QCOMPARE(card.successLabel()->text(), success);
        QCOMPARE(handledPaths().contains(path), refusals < 2);
    }

    void runOutlivesTheCard()
    {
        const QString path = writeFile("orphan.pdf", -1, "data");
        auto card = std::make_unique<DeliverableLandedCard>(model(DeliverableCardKind::Download, path), m_endpoint.get());
        card->show();
        card->addToVaultButton()->click();
        QVERIFY(card->vaultInProgress());
        card.reset();
        QTRY_VERIFY_WITH_TIMEOUT(handledPaths().contains(path), 30000);
    }

    void backendUnavailable()
    {
        StaticBackendEndpoint offline;
        const QString path = writeFile("offline.pdf", -1);
        const int before = storedAttachmentCount();
        DeliverableLandedCard card(model(DeliverableCardKind::Download, path), &offline);
        card.show();
        card.addToVaultButton()->click();
        QCOMPARE(card.vaultError(), std::optional<QString>("Backend unavailable."));
        QVERIFY(!card.vaultInProgress());
        QVERIFY(card.addToVaultButton()->isVisibleTo(&card));
        QCOMPARE(storedAttachmentCount(), before);
    }

    void captureBodyNamesTheFile()
    {
        const QJsonObject body = DeliverableVaultRun::captureBody("a.pdf", "att-1");
        QCOMPARE(body.value("text").toString(), QStringLiteral("Downloaded file: a.pdf"));
        QCOMPARE(body.value("source").toString(), QStringLiteral("vault"));
        QCOMPARE(body.value("attachment_refs").toArray(), QJsonArray{"att-1"});
        QCOMPARE(body.value("title").toString(), QStringLiteral("a.pdf"));
        const QJsonObject metadata = body.value("metadata").toObject();
        QCOMPARE(metadata.value("allow_duplicate").toBool(), true);
        QCOMPARE(metadata.value("triage_state").toString(), QStringLiteral("filed"));
        QCOMPARE(metadata.value("surface").toString(), QStringLiteral("deliverable_card"));
    }

    void chatShowsTheCardUnderADownload()
    {
        const QString path = writeFile("from-chat.zip", -1);
        ToolOutputPreview inputs;
        inputs.toolName = QStringLiteral("download_file");
        inputs.rawText = "Download successful\nSaved to: ~/Downloads/from-chat.zip";
        QVERIFY(ToolCardRegistry::shows(DeliverableLandedCard::toolCardName(), inputs));
        ToolOutputPreviewView view(inputs);
        view.show();
        QVERIFY(view.card());
        auto* card = view.card()->findChild<DeliverableLandedCard*>();
        QVERIFY(card);
        QCOMPARE(card->model().revealPath, QFileInfo(path).canonicalFilePath());
        QCOMPARE(card->statusLine(), QStringLiteral("Downloaded · from-chat.zip"));

        inputs.rawText = "Download successful\nSaved to: /etc/passwd";
        QVERIFY(!ToolCardRegistry::shows(DeliverableLandedCard::toolCardName(), inputs));
    }

    void render_data() { addAppearanceRows(); }

    void render()
    {
        RowAppearance appearance;
        const QString image = writeImage("landscape.png");
        const QString pdf = writeFile("quarterly-report-with-a-long-name-2026.pdf", -1);
        const QString big = writeFile("archive.iso", vaultUploadByteLimit + 1);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.canvas);
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto* picture = new DeliverableLandedCard(model(DeliverableCardKind::Download, image), m_endpoint.get(), &host);
        column->addWidget(picture);
        column->addWidget(new DeliverableLandedCard(model(DeliverableCardKind::Saved, pdf), m_endpoint.get(), &host));
        column->addWidget(new DeliverableLandedCard(model(DeliverableCardKind::Download, big), m_endpoint.get(), &host));
        column->addWidget(new DeliverableLandedCard(model(DeliverableCardKind::Download, downloads() + "/gone.mov"),
                                                    m_endpoint.get(), &host));
        QWidget* framed = DeliverableLandedCard::forToolOutput(QStringLiteral("download_file"),
                                                               "Download successful\nSaved to: " + pdf, false, &host);
        QVERIFY(framed);
        column->addWidget(framed);
        host.resize(380, 360);
        QSignalSpy faded(picture, &DeliverableLandedCard::thumbnailShown);
        host.show();
        QTRY_COMPARE_WITH_TIMEOUT(faded.count(), 1, 10000);
        QVERIFY(host.grab().save(shotPath(QStringLiteral("deliverable-landed-card-") + appearance.suffix())));
    }
};

KAVO_TEST(TestDeliverableLandedCard)
#include "TestDeliverableLandedCard.moc"
