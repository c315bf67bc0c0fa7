// What the e-map reads of the application: camera and alarm-input names, slot states, the system
// log entries of its changes.
#pragma once

#include "platform/mfc/mfc.h"

// Empty for a slot outside the table or not in use.
CString EmapCameraName(LONG slot);
CString EmapAlarmInputName(LONG slot);
bool EmapCameraUsable(LONG slot);   // in use and not disabled
bool EmapCameraDisabled(LONG slot); // in use and disabled
bool EmapAlarmInputUsed(LONG slot);
LONG EmapAlarmInputPort(LONG slot);
int EmapCameraSlots();
int EmapAlarmInputSlots();
// Queues the system-log record of an e-map change (major type 3, the sub-type, now, the user).
void EmapLog(LONG subType);
