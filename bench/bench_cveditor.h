#pragma once
// Prints how long the CV editor takes to build its seven pages and to show one CV image on them.
void printCvEditorTimes();
