#pragma once

#include "platform/OwnedTask.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <QMap>
#include <QObject>
#include <QString>

// System-wide shortcuts through the desktop portal's GlobalShortcuts interface, the way to them on
// Wayland where the portal offers it (KDE's does): one session, whose whole set of shortcuts is
// bound again whenever one changes. The desktop may let the user confirm or change the keys.
class PortalGlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    static PortalGlobalShortcuts& shared();
    explicit PortalGlobalShortcuts(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Asks for `id` on `trigger` (the shortcut text of the freedesktop shortcut convention,
    // "CTRL+ALT+space"); bound() answers for every shortcut of the set once the portal has.
    void bind(const QString& id, const QString& description, const QString& trigger);
    void unbind(const QString& id);
    bool isBound(const QString& id) const { return m_bound.value(id); }

    // The convention's text of a Qt key with its modifiers; empty for a key it has no name for.
    static QString triggerText(Qt::Key key, Qt::KeyboardModifiers modifiers);

signals:
    // Whether the portal took `id`; false when there is no portal or it refused.
    void bound(const QString& id, bool ok);
    void activated(const QString& id);

private slots:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);

private:
    struct Wanted
    {
        QString description;
        QString trigger;
    };
    QCoro::Task<> bindAll(CancelToken token);
    QCoro::Task<bool> ensureSession(CancelToken token);

    QDBusConnection m_bus;
    QString m_session;
    QMap<QString, Wanted> m_wanted;
    QMap<QString, bool> m_bound;
    OwnedTask m_bindTask;
};
