// How many of each configuration record the station keeps in memory.
#pragma once

enum {
    MAX_ALARM_INPUTS = 96,
    MAX_ALARM_OUTPUTS = 96,
    MAX_SCHED_TEMPLATES = 10,
    MAX_EXCEPTIONS = 5,
    MAX_PREVIEW_GROUPS = 64,
    MAX_POS_SOURCES = 16
};
