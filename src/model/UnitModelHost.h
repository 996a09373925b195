// The network's way to the document's records (the unit list and the host-interface map) while
// the network still walks them itself. The unit model never uses it: a unit reaches its document
// through IUnitOwner, which the document hands it.
#pragma once

#include "model/UnitOwner.h"

using IUnitModelHost = IUnitOwner;

// The registered document, or null. Registration is done once before the polling thread starts.
IUnitModelHost* GetUnitModelHost();
void SetUnitModelHost(IUnitModelHost* host);
