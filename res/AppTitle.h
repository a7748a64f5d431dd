#pragma once

#include <QString>

// The application's title: the main window's, the caption of the validation
// messages and the name of the file managers' menu entries.
inline const QString kAppTitle = QStringLiteral("文件粉碎器");
