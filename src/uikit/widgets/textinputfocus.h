#pragma once
// Whether a widget (or one of its parents) is a text field the user can type into: keys then belong to the field,
// not to the window's shortcuts.

class QWidget;

bool isEditableTextInput(QWidget* widget);
