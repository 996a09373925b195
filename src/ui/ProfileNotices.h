// How the per-user profile's notices reach the user: each one is logged, and the ones that lose
// settings (a failed save, a damaged settings file left as it is) are shown in a box of the main
// window as well. The profile tells a failed save once, when saving starts failing, and again
// when it works once more.
#pragma once

// Installs the program's handler of the profile's notices (the application does this at start).
void InstallProfileNotices();
// Puts back the default (standard error).
void RemoveProfileNotices();
