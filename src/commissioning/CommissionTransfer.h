// Commissioning's transfers behind the window: a configuration transfer or an image upload to one
// unit runs on a thread of the transfer engine (TransferTask.h) while the commissioning windows go
// on, and its result comes back on the user-interface thread.
//
//   const TransferControlPtr control = NewTransferControl(window);
//   request.m_Claim = ClaimUnitTransfer(unit, "Auto Commissioning", refusal);   // UnitClaims.h
//   RunCommissionTransfer(window, request, control, [](int ok, const std::string& result) { ... });
//   RunCommissionUpload(window, unit, "/path/image.img", password, claim, control, [](int ok, const std::string& r) {});
//   control->Cancel();   // the transfer ends early: a failure with the cancel's text, unless the unit
//                        // had confirmed the image already (then the success stands)
//
// The unit's facts are copied when the call is made (the user-interface thread owns the record); the
// thread reads only the copy. `done` runs only while `window` lives, and finds the unit again by its
// handle if it needs it: the record may be gone by then. The claim on the unit ends just before
// `done` runs; without a claim that holds the unit nothing is sent and `done` gets 0 at once.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "operations/TransferRequest.h"
#include "operations/TransferTask.h"

class CAccessPoint;

// 1 with the result text on success, else 0 with what went wrong.
using CommissionTransferDone = std::function<void(int ok, const std::string& result)>;

// TransferConfiguration with the request's status lines going to its owner.
void RunCommissionTransfer(QObject* window, const ConfigTransferRequest& request, const TransferControlPtr& control,
                           CommissionTransferDone done);
// The upload of `path` to the unit under its file name, quiet: the texts of FtpUploadToUnit.
void RunCommissionUpload(QObject* window, CAccessPoint& unit, const std::string& path, const std::string& password,
                         const UnitClaimPtr& claim, const TransferControlPtr& control, CommissionTransferDone done);
