#pragma once
#include <QString>

// Starts the built Korvalin against korvalin-tester and returns the share of one core it uses while idle
// (main window open, nothing running) over `seconds`; -1 with `error` set when it cannot be measured.
double idleProgramShare(double seconds, QString& error);
