// Header, class and type acceptance of received messages.
#include "protocol/DispatchKind.h"

#include "protocol/EventLayout.h"
#include "protocol/ReplyRoutes.h"

EDispatchKind ClassifyMessage(const MsgHead& head) {
  if (!head.hasMagic) return EDispatchKind::kNotDevice;
  if (!head.hasType) return EDispatchKind::kTooShort;

  if (head.msgClass == kMsgClassRequest) {
    switch (head.type) {
      case kMsgTypeInfo:
        return EDispatchKind::kDiscoveryRequest;
      case kMsgTypeEvent:
        return head.size >= kEventMsgSize ? EDispatchKind::kEventRequest
                                          : EDispatchKind::kEventRequestTooShort;
      case kMsgTypePing:
        return head.size >= kPingHeadSize ? EDispatchKind::kPingRequest
                                          : EDispatchKind::kPingRequestTooShort;
      default:
        return EDispatchKind::kIgnoredRequest;
    }
  }
  if (head.msgClass == kMsgClassReply) {
    return FindReplyRoute(head.type) != nullptr ? EDispatchKind::kReply : EDispatchKind::kUnknownReply;
  }
  return EDispatchKind::kOtherClass;
}
