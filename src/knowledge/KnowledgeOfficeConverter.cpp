#include "knowledge/KnowledgeOfficeConverter.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcKnowledgeOfficeConverter, "KnowledgeOfficeConverter")

namespace {

const QStringList& officeConvertibleTypes()
{
    static const QStringList types{
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.oasis.opendocument.text"),
        QStringLiteral("application/rtf"),
        QStringLiteral("text/rtf"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
    };
    return types;
}

// The profile's settings: macros never run, whatever a document asks for.
constexpr char kOfficeProfileSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>3</value></prop></item>\n"
    "</oor:items>\n";

} // namespace

KnowledgeOfficeConverter& KnowledgeOfficeConverter::shared()
{
    // Owned by the application, so a running conversion is stopped when it quits.
    static QPointer<KnowledgeOfficeConverter> converter;
    if (!converter)
        converter = new KnowledgeOfficeConverter(QCoreApplication::instance());
    return *converter;
}

KnowledgeOfficeConverter::KnowledgeOfficeConverter(QObject* parent) : QObject(parent) {}

KnowledgeOfficeConverter::~KnowledgeOfficeConverter()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    delete m_output;
}

bool KnowledgeOfficeConverter::isConvertible(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString& name : officeConvertibleTypes())
        if (type.inherits(name))
            return true;
    return false;
}

QString KnowledgeOfficeConverter::program() const
{
    if (m_programOverride)
        return *m_programOverride;
    QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return found;
}

QString KnowledgeOfficeConverter::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/KavoKnowledgeOfficePreviews");
}

QString KnowledgeOfficeConverter::cacheNameFor(const QString& path)
{
    const QFileInfo info(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(info.absoluteFilePath().toUtf8());
    hash.addData(QByteArray::number(info.size()));
    hash.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    return QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".pdf");
}

std::optional<QString> KnowledgeOfficeConverter::cachedPDF(const QString& path)
{
    const QString cached = cacheFolder() + u'/' + cacheNameFor(path);
    const QFileInfo info(cached);
    if (info.isFile() && !info.isSymLink() && info.size() > 0)
        return cached;
    return std::nullopt;
}

void KnowledgeOfficeConverter::convert(const QString& path)
{
    if (const std::optional<QString> cached = cachedPDF(path)) {
        const QString pdf = *cached;
        QTimer::singleShot(0, this, [this, path, pdf] { emit finished(path, pdf); });
        return;
    }
    if (path == m_current || std::find(m_queue.begin(), m_queue.end(), path) != m_queue.end())
        return;
    m_queue.push_back(path);
    if (!m_process)
        startNext();
}

bool KnowledgeOfficeConverter::prepareProfile()
{
    if (!m_profileFolder.isEmpty() && QFileInfo::exists(m_profileFolder))
        return true;
    const QString temp = PrivateTemp::directory();
    if (temp.isEmpty())
        return false;
    m_profileFolder = temp + QStringLiteral("/office-profile");
    if (!QDir().mkpath(m_profileFolder + QStringLiteral("/user")))
        return false;
    QFile::setPermissions(m_profileFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile settings(m_profileFolder + QStringLiteral("/user/registrymodifications.xcu"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write(kOfficeProfileSettings);
    return settings.commit();
}

void KnowledgeOfficeConverter::startNext()
{
    if (m_process || m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    const QString suite = program();
    // A failure reports at once and finishCurrent goes on with the queue.
    if (suite.isEmpty() || !prepareProfile()) {
        finishCurrent(false);
        return;
    }
    m_output = new QTemporaryDir(PrivateTemp::directory() + QStringLiteral("/office-out-XXXXXX"));
    if (!m_output->isValid()) {
        finishCurrent(false);
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(suite);
    m_process->setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profileFolder).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                             QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"), QStringLiteral("--nologo"),
                             QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                             m_output->path(), QFileInfo(m_current).absoluteFilePath()});
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        finishCurrent(status == QProcess::NormalExit && exitCode == 0);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finishCurrent(false);
    });
    auto* limit = new QTimer(m_process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, m_process, [this] {
        qCWarning(lcKnowledgeOfficeConverter, "Office conversion timed out: %s",
                  qUtf8Printable(Log::privateValue(QFileInfo(m_current).fileName())));
        m_process->kill();
    });
    limit->start(m_timeLimit);
    m_process->start();
}

void KnowledgeOfficeConverter::finishCurrent(bool succeeded)
{
    QString pdf;
    if (succeeded && m_output) {
        const QString produced = m_output->path() + u'/' + QFileInfo(m_current).completeBaseName() + QStringLiteral(".pdf");
        const QString cached = cacheFolder() + u'/' + cacheNameFor(m_current);
        QDir().mkpath(cacheFolder());
        QFile::remove(cached);
        if (QFileInfo(produced).size() > 0 && QFile::rename(produced, cached))
            pdf = cached;
    }
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    delete m_output;
    m_output = nullptr;
    const QString source = m_current;
    m_current.clear();
    emit finished(source, pdf);
    startNext();
}
