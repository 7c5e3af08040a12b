#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <functional>

// One installed voice of the desktop's speech synthesiser. Qt 6.4's voices carry no identifier,
// so ours is "<locale>:<name>" (for example "en_US:female1").
struct SystemVoiceInfo
{
    QString identifier;
    QString name;
    QString language; // BCP 47, e.g. "en-US"; empty when unknown
};

// The installed voices, read through a speech engine of the calling thread's own, so a caller
// may gather them on a worker thread; none without the speech synthesis plug-in. Tests install a
// fixed source.
class SystemVoiceCatalog
{
public:
    using Source = std::function<QList<SystemVoiceInfo>()>;

    static QList<SystemVoiceInfo> installedVoices();
    static void setSource(Source source);

    static QString identifierFor(const QLocale& locale, const QString& name);
    // The locale and name of an identifier of ours; false for a bare voice name.
    static bool splitIdentifier(const QString& identifier, QLocale& locale, QString& name);
};
