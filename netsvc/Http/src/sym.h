// The web server's hashed symbol tables and the value cells kept in them. Tables are addressed by
// a small id; their records, names and owned texts come from the server's pool. Only the server's
// thread uses them; there are no locks.
#pragma once

#include <cstdint>
#include <string>

namespace webs {

enum vtype_t : int {
    undefined = 0,
    byteint = 1,
    shortint = 2,
    integer = 3, // also a routine's number, for the procedure table
    hex = 4,
    percent = 5,
    octal = 6,
    big = 7,
    flag = 8,
    string = 10,
    bytes = 11,
    errmsg = 13,
};

// A tagged value of 16 bytes. A string or byte string is owned (freed with the cell) when
// `allocated` is set, borrowed otherwise.
struct value_t {
    union {
        int8_t byteint;
        int16_t shortint;
        int32_t integer;
        int64_t big;
        char* string;
        unsigned char* bytes;
        char* errmsg;
    };
    int type;
    uint8_t valid;
    uint8_t allocated;
};
static_assert(sizeof(value_t) == 16);

enum : int { VALUE_ALLOCATE = 0x1 }; // the cell takes a copy of the text

value_t valueInteger(long value);
// A text cell: a copy of the text when `flags` holds VALUE_ALLOCATE (undefined when the copy cannot
// be had), else the text itself.
value_t valueString(const char* value, int flags);
value_t valueBytes(const unsigned char* value, int length, int flags); // a zero follows the copy
value_t valueByte(int8_t value);
value_t valueShort(int16_t value);
value_t valueFlag(bool value);
value_t valueBig(int32_t high, uint32_t low);
value_t valueHex(int32_t value);
value_t valueOctal(int32_t value);
value_t valuePercent(int8_t value);
value_t valueErrmsg(const char* value);
value_t valueCopy(value_t value); // duplicates an owned text; undefined when that fails
void valueFree(value_t* v);       // frees an owned text; the cell becomes undefined
void valueClear(value_t* v);      // the cell becomes undefined without freeing anything
bool valueIsZero(const value_t& v);
bool valueIsNegative(const value_t& v);

// An entry of a table's chain.
struct sym_t {
    sym_t* forw;
    value_t name;    // a private copy of the name
    value_t content; // owned by the table when its text is allocated
    int arg;
};

// A table of the largest prime not above `hashSize` buckets (which must be more than 2); its id, or
// -1 when the pool is exhausted.
int symOpen(int hashSize);
// Frees every entry's name and owned content and the table, and releases its id.
void symClose(int sd);
sym_t* symLookup(int sd, const char* name); // null for an empty name, a closed table or no entry
// Replaces the content and argument of an existing name (freeing the old owned text), else adds an
// entry. On success the table owns an allocated content; null when the pool is exhausted (the
// caller still owns `v`).
sym_t* symEnter(int sd, const char* name, value_t v, int arg);
int symBuckets(int sd); // 0 for a table that is not open

// Owns one symbol table for its lifetime (not open when the pool is exhausted).
class SymTable {
public:
    explicit SymTable(int hashSize) : sd_(symOpen(hashSize)) {}
    ~SymTable() {
        if (sd_ >= 0)
            symClose(sd_);
    }
    SymTable(const SymTable&) = delete;
    SymTable& operator=(const SymTable&) = delete;

    bool IsOpen() const { return sd_ >= 0; }
    int Id() const { return sd_; }

protected:
    int sd_;
};

// A table of variables (name to text) of 61 buckets: the request variables, which are also a
// page's global variables, and the interpreter's block tables. A variable once read-only keeps
// its value against pages and forms.
class VarTable : public SymTable {
public:
    VarTable() : SymTable(64) {}
    // The variable's text, or null when it is not defined.
    const char* Find(const std::string& name, bool* readOnly = nullptr) const;
    enum class Stored { kYes, kReadOnly, kNoMemory };
    // Stores a copy of the value (a variable made read-only stays so). With `keepReadOnly` a
    // read-only variable keeps its value instead. kNoMemory also when the table is not open.
    Stored Put(const std::string& name, const std::string& value, bool readOnly, bool keepReadOnly);
    bool Set(const std::string& name, const std::string& value, bool readOnly = false) {
        return Put(name, value, readOnly, false) == Stored::kYes;
    }

private:
    int entries_ = 0; // a script's block table mostly stays empty: its look-ups then end at once
};

} // namespace webs
