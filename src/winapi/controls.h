// The control kinds a dialog template can hold: static label, push button, picture and
// link. A push button or a link reports a click to its dialog as WM_COMMAND with the
// control id and BN_CLICKED, sent before the click returns.
#pragma once

#include <QString>

#include "winapi/win_types.h"

class QWidget;

namespace kov {

enum class ControlKind { Label, PushButton, Picture, Link };

// Makes the widget of a control; the caller registers it in the handle table.
QWidget* CreateControlWidget(ControlKind kind, QWidget* parent, const QString& text);

// Reports a click on a control to its parent window.
void NotifyControlClicked(QWidget* control);

}  // namespace kov
