// The words of the system log's type codes: major types 1 alarm, 2 exception, 3 operation; one
// sub-type code space for all three, with the operation categories 768..776 among it. Texts are
// string-table entries, loaded through the function the program registers (CMiraxApp::LoadStr).
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <utility>
#include <vector>

// String id of a major type or a sub-type; 0 for a code without a text.
UINT MajorTypeTextId(LONG major);
UINT SubTypeTextId(LONG sub);

typedef std::string (*LoadStrFunc)(UINT id);
void SetSysLogTextLoader(LoadStrFunc load);
// The texts; empty for a code without one (or without a loader).
std::string MajorTypeText(LONG major);
std::string SubTypeText(LONG sub);

// The first operation sub-type and the last that an operation category selects in a log query;
// false for a code that is no category.
bool OperationCategoryRange(LONG category, LONG* first, LONG* last);

// The entries of the query dialog's boxes: (string id, item data).
std::vector<std::pair<UINT, LONG>> MajorTypeBoxItems();
std::vector<std::pair<UINT, LONG>> SubTypeBoxItems(LONG major);
