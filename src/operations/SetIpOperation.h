// The set-IP operation: the IP assignment dialog for each unit that takes set-IP requests, and the
// broadcast of the request that a confirmed dialog built.
#pragma once

#include <functional>
#include <vector>

class CAccessPoint;
class CAssignDlg;
class IAssignDlgEnv;

constexpr int kErrSetIpNotSent = 164;

// Shows the initialised dialog modally; the default runs its event loop.
using AssignDlgRunner = std::function<void(CAssignDlg& dialog)>;

// Whether a broadcast to the unit can go out at all: the PC's adapter through which it is reached is
// known and open.
bool CanBroadcastTo(const CAccessPoint& unit);

// 1 when at least one unit takes set-IP requests, else 0. A cancelled dialog sends nothing; a
// request that could not go out is logged and reported (error 164, saying why), also when the
// socket's queue was full (a send that would have blocked took nothing); only a request that went
// out is logged as an assignment (event 53), and only its address, netmask and gateway go into the
// unit's first interface at once (the views are told).
int SetUnitIp(const std::vector<CAccessPoint*>& units, IAssignDlgEnv& env, const AssignDlgRunner& run = {});
