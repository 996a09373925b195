// A run's result and the recommendations it gives for a unit that failed.
#include "prodtest/ProdTestResult.h"

#include <cstdio>

namespace {

constexpr int kBands = 2;
// Channels from this number up are in the 5 GHz band.
constexpr unsigned kFirstBandOneChannel = 13;

std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The transmit and receive values of one position after calibration, chains a, b, c.
struct Deltas {
  std::array<int, 3> x{};  // how much stronger the master hears the unit than the reference
  std::array<int, 3> y{};  // how much stronger the unit hears the master than the reference does
};

Deltas PositionDeltas(const CProdTestResult& r, size_t i) {
  const ProdRssiRecord& r0 = r.Record(i, kMasRef);
  const ProdRssiRecord& r1 = r.Record(i, kMasUut);
  const ProdRssiRecord& r2 = r.Record(i, kRefMas);
  const ProdRssiRecord& r3 = r.Record(i, kUutMas);
  const ProdCalibrationChannel& cal = r.calibration.channels[i];
  const std::array<int, 3> c0{r0.a, r0.b, r0.c};
  const std::array<int, 3> c1{r1.a, r1.b, r1.c};
  const std::array<int, 3> c2{r2.a, r2.b, r2.c};
  const std::array<int, 3> c3{r3.a, r3.b, r3.c};
  Deltas d;
  for (int k = 0; k < 3; ++k) {
    d.x[k] = c1[k] - cal.master[k] - c0[k];
    d.y[k] = c3[k] - cal.reference[k] - c2[k];
  }
  return d;
}

size_t Positions(const CProdTestResult& r) {
  return r.numChannels < kMaxTestChannels ? r.numChannels : kMaxTestChannels;
}

// Whether a rate is below the threshold as the recommendations weigh it: both taken as unsigned
// 32-bit, so a rate at the threshold is not below it, nor is a negative one. The run's verdict, which
// fails both, is judged on its own (IsThroughputPassed).
bool ThroughputBelow(const CProdTestResult& r, int rate) {
  return static_cast<uint32_t>(rate) < static_cast<uint32_t>(r.throughputThreshold);
}

}  // namespace

const ProdRssiRecord& CProdTestResult::Record(size_t position, int kind) const {
  static const ProdRssiRecord kNone{};
  const size_t at = kRecordsPerChannel * position + static_cast<size_t>(kind);
  return at < records.size() ? records[at] : kNone;
}

bool CProdTestResult::RecommendRerun() const {
  const int n = noiseFloorThreshold;
  const int s = refSignalThreshold;
  const int o = overSignalThreshold;
  int failures = 0;
  int marginal = 0;
  for (size_t i = 0; i < Positions(*this); ++i) {
    if (failures > 1) break;
    const int nf = Record(i, kUutMas).noiseFloor;
    failures += nf > n;
    marginal += nf == n + 1;
    const Deltas d = PositionDeltas(*this, i);
    for (int k = 0; k < 3; ++k) {
      failures += (d.x[k] < -s) + (d.x[k] > o) + (d.y[k] < -s);
      marginal += (d.x[k] == -(s + 1)) + (d.x[k] == o + 1) + (d.y[k] == -(s + 1));
    }
    failures += ThroughputBelow(*this, tputTxRate);
    failures += ThroughputBelow(*this, tputRxRate);
  }
  return failures == 1 && marginal == 1;
}

bool CProdTestResult::RecommendAdjustCable() const {
  const int s = refSignalThreshold;
  for (size_t i = 0; i < Positions(*this); ++i) {
    const int nf = Record(i, kUutMas).noiseFloor;
    if (nf > noiseFloorThreshold) return true;
    const int rise = nf - Record(i, kRefMas).noiseFloor;
    const Deltas d = PositionDeltas(*this, i);
    for (int k = 0; k < 3; ++k) {
      if (d.y[k] < -s && d.y[k] > -(s + rise)) return true;
    }
  }
  return false;
}

bool CProdTestResult::RecommendCheckCable(std::string& text) const {
  const size_t positions = Positions(*this);
  if (positions == 0) return false;
  static constexpr const char* kLetters[3] = {"A", "B", "C"};
  const int s = refSignalThreshold;
  std::string letters;
  for (int k = 0; k < 3; ++k) {
    size_t weak = 0;
    for (size_t i = 0; i < positions; ++i) {
      const Deltas d = PositionDeltas(*this, i);
      weak += d.x[k] < -s && d.y[k] < -s;
    }
    if (weak == positions) letters += kLetters[k];
  }
  if (letters.empty()) return false;
  text += Format(" - Check cable %s connection(s) or replace the cable(s).\n", letters.c_str());
  return true;
}

bool CProdTestResult::RecommendReplaceRadio(std::string& text) const {
  const int p = replaceRadioThreshold;
  std::array<size_t, kBands> channelsOf{};
  std::array<std::array<size_t, 3>, kBands> rxWeak{};
  std::array<std::array<size_t, 3>, kBands> txWeak{};
  std::array<std::array<size_t, 3>, kBands> bothWeak{};
  bool highTx = false;
  for (size_t i = 0; i < Positions(*this); ++i) {
    const int band = channels[i] >= kFirstBandOneChannel ? 1 : 0;
    ++channelsOf[band];
    const Deltas d = PositionDeltas(*this, i);
    for (int k = 0; k < 3; ++k) {
      const bool rx = d.y[k] < -p;
      const bool tx = d.x[k] < -p;
      rxWeak[band][k] += rx;
      txWeak[band][k] += tx;
      bothWeak[band][k] += rx && tx;
      highTx = highTx || d.x[k] > overSignalThreshold;
    }
  }
  // One side weak on every channel of a band while the other side is fine on all of them.
  const auto oneSided = [&](const auto& weak, const auto& other) {
    for (int band = 0; band < kBands; ++band) {
      if (channelsOf[band] == 0) continue;
      for (int k = 0; k < 3; ++k) {
        if (weak[band][k] == channelsOf[band] && other[band][k] == 0) return true;
      }
    }
    return false;
  };
  const auto singleBand = [&] {
    for (int k = 0; k < 3; ++k) {
      int bands = 0;
      for (int band = 0; band < kBands; ++band) bands += channelsOf[band] > 0 && bothWeak[band][k] == channelsOf[band];
      if (bands == 1) return true;
    }
    return false;
  };
  const char* verdict = nullptr;
  if (highTx) {
    verdict = "Failed due to High TX Power";
  } else if (oneSided(rxWeak, txWeak)) {
    verdict = "Failed RX but TX good on that band";
  } else if (oneSided(txWeak, rxWeak)) {
    verdict = "Failed TX but RX good on that band";
  } else if (singleBand()) {
    verdict = "Failed RX and TX on a single band";
  }
  if (verdict == nullptr) return false;
  text += std::string(" - Replace radio module. ( ") + verdict + " )\n";
  return true;
}

bool CProdTestResult::RecommendCheckIperf() const {
  return ThroughputBelow(*this, tputTxRate) || ThroughputBelow(*this, tputRxRate);
}

bool CProdTestResult::RecommendCheckCalibration() const {
  const ProdRssiRecord& um = Record(0, kUutMas);
  return um.adjRssi - um.unadjRssi > adjRssiThreshold;
}

bool CProdTestResult::Recommendation(std::string& text) const {
  bool any = false;
  if (RecommendRerun()) {
    text += " - Rerun the test again 1 more time.\n";
    any = true;
  }
  if (RecommendAdjustCable()) {
    text += " - Adjust cable looping or RF absorber.\n";
    any = true;
  }
  any = RecommendCheckCable(text) || any;
  any = RecommendReplaceRadio(text) || any;
  if (RecommendCheckIperf()) {
    text += " - Check iperf client and server.\n";
    any = true;
  }
  if (RecommendCheckCalibration()) {
    text += " - Check calibration data.\n";
    any = true;
  }
  if (!any) text += " - No Specific Reccomendation\n";
  return any;
}

std::string CProdTestResult::ReworkFlagsText(uint16_t flags) {
  static constexpr struct {
    uint16_t bit;
    const char* text;
  } kFlags[] = {{0x1000, "RplcCableA | "}, {0x2000, "RplcCableB | "}, {0x4000, "RplcCableC | "},
                {0x0100, "Reloop | "},     {0x0200, "RFAbsorber | "}, {0x0400, "RplcRadio | "}};
  std::string text;
  for (const auto& flag : kFlags) {
    if (flags & flag.bit) text += flag.text;
  }
  const size_t end = text.find_last_not_of(" |");
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

ProdTestSettings CProdTestResult::Settings() const {
  ProdTestSettings s;
  s.channelTime = channelWaitTime;
  s.reconnectDelay = reconnectDelay;
  s.noiseSettle = noiseSettleTime;
  s.reconnectCheckMax = reconnectCheckMax;
  s.queryUpdate = queryUpdateTime;
  s.numChannels = static_cast<unsigned>(Positions(*this));
  for (size_t i = 0; i < kMaxTestChannels; ++i) s.channels[i] = channels[i];
  s.rssiThreshold = rssiChainThreshold;
  s.refSignalThreshold = refSignalThreshold;
  s.overPowerThreshold = overSignalThreshold;
  s.noiseThreshold = noiseFloorThreshold;
  s.adjRssiThreshold = adjRssiThreshold;
  s.throughputThreshold = static_cast<uint32_t>(throughputThreshold);
  s.replaceRadioThreshold = replaceRadioThreshold;
  return s;
}
