#include "platform/SystemVoiceCatalog.h"

#include "platform/SpeechSynthesisPlugin.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& systemVoiceSourceMutex()
{
    static QMutex mutex;
    return mutex;
}

SystemVoiceCatalog::Source& systemVoiceSource()
{
    static SystemVoiceCatalog::Source source;
    return source;
}

} // namespace

QList<SystemVoiceInfo> SystemVoiceCatalog::installedVoices()
{
    Source source;
    {
        const QMutexLocker lock(&systemVoiceSourceMutex());
        source = systemVoiceSource();
    }
    if (source)
        return source();
    QList<SystemVoiceInfo> voices;
    const std::unique_ptr<SpeechSynthesisEngine> engine = SpeechSynthesisPlugin::openEngine();
    if (!engine)
        return voices;
    const QList<QLocale> locales = engine->availableLocales();
    for (const QLocale& locale : locales) {
        engine->setLocale(locale);
        const QStringList names = engine->voiceNames();
        for (const QString& name : names)
            voices.append({identifierFor(locale, name), name, locale.bcp47Name()});
    }
    return voices;
}

void SystemVoiceCatalog::setSource(Source source)
{
    const QMutexLocker lock(&systemVoiceSourceMutex());
    systemVoiceSource() = std::move(source);
}

QString SystemVoiceCatalog::identifierFor(const QLocale& locale, const QString& name)
{
    return locale.name() + u':' + name;
}

bool SystemVoiceCatalog::splitIdentifier(const QString& identifier, QLocale& locale, QString& name)
{
    const qsizetype colon = identifier.indexOf(u':');
    if (colon <= 0)
        return false;
    locale = QLocale(identifier.left(colon));
    name = identifier.mid(colon + 1);
    return true;
}
