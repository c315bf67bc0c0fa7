// The names and states of the alarm outputs as the port dialog edits them: the check of a name and
// the one writer of the changed entries (database first, theApp's entry after a successful write).
#pragma once

#include "core/settings_records.h"

#include <string>
#include <vector>

struct RelayPortEdit {
    int index = 0;    // entry of theApp.m_Relay
    std::string name; // as typed
    BYTE mode = 0;    // 0 normally open, 1 normally closed
};

// Refusal text id of an output name (0: accepted), trimming it in place: 1705 for ' or %, 1706 for
// an empty name. A name longer than the record's 31 characters is cut.
unsigned RelayPortNameCheck(std::string& name);

// Stores the entries whose name or state differ, in order; the renamed ones' indexes go to
// `renamed`. Returns the number stored, or -1 when the database refused one (that entry and the
// ones after it are left unchanged).
int StoreRelayPorts(const std::vector<RelayPortEdit>& edits, std::vector<int>* renamed);
