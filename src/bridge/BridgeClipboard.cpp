#include "bridge/BridgeReplySlot.h"
#include "bridge/CalendarService.h"
#include "bridge/TextRecognitionPlugin.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMimeData>
#include <QThreadPool>

namespace {

constexpr qsizetype kClipboardImageBodyLimit = 33554432;

bool clipboardHasPrefix(const QByteArray& data, const QByteArray& prefix)
{
    return data.startsWith(prefix);
}

BridgeResponse clipboardNoImage()
{
    return BridgeResponse::json("404 Not Found", R"({"success":false,"message":"No image on clipboard"})");
}

BridgeResponse clipboardInvalidImage()
{
    return BridgeResponse::json("400 Bad Request", R"({"success":false,"message":"Invalid image"})");
}

BridgeResponse clipboardTooLarge()
{
    return BridgeResponse::json("413 Payload Too Large", R"({"success":false,"message":"Body too large"})");
}

// The first image in `bytes`.
QImage clipboardDecodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace

BridgeResponse CalendarService::handOffWork(std::function<std::optional<BridgeResponse>()> work,
                                            const BridgeResponse& defaultReply, std::chrono::milliseconds wait,
                                            bool onThreadPool)
{
    auto slot = std::make_shared<BridgeReplySlot>();
    auto run = [slot, work] {
        if (std::optional<BridgeResponse> reply = work())
            slot->store(*reply);
        slot->done.release();
    };
    if (onThreadPool)
        QThreadPool::globalInstance()->start(run);
    else
        QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    const BridgeResponse reply = waitForSlot(slot, wait);
    return reply.status.isEmpty() ? defaultReply : reply;
}

BridgeResponse CalendarService::clipboardTextGet()
{
    return handOffWork(
        []() -> std::optional<BridgeResponse> {
            const QString text = QGuiApplication::clipboard()->text();
            const QJsonObject object{{QStringLiteral("success"), true}, {QStringLiteral("text"), text}};
            return BridgeResponse::json("200 OK", QJsonDocument(object).toJson(QJsonDocument::Compact));
        },
        BridgeResponse::json("500 Internal Server Error", R"({"success":false})"), m_deadlines.clipboardTextWait);
}

BridgeResponse CalendarService::clipboardTextSet(const QByteArray& body)
{
    const BridgeResponse invalid = BridgeResponse::json("400 Bad Request", R"({"success":false,"message":"Invalid body"})");
    // Only an object with a string "text" replaces the clipboard; anything else leaves it alone.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || !document.object().value(QLatin1String("text")).isString())
        return invalid;
    const QString text = document.object().value(QLatin1String("text")).toString();
    return handOffWork(
        [text]() -> std::optional<BridgeResponse> {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
            return BridgeResponse::json("200 OK", R"({"success":true})");
        },
        invalid, m_deadlines.clipboardTextWait);
}

BridgeResponse CalendarService::clipboardImageGet()
{
    return handOffWork(
        []() -> std::optional<BridgeResponse> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasFormat(QStringLiteral("image/png"))) {
                const QByteArray png = data->data(QStringLiteral("image/png"));
                if (!png.isEmpty())
                    return BridgeResponse{"200 OK", png, "image/png"};
            }
            const QImage image = QGuiApplication::clipboard()->image();
            if (image.isNull())
                return std::nullopt;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG") || png.isEmpty())
                return std::nullopt;
            return BridgeResponse{"200 OK", png, "image/png"};
        },
        clipboardNoImage(), m_deadlines.clipboardImageWait);
}

BridgeResponse CalendarService::clipboardImageSet(const QByteArray& body)
{
    if (body.size() > kClipboardImageBodyLimit)
        return clipboardTooLarge();
    if (!clipboardHasPrefix(body, QByteArray::fromHex("89504E47")) && !clipboardHasPrefix(body, QByteArray::fromHex("FFD8FF")))
        return BridgeResponse::json("415 Unsupported Media Type", R"({"success":false,"message":"Expected PNG or JPEG"})");
    return handOffWork(
        [body]() -> std::optional<BridgeResponse> {
            const QImage image = clipboardDecodeImage(body);
            if (image.isNull())
                return std::nullopt;
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setImage(image);
            return BridgeResponse::json("200 OK", R"({"success":true})");
        },
        clipboardInvalidImage(), m_deadlines.clipboardImageWait);
}

BridgeResponse CalendarService::clipboardImageRefresh()
{
    const BridgeResponse current = clipboardImageGet();
    if (current.status != "200 OK")
        return clipboardNoImage();
    return clipboardImageSet(current.body);
}

BridgeResponse CalendarService::visionOCR(const QByteArray& body)
{
    if (body.size() > kClipboardImageBodyLimit)
        return clipboardTooLarge();
    return handOffWork(
        [body]() -> std::optional<BridgeResponse> {
            const QImage image = clipboardDecodeImage(body);
            if (image.isNull())
                return std::nullopt;
            QString error;
            const std::optional<QString> text = TextRecognitionPlugin::recognize(image, &error);
            if (!text) {
                const QJsonObject object{{QStringLiteral("success"), false},
                                         {QStringLiteral("message"), QStringLiteral("Vision OCR failed: ") + error}};
                return BridgeResponse::json("500 Internal Server Error", QJsonDocument(object).toJson(QJsonDocument::Compact));
            }
            const QJsonObject object{{QStringLiteral("success"), true}, {QStringLiteral("text"), *text}};
            return BridgeResponse::json("200 OK", QJsonDocument(object).toJson(QJsonDocument::Compact));
        },
        clipboardInvalidImage(), m_deadlines.recognitionWait, true);
}
