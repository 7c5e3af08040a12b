#pragma once

#include "app/PreferencesPane.h"

#include <QObject>
#include <QString>

#include <optional>

class PreferencesView;

// Selects a settings pane when another part of the application asks for it by one of the ten
// settings-pane notifications. Nothing else changes; the search text stays as it is.
class PreferencesDeepLinkModifier : public QObject
{
    Q_OBJECT
public:
    PreferencesDeepLinkModifier(PreferencesView* view, QObject* parent = nullptr);

    // The pane a notification name selects, if it is one of the ten.
    static std::optional<PreferencesPane> paneForNotification(const QString& name);

private:
    PreferencesView* m_view;
};
