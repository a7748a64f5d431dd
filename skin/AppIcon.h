#pragma once

#include <QIcon>

// The program's icon at every size the artwork has, with the twice-size
// pictures for scaled screens: for the application and its main window alike.
QIcon ApplicationIcon();
