// What the open-dialog registry needs of a registered dialog that is not a tool dialog (the unit
// properties dialogs): a refresh on every notification of its unit, whatever the kind.
#pragma once

class IUnitRefresh {
 public:
  virtual ~IUnitRefresh() = default;
  // The unit has new data of some kind: show it again.
  virtual void RefreshUnit() = 0;
};
