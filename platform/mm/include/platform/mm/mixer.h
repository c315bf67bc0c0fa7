// Mixer calls in the shape of the Windows multimedia mixer: find a line by component type, its
// controls by type, and read or write their values. SDL audio has no mixer, so by default there is
// none (mixerGetNumDevs gives 0 and every call fails with MMSYSERR_NODRIVER); a test or a platform
// back end installs a mixer model (mm::MixerModel) behind the calls.
#pragma once

#include "platform/mm/mmsystem.h"

#include <mutex>
#include <vector>

typedef struct HMIXER__* HMIXER;
typedef HMIXER* LPHMIXER;
typedef struct HMIXEROBJ__* HMIXEROBJ;

#define MIXER_SHORT_NAME_CHARS 16
#define MIXER_LONG_NAME_CHARS 64
#define MIXERR_INVALLINE 1024
#define MIXERR_INVALCONTROL 1025
#define MIXERR_INVALVALUE 1026

#define CALLBACK_WINDOW 0x00010000u
#define MM_MIXM_LINE_CHANGE 0x3D0
#define MM_MIXM_CONTROL_CHANGE 0x3D1

#define MIXER_OBJECTF_MIXER 0x00000000u
#define MIXER_OBJECTF_HANDLE 0x80000000u
#define MIXER_OBJECTF_HMIXER (MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIXER)
#define MIXER_OBJECTF_WAVEOUT 0x10000000u
#define MIXER_OBJECTF_HWAVEOUT (MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEOUT)

#define MIXER_GETLINEINFOF_LINEID 0x00000002u
#define MIXER_GETLINEINFOF_COMPONENTTYPE 0x00000003u
#define MIXER_GETLINEINFOF_QUERYMASK 0x0000000Fu
#define MIXER_GETLINECONTROLSF_ALL 0x00000000u
#define MIXER_GETLINECONTROLSF_ONEBYID 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u
#define MIXER_GETLINECONTROLSF_QUERYMASK 0x0000000Fu
#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u

#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 4u
#define MIXERCONTROL_CONTROLF_UNIFORM 0x00000001u
#define MIXERCONTROL_CONTROLF_MULTIPLE 0x00000002u
#define MIXERCONTROL_CONTROLF_DISABLED 0x80000000u
#define MIXERCONTROL_CT_CLASS_MASK 0xF0000000u
#define MIXERCONTROL_CONTROLTYPE_MUTE 0x20010002u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u
#define MIXERCONTROL_CONTROLTYPE_SINGLESELECT 0x70010000u
#define MIXERCONTROL_CONTROLTYPE_MUX 0x70010001u
#define MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT 0x71010000u
#define MIXERCONTROL_CONTROLTYPE_MIXER 0x71010001u

typedef struct tagMIXERLINEA {
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD_PTR dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    CHAR szShortName[MIXER_SHORT_NAME_CHARS];
    CHAR szName[MIXER_LONG_NAME_CHARS];
} MIXERLINE, *LPMIXERLINE;

typedef struct tagMIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    CHAR szShortName[MIXER_SHORT_NAME_CHARS];
    CHAR szName[MIXER_LONG_NAME_CHARS];
    struct {
        DWORD dwMinimum;
        DWORD dwMaximum;
        DWORD dwReserved[4];
    } Bounds;
    struct {
        DWORD cSteps;
        DWORD dwReserved[5];
    } Metrics;
} MIXERCONTROL, *LPMIXERCONTROL;

typedef struct tagMIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    union {
        DWORD dwControlID;
        DWORD dwControlType;
    };
    DWORD cControls;
    DWORD cbmxctrl;
    LPMIXERCONTROL pamxctrl;
} MIXERLINECONTROLS, *LPMIXERLINECONTROLS;

typedef struct tMIXERCONTROLDETAILS {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    DWORD cMultipleItems;
    DWORD cbDetails;
    LPVOID paDetails;
} MIXERCONTROLDETAILS, *LPMIXERCONTROLDETAILS;

typedef struct tMIXERCONTROLDETAILS_UNSIGNED {
    DWORD dwValue;
} MIXERCONTROLDETAILS_UNSIGNED;
typedef struct tMIXERCONTROLDETAILS_BOOLEAN {
    LONG fValue;
} MIXERCONTROLDETAILS_BOOLEAN;

UINT mixerGetNumDevs();
MMRESULT mixerOpen(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags);
MMRESULT mixerGetLineInfo(HMIXEROBJ object, LPMIXERLINE line, DWORD flags);
MMRESULT mixerGetLineControls(HMIXEROBJ object, LPMIXERLINECONTROLS controls, DWORD flags);
// Values are cChannels (or 1 for a uniform control) x cMultipleItems (or 1) entries of 4 bytes.
MMRESULT mixerGetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags);

namespace mm {

// The lines and controls of one mixer. Writing a control through the calls (or through Change)
// posts MM_MIXM_CONTROL_CHANGE (wParam the mixer handle, lParam the control id) to every window
// that opened the mixer with CALLBACK_WINDOW.
struct MixerControlModel {
    DWORD id = 0;
    DWORD type = 0;
    DWORD flags = 0;
    DWORD items = 0; // multiple items; 0 for a plain control
    DWORD minimum = 0, maximum = 0, steps = 0;
    std::vector<DWORD> values; // channels x max(items, 1)
};

struct MixerLineModel {
    DWORD id = 0;
    DWORD componentType = 0;
    DWORD channels = 1;
    std::vector<MixerControlModel> controls;
};

class MixerModel {
public:
    std::vector<MixerLineModel> lines;
    // A change made outside the program (the system's volume control): sets the control's values
    // and notifies.
    void Change(DWORD controlId, const std::vector<DWORD>& values);
    std::mutex lock;
};

// Installs the mixer behind the calls; null leaves the machine without a mixer.
void SetMixer(MixerModel* mixer);

} // namespace mm
