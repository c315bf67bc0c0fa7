// Decoding of the analysis records and the two stream-type readers.
#pragma once

#include "media/senrix/Senrix.h"

#include <memory>
#include <vector>

namespace senrix {

enum RecordType { RECORD_TARGETS = 1, RECORD_EVENT = 2, RECORD_RULES = 3 };

// Decodes one record body into the result and sets its flag; SENRIX_E_DECODE when the bits read pass
// the body's end.
LONG DecodeRecord(int type, const BYTE* data, size_t length, IvsResult* result);

class Reader {
public:
    virtual ~Reader() = default;
    virtual LONG Parse(const BYTE* data, size_t length, IvsResult* result) = 0;
};

std::unique_ptr<Reader> MakeReader(DWORD streamType);

} // namespace senrix
