#include "support/StandinBackend.h"

#include "app/KavoDocumentsFolder.h"
#include "app/OwnerProof.h"
#include "app/SourceTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>

StandinBackend::StandinBackend()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    m_token = QString::fromLatin1(bytes.toHex());
}

StandinBackend::~StandinBackend()
{
    stop();
}

QString StandinBackend::backendDirectory()
{
    return sourceTreePath() + QStringLiteral("/backend");
}

bool StandinBackend::start(int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", backendDirectory());
    env.insert("KAVO_BACKEND_PORT", "0");
    env.insert("KAVO_AUTH_TOKEN", m_token);
    env.insert(QString::fromLatin1(OwnerProof::kEnvironmentName), QString::fromLatin1(OwnerProof::launchKey()));
    env.insert("KAVO_PARENT_PID", QString::number(QCoreApplication::applicationPid()));
    env.insert("KAVO_APP_VERSION", "test.0");
    // The documents folder as the app hands it in.
    env.insert("KAVO_DOCUMENTS_DIR", kavoDocumentsParentFolder());
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(backendDirectory());
    m_process.setProgram("python3");
    m_process.setArguments({"-u", "-m", "kavo_backend"});
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs))
        return false;

    const QDeadlineTimer deadline(timeoutMs);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        pending += m_process.readAllStandardOutput();
        int newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
            pending.remove(0, newline + 1);
            if (line.startsWith("KAVO_READY:")) {
                m_baseUrl = QUrl("http://127.0.0.1:" + line.mid(11).section(':', 0, 0));
                return true;
            }
        }
    }
    m_stderr = QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

void StandinBackend::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
