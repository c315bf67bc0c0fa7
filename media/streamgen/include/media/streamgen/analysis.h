// Analysis records (targets, an event, rules) as a device embeds them in its stream, built from a
// known description so that readers can be checked against it.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <vector>

namespace streamgen {

struct AnalysisTarget {
    int kind = 0;                           // 4 bits
    int id = 0;                             // 15 bits
    int box[4] = {};                        // ue values; divided by the scales
    int firstX = 0, firstY = 0;             // 13 bits each; divided by 8191
    std::vector<std::pair<int, int>> steps; // se deltas of the further trace points (at most 9)
    int motion[4] = {};                     // se values; divided by the scales
};

struct AnalysisRule {
    int high2 = 0;           // bits 7-6 of the first byte
    int maskCode = 0;        // low 6 bits: mask 1 << (n - 1) for n 1-32
    std::vector<int> params; // 15-bit values (at most 7)
    int byte0 = 0;
    std::vector<std::pair<int, int>> polygon; // 15-bit values; divided by 32767 (at most 10)
    int value30[2] = {};                      // event form only
};

struct AnalysisFrame {
    int hscale = 100, vscale = 100;
    int skipNow = 1, skipPerTarget = 1;
    std::vector<AnalysisTarget> targets;
    int eventHigh3 = 0;
    int eventSkip = 1;
    AnalysisRule eventRule;
    int eventTargetId = 0, eventTargetByte = 0;
    int eventBox[4] = {}; // 15-bit values; divided by 32767
    int ruleTrailing = 1;
    std::vector<AnalysisRule> rules;
};

// A deterministic description for frame `index`.
AnalysisFrame MakeAnalysisFrame(int index);

struct AnalysisRecords {
    std::vector<BYTE> targets, event, rules; // the bit streams of record types 1, 2, 3
};
AnalysisRecords EncodeAnalysis(const AnalysisFrame& frame);

// Program-stream payload: tagged records (tag 3, length in 4-byte words, record type, 6 bytes, body).
std::vector<BYTE> AnalysisPesPayload(const AnalysisRecords& records);

// Bit writer with the Exp-Golomb codes of H.264.
class BitWriter {
public:
    void Bits(uint32_t value, int count);
    void Ue(uint32_t value);
    void Se(int32_t value);
    void Align();
    std::vector<BYTE> Take();

private:
    std::vector<BYTE> out_;
    int used_ = 0; // bits used in the last byte
};

} // namespace streamgen
