// The alarm box wrapper: the box library's start and release, loading the box from its stored
// parameters, and the box's relays.
#include "sdk/alervo/alervo.h"
#include "core/tool_list.h"
#include "engine/alarm.h"

#include <cstring>
#include <new>
#include <vector>

// The structure is zeroed first, so that fields not set here and unused mode entries reach the
// library as 0. `record` must have room for sizeof(AlarmBoxInfo); the language does not enforce
// the 112.
void BuildAlarmBoxInfo(const AlarmBoxParam& p, BYTE record[112]) {
    AlarmBoxInfo info;
    std::memset(&info, 0, sizeof info);
    info.boxId = p.boxID;
    info.boxType = p.boxType;
    info.address = p.boxAddress;
    info.inputCount = p.boxInputNum;
    info.outputCount = p.boxOutputNum;
    info.mode = p.boxMode;
    info.inUse = 1;
    // At most 32 bytes of modes are copied: 16 outputs copy 16 and leave the rest 0, 40 outputs
    // copy 32.
    std::memcpy(info.relayMode, p.boxRelayMode, p.boxOutputNum < 32 ? p.boxOutputNum : 32);
    std::memcpy(info.sensorMode, p.boxSensorMode, p.boxInputNum < 32 ? p.boxInputNum : 32);
    info.baudIndex = p.boxBaudRate;
    info.dataBitsIndex = p.boxDataBit;
    info.stopBitsIndex = p.boxStopBit;
    info.parityIndex = p.boxParity;
    info.flowIndex = p.boxFlowctrl;
    std::memcpy(record, &info, sizeof info);
}

int CAlarmBoxWrap::Init(InputCallback callback) {
    Alarmer_ModuleInitiate(callback);
    return 0;
}

int CAlarmBoxWrap::Release() {
    Alarmer_ModuleRelease();
    return 0;
}

// A null list passes a zeroed record with count 0 and port 0, whatever `comPort` is, and returns
// 0.
int CAlarmBoxWrap::LoadParam(CToolList* list, int comPort) {
    if (!list) {
        AlarmBoxInfo empty{};
        Alarmer_LoadParam(&empty, 0, 0);
        return 0;
    }
    std::vector<AlarmBoxInfo> boxes;
    try {
        boxes.resize(static_cast<size_t>(list->GetCount()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Counts filled records, not nodes: three nodes of which one has no buffer give 2.
    int count = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const ToolListNode* node = list->GetNode(i);
        if (node && node->m_pbuf)
            BuildAlarmBoxInfo(*static_cast<const AlarmBoxParam*>(node->m_pbuf),
                              reinterpret_cast<BYTE*>(&boxes[static_cast<size_t>(count++)]));
    }
    return Alarmer_LoadParam(boxes.data(), count, comPort);
}

int CAlarmBoxWrap::SetRelay(DWORD box, int output, int on) {
    AutoLock lock(m_lock.get());
    Alarmer_SetRelayStatus(box, output, on);
    // Remembers the requested state of outputs 0 to 31; RelayState answers from it without asking
    // the box.
    if (output >= 0 && output < 32)
        m_relay[output] = on ? 1 : 0;
    return 0;
}

BYTE CAlarmBoxWrap::RelayState(int output) {
    AutoLock lock(m_lock.get());
    return output >= 0 && output < 32 ? m_relay[output] : 0;
}
