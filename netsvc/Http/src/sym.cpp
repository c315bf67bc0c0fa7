/*
 * Holds typed values in cells and keeps them by name in chained hash tables, each reached through
 * an integer handle. A cell either borrows its text or owns an allocated block, and its
 * `allocated` mark tells valueCopy and valueFree which. Lookups and changes both go through Link,
 * which finds the place of a name in its chain, and Store then fills that place. VarTable builds
 * string variables with a read-only mark on top of this. The handle list is shared by all tables,
 * so a handle is good only between its symOpen and symClose.
 */
#include "sym.h"

#include "webs_memory.h"

#include <cstring>

namespace webs {

// ---- value cells ----

namespace {

// Zeroing the whole cell also clears `allocated`, so a new cell owns nothing until a constructor
// says so.
value_t Cell(int type) {
    value_t v;
    std::memset(&v, 0, sizeof v);
    v.type = type;
    v.valid = type != undefined;
    return v;
}

// A number cell of the given kind, the number kept in the member of the kind's width.
value_t Number(int type, int64_t n) {
    value_t v = Cell(type);
    switch (type) {
    case byteint:
    case percent:
    case flag:
        v.byteint = int8_t(n);
        break;
    case shortint:
        v.shortint = int16_t(n);
        break;
    case big:
        v.big = n;
        break;
    // Integer, hex and octal cells share the 32-bit member; they differ only in their type.
    default:
        v.integer = int32_t(n);
    }
    return v;
}

// The number of a number cell; false for the other kinds.
bool NumberOf(const value_t& v, int64_t* n) {
    switch (v.type) {
    case byteint:
    case percent:
    case flag:
        *n = v.byteint;
        return true;
    case shortint:
        *n = v.shortint;
        return true;
    case integer:
    case hex:
    case octal:
        *n = v.integer;
        return true;
    case big:
        *n = v.big;
        return true;
    default:
        return false;
    }
}

} // namespace

value_t valueInteger(long value) {
    return Number(integer, value);
}

// With VALUE_ALLOCATE the cell owns a copy, and a failed copy gives an undefined cell, which
// callers test by type. Without it the cell only borrows the pointer, so the text must outlive the
// cell.
value_t valueString(const char* value, int flags) {
    value_t v = Cell(string);
    if (flags & VALUE_ALLOCATE) {
        v.string = bstrdup(value);
        if (!v.string)
            return Cell(undefined);
        v.allocated = 1;
    } else {
        v.string = const_cast<char*>(value);
    }
    return v;
}

value_t valueBytes(const unsigned char* value, int length, int flags) {
    value_t v = Cell(bytes);
    if (flags & VALUE_ALLOCATE) {
        if (length < 0)
            return Cell(undefined);
        v.bytes = static_cast<unsigned char*>(balloc(length + 1));
        if (!v.bytes)
            return Cell(undefined);
        if (length > 0)
            std::memcpy(v.bytes, value, size_t(length));
        // The cell keeps no length, so valueCopy measures the block with strlen; this extra zero
        // byte stops it inside the block.
        v.bytes[length] = 0;
        v.allocated = 1;
    } else {
        v.bytes = const_cast<unsigned char*>(value);
    }
    return v;
}

value_t valueByte(int8_t value) {
    return Number(byteint, value);
}

value_t valueShort(int16_t value) {
    return Number(shortint, value);
}

value_t valueFlag(bool value) {
    return Number(flag, value ? 1 : 0);
}

value_t valueBig(int32_t high, uint32_t low) {
    // The high half goes through uint32_t so that a negative one is not sign-extended or shifted
    // as a signed number. High 1 and low 2 give 4294967298; high -1 and low 0xFFFFFFFF give -1.
    return Number(big, int64_t((uint64_t(uint32_t(high)) << 32) | low));
}

value_t valueHex(int32_t value) {
    return Number(hex, value);
}

value_t valueOctal(int32_t value) {
    return Number(octal, value);
}

value_t valuePercent(int8_t value) {
    return Number(percent, value);
}

value_t valueErrmsg(const char* value) {
    value_t v = Cell(errmsg);
    v.errmsg = const_cast<char*>(value);
    return v;
}

// Only an owned block is duplicated. A borrowed cell comes back as it is, and both cells then
// point to the same text.
value_t valueCopy(value_t value) {
    if (!value.allocated)
        return value;
    if (value.type == string)
        return valueString(value.string, VALUE_ALLOCATE);
    if (value.type == bytes)
        return valueBytes(value.bytes, int(std::strlen(reinterpret_cast<char*>(value.bytes))),
                          VALUE_ALLOCATE);
    return value;
}

// Leaves an undefined cell that owns nothing, so a second call on the same cell frees nothing.
void valueFree(value_t* v) {
    if (v->allocated && (v->type == string || v->type == bytes))
        bfreeSafe(v->string);
    *v = Cell(undefined);
}

// Forgets the content without freeing it, for a cell whose block now belongs to something else.
void valueClear(value_t* v) {
    *v = Cell(undefined);
}

bool valueIsZero(const value_t& v) {
    int64_t n = 0;
    return NumberOf(v, &n) && n == 0;
}

bool valueIsNegative(const value_t& v) {
    int64_t n = 0;
    return NumberOf(v, &n) && n < 0;
}

// ---- tables ----

namespace {

struct SymTab {
    int hash_size;
    sym_t** hash_table;
};

void** g_symList = nullptr;
int g_symMax = 0;

// A handle out of range is reported, while a slot in range that holds no table just gives null.
SymTab* Table(int sd) {
    if (sd < 0 || sd >= g_symMax) {
        ReportMemoryCheck("0 <= sd && sd < symMax");
        return nullptr;
    }
    return static_cast<SymTab*>(g_symList[sd]);
}

bool Prime(int n) {
    // A divisor above the square root would have a partner below it, so the search can stop there.
    for (int i = 2; i * i <= n; ++i)
        if (n % i == 0)
            return false;
    return true;
}

int LargestPrime(int size) {
    for (int n = size; n > 1; --n)
        if (Prime(n))
            return n;
    return 1;
}

// Each character, taken as a signed byte, is added shifted by 0, 7, 14, 21, 4, 11, ... bits.
unsigned Hash(const SymTab* tp, const char* name) {
    uint32_t sum = 0;
    unsigned shift = 0;
    for (const char* c = name; *c; ++c) {
        sum += uint32_t(int32_t(static_cast<signed char>(*c))) << shift;
        shift += 7;
        if (shift >= 24)
            shift -= 24;
    }
    return sum % unsigned(tp->hash_size);
}

} // namespace

int symOpen(int hashSize) {
    if (hashSize <= 2) {
        ReportMemoryCheck("hash_size > 2");
        return -1;
    }
    // The bucket count is the largest prime not above the request: 64 gives 61. The check above
    // guarantees at least 3.
    const int buckets = LargestPrime(hashSize);
    auto* tp = static_cast<SymTab*>(balloc(sizeof(SymTab)));
    auto* table = static_cast<sym_t**>(balloc(int(sizeof(sym_t*)) * buckets));
    const int sd = tp && table ? hAddEntry(&g_symList, &g_symMax, tp) : -1;
    if (sd < 0) {
        // Either block may be null here, since one test covers both allocations and the handle.
        bfreeSafe(table);
        bfreeSafe(tp);
        return -1;
    }
    std::memset(table, 0, sizeof(sym_t*) * size_t(buckets));
    tp->hash_size = buckets;
    tp->hash_table = table;
    return sd;
}

void symClose(int sd) {
    SymTab* tp = Table(sd);
    if (!tp)
        return;
    for (int i = 0; i < tp->hash_size; ++i) {
        for (sym_t* sp = tp->hash_table[i]; sp;) {
            // The next link is read before the entry that holds it is freed.
            sym_t* next = sp->forw;
            valueFree(&sp->name);
            valueFree(&sp->content);
            bfree(sp);
            sp = next;
        }
    }
    bfree(tp->hash_table);
    bfree(tp);
    g_symMax = hFree(&g_symList, sd);
}

int symBuckets(int sd) {
    // Checks the range itself instead of calling Table, so asking about a bad handle gives 0
    // without a report.
    const SymTab* tp = sd >= 0 && sd < g_symMax ? static_cast<SymTab*>(g_symList[sd]) : nullptr;
    return tp ? tp->hash_size : 0;
}

namespace {

// The link that holds the name's entry in its chain, or the chain's end when it is not there;
// null for an empty name or a table that is not open.
sym_t** Link(int sd, const char* name) {
    if (!name || !*name)
        return nullptr;
    SymTab* tp = Table(sd);
    if (!tp)
        return nullptr;
    // Returning the link and not the entry lets one search serve both cases: Store replaces what
    // the link points to, or hangs a new entry on the chain's end without a second walk.
    sym_t** link = &tp->hash_table[Hash(tp, name)];
    for (; *link; link = &(*link)->forw) {
        const char* candidate = (*link)->name.string;
        if (candidate[0] == name[0] && std::strcmp(candidate, name) == 0)
            break;
    }
    return link;
}

// Puts the content and argument into the entry at `link`, or a new entry (name copied) there.
sym_t* Store(sym_t** link, const char* name, value_t v, int arg) {
    sym_t* sp = *link;
    if (sp) {
        valueFree(&sp->content);
    } else {
        sp = static_cast<sym_t*>(balloc(sizeof(sym_t)));
        if (!sp)
            return nullptr;
        sp->name = valueString(name, VALUE_ALLOCATE);
        if (sp->name.type != string) {
            bfree(sp);
            return nullptr;
        }
        sp->forw = nullptr;
        *link = sp;
    }
    sp->content = v;
    sp->arg = arg;
    return sp;
}

} // namespace

sym_t* symLookup(int sd, const char* name) {
    sym_t** link = Link(sd, name);
    return link ? *link : nullptr;
}

sym_t* symEnter(int sd, const char* name, value_t v, int arg) {
    sym_t** link = Link(sd, name);
    return link ? Store(link, name, v, arg) : nullptr;
}

// ---- variable tables ----

namespace {
constexpr int kReadOnly = 0x1; // the entry's argument
}

// The text returned belongs to the entry, so a later Put of the same name may overwrite or free
// it. Null means there is no such variable; content that is not a string reads as an empty text.
// `readOnly` is written only when the name is found.
const char* VarTable::Find(const std::string& name, bool* readOnly) const {
    const sym_t* sp = sd_ >= 0 && entries_ > 0 ? symLookup(sd_, name.c_str()) : nullptr;
    if (!sp)
        return nullptr;
    if (readOnly)
        *readOnly = sp->arg & kReadOnly;
    return sp->content.type == string && sp->content.string ? sp->content.string : "";
}

VarTable::Stored VarTable::Put(const std::string& name, const std::string& value, bool readOnly,
                               bool keepReadOnly) {
    sym_t** link = sd_ >= 0 ? Link(sd_, name.c_str()) : nullptr;
    if (!link)
        return Stored::kNoMemory;
    // The old mark is carried into each store below, so a read-only variable stays so even when
    // written with `readOnly` false. Only `keepReadOnly` makes the mark refuse a write.
    const int old = *link ? (*link)->arg : 0;
    if (keepReadOnly && (old & kReadOnly))
        return Stored::kReadOnly;
    if (sym_t* sp = *link; sp && sp->content.type == string && sp->content.allocated) {
        // A variable changed again and again (a loop's counter) keeps its block while the text fits.
        const size_t length = std::strlen(value.c_str()); // stored as a C text, as valueString does
        // Strictly less leaves room for the terminator: 5 characters need a block of at least 6
        // bytes.
        if (int(length) < bsize(sp->content.string)) {
            std::memcpy(sp->content.string, value.c_str(), length + 1);
            sp->arg = old | (readOnly ? kReadOnly : 0);
            return Stored::kYes;
        }
    }
    value_t v = valueString(value.c_str(), VALUE_ALLOCATE);
    if (v.type != string)
        return Stored::kNoMemory;
    // Must be read before Store, which fills an empty link.
    const bool added = !*link;
    if (!Store(link, name.c_str(), v, old | (readOnly ? kReadOnly : 0))) {
        // Store did not take the cell, so its copy of the text is released here.
        valueFree(&v);
        return Stored::kNoMemory;
    }
    entries_ += added ? 1 : 0;
    return Stored::kYes;
}

} // namespace webs
