// The PC's answers to the units' own requests, as a peer of the kind "utility": its info message
// (the answer to a discovery request, also broadcast when the network starts), its event log and
// its ping echo. Each is a pure function of the request bytes, the times and what this computer
// knows of itself; the network manager sends the result through the adapter that received the
// request, to port 800 of the requester.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "protocol/InfoLayout.h"
#include "protocol/MsgCapabilities.h"

class IEventSource;

// The operating-system code of the info message names Windows releases; none fits this system,
// so it sends 0, which every reader shows as "?".
constexpr uint32_t kLocalOsVersionCode = 0;
// Most record bytes one event answer carries: with the 44 bytes of its fixed payload the 16-bit
// payload length still fits.
constexpr uint32_t kMaxEventAnswerBytes = 65460;

// What this computer says about itself on one adapter.
struct CLocalPeerInfo {
  CMacAddr mac;      // the answering adapter's
  CIpAddr address;   // the adapter's IPv4 address
  CIpAddr netmask;
  CIpAddr gateway;
  std::string hostName;                  // cut to the 32 characters that fit
  std::array<uint8_t, 4> programVersion{};  // the program's file version, first field first
  uint32_t featureMask = kLocalFeatureMask;
  uint32_t osVersionCode = kLocalOsVersionCode;  // the bare code; the message carries code * 256 + 1
  // The program clock's base at its first calibration (100-ns units since 1601): fixed for the
  // whole run, so a later change of the system time does not look like a restart of this PC.
  uint64_t bootIdentity = 0;
};

// CNetwork::AnswerDiscovery: this computer's info message about one adapter, of the utility level
// (kInfoUtilitySize bytes).
std::vector<uint8_t> BuildDiscoveryAnswer(const CLocalPeerInfo& info);

// CNetwork::OnEventRequest: the answer to a unit's event request with records from `events`.
// `receiveElapsed` is the request's receive time and `elapsedNow` gives the transmit time; both
// are readings of the program clock's elapsed count (100-ns units since start-up), so the unit
// sees t2 and t3 on one scale. Nothing (the request is dropped) when the request is shorter than
// 64 bytes. A null `events` answers as an empty log.
std::optional<std::vector<uint8_t>> BuildEventAnswer(std::span<const uint8_t> request,
                                                     int64_t receiveElapsed,
                                                     const std::function<int64_t()>& elapsedNow,
                                                     IEventSource* events);

// CNetwork::OnPingRequest: the request sent back as class 1 with the receiving adapter's MAC at
// 28 to 33. Nothing (the request is dropped) when it is too short to hold that MAC; the "ping
// heard" event is logged only for a request answered here.
std::optional<std::vector<uint8_t>> BuildPingAnswer(std::span<const uint8_t> request,
                                                    const CMacAddr& adapterMac);
