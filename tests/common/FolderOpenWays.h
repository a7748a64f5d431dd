#pragma once

#include "platform/FileOps.h"

#include <QTest>

// For suites whose every test runs twice: folders opened by openat2, and one
// component at a time as on kernels without it. AddFolderOpenWays goes in
// initTestCase_data, UseThisRowsFolderOpenWay in init, and cleanup puts back
// FileOps::ForceFolderOpenByComponents(false).
inline void AddFolderOpenWays()
{
    QTest::addColumn<bool>("byComponents");
    QTest::newRow("openat2") << false;
    QTest::newRow("one component at a time") << true;
}

inline void UseThisRowsFolderOpenWay()
{
    QFETCH_GLOBAL(bool, byComponents);
    FileOps::ForceFolderOpenByComponents(byComponents);
}
