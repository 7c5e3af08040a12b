#pragma once

class QDialog;
class QWidget;

// Opens `dialog` over `window` with the keys once no other modal dialog stands over it (a notice
// at start-up and the welcome tour come one after the other, never one under the other); at once
// when none does; while another window of the application has the keys, it opens without taking
// them. The dialog is made modal over the window first; closed, it gives the keys back to the
// window.
void openDialogAfterOthers(QDialog* dialog, QWidget* window);
