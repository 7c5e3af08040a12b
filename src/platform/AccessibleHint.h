#pragma once

#include <QString>
#include <QStringList>

// What a control is described by: its own description, else the first of `hints` (its tooltip, a
// field's placeholder) that says more than its name: neither the name nor words of it ("Title"
// beside "Note title"). Qt describes a control by its tooltip, which names it too when nothing
// else does: a screen reader would say that text twice.
namespace AccessibleHint {

QString beyondName(const QString& ownDescription, const QString& name, const QStringList& hints);

} // namespace AccessibleHint
