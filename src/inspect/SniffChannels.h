// What a unit's sniffer can be tuned to: the four bandwidths and the sixty channels, each offered
// when the unit's radio capability bits have its bit, and the 16-bit channel code that carries a
// bandwidth and a centre frequency to the unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SniffBandwidth {
  const char* m_Name;
  int m_MHz;
  int m_CapBit;  // the radio capability bit that offers it
  int m_Code;    // the bandwidth code of the channel code
};
extern const std::array<SniffBandwidth, 4> kSniffBandwidths;

struct SniffChannel {
  int m_MHz;
  int m_Number;
};
constexpr size_t kSniffChannelCount = 60;
extern const std::array<SniffChannel, kSniffChannelCount> kSniffChannels;

constexpr uint16_t kChannelCodeFrequencyMask = 0x1FFF;  // the low 13 bits: the centre frequency
constexpr int kChannelCodeBandwidthShift = 13;           // the bits above: the bandwidth code

// The capability bit of the band that holds the frequency: 2 below 1000 MHz, 0 to 2999, 1 above.
int BandCapBit(int mhz);
bool OffersBandwidth(uint16_t caps, const SniffBandwidth& bandwidth);
bool OffersChannel(uint16_t caps, const SniffChannel& channel);
uint16_t ChannelCode(int bandwidthCode, int mhz);
int ChannelCodeMHz(uint16_t code);
int ChannelCodeBandwidth(uint16_t code);
// "%i MHz (channel %i)".
std::string SniffChannelText(const SniffChannel& channel);

// The combo entries a unit is offered: indexes into the tables, and the entry to select (-1:
// none). The channel entry selected is the last one whose number is the unit's channel, else the
// first.
struct SniffChoices {
  std::vector<int> m_Bandwidths;
  std::vector<int> m_Channels;
  int m_SelectedChannel = -1;
};
SniffChoices OfferedSniffChoices(uint16_t caps, int currentChannel);

// What the controls show in a sniffer state (0 idle, 1 sniffing, 2 suspended) with the unit's
// option bits.
struct SniffButtons {
  const char* m_MainText;
  bool m_Ok;
  bool m_Control;  // 1129
  bool m_Radio1;   // 1119
  bool m_Radio2;   // 1120
  bool m_Settings; // 1131, 1132, 1127, 1128
};
SniffButtons SniffButtonsFor(uint8_t state, uint16_t options);
