// Which of three client modes the program runs in, told by the marker resources of the library.
#pragma once

class CResCont;

constexpr int kClientModeNone = 0;
constexpr int kClientModeVardent = 1;  // marker 133
constexpr int kClientModeTrain = 2;    // marker 138
constexpr int kClientModeMorwen = 3;   // marker 127

// Probes the markers 127, 133 and 138 in this order; the last one present decides. kClientModeNone
// when the library carries none.
int FindClientMode(const CResCont& resources);
// The marker resource of a mode, which also holds the main display's list layout; 0 for none.
int ClientModeResource(int mode);
// "Vardent", "Train", "Morwen", or "invalid" for any other value.
const char* GetClientModeName(int mode);
