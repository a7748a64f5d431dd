/*
 * Holds the pass count that GetPassCount returns, starting at kDefaultPassCount.
 */
#include "shred/PassCount.h"

quint32 PassCount = kDefaultPassCount;

quint32 GetPassCount()
{
    return PassCount;
}
