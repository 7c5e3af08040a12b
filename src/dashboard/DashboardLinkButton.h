#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;
class QWidget;

// A borderless text button of a dashboard card ("Retry", "Set location…"): drawn flat in its
// font and ink, yet as large as the application's other small buttons and marked by the style's
// keyboard focus ring, neither of which a style sheet's zero padding would leave it.
QPushButton* makeDashboardLinkButton(const QString& text, QWidget* parent);
void styleDashboardLinkButton(QPushButton* button, const QFont& font, const QColor& color);
