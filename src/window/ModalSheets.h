#pragma once

class QWidget;

// Whether the window's shown dialog counts as a modal sheet: the About, legal-document,
// rename-tab and folder-name sheets while visible; confirmations and alerts do not count.
bool isModalSheet(const QWidget* dialog);
