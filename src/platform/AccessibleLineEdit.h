#pragma once

// Text fields heard once. Qt describes a field by its placeholder (or its tooltip), and a field
// without a label is named by the same text (design/AccessibleNameFallback.h): a reader would say
// it twice. Here a field is described only by a text its name does not already say; otherwise it
// is heard as Qt's own field is: its text, caret, selection and edits.
namespace AccessibleLineEdit {

// Installs the element for every plain line edit, once.
void install();

} // namespace AccessibleLineEdit
