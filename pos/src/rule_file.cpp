// The rule file's byte layout: building and parsing (kept free of files and tables so that the
// parser can be fuzzed on its own).
#include "pos/pos_rule_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Low byte first: 258 is stored as the bytes 2, 1, 0, 0.
void Put32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Reads the file's integers and byte runs, refusing anything that runs past its end.
struct Reader {
    const BYTE* data;
    size_t size;
    // Never passes size, so size - pos cannot wrap below zero. Comparing that rest with the wanted
    // length avoids a sum that could overflow.
    size_t pos = 0;
    bool U32(DWORD* v) {
        if (size - pos < 4)
            return false;
        *v = static_cast<DWORD>(data[pos]) | static_cast<DWORD>(data[pos + 1]) << 8 |
             static_cast<DWORD>(data[pos + 2]) << 16 | static_cast<DWORD>(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool Bytes(void* out, DWORD n) {
        if (size - pos < n)
            return false;
        if (n)
            memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
};

// Gives false back, so that a caller can store the reason and leave in one statement; reason may
// be null.
bool Fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

bool ReadSample(Reader& in, POS_DATA_BUF* sample, const char* what, std::string* reason) {
    DWORD n = 0;
    if (!in.U32(&n))
        return Fail(reason, std::string("the file ends before the length of the ") + what);
    if (n > POS_TEXT_MAX)
        return Fail(reason, std::string("the ") + what + " is longer than 32767 bytes");
    // A sample the caller does not want is still read, into scratch, because the next sample and
    // the end check depend on the position.
    POS_DATA_BUF scratch;
    POS_DATA_BUF* into = sample ? sample : &scratch;
    InitPosDataBuf(into);
    if (!in.Bytes(into->Text, n))
        return Fail(reason, std::string("the file ends inside the ") + what);
    into->Length = static_cast<LONG>(n);
    return true;
}

} // namespace

// Layout: the item count, then per item Type, Len1, Data1, Len2 and Data2, then the raw and the
// filtered sample, each as length and bytes. Numbers take 4 bytes, so an item with 3 and 5 bytes
// of data takes 4 + 4 + 3 + 4 + 5 = 20, and an empty list without samples gives 12 zero bytes.
std::vector<BYTE> CPosRuleTable::BuildRuleFile(const PosRuleItemList& items, const POS_DATA_BUF* raw,
                                               const POS_DATA_BUF* filtered) {
    std::vector<BYTE> out;
    Put32(out, static_cast<DWORD>(items.size()));
    for (const POS_RULE_ITEM& item : items) {
        // The clamped length is both written and used for the copy, so the two agree: -5 becomes
        // 0, and 600 becomes 512.
        const LONG len1 = std::min<LONG>(std::max<LONG>(item.Len1, 0), POS_ITEM_DATA);
        const LONG len2 = std::min<LONG>(std::max<LONG>(item.Len2, 0), POS_ITEM_DATA);
        Put32(out, static_cast<DWORD>(item.Type));
        Put32(out, static_cast<DWORD>(len1));
        out.insert(out.end(), item.Data1, item.Data1 + len1);
        Put32(out, static_cast<DWORD>(len2));
        out.insert(out.end(), item.Data2, item.Data2 + len2);
    }
    for (const POS_DATA_BUF* sample : {raw, filtered}) {
        // A missing sample is written as length 0, since ParseRuleFile expects both.
        const LONG n = sample ? std::min<LONG>(std::max<LONG>(sample->Length, 0), POS_TEXT_MAX) : 0;
        Put32(out, static_cast<DWORD>(n));
        if (n > 0)
            out.insert(out.end(), sample->Text, sample->Text + n);
    }
    return out;
}

// Reads into local copies and fills the outputs only after the whole file has passed, so a refused
// file leaves them unchanged. New items are added behind those already in the list. Each output
// pointer may be null.
bool CPosRuleTable::ParseRuleFile(const BYTE* data, size_t size, PosRuleItemList* items, POS_DATA_BUF* raw,
                                  POS_DATA_BUF* filtered, std::string* reason) {
    if (!data && size)
        return Fail(reason, "no data");
    Reader in{data, size};
    DWORD n = 0;
    if (!in.U32(&n))
        return Fail(reason, "the file is shorter than its item count");
    // Checked before reserve, so a damaged count cannot ask for a huge allocation.
    if (n > MaxFileItems)
        return Fail(reason, "the file claims " + std::to_string(n) + " items, more than " +
                                std::to_string(MaxFileItems));
    PosRuleItemList read;
    read.reserve(n);
    for (DWORD i = 0; i < n; ++i) {
        POS_RULE_ITEM item;
        // Leaves zeros behind a text that is shorter than its array.
        memset(&item, 0, sizeof item);
        DWORD type = 0, len1 = 0, len2 = 0;
        const std::string which = "item " + std::to_string(i + 1);
        if (!in.U32(&type) || !in.U32(&len1))
            return Fail(reason, "the file ends inside " + which);
        // Must come before the copy, because Bytes knows only where the file ends and not how much
        // Data1 can hold.
        if (len1 > POS_ITEM_DATA)
            return Fail(reason, which + " has a replacement longer than 512 bytes");
        if (!in.Bytes(item.Data1, len1) || !in.U32(&len2))
            return Fail(reason, "the file ends inside " + which);
        if (len2 > POS_ITEM_DATA)
            return Fail(reason, which + " has a search text longer than 512 bytes");
        if (static_cast<LONG>(type) == POS_ITEM_LINEBREAK && len2 > POS_LINEBREAK_MAX)
            return Fail(reason, which + " is a line break longer than 256 bytes");
        if (!in.Bytes(item.Data2, len2))
            return Fail(reason, "the file ends inside " + which);
        item.Type = static_cast<LONG>(type);
        item.Len1 = static_cast<LONG>(len1);
        item.Len2 = static_cast<LONG>(len2);
        read.push_back(item);
    }
    POS_DATA_BUF* rawInto = raw ? new POS_DATA_BUF : nullptr;
    POS_DATA_BUF* filteredInto = filtered ? new POS_DATA_BUF : nullptr;
    // The holders free both buffers on each return below.
    std::unique_ptr<POS_DATA_BUF> holdRaw(rawInto), holdFiltered(filteredInto);
    if (!ReadSample(in, rawInto, "raw sample", reason) ||
        !ReadSample(in, filteredInto, "filtered sample", reason))
        return false;
    if (in.pos != size)
        return Fail(reason,
                    "the file has " + std::to_string(size - in.pos) + " bytes after the filtered sample");
    if (items)
        items->insert(items->end(), read.begin(), read.end());
    if (raw)
        *raw = *rawInto;
    if (filtered)
        *filtered = *filteredInto;
    return true;
}
