// What the network manager's dispatcher does with a received message, judged from its decoded
// header alone: a pure check of the magic, the class and the type, shared by the dispatcher and
// the fuzz target. The replies it accepts are those of the reply table (ReplyRoutes.h).
#pragma once

#include "protocol/MsgHead.h"

enum class EDispatchKind {
  kNotDevice,             // no magic (or too short to hold it): dropped without a trace
  kTooShort,              // the magic but no class and type: dropped
  kDiscoveryRequest,      // class 3 type 1: answered with this computer's info message
  kEventRequest,          // class 3 type 7 of at least 64 bytes: answered from the event log
  kEventRequestTooShort,  // class 3 type 7 shorter than its 64-byte layout: logged, dropped
  kPingRequest,           // class 3 type 8 long enough to carry the answering MAC
  kPingRequestTooShort,   // class 3 type 8 that ends before its MAC field: dropped
  kIgnoredRequest,        // class 3 of any other type: dropped
  kReply,                 // class 1 of a type in the reply table
  kUnknownReply,          // class 1 of any other type: logged, dropped
  kOtherClass,            // class 2 or anything else: dropped
};

EDispatchKind ClassifyMessage(const MsgHead& head);
