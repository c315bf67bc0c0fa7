// Feeds arbitrary bytes to the rule-file parser. A file it accepts must build back to the same bytes,
// and every item and sample it hands out must lie inside its fixed buffers.
#include "pos/pos_rule_table.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PosRuleItemList items;
    static POS_DATA_BUF raw, filtered;
    std::string reason;
    if (!CPosRuleTable::ParseRuleFile(data, size, &items, &raw, &filtered, &reason))
        return 0;
    for (const POS_RULE_ITEM& item : items)
        if (item.Len1 < 0 || item.Len1 > POS_ITEM_DATA || item.Len2 < 0 || item.Len2 > POS_ITEM_DATA)
            abort();
    if (raw.Length < 0 || raw.Length > POS_TEXT_MAX || filtered.Length < 0 || filtered.Length > POS_TEXT_MAX)
        abort();
    const std::vector<BYTE> again = CPosRuleTable::BuildRuleFile(items, &raw, &filtered);
    if (again.size() != size || memcmp(again.data(), data, size) != 0)
        abort();
    return 0;
}
