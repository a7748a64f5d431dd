#pragma once

#include "platform/HandOffFormat.h"

class QWidget;

// Brings a shown top-level window forward for a later launch: restored when
// it is minimised, raised, and activated with what the launch was given: on
// X11 its startup id (the window manager weighs the id's time stamp against
// the user's last action, and the launcher's feedback ends), on Wayland its
// activation token (xdg-activation). Without them the window asks on its own,
// and the window manager decides.
void BringWindowForward(QWidget* window, const ActivationRequest& request);
