// The sniffer's bandwidth and channel tables.
#include "inspect/SniffChannels.h"

#include <cstdio>

namespace {

constexpr int kBand900Bit = 2;
constexpr int kBand2400Bit = 0;
constexpr int kBand5000Bit = 1;
constexpr int kBand900Below = 1000;
constexpr int kBand2400Below = 3000;

constexpr SniffChannel Ch5(int mhz) { return {mhz, (mhz - 5000) / 5}; }
constexpr SniffChannel Ch49(int mhz) { return {mhz, (mhz - 4000) / 5}; }

}  // namespace

const std::array<SniffBandwidth, 4> kSniffBandwidths = {{
    {"5 MHz", 5, 12, 1},
    {"10 MHz", 10, 11, 2},
    {"20 MHz", 20, 10, 3},
    {"40 MHz", 40, 9, 4},
}};

const std::array<SniffChannel, kSniffChannelCount> kSniffChannels = {{
    {907, 5}, {912, 6}, {917, 7}, {922, 8},
    {2412, 1}, {2417, 2}, {2422, 3}, {2427, 4}, {2432, 5}, {2437, 6}, {2442, 7},
    {2447, 8}, {2452, 9}, {2457, 10}, {2462, 11}, {2467, 12}, {2472, 13}, {2484, 14},
    Ch5(5035), Ch5(5040), Ch5(5045), Ch5(5055), Ch5(5060), Ch5(5080),
    Ch5(5170), Ch5(5180), Ch5(5190), Ch5(5200), Ch5(5210), Ch5(5220), Ch5(5230), Ch5(5240),
    Ch5(5260), Ch5(5280), Ch5(5300), Ch5(5320),
    Ch5(5500), Ch5(5520), Ch5(5540), Ch5(5560), Ch5(5580), Ch5(5600), Ch5(5620), Ch5(5640),
    Ch5(5660), Ch5(5680), Ch5(5700),
    Ch5(5745), Ch5(5765), Ch5(5785), Ch5(5805), Ch5(5825),
    Ch49(4915), Ch49(4920), Ch49(4925), Ch49(4935), Ch49(4940), Ch49(4945), Ch49(4960), Ch49(4980),
}};

int BandCapBit(int mhz) {
  if (mhz < kBand900Below) return kBand900Bit;
  if (mhz < kBand2400Below) return kBand2400Bit;
  return kBand5000Bit;
}

bool OffersBandwidth(uint16_t caps, const SniffBandwidth& bandwidth) { return (caps >> bandwidth.m_CapBit) & 1u; }

bool OffersChannel(uint16_t caps, const SniffChannel& channel) { return (caps >> BandCapBit(channel.m_MHz)) & 1u; }

uint16_t ChannelCode(int bandwidthCode, int mhz) {
  return static_cast<uint16_t>((bandwidthCode << kChannelCodeBandwidthShift) + (mhz & kChannelCodeFrequencyMask));
}

int ChannelCodeMHz(uint16_t code) { return code & kChannelCodeFrequencyMask; }

int ChannelCodeBandwidth(uint16_t code) { return code >> kChannelCodeBandwidthShift; }

std::string SniffChannelText(const SniffChannel& channel) {
  char text[40];
  std::snprintf(text, sizeof text, "%i MHz (channel %i)", channel.m_MHz, channel.m_Number);
  return text;
}

SniffChoices OfferedSniffChoices(uint16_t caps, int currentChannel) {
  SniffChoices choices;
  for (size_t i = 0; i < kSniffBandwidths.size(); ++i) {
    if (OffersBandwidth(caps, kSniffBandwidths[i])) choices.m_Bandwidths.push_back(static_cast<int>(i));
  }
  for (size_t i = 0; i < kSniffChannels.size(); ++i) {
    if (!OffersChannel(caps, kSniffChannels[i])) continue;
    if (kSniffChannels[i].m_Number == currentChannel) {
      choices.m_SelectedChannel = static_cast<int>(choices.m_Channels.size());
    }
    choices.m_Channels.push_back(static_cast<int>(i));
  }
  if (choices.m_SelectedChannel < 0 && !choices.m_Channels.empty()) choices.m_SelectedChannel = 0;
  return choices;
}

SniffButtons SniffButtonsFor(uint8_t state, uint16_t options) {
  switch (state) {
    case 1:
      return {"Suspend", false, false, false, false, false};
    case 2:
      return {"Resume", true, false, false, false, false};
    default:
      return {"Start Sniffing", true, (options & 0x4) != 0, (options & 0x1) != 0, (options & 0x2) != 0, true};
  }
}
