#pragma once

#include "design/KavoLayout.h"

#include <QObject>

class UserDefaults;

// A reader bound to "kavo_layout_v1": follows every change of the stored value at once.
class KavoLayoutBinding : public QObject
{
    Q_OBJECT
public:
    // `fallback` is this reader's own value for a missing or unreadable entry.
    KavoLayoutBinding(UserDefaults& defaults, KavoLayout fallback, QObject* parent = nullptr);

    KavoLayout layout() const { return m_layout; }
    // Writes the choice (the settings picker).
    void setLayout(KavoLayout layout);

signals:
    void layoutChanged(KavoLayout layout);

private:
    void reload();

    UserDefaults& m_defaults;
    KavoLayout m_fallback;
    KavoLayout m_layout;
};
