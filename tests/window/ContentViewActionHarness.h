#pragma once

#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "window/ContentView.h"
#include "window/ContentViewStandin.h"
#include "window/PostReadyStartup.h"
#include "support/ConversationIDs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QAbstractButton>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The main window's content against the real stand-in backend, for the tests of its list,
// trash, branch and dialog actions.
class ContentViewActionHarness
{
public:
    // For a test class's initTestCase and cleanupTestCase: the stand-in runs in its interpreter.
    static void startTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }
    static void endTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void start()
    {
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(backend);
        fetch("DELETE", "test/refuse");
        // The store lives on from one test to the next; each starts with an empty Trash.
        fetch("DELETE", "conversations/trash");
        boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        appState = std::make_unique<AppState>();
    }

    void stop()
    {
        content.reset();
        if (backend) {
            backend->stop();
            backend.reset();
        }
    }

    // The raw JSON of a stand-in reply and its status.
    QJsonDocument fetch(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                        int* status = nullptr) const
    {
        return ContentViewStandin::fetch(*backend, method, path, body, status);
    }

    QString newConversation(const QString& title = {}) const
    {
        const QString id = fetch("POST", "conversations/new").object().value("thread_id").toString();
        if (!title.isEmpty())
            fetch("POST", "conversations/" + id + "/rename", {{"title", title}});
        return id;
    }

    // Refuses requests matching the glob with status 500 until lifted.
    void refuse(const QByteArray& method, const QString& pathGlob, int times = -1) const
    {
        QJsonObject rule{{"method", QString::fromLatin1(method)}, {"path", pathGlob}};
        if (times >= 0)
            rule.insert("times", times);
        fetch("POST", "test/refuse", rule);
    }

    QStringList listedIDs(const QString& path = QStringLiteral("conversations")) const
    {
        QStringList ids;
        for (const QJsonValue& value : fetch("GET", path).array())
            ids << value.toObject().value("thread_id").toString();
        return ids;
    }

    void showContent()
    {
        content = std::make_unique<ContentView>(backend.get(), appState.get(), nullptr, boot.get());
        QSignalSpy finished(content->postReadyStartup(), &PostReadyStartup::finished);
        content->resize(1000, 650);
        content->show();
        QVERIFY(finished.wait(15000));
    }

    // Clicks the message box's button with that text.
    static void clickButton(QWidget* dialog, const QString& text)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        QFAIL("no such button");
    }

    std::unique_ptr<PythonBackend> backend;
    std::unique_ptr<BootProgressModel> boot;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ContentView> content;
};
