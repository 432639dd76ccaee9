#pragma once

// Opens the extended function-mapping window from the CV editor's button, as its first opening in a run
// does, and returns the milliseconds until it is on screen and painted.
double mappingWindowFirstOpeningMs();
