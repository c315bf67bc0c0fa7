// The alarm sources of the station as the alarm pages see them: alarm inputs, the video loss,
// motion and tamper detection of each camera slot, and the five exceptions. This is the one place
// that changes a source's switch and linkage: the database first, theApp's record only after a
// successful write, and the source's running alarm ended before a changed linkage takes effect.
#pragma once

#include "core/nvr_records.h"
#include "core/settings_records.h"

#include <string>
#include <vector>

struct AlarmSource {
    LONG kind = 0;  // 1 input, 2 video loss, 3 motion, 4 tamper, or an exception's type (6, 8, 9, 10, 12)
    LONG index = 0; // input index, camera slot, or the exception's slot
    bool operator==(const AlarmSource& o) const { return kind == o.kind && index == o.index; }
};

// True for the exception kinds of the alarm pages.
bool IsExceptionKind(LONG kind);
// The kind (`type`) of the exception slot `index`, read under the configuration lock; 0 for no slot.
LONG ExceptionKindAt(LONG index);
// The source exists (a used input, a used camera slot, a listed exception).
bool AlarmSourceExists(const AlarmSource& source);
bool AlarmSourceEnabled(const AlarmSource& source);
TrigParam AlarmSourceTrig(const AlarmSource& source);
// The name shown for the source: the input's name, the camera's name or the exception's name.
std::string AlarmSourceName(const AlarmSource& source);
// The key of the source's alarms (0 when the source cannot have one).
DWORD AlarmSourceKey(const AlarmSource& source);

// Every source that exists, switched on or not: inputs, then cameras (video loss, motion, tamper
// of each slot), then exceptions.
std::vector<AlarmSource> AllAlarmSources();

// Stores the switch and the linkage (in its normal form) of a source. Returns 1 stored, 0 nothing
// differed, -1 the database refused (theApp unchanged). A real change of the linkage, or switching
// the source off, ends its running alarm first.
int StoreAlarmSource(const AlarmSource& source, DWORD enable, const TrigParam& trig);
// Stores what the area dialog edits of a camera's motion source (sensitivity and eight areas of
// `motion`) or tamper source (level and area of `tamper`) where it differs from the camera record:
// the database first, then the record, then a push to the camera when it is logged in. Returns 1
// stored, 0 nothing differed, -1 the database refused (record unchanged); `pushFailed` tells a
// logged-in camera that refused the settings.
int StoreAlarmSourceArea(const AlarmSource& source, const MoveDetectCfg& motion,
                         const ShelterDetectCfg& tamper, bool* pushFailed);
// Switches a source off with a blank linkage (an exception's row is deleted). Same results.
int DeleteAlarmSource(const AlarmSource& source);
