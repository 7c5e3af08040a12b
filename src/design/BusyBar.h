#pragma once

class QProgressBar;
class QSize;
class QWidget;

// An indeterminate progress bar without its percentage text, the busy bar shown while work of
// unknown length runs; the caller sizes it.
QProgressBar* makeBusyBar(QWidget* parent = nullptr);
// The same at a fixed size.
QProgressBar* makeBusyBar(const QSize& size, QWidget* parent = nullptr);
