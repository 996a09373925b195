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

// 1 when at least one unit takes set-IP requests, else 0. A cancelled dialog sends nothing; a
// request that could not go out is logged and reported (error 164) unless the socket would only
// have blocked.
int SetUnitIp(const std::vector<CAccessPoint*>& units, IAssignDlgEnv& env, const AssignDlgRunner& run = {});
