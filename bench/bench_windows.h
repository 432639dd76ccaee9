#pragma once
#include <QStringList>

#include <vector>

// Milliseconds per sample, each from a fresh program; wall time, and beside it the processor time of the
// program's thread.
struct WindowTimes {
    std::vector<double> mappingOpen, mappingOpenCpu;  // the mapping window's first opening, until painted
    std::vector<double> mappingTab, mappingTabCpu;    // each first switch to one of its tabs, until painted
    // The CV editor's menu click to the first byte to the tester.
    std::vector<double> cvEditorFirstMessage, cvEditorFirstMessageCpu;
    std::vector<double> cvTable, cvTableCpu;  // the DCC window's CV table from a 10,000-row list, until painted
    QStringList failures;
};

WindowTimes measureWindows(int rounds);
// One line per figure: median, min and max.
void printWindowTimes(const WindowTimes& t);
