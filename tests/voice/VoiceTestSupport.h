#pragma once

#include "app/SourceTree.h"
#include "platform/SpeechRecognizer.h"

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

// The spoken fixture: espeak-ng saying "hello world", 22.05 kHz mono.
inline QString voiceFixturePath(const QString& name)
{
    return QDir(sourceTreePath()).filePath(QStringLiteral("tests/fixtures/voice/") + name);
}

// One request to the stand-in, waited for; the status (0 without a reply) and the body.
inline std::pair<int, QByteArray> voiceTestRequest(const QUrl& base, const QString& token, const QByteArray& method,
                                                   const QString& path, const QJsonObject& body = {})
{
    QNetworkAccessManager manager;
    QUrl url = base;
    url.setPath(base.path().endsWith('/') ? base.path() + path : base.path() + '/' + path);
    QNetworkRequest request(url);
    request.setRawHeader("X-Auth-Token", token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = body.isEmpty() && method == "GET"
        ? manager.sendCustomRequest(request, method)
        : manager.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return {status, data};
}

// A recogniser the test drives by hand.
class ScriptedSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    bool isAvailable() const override { return available; }
    void startUtterance() override { ++utterances; }
    void appendAudio(const QVector<float>& samples, double) override { samplesHeard += samples.size(); }
    void endAudio() override { ++audioEnds; }
    void cancel() override { ++cancels; }

    void say(const QString& text, bool isFinal) { emit result(text, isFinal); }
    void fail(const QString& domain, int code, const QString& description) { emit failed(domain, code, description); }

    bool available = true;
    int utterances = 0;
    qsizetype samplesHeard = 0;
    int audioEnds = 0;
    int cancels = 0;
};
