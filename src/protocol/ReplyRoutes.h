// The one table of the replies the program takes: for each reply type, the size it must have and
// where it goes. The dispatcher accepts a reply only when its type is here, the document takes
// the info message and the change-channel status by it, and a unit routes its replies by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// How much of a reply its type needs (header included). Less than the header is never taken.
enum class EReplySize : uint8_t {
  kHeader,   // the header; the handler reads no further than the bytes there are
  kExact,    // exactly `bytes`
  kAtLeast,  // at least `bytes`
};

// Where an accepted reply goes.
enum class EReplyHandler : uint8_t {
  kInfoMessage,     // new or updated units: not the reply of one unit
  kChannelChange,   // the status is the answer: taken whatever it says, before the status check
  kAddrTable,
  kScanList,
  kPortTable,
  kParams,
  kEventLog,
  kPing,
  kAuth,
  kControl,         // the authenticated control request's reply
  kVersions,
  kTemplateVersion,
  kConfigTemplate,
  kConfigSettings,
  kFileSignatures,
};

struct ReplyRoute {
  uint8_t type;            // EMsgType
  EReplySize sizeRule;
  size_t bytes;            // the size of kExact and kAtLeast
  const char* wrongSize;   // logged when a reply of this type fails its size rule
  EReplyHandler handler;

  bool Fits(size_t size) const;
  // Routed by a unit record to its tables and state (not the info message, not the channel status).
  bool IsUnitReply() const;
};

// The routes in table order.
std::span<const ReplyRoute> ReplyRoutes();
// The route of a reply type; null for a type the program does not take.
const ReplyRoute* FindReplyRoute(uint8_t type);
